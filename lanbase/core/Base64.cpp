#include "Base64.h"

namespace QRN8 {
namespace Base64 {

namespace {

const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
const int NOT_BASE64 = -1;
const int PAD = -2;

// The six bits of a character of the standard alphabet, PAD for "=", else NOT_BASE64.
int valueOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == '=')
        return PAD;
    return NOT_BASE64;
}

std::size_t encodedLength(std::size_t length) {
    return 4 * ((length + 2) / 3);
}

template <class Out> void encodeInto(const unsigned char* data, std::size_t length, Out out) {
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        unsigned int bits = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out(ALPHABET[(bits >> 18) & 63]);
        out(ALPHABET[(bits >> 12) & 63]);
        out(ALPHABET[(bits >> 6) & 63]);
        out(ALPHABET[bits & 63]);
    }
    std::size_t rest = length - i;
    if (rest == 0)
        return;
    unsigned int bits = data[i] << 16;
    if (rest == 2)
        bits |= data[i + 1] << 8;
    out(ALPHABET[(bits >> 18) & 63]);
    out(ALPHABET[(bits >> 12) & 63]);
    out(rest == 2 ? ALPHABET[(bits >> 6) & 63] : '=');
    out('=');
}

std::string encodeToString(const char* data, std::size_t length) {
    std::string text;
    text.reserve(encodedLength(length));
    encodeInto(reinterpret_cast<const unsigned char*>(data), length, [&](char c) { text.push_back(c); });
    return text;
}

} // namespace

int Encode(const char* data, unsigned int length, char* out, unsigned int outCapacity, unsigned int* outLength) {
    const std::size_t required = encodedLength(length);
    if (outLength != nullptr)
        *outLength = static_cast<unsigned int>(required);
    if (out == nullptr)
        outCapacity = 0;
    if (data == nullptr && length != 0)
        return -1;
    if (outCapacity < required)
        return -2;
    char* cursor = out;
    encodeInto(reinterpret_cast<const unsigned char*>(data), length, [&](char c) { *cursor++ = c; });
    if (outCapacity > required)
        *cursor = '\0';
    return 0;
}

std::string Encode(const std::string& data) {
    return encodeToString(data.data(), data.size());
}

int Decode(const char* text, unsigned int length, char* out, unsigned int* outLength) {
    if (text == nullptr || out == nullptr)
        return -1;
    // The prefix counts against the length, so no group reaches past the input.
    if (length >= 2 && text[0] == '+' && text[1] == ' ') {
        text += 2;
        length -= 2;
    }
    if (length == 0 || text[0] == '\0')
        return -1;
    char* cursor = out;
    for (unsigned int group = 0; group < length / 4; ++group) {
        const unsigned char* c = reinterpret_cast<const unsigned char*>(text) + 4 * group;
        int v0 = valueOf(c[0]), v1 = valueOf(c[1]), v2 = valueOf(c[2]), v3 = valueOf(c[3]);
        if (v0 < 0 || v1 < 0 || v2 == NOT_BASE64 || v3 == NOT_BASE64)
            return -1;
        *cursor++ = static_cast<char>((v0 << 2) | (v1 >> 4));
        if (v2 == PAD)
            continue;
        *cursor++ = static_cast<char>(((v1 & 15) << 4) | (v2 >> 2));
        if (v3 == PAD)
            continue;
        *cursor++ = static_cast<char>(((v2 & 3) << 6) | v3);
    }
    *cursor = '\0';
    if (outLength != nullptr)
        *outLength = static_cast<unsigned int>(cursor - out);
    return 0;
}

std::string base64Encode(const std::string& data) {
    return encodeToString(data.data(), data.size());
}

std::string base64Encode(const boost::iterator_range<const char*>& data) {
    return encodeToString(data.begin(), data.size());
}

std::string base64Encode(const std::vector<char>& data) {
    return encodeToString(data.data(), data.size());
}

std::string base64Decode(const std::string& text) {
    if (text.size() % 4 != 0)
        return std::string();
    std::string data;
    data.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        unsigned int bits = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int v = valueOf(static_cast<unsigned char>(text[i + k]));
            if (v == NOT_BASE64)
                return std::string();
            bits = (bits << 6) | static_cast<unsigned int>(v == PAD ? 0 : v);
        }
        data.push_back(static_cast<char>(bits >> 16));
        data.push_back(static_cast<char>(bits >> 8));
        data.push_back(static_cast<char>(bits));
    }
    std::string::size_type last = data.find_last_not_of('\0');
    data.erase(last == std::string::npos ? 0 : last + 1);
    return data;
}

std::vector<char> Encoder::encode(const char* data, std::int64_t length) {
    std::vector<char> text;
    if (data == nullptr || length <= 0)
        return text;
    text.reserve(encodedLength(static_cast<std::size_t>(length)));
    encodeInto(reinterpret_cast<const unsigned char*>(data), static_cast<std::size_t>(length),
               [&](char c) { text.push_back(c); });
    return text;
}

std::vector<char> Decoder::decode(const char* text, std::int64_t length) {
    std::vector<char> data;
    if (text == nullptr || length <= 0 || length % 4 != 0)
        return data;
    data.reserve(static_cast<std::size_t>(length / 4 * 3));
    for (std::int64_t i = 0; i < length; i += 4) {
        unsigned int bits = 0;
        for (std::int64_t k = 0; k < 4; ++k) {
            unsigned char c = static_cast<unsigned char>(text[i + k]);
            if (c == '-')
                c = '+';
            else if (c == '_')
                c = '/';
            int v = valueOf(c);
            if (v == NOT_BASE64)
                throw std::runtime_error("Base64: symbol is not correct");
            bits = (bits << 6) | static_cast<unsigned int>(v == PAD ? 0 : v);
        }
        data.push_back(static_cast<char>(bits >> 16));
        data.push_back(static_cast<char>(bits >> 8));
        data.push_back(static_cast<char>(bits));
    }
    std::size_t padding = 0;
    for (std::int64_t i = length - 1; i >= 0 && text[i] == '='; --i)
        ++padding;
    data.resize(padding >= data.size() ? 0 : data.size() - padding);
    return data;
}

} // namespace Base64
} // namespace QRN8
