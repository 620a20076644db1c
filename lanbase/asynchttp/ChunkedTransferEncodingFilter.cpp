#include "ChunkedTransferEncodingFilter.h"

#include <algorithm>
#include <cstdint>

#include "ChunkSizeLine.h"
#include "FilterInfo.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {

namespace {
const char* const CHUNKED_PROCESS = "QRN8::Utility::ChunkedTransferEncodingFilter::process";
} // namespace

ChunkedTransferEncodingFilter::ChunkedTransferEncodingFilter() = default;

ChunkedTransferEncodingFilter::~ChunkedTransferEncodingFilter() = default;

ChunkedTransferEncodingFilter::Range ChunkedTransferEncodingFilter::process(Range& input) {
    const Range waiting(input.begin(), input.begin());
    if (input.size() < 2)
        return waiting;
    unsigned int size = 0;
    const char* lineEnd = input.begin();
    const http::ChunkSizeLineResult parsed = http::parseChunkSizeLine(input.begin(), input.end(), size, lineEnd);
    if (parsed == http::ChunkSizeLineResult::Invalid) {
        QRN8_LOG_AS(getLogger(), LOG_LEVEL_DEBUG, CHUNKED_PROCESS)
            << "Failed to parse chunked header, trying to restore stream...";
        if (proccessTimeout()) {
            QRN8_LOG_AS(getLogger(), LOG_LEVEL_WARNING, CHUNKED_PROCESS) << "Tiumeout occured.";
            return input;
        }
        static const char SEPARATOR[] = {'\r', '\n'};
        const char* separator = std::search(input.begin() + 2, input.end(), SEPARATOR, SEPARATOR + 2);
        if (separator == input.end()) {
            QRN8_LOG_AS(getLogger(), LOG_LEVEL_ERROR, CHUNKED_PROCESS)
                << "Not found chunked transfer encoding separator in current buffer. Consume whole buffer.";
            input = Range(input.end(), input.end());
            notifyInfo(boost::any(FilterInfo::StreamOutOfSync()));
            return Range(input.end(), input.end());
        }
        // Decoding resumes after the separator: the next size line is most
        // likely there.
        input = Range(separator + 2, input.end());
        updateTime();
        return Range(buffer_.data() + start_, buffer_.data() + buffer_.size());
    }
    // A size line still arriving waits like a chunk still arriving.
    const std::uint64_t header = parsed == http::ChunkSizeLineResult::Complete
                                     ? static_cast<std::uint64_t>(lineEnd - input.begin())
                                     : static_cast<std::uint64_t>(input.size());
    if (parsed == http::ChunkSizeLineResult::Incomplete ||
        static_cast<std::uint64_t>(input.size()) < header + size + 2) {
        if (proccessTimeout()) {
            QRN8_LOG_AS(getLogger(), LOG_LEVEL_WARNING, CHUNKED_PROCESS) << "Tiumeout occured.";
            return input;
        }
        return waiting;
    }
    if (start_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), lineEnd, lineEnd + size);
    input = Range(input.begin() + header + size + 2, input.end());
    updateTime();
    return Range(buffer_.data(), buffer_.data() + buffer_.size());
}

void ChunkedTransferEncodingFilter::consume(Range rest) {
    const char* first = buffer_.data() + start_;
    const char* last = buffer_.data() + buffer_.size();
    if (buffer_.empty() || rest.begin() < first || rest.begin() > last) {
        dropAll();
        return;
    }
    start_ = static_cast<std::size_t>(rest.begin() - buffer_.data());
    if (start_ == buffer_.size())
        dropAll();
}

void ChunkedTransferEncodingFilter::handleInfo(const boost::any& info) {
    if (boost::any_cast<FilterInfo::StreamOutOfSync>(&info) != nullptr)
        dropAll();
}

void ChunkedTransferEncodingFilter::dropAll() {
    buffer_.clear();
    start_ = 0;
}

} // namespace Utility
} // namespace QRN8
