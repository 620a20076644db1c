/*
 * Splits a Content-Type value into type, subtype and parameters. parseContentType drives a Cursor
 * over the text and stores each part as soon as it is read, so damaged text leaves what came
 * before the damage. The response constructor feeds it the header of a successful answer; a null
 * or unsuccessful response leaves all parts empty.
 */
#include "ContentTypeParser.h"
#include "StringUtils.h"

#include "HttpMessages.h"

namespace QRN8 {
namespace Utility {

namespace {

using Utility::isSpace;
bool isAscii(char c) {
    // The cast matters where char is signed: there a byte from 0x80 up would be negative and pass
    // as less than 128.
    return static_cast<unsigned char>(c) < 128;
}

class Cursor {
public:
    explicit Cursor(const std::string& text) : text_(text) {}

    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_]))
            ++pos_;
    }

    bool literal(char c) {
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // One or more ASCII characters other than the stop character; white space
    // between them is dropped.
    bool token(char stop, std::string& out) {
        // With stop '=', the text "a b =" yields "ab" and the position stays right after the b, as
        // the blanks before the stop are given back. The stop character itself is left for literal
        // to take.
        out.clear();
        for (;;) {
            std::string::size_type saved = pos_;
            skipSpace();
            if (pos_ >= text_.size() || text_[pos_] == stop || !isAscii(text_[pos_])) {
                pos_ = saved;
                break;
            }
            out += text_[pos_++];
        }
        return !out.empty();
    }

    // A quoted-string with backslash escapes undone; false when it is not
    // closed.
    bool quoted(std::string& out) {
        skipSpace();
        if (pos_ >= text_.size() || text_[pos_] != '"')
            return false;
        // Works on a local position and value, so an unclosed string changes neither the cursor
        // nor out. The quoted text a\"b comes out as a"b.
        std::string::size_type p = pos_ + 1;
        std::string value;
        while (p < text_.size() && text_[p] != '"') {
            if (text_[p] == '\\' && p + 1 < text_.size())
                ++p;
            value += text_[p++];
        }
        if (p >= text_.size())
            return false;
        pos_ = p + 1;
        out = value;
        return true;
    }

    bool startsQuoted() {
        std::string::size_type p = pos_;
        while (p < text_.size() && isSpace(text_[p]))
            ++p;
        return p < text_.size() && text_[p] == '"';
    }

    std::string::size_type position() const { return pos_; }
    void reset(std::string::size_type pos) { pos_ = pos; }

private:
    // Held by reference: the text must outlive the cursor.
    const std::string& text_;
    std::string::size_type pos_ = 0;
};

} // namespace

ContentTypeParser::ContentTypeParser(const std::string& text) {
    parseContentType(text);
}

ContentTypeParser::ContentTypeParser(boost::shared_ptr<http::HttpResponse> response) {
    if (response && http::isSuccessStatus(response->code()))
        parseContentType(response->headers().get(http::HTTP_HEADER_CONTENT_TYPE));
    response.reset();
}

std::string ContentTypeParser::getParameter(const std::string& name) const {
    // Keys are stored as written and compared exactly, so "charset" doesn't find "Charset". An
    // absent name and an empty value both give an empty string.
    std::map<std::string, std::string>::const_iterator found = parameters_.find(name);
    return found == parameters_.end() ? std::string() : found->second;
}

void ContentTypeParser::parseContentType(const std::string& text) {
    if (text.empty())
        return;
    Cursor cursor(text);
    std::string part;
    if (!cursor.token('/', part))
        return;
    type_ = part;
    // The type is already stored here: "text" alone leaves type "text" with an empty subtype and
    // no parameters.
    if (!cursor.literal('/') || !cursor.token(';', part))
        return;
    subtype_ = part;
    std::map<std::string, std::string> parameters;
    // Each round reads one ";key=value". In "text/html; charset=utf-8; x" the second round fails
    // at the missing '=', the cursor goes back, and charset is kept.
    for (;;) {
        std::string::size_type saved = cursor.position();
        std::string key, value;
        bool matched = cursor.literal(';') && cursor.token('=', key) && cursor.literal('=');
        if (matched)
            matched = cursor.startsQuoted() ? cursor.quoted(value) : cursor.token(';', value);
        if (!matched) {
            cursor.reset(saved);
            break;
        }
        // insert leaves an existing key alone, so the first of two equal parameters wins.
        parameters.insert(std::make_pair(key, value));
    }
    parameters_ = parameters;
}

} // namespace Utility
} // namespace QRN8
