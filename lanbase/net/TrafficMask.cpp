#include "TrafficMask.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "ConnectionString.h"

namespace QRN8 {
namespace asio {

namespace {

const char* const MASK = "***";
const char* const AUTHORIZATION = "authorization:";

std::string localName(const std::string& in, std::size_t begin, std::size_t end) {
    std::size_t stop = in.find_first_of(" \t\r\n/>", begin);
    if (stop == std::string::npos || stop > end)
        stop = end;
    std::string name = in.substr(begin, stop - begin);
    std::size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// An "Authorization:" header name at a line start before limit, in any letter case.
std::size_t findAuthorization(const std::string& in, std::size_t from, std::size_t limit) {
    const std::size_t length = std::strlen(AUTHORIZATION);
    for (std::size_t p = from; p < limit && p + length <= in.size(); ++p) {
        if (p != 0 && in[p - 1] != '\n')
            continue;
        std::size_t k = 0;
        while (k < length && std::tolower(static_cast<unsigned char>(in[p + k])) == AUTHORIZATION[k])
            ++k;
        if (k == length)
            return p;
    }
    return std::string::npos;
}

// The text from begin to the end is a shorter start of "authorization:", in any letter case.
bool isAuthorizationPrefix(const std::string& in, std::size_t begin) {
    const std::size_t length = in.size() - begin;
    if (length >= std::strlen(AUTHORIZATION))
        return false;
    for (std::size_t k = 0; k < length; ++k)
        if (std::tolower(static_cast<unsigned char>(in[begin + k])) != AUTHORIZATION[k])
            return false;
    return true;
}

// Where a URL ends inside text or a tag.
const char* const URL_END = " \t\r\n<>\"'";
// What user information never crosses: blanks and quotes it may hold.
const char* const LINE_END = "\r\n<>";

bool isSchemeChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Appends in[begin..end) with the user information and the credential query values
// of every URL in it masked (stream URIs, for one, may carry the device's login).
void appendMasked(std::string& out, const std::string& in, std::size_t begin, std::size_t end) {
    std::size_t at = begin;
    for (std::size_t p = in.find("://", begin); p != std::string::npos && p + 3 <= end; p = in.find("://", p + 3)) {
        std::size_t start = p;
        while (start > at && isSchemeChar(in[start - 1]))
            --start;
        if (start == p)
            continue;
        std::size_t stop = in.find_first_of(URL_END, p + 3);
        if (stop == std::string::npos || stop > end)
            stop = end;
        // Without an '@' before that end, one further on within the line may
        // end user information holding a blank or a quote; the searches stay
        // within the line.
        if (stop < end && std::find(in.begin() + p + 3, in.begin() + stop, '@') == in.begin() + stop) {
            std::size_t line = stop;
            while (line < end && std::strchr(LINE_END, in[line]) == nullptr)
                ++line;
            std::size_t userEnd = line;
            while (userEnd > stop && in[userEnd - 1] != '@')
                --userEnd;
            if (userEnd > stop) {
                stop = userEnd;
                while (stop < end && std::strchr(URL_END, in[stop]) == nullptr)
                    ++stop;
            }
        }
        out.append(in, at, start - at);
        out.append(targetToDisplay(in.substr(start, stop - start)));
        at = stop;
        p = stop - 3;
    }
    out.append(in, at, end - at);
}

// Where the last word of in[from..] starts, npos when the text ends between words: a URL
// cut at the block's end must wait for its rest before it can be masked. A URL after the
// last line end or tag waits whole, since its user information may hold a blank.
std::size_t lastWord(const std::string& in, std::size_t from) {
    std::size_t line = in.find_last_of(LINE_END);
    line = line == std::string::npos || line < from ? from : line + 1;
    const std::size_t scheme = in.rfind("://");
    if (scheme != std::string::npos && scheme > line) {
        std::size_t start = scheme;
        while (start > line && isSchemeChar(in[start - 1]))
            --start;
        if (start < scheme)
            return start;
    }
    std::size_t end = in.find_last_of(URL_END);
    std::size_t start = end == std::string::npos || end < from ? from : end + 1;
    return start < in.size() ? start : std::string::npos;
}

} // namespace

std::string TrafficMask::apply(const char* bytes, std::size_t length) {
    std::string in;
    in.swap(held_);
    in.append(bytes, length);
    std::string out;
    std::size_t i = 0;
    // Keeps in[from..] for the next block; an overlong tail is not a tag we mask.
    auto hold = [&](std::size_t from) {
        if (in.size() - from <= MAX_HELD)
            held_ = in.substr(from);
        else if (mode_ == Mode::Text)
            appendMasked(out, in, from, in.size());
        i = in.size();
    };
    while (i < in.size()) {
        switch (mode_) {
        case Mode::Header: {
            std::size_t end = in.find('\n', i);
            if (end == std::string::npos) {
                if (in.back() == '\r')
                    held_ = "\r"; // the line end may be cut between its two bytes
                return out;
            }
            i = (end > i && in[end - 1] == '\r') ? end - 1 : end;
            mode_ = Mode::Text;
            break;
        }
        case Mode::Element: {
            std::size_t close = in.find("</", i);
            if (close == std::string::npos) {
                std::size_t lt = in.rfind('<');
                if (lt != std::string::npos && lt >= i)
                    hold(lt);
                return out;
            }
            std::size_t gt = in.find('>', close);
            if (gt == std::string::npos) {
                hold(close);
                return out;
            }
            if (localName(in, close + 2, gt) == element_) {
                out.append(in, close, gt + 1 - close);
                mode_ = Mode::Text;
            }
            i = gt + 1;
            break;
        }
        case Mode::Text: {
            std::size_t lt = in.find('<', i);
            // Only up to the next tag: a search to the end at every tag makes a large answer quadratic.
            std::size_t auth = findAuthorization(in, i, lt == std::string::npos ? in.size() : lt);
            if (auth != std::string::npos) {
                std::size_t value = auth + std::strlen(AUTHORIZATION);
                appendMasked(out, in, i, value);
                out.append(" ").append(MASK);
                i = value;
                mode_ = Mode::Header;
                break;
            }
            if (lt == std::string::npos) {
                // A header name cut at the end may be the start of "Authorization:".
                std::size_t line = in.rfind('\n');
                line = line == std::string::npos ? 0 : line + 1;
                std::size_t cut =
                    line >= i && line < in.size() && isAuthorizationPrefix(in, line) ? line : lastWord(in, i);
                if (cut != std::string::npos) {
                    appendMasked(out, in, i, cut);
                    hold(cut);
                    return out;
                }
                appendMasked(out, in, i, in.size());
                i = in.size();
                break;
            }
            std::size_t gt = in.find('>', lt);
            if (gt == std::string::npos) {
                appendMasked(out, in, i, lt);
                hold(lt);
                return out;
            }
            appendMasked(out, in, i, gt + 1);
            const char first = lt + 1 < gt ? in[lt + 1] : '/';
            const bool opening = first != '/' && first != '?' && first != '!' && in[gt - 1] != '/';
            if (opening) {
                std::string local = localName(in, lt + 1, gt);
                if (local == "Password" || local == "Security") {
                    out.append(MASK);
                    element_ = local;
                    mode_ = Mode::Element;
                }
            }
            i = gt + 1;
            break;
        }
        }
    }
    return out;
}

std::string TrafficMask::finish() {
    std::string out;
    if (mode_ == Mode::Text)
        appendMasked(out, held_, 0, held_.size());
    *this = TrafficMask();
    return out;
}

std::string maskTraffic(const char* begin, const char* end) {
    TrafficMask mask;
    std::string out = mask.apply(begin, static_cast<std::size_t>(end - begin));
    return out + mask.finish();
}

std::string maskTraffic(const std::string& message) {
    return maskTraffic(message.data(), message.data() + message.size());
}

} // namespace asio
} // namespace QRN8
