#include "MultipartFilter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "HttpConstants.h"
#include "HttpHeadGrammar.h"
#include "StringUtils.h"

namespace QRN8 {
namespace Utility {

const std::string MULTIPART_PREFIX = "--";

namespace {

struct Match {
    enum Kind { None, Partial, Full } kind;
    const char* at;
};

// A full match, or the data ending inside a possible one.
Match search(const char* from, const char* end, const std::string& pattern) {
    if (from >= end)
        return {Match::None, end};
    const char* full = std::search(from, end, pattern.begin(), pattern.end());
    if (full != end)
        return {Match::Full, full};
    const std::size_t n = pattern.size();
    const char* p = static_cast<std::size_t>(end - from) >= n ? end - (n - 1) : from;
    for (; p < end; ++p)
        if (std::memcmp(p, pattern.data(), static_cast<std::size_t>(end - p)) == 0)
            return {Match::Partial, p};
    return {Match::None, end};
}

// Optional sign, then digits only, within 32 bits.
bool parseLength(const std::string& text, std::int32_t& value) {
    std::string::size_type pos = 0;
    std::int32_t parsed = 0;
    if (!parseSignedDecimal(text, pos, parsed) || pos != text.size())
        return false;
    value = parsed;
    return true;
}

} // namespace

template <class P> MultipartFilterBase<P>& MultipartFilterBase<P>::boundary(const std::string& text) {
    if (text.empty())
        throw std::runtime_error("boundary is empty!");
    delimiter = text.compare(0, MULTIPART_PREFIX.size(), MULTIPART_PREFIX) == 0 ? text : MULTIPART_PREFIX + text;
    return *this;
}

template <class P> void MultipartFilterBase<P>::resetMultipartFilterState() {
    scanOffset = 0;
    partEnd = 0;
    state = FindBoundary;
    contentLength = 0;
    headers.clear();
}

template <class P> void MultipartFilterBase<P>::advanceBegin(Range& input, std::size_t count) {
    input = Range(input.begin() + count, input.end());
    scanOffset = 0;
}

template <class P> void MultipartFilterBase<P>::dropPart(Range& input) {
    advanceBegin(input, std::size_t(scanOffset) + partEnd);
    partEnd = 0;
    state = FindBoundary;
}

// Each step returns false when it needs more data.
template <class P> bool MultipartFilterBase<P>::findFirstApropriateBoundary(Range& input) {
    const Match m = search(input.begin(), input.end(), MULTIPART_PREFIX);
    if (m.kind != Match::Full) {
        advanceBegin(input, static_cast<std::size_t>(m.at - input.begin()));
        return false;
    }
    const char* lineEnd = m.at + MULTIPART_PREFIX.size();
    while (lineEnd < input.end() && *lineEnd != '\r' && *lineEnd != '\n')
        ++lineEnd;
    if (lineEnd == input.end()) {
        // The line may still be arriving; a line longer than any header block is dropped.
        const std::size_t at = static_cast<std::size_t>(m.at - input.begin());
        advanceBegin(input, input.end() - m.at > std::ptrdiff_t(MAX_HEADER_BLOCK) ? input.size() : at);
        return false;
    }
    if (lineEnd == m.at + MULTIPART_PREFIX.size()) {
        // "--" alone on a line names no boundary: skip the line.
        advanceBegin(input, static_cast<std::size_t>(lineEnd - input.begin()));
        return true;
    }
    boundary(std::string(m.at + MULTIPART_PREFIX.size(), lineEnd));
    state = FindBoundary;
    return true;
}

template <class P> bool MultipartFilterBase<P>::findFirstBoundary(Range& input) {
    const Match m = search(input.begin() + scanOffset, input.end(), delimiter);
    if (m.kind != Match::Full) {
        advanceBegin(input, static_cast<std::size_t>(m.at - input.begin()));
        return false;
    }
    const char* after = m.at + delimiter.size();
    if (input.end() - after < 2) {
        advanceBegin(input, static_cast<std::size_t>(m.at - input.begin()));
        return false;
    }
    if (*after == '\r')
        ++after;
    if (after < input.end() && *after == '\n')
        ++after;
    advanceBegin(input, static_cast<std::size_t>(after - input.begin()));
    state = ReadHeaders;
    return true;
}

template <class P> bool MultipartFilterBase<P>::readHeaders(Range& input) {
    headers.clear();
    const char* p = input.begin() + scanOffset;
    const char* end = input.end();
    if (end - p < 2)
        return false;
    if (p[0] == '\r' && p[1] == '\n') {
        scanOffset += 2;
        state = FindClosingBoundary;
        return true;
    }
    if (p[0] == '\n') {
        scanOffset += 1;
        state = FindClosingBoundary;
        return true;
    }
    const auto block = findHeaderBlockEnd(p, end);
    const char* blockEnd = block.second ? block.first : nullptr;
    const std::string& name = http::HTTP_HEADER_CONTENT_LENGTH;
    const char* lengthLineEnd = nullptr;
    const char* found = std::search(p, end, name.begin(), name.end());
    if (found != end) {
        static const char CRLF[] = "\r\n";
        const char* crlf = std::search(found, end, CRLF, CRLF + 2);
        if (crlf != end)
            lengthLineEnd = crlf + 2;
    }
    const char* parseEnd = blockEnd;
    if (parseEnd == nullptr) {
        if (processHeaderWithoutEnd && lengthLineEnd != nullptr) {
            parseEnd = lengthLineEnd;
        } else if (input.size() <= MAX_HEADER_BLOCK) {
            return false;
        } else {
            state = FindBoundary;
            return true;
        }
    }
    const char* cursor = p;
    const bool parsed = processHeaderWithoutEnd ? parseHeadersStrictly(cursor, parseEnd, headers)
                                                : parseHeaders<const char*>(cursor, parseEnd, headers);
    if (parsed) {
        advanceBegin(input, static_cast<std::size_t>(cursor - input.begin()));
        state = HeadersRead;
    } else if (processHeaderWithoutEnd && lengthLineEnd != nullptr && !headers.empty()) {
        advanceBegin(input, static_cast<std::size_t>(lengthLineEnd - input.begin()));
        state = HeadersRead;
    } else {
        state = FindBoundary;
    }
    return true;
}

template <class P> bool MultipartFilterBase<P>::readContentLength(Range& input) {
    const auto header = headers.find(http::HTTP_HEADER_CONTENT_LENGTH);
    const std::string value = header == headers.end() ? std::string() : header->second;
    if (parseLength(value, contentLength) && contentLength > 0) {
        if (contentLength > MAX_PART) {
            contentLength = 0;
            state = FindBoundary;
            return true;
        }
        if (static_cast<std::size_t>(contentLength) >= input.size() - scanOffset)
            return false;
        partEnd = static_cast<std::uint32_t>(contentLength) + scanOffset;
        state = PartComplete;
    } else {
        state = FindClosingBoundary;
    }
    contentLength = 0;
    return true;
}

template <class P> bool MultipartFilterBase<P>::findSecondBoundary(Range& input) {
    const char* from = input.begin() + scanOffset;
    const Match m = search(from + partEnd, input.end(), delimiter);
    if (m.kind == Match::Full && m.at - from <= MAX_PART) {
        partEnd = static_cast<std::uint32_t>(m.at - input.begin());
        state = PartComplete;
        return true;
    }
    partEnd = static_cast<std::uint32_t>(m.at - from);
    if (partEnd > std::uint32_t(MAX_PART)) {
        dropPart(input);
        return true;
    }
    return false;
}

template <class P> typename MultipartFilterBase<P>::Range MultipartFilterBase<P>::process(Range& input) {
    if (delimiter.empty() && state != LearnBoundary) {
        input = Range(input.end(), input.end());
        return input;
    }
    for (;;) {
        bool goOn = false;
        switch (state) {
        case LearnBoundary:
            goOn = findFirstApropriateBoundary(input);
            break;
        case FindBoundary:
            goOn = findFirstBoundary(input);
            break;
        case ReadHeaders:
            goOn = readHeaders(input);
            break;
        case HeadersRead:
            goOn = readContentLength(input);
            break;
        case FindClosingBoundary:
            goOn = findSecondBoundary(input);
            break;
        default:
            if (scanOffset == partEnd && scanOffset < input.size()) {
                state = FindBoundary;
                goOn = true;
                break;
            }
            const Range part(input.begin() + scanOffset, input.begin() + partEnd);
            advanceBegin(input, partEnd);
            partEnd = 0;
            state = FindBoundary;
            return part;
        }
        if (!goOn)
            return Range(input.begin(), input.begin());
    }
}

template class MultipartFilterBase<FrameMultiplexerDefault>;

} // namespace Utility
} // namespace QRN8
