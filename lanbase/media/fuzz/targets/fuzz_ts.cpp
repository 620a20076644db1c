/*
 * Runs one libFuzzer input through a fresh MPEG2TSParser chain, whose later filters are added by
 * the stream callback.
 */
#include "FuzzInput.h"
#include "MpegContainers.h"
#include "MpegFilters.h"

#include <boost/asio/streambuf.hpp>

using namespace QRN8::Utility;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DynamicStreamFilter chain;
    MPEG2TSParser* parser = chain.pushFilter<MPEG2TSParser>();
    // MPV gets the Mpeg2FramePolicy filter, other names the default one; Sink goes last.
    parser->setStreamSelectCallback([&chain](const std::string&, const std::string& codec) {
        if (codec == "MPV")
            chain.pushFilter<MPEG4PacketizingFilterBasic<0, Mpeg2FramePolicy>>();
        else
            chain.pushFilter<MPEG4PacketizingFilterBasic<1, FramePolicyDefault>>();
        chain.pushFilter<MediaFuzz::Sink>();
        return true;
    });
    boost::asio::streambuf buffer;
    MediaFuzz::pieces(data, size, [&](MediaFuzz::Range piece) {
        // prepare only reserves space; without the commit the chain would not see the copied
        // bytes.
        auto space = buffer.prepare(piece.size());
        std::memcpy(space.data(), piece.begin(), piece.size());
        buffer.commit(piece.size());
        chain.filter(buffer);
    });
    return 0;
}
