/*
 * Copies traffic to log text block by block and writes *** in place of Authorization values and
 * the content of Password and Security elements. A small state machine scans the buffer: Text
 * copies until it meets something to mask, Header skips to the line end, Element skips to the
 * matching end tag. What a block leaves undecided goes to held_ and is put in front of the next
 * block, so each direction needs its own object and its blocks in order.
 */
#include "TrafficMask.h"

#include <cctype>
#include <cstring>

namespace OnvifUtil {

namespace {

const char* const MASK = "***";
const char* const AUTHORIZATION = "authorization:";

// Cuts the name at the first blank, slash or bracket and drops the prefix, so "wsse:Password
// Type=..." gives "Password" whatever prefix the sender chose.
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
        // The start of the buffer counts as a line start too, since a held-back header name is put
        // exactly there.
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

} // namespace

std::string TrafficMask::apply(const char* bytes, std::size_t length) {
    std::string in;
    in.swap(held_);
    in.append(bytes, length);
    std::string out;
    std::size_t i = 0;
    // Keeps in[from..] for the next block; an overlong tail is not a tag we mask.
    auto hold = [&](std::size_t from) {
        // An overlong tail is written out in Text mode only; inside a masked element it is
        // dropped, because it may be part of the secret.
        if (in.size() - from <= MAX_HELD)
            held_ = in.substr(from);
        else if (mode_ == Mode::Text)
            out.append(in, from, std::string::npos);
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
            // Stops before the line end, so Text mode copies it: "Authorization: Basic abc\r\n"
            // becomes "Authorization: ***\r\n".
            i = (end > i && in[end - 1] == '\r') ? end - 1 : end;
            mode_ = Mode::Text;
            break;
        }
        case Mode::Element: {
            std::size_t close = in.find("</", i);
            if (close == std::string::npos) {
                // The block may end between the "<" and the "/" of the end tag, so the text from
                // the last "<" is kept for the next block.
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
            // Other end tags are skipped with the content: inside Security, "</wsse:Password>"
            // does not end the masking.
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
                out.append(in, i, value - i);
                out.append(" ").append(MASK);
                i = value;
                mode_ = Mode::Header;
                break;
            }
            if (lt == std::string::npos) {
                // A header name cut at the end may be the start of "Authorization:".
                std::size_t line = in.rfind('\n');
                line = line == std::string::npos ? 0 : line + 1;
                // Only the last line can hold a cut name: with "Host: x\r\nAutho" the first line
                // is written and "Autho" waits for the next block.
                if (line >= i && line < in.size() && isAuthorizationPrefix(in, line)) {
                    out.append(in, i, line - i);
                    hold(line);
                    return out;
                }
                out.append(in, i, std::string::npos);
                i = in.size();
                break;
            }
            std::size_t gt = in.find('>', lt);
            if (gt == std::string::npos) {
                out.append(in, i, lt - i);
                hold(lt);
                return out;
            }
            out.append(in, i, gt + 1 - i);
            const char first = lt + 1 < gt ? in[lt + 1] : '/';
            // A self-closing tag must not count as opening: no end tag follows "<Password/>", so
            // Element mode would swallow the rest of the traffic.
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

} // namespace OnvifUtil
