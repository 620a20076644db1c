#include "MediaTestSupport.h"

#include <algorithm>
#include <cstring>

#include <boost/asio/streambuf.hpp>

namespace MediaTest {

void feed(QRN8::Utility::DynamicStreamFilter& chain, const std::string& data, std::size_t chunk, bool endOfStream) {
    boost::asio::streambuf buffer;
    for (std::size_t i = 0; i < data.size(); i += chunk) {
        const std::size_t n = std::min(chunk, data.size() - i);
        auto space = buffer.prepare(n);
        std::memcpy(space.data(), data.data() + i, n);
        buffer.commit(n);
        chain.filter(buffer);
    }
    if (endOfStream)
        chain.endOfStream(buffer);
}

} // namespace MediaTest
