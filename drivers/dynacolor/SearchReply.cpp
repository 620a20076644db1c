#include "dynacolor/SearchReply.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <boost/iostreams/device/back_inserter.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <boost/lexical_cast.hpp>

#include "Base64.h"
#include "dynacolor/SearchConstants.h"

namespace Dynacolor {

namespace {

constexpr std::size_t MIN_FIELDS = 10;

std::vector<char> decodeBase64(const char* first, const char* end) {
    std::vector<char> bytes;
    if (first == end)
        return bytes;
    try {
        boost::iostreams::filtering_ostream out;
        out.push(QRN8::Base64::Decoder());
        out.push(boost::iostreams::back_inserter(bytes));
        out.write(first, end - first);
        out.flush();
        out.reset();
    } catch (const std::exception&) {
        // A text the decoder refuses leaves what it gave so far.
    }
    return bytes;
}

bool startsWith(const std::vector<char>& bytes, const std::string& signature) {
    return bytes.size() >= SIGNATURE_SIZE && std::equal(signature.begin(), signature.end(), bytes.begin());
}

} // namespace

boost::optional<SearchReply> decodeSearchReply(const char* first, const char* end, const SearchValues& values) {
    const char* text_end = std::find(first, end, '\0');
    const std::vector<char> bytes = decodeBase64(first, text_end);
    SearchReply reply;
    if (startsWith(bytes, values.firstSignature))
        reply.signature = 1;
    else if (startsWith(bytes, values.secondSignature))
        reply.signature = 2;
    else
        return boost::none;
    std::string field;
    for (auto it = bytes.begin() + SIGNATURE_SIZE; it != bytes.end(); ++it) {
        const char c = static_cast<char>(~static_cast<unsigned char>(*it));
        if (c == ',') {
            reply.fields.push_back(field);
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    reply.fields.push_back(field);
    if (reply.fields.size() < MIN_FIELDS)
        return boost::none;
    return reply;
}

bool isDeviceAddress(const std::string& text) {
    unsigned parts[4];
    std::size_t position = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (position >= text.size() || text[position] != '.')
                return false;
            ++position;
        }
        std::size_t digits = 0;
        unsigned value = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9' && digits < 4) {
            value = value * 10 + static_cast<unsigned>(text[position] - '0');
            ++position;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        parts[i] = value;
    }
    if (position != text.size())
        return false;
    if (parts[0] == 0 || parts[0] == 127 || (parts[0] >= 224 && parts[0] <= 239))
        return false;
    return !(parts[0] == 255 && parts[1] == 255 && parts[2] == 255 && parts[3] == 255);
}

int readPort(const std::string& text) {
    const int port = boost::lexical_cast<int>(text);
    if (port < 1 || port > 65535)
        throw std::out_of_range("port out of range: " + std::to_string(port));
    return port;
}

} // namespace Dynacolor
