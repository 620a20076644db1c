#include "dynacolor/MetadataReader.h"

#include <string>
#include <vector>

#include <boost/weak_ptr.hpp>

#include "AsyncHttpSteps.h"
#include "ConnectionString.h"
#include "EventRaising.h"
#include "LoggerHelper.h"
#include "StreamFilter.h"
#include "StringUtils.h"
#include "TimeStamp.h"

namespace Dynacolor {

namespace {

constexpr std::size_t MAX_SIGNIFICANT_DIGITS = 8;

// Reads the run of hexadecimal digits at position; the number of significant ones (leading zeros do not count).
std::size_t readDigits(const char*& position, const char* end, std::uint32_t& value) {
    value = 0;
    std::size_t significant = 0;
    for (; position != end && QRN8::Utility::hexValue(*position) >= 0; ++position) {
        if (significant == 0 && *position == '0')
            continue;
        ++significant;
        value = (value << 4) | static_cast<std::uint32_t>(QRN8::Utility::hexValue(*position));
    }
    return significant;
}

} // namespace

MetadataParser::Range MetadataParser::process(Range input) {
    if (input.empty()) {
        QRN8_LOG_ERROR(logger_) << " Input is empty.";
        return input;
    }
    bytesSeen_ += static_cast<std::uint64_t>(input.size());
    if (!held_.empty() && input.front() == '$' && framing_ == Framing::Unknown)
        framing_ = Framing::Opening;
    // The held digits go on in this read.
    const std::string text = held_ + std::string(input.begin(), input.end());
    held_.clear();
    std::vector<std::int32_t> values;
    const char* position = text.data();
    const char* const end = position + text.size();
    while (position != end) {
        if (*position == '$') {
            ++position;
            continue;
        }
        if (QRN8::Utility::hexValue(*position) < 0)
            break;
        const char* run = position;
        std::uint32_t value = 0;
        const std::size_t significant = readDigits(position, end, value);
        if (position != end && *position == '$' && (position + 1 == end || position[1] == '$'))
            framing_ = Framing::Closing;
        if (position == end && framing_ != Framing::Opening && static_cast<std::size_t>(end - run) <= MAX_HELD_DIGITS) {
            held_.assign(run, end);
            break;
        }
        if (significant > MAX_SIGNIFICANT_DIGITS)
            break;
        values.push_back(static_cast<std::int32_t>(value));
    }
    for (std::int32_t value : values)
        handle(value);
    return Range(input.end(), input.end());
}

void MetadataParser::endOfStream() {
    if (held_.empty())
        return;
    std::string digits;
    digits.swap(held_);
    const char* position = digits.data();
    std::uint32_t value = 0;
    if (readDigits(position, position + digits.size(), value) <= MAX_SIGNIFICANT_DIGITS)
        handle(static_cast<std::int32_t>(value));
}

void MetadataParser::handle(std::int32_t value) {
    if (value > 100) {
        threshold_ = value - 100;
        return;
    }
    if (!eventFactory_)
        return;
    eventFactory_->RaiseTwoPhaseEvent("motion", value > 100 - threshold_, QRN8::Utility::timeStamp(), "", "");
}

// The operation's parts: MetadataReader's member class derives from them, so they are not of the source's anonymous
// namespace.
namespace metadataReading {

struct MetadataContext : QRN8::http::SocketHolderContext {
    explicit MetadataContext(boost::asio::io_context& io) : SocketHolderContext(io) {}

    QRN8::http::HttpResponse response;
    QRN8::Utility::StreamFilter<MetadataParser> filter;
    bool signalLostReported = false;
};

typedef QRN8::http::FilterReader<MetadataContext, QRN8::Utility::StreamFilter<MetadataParser>, &MetadataContext::filter>
    MetadataReadStep;

struct MetadataSteps : std::tuple<QRN8::http::Connect, MetadataReadStep> {
    typedef std::tuple<QRN8::http::Connect, MetadataReadStep> Tuple;
};

struct MetadataCodes {
    typedef std::tuple<QRN8::http::Translate<1, 1, 1>> Tuple;
};

} // namespace metadataReading

struct MetadataReader::Operation
    : QRN8::http::AsyncComplexOperation<metadataReading::MetadataSteps, metadataReading::MetadataContext,
                                        metadataReading::MetadataCodes> {
    explicit Operation(boost::asio::io_context& io) : AsyncComplexOperation(io) {}
};

MetadataReader::MetadataReader(boost::asio::io_context& io, QRN8::ILogger* logger)
    : operation_(boost::make_shared<Operation>(io)) {
    operation_->logger = logger;
    operation_->filter.setLogger(logger);
}

MetadataReader::~MetadataReader() = default;

void MetadataReader::open(const boost::shared_ptr<QRN8::asio::ConnectionInfo>& device,
                          boost::shared_ptr<QRN8::Utility::Detector::EventFactory> factory, Completion completion) {
    operation_->setConnectionInfo(QRN8::asio::changePort(device, METADATA_PORT));
    operation_->readBuffer.consume(operation_->readBuffer.size());
    operation_->response = QRN8::http::HttpResponse();
    operation_->filter.setEventFactory(std::move(factory));
    std::get<1>(static_cast<metadataReading::MetadataSteps::Tuple&>(operation_->steps)).reset();
    boost::weak_ptr<Operation> weak = operation_;
    operation_->start(
        [weak, completion](const boost::system::error_code& code) {
            if (boost::shared_ptr<Operation> operation = weak.lock()) {
                // A silence or the camera's own end closes its last value; a failed or closed socket may have cut it.
                if (code == boost::asio::error::timed_out || code == boost::asio::error::eof)
                    operation->filter.endOfStream();
                else
                    operation->filter.discardHeld();
            }
            completion(code);
        },
        0);
}

void MetadataReader::close() {
    QRN8::http::handleTimeout(*operation_);
}

MetadataParser& MetadataReader::parser() {
    return operation_->filter;
}

bool MetadataReader::signalLostReported() const {
    return operation_->signalLostReported;
}

void MetadataReader::setSignalLostReported(bool reported) {
    operation_->signalLostReported = reported;
}

void MetadataReader::setStepTimeout(std::chrono::milliseconds timeout) {
    operation_->stepTimeout = boost::posix_time::milliseconds(timeout.count());
}

} // namespace Dynacolor
