#include "dynacolor/MetadataReader.h"

#include <boost/weak_ptr.hpp>

#include "AsyncHttpSteps.h"
#include "ConnectionString.h"
#include "EventRaising.h"
#include "LoggerHelper.h"
#include "StreamFilter.h"

namespace Dynacolor {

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
