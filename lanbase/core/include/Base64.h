// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks) in three
// families: buffer functions with result codes, string functions, and output
// filters for Boost.Iostreams chains.
#pragma once

#include <cstdint>
#include <ios>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/write.hpp>
#include <boost/range/iterator_range.hpp>

#include "LanbaseExport.h"

namespace QRN8 {
namespace Base64 {

// 0 on success, -2 when outCapacity is below the 4 * ((length + 2) / 3) characters
// needed (reported through outLength either way). A zero byte follows the text
// only when there is room for it. -1 for null data of a non-zero length.
LANBASE_API int Encode(const char* data, unsigned int length, char* out, unsigned int outCapacity,
                       unsigned int* outLength);
LANBASE_API std::string Encode(const std::string& data);

// Decodes length / 4 groups (after an optional "+ " prefix) into out, which must
// hold 3 * (length / 4) + 1 bytes; a zero byte follows the data. 0 on success,
// -1 for an empty text or a character not allowed where it stands.
LANBASE_API int Decode(const char* text, unsigned int length, char* out, unsigned int* outLength);

LANBASE_API std::string base64Encode(const std::string& data);
LANBASE_API std::string base64Encode(const boost::iterator_range<const char*>& data);
LANBASE_API std::string base64Encode(const std::vector<char>& data);
// Empty for a length not a multiple of 4 or a foreign character; trailing zero
// bytes of the result are dropped.
LANBASE_API std::string base64Decode(const std::string& text);

// Output filter: encodes everything written through it as one text, so chunk
// boundaries of the chain do not put padding in the middle; the last group is
// written, padded, when the chain is closed.
class LANBASE_API Encoder {
public:
    typedef char char_type;
    struct category : boost::iostreams::multichar_output_filter_tag, boost::iostreams::closable_tag {};

    template <class Sink> std::streamsize write(Sink& sink, const char* data, std::streamsize length) {
        if (length <= 0)
            return 0;
        std::string block(pending_, pendingSize_);
        block.append(data, static_cast<std::size_t>(length));
        const std::size_t whole = block.size() / 3 * 3;
        put(sink, encode(block.data(), static_cast<std::int64_t>(whole)));
        pendingSize_ = static_cast<unsigned int>(block.size() - whole);
        block.copy(pending_, pendingSize_, whole);
        return length;
    }

    template <class Sink> void close(Sink& sink) {
        const unsigned int size = pendingSize_;
        pendingSize_ = 0;
        put(sink, encode(pending_, size));
    }

private:
    static std::vector<char> encode(const char* data, std::int64_t length);

    template <class Sink> static void put(Sink& sink, const std::vector<char>& text) {
        if (!text.empty() && boost::iostreams::write(sink, text.data(), static_cast<std::streamsize>(text.size())) !=
                                 static_cast<std::streamsize>(text.size()))
            throw std::runtime_error("Could not write full encoded string");
    }

    // Up to two bytes that do not make a whole group yet.
    char pending_[2] = {0, 0};
    unsigned int pendingSize_ = 0;
};

// Output filter: each chunk written is decoded by itself as one Base64 block;
// the URL-safe "-" and "_" are accepted as well.
class LANBASE_API Decoder {
public:
    typedef char char_type;
    typedef boost::iostreams::multichar_output_filter_tag category;

    template <class Sink> std::streamsize write(Sink& sink, const char* text, std::streamsize length) {
        std::vector<char> data = decode(text, length);
        if (data.empty() || boost::iostreams::write(sink, data.data(), static_cast<std::streamsize>(data.size())) !=
                                static_cast<std::streamsize>(data.size()))
            throw std::runtime_error("Could not write full decoded string");
        return length;
    }

private:
    // Throws std::runtime_error "Base64: symbol is not correct" for a foreign character.
    static std::vector<char> decode(const char* text, std::int64_t length);
};

} // namespace Base64
} // namespace QRN8
