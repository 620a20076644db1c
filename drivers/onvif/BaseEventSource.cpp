#include "onvif/BaseEventSource.h"

#include <exception>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "LoggerHelper.h"
#include "onvif/ModuleLog.h"
#include "onvif/gSoap/DigestSession.h"
#include "soapH.h"

namespace OnvifUtil {

std::string topicOf(const wsnt__NotificationMessageHolderType& message) {
    if (!message.wsnt__Topic || !message.wsnt__Topic->__mixed)
        return std::string();
    const std::string text = message.wsnt__Topic->__mixed;
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

const _tt__Message* messageOf(const wsnt__NotificationMessageHolderType& message) {
    if (!message.Message)
        return nullptr;
    for (const soap_dom_element& element : message.Message->__any)
        if (element.type == SOAP_TYPE__tt__Message && element.node)
            return static_cast<const _tt__Message*>(element.node);
    return nullptr;
}

BaseEventSource::BaseEventSource() : calls_(std::make_shared<CallGroup>()) {
    worker_.start();
}

void BaseEventSource::cutCalls() {
    calls_->abort();
    boost::asio::post(ioContext(), [calls = calls_] { calls->allow(); });
}

BaseEventSource::~BaseEventSource() {
    stopThread();
}

boost::asio::io_context& BaseEventSource::ioContext() {
    return worker_.context();
}

bool BaseEventSource::onWorker() const {
    return worker_.isCurrent();
}

void BaseEventSource::stopThread() {
    try {
        worker_.stop();
    } catch (const std::exception& error) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::BaseEventSource::stopThread")
            << "OnvifUtil"
            << ". Unexpected exception while stopping BaseEventSource: " << error.what();
    }
}

FakeEventSource::~FakeEventSource() {
    stopThread();
}

} // namespace OnvifUtil
