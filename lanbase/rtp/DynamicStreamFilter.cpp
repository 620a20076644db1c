#include "DynamicStreamFilter.h"

#include "LoggerHelper.h"
#include "Statistics.h"
#include "TimeStamp.h"

namespace QRN8 {
namespace Utility {

DynamicStreamFilter::DynamicStreamFilter(ILogger* logger) : logger_(logger) {}

DynamicStreamFilter::~DynamicStreamFilter() {
    reset();
}

void DynamicStreamFilter::reset() {
    for (auto& link : links_)
        link.reset();
    links_.clear();
}

void DynamicStreamFilter::filter(Range& range) {
    processBuffer(0, range);
}

void DynamicStreamFilter::filter(boost::asio::streambuf& buffer) {
    auto data = buffer.data();
    const char* begin = static_cast<const char*>(data.data());
    Range range(begin, begin + data.size());
    processBuffer(0, range);
    std::size_t taken = static_cast<std::size_t>(range.begin() - begin);
    buffer.consume(std::min(taken, buffer.size()));
}

void DynamicStreamFilter::processInfo(const boost::any& info) {
    // Indices, since a link may append links while the information travels.
    for (std::size_t i = 0; i < links_.size(); ++i)
        links_[i]->handleInfo(info);
}

void DynamicStreamFilter::processBuffer(std::size_t position, Range& range) {
    if (position >= links_.size()) {
        range = Range(range.end(), range.end());
        return;
    }
    for (;;) {
        Range output = links_[position]->process(range);
        if (output.empty())
            return;
        processBuffer(position + 1, output);
        links_[position]->consume(output);
        if (range.empty())
            return;
    }
}

void DynamicStreamFilter::endOfStream(Range& range) {
    endOfStreamFrom(0, range);
}

void DynamicStreamFilter::endOfStream() {
    Range none;
    endOfStreamFrom(0, none);
}

void DynamicStreamFilter::endOfStream(boost::asio::streambuf& buffer) {
    auto data = buffer.data();
    const char* begin = static_cast<const char*>(data.data());
    Range range(begin, begin + data.size());
    endOfStreamFrom(0, range);
    buffer.consume(buffer.size());
}

void DynamicStreamFilter::endOfStreamFrom(std::size_t position, Range& range) {
    if (position >= links_.size()) {
        range = Range(range.end(), range.end());
        return;
    }
    if (!range.empty())
        processBuffer(position, range);
    // The link's last output is the following link's last input; what they
    // leave of it has no data after it to complete it.
    Range output = links_[position]->endOfStream(range);
    endOfStreamFrom(position + 1, output);
    links_[position]->consume(output);
    range = Range(range.end(), range.end());
}

std::string DynamicStreamFilter::getFramesStatistics() const {
    for (const auto& link : links_)
        if (const FramesStatistic* statistic = link->framesStatistic())
            return statistic->getFramesStatistic(timeStamp(), 0, false);
    return std::string();
}

void DynamicStreamFilter::logLastFrameStatistic() {
    if (logger_ == nullptr)
        return;
    std::string text = getFramesStatistics();
    if (text.empty())
        return;
    QRN8_LOG_AS(logger_, LOG_LEVEL_INFO, "QRN8::Utility::DynamicStreamFilter::logLastFrameStatistic")
        << " All " << text;
}

} // namespace Utility
} // namespace QRN8
