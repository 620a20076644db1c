#include "onvif/PullPoint.h"

#include <sys/socket.h>

#include <cstring>
#include <sstream>

#include <boost/asio/post.hpp>

#include "ErrorCodes.h"
#include "Url.h"
#include "Utility.h"
#include "onvif/DeviceBase.h"
#include "onvif/ModuleLog.h"
#include "onvif/ServiceAddresses.h"
#include "onvif/gSoap/Bindings.h"
#include "soapH.h"

namespace OnvifUtil {

namespace {

const char* const WSA_NAMESPACE = "http://www.w3.org/2005/08/addressing";

// The call whose context opens or closes a socket on this thread.
thread_local InterruptibleCall* callOnThread = nullptr;
thread_local SOAP_SOCKET (*openOnThread)(::soap*, const char*, const char*, int) = nullptr;
thread_local int (*closeOnThread)(::soap*) = nullptr;

SOAP_SOCKET publishingOpen(::soap* context, const char* endpoint, const char* host, int port) {
    const SOAP_SOCKET socket = openOnThread(context, endpoint, host, port);
    if (callOnThread && soap_valid_socket(socket)) {
        std::lock_guard<std::mutex> guard(callOnThread->lock);
        callOnThread->socket = static_cast<int>(socket);
    }
    return socket;
}

int unpublishingClose(::soap* context) {
    if (callOnThread) {
        std::lock_guard<std::mutex> guard(callOnThread->lock);
        callOnThread->socket = -1;
    }
    return closeOnThread(context);
}

void watch(const std::shared_ptr<InterruptibleCall>& state, boost::asio::io_context& watchdog,
           const std::function<bool()>& abort, std::chrono::milliseconds period) {
    std::unique_lock<std::mutex> guard(state->lock);
    if (state->done)
        return;
    if (!abort())
        state->finished.wait_for(guard, period, [&] { return state->done; });
    if (state->done)
        return;
    if (abort() && state->abortLocked())
        return;
    guard.unlock();
    boost::asio::post(watchdog, [state, &watchdog, abort, period] { watch(state, watchdog, abort, period); });
}

// A URL the subscription calls may go to.
bool isHttpUrl(const std::string& address, QRN8::Utility::UrlInfo& url) {
    if (!QRN8::Utility::parseUrl(address, url) || !url.scheme || url.host.empty())
        return false;
    std::string scheme = *url.scheme;
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https";
}

// The first child element of that local name (and namespace, when given).
const soap_dom_element* child(const soap_dom_element* parent, const char* ns, const char* name) {
    for (const soap_dom_element* e = parent ? parent->elts : nullptr; e; e = e->next) {
        if (!e->name)
            continue;
        const char* colon = std::strchr(e->name, ':');
        if (std::strcmp(colon ? colon + 1 : e->name, name) == 0 && (!ns || (e->nstr && std::strcmp(e->nstr, ns) == 0)))
            return e;
    }
    return nullptr;
}

// The ReferenceParameters elements of the answer's SubscriptionReference, each serialised from the DOM (so each is
// a whole element with its namespace declarations), empty ones skipped.
std::vector<std::string> referenceParametersOf(const std::string& document) {
    std::vector<std::string> parameters;
    ::soap* context = soap_new1(SOAP_XML_NOTYPE);
    if (!context)
        return parameters;
    {
        soap_dom_element dom(context);
        std::istringstream in(document);
        in >> dom;
        if (context->error == SOAP_OK) {
            const soap_dom_element* body = child(&dom, nullptr, "Body");
            const soap_dom_element* response = body ? body->elts : nullptr;
            const soap_dom_element* reference = child(response, nullptr, "SubscriptionReference");
            const soap_dom_element* list = child(reference, WSA_NAMESPACE, "ReferenceParameters");
            for (const soap_dom_element* e = list ? list->elts : nullptr; e; e = e->next) {
                std::ostringstream out;
                out << *e;
                if (!out.str().empty())
                    parameters.push_back(out.str());
            }
        }
    }
    soap_destroy(context);
    soap_end(context);
    soap_free(context);
    return parameters;
}

} // namespace

bool InterruptibleCall::abortLocked() {
    if (done || socket < 0)
        return false;
    ::shutdown(socket, SHUT_RDWR);
    return true;
}

int interruptibleCall(::soap* context, boost::asio::io_context& watchdog, const std::function<int()>& call,
                      const std::function<bool()>& abort, std::chrono::milliseconds period,
                      const std::shared_ptr<InterruptibleCall>& state) {
    boost::asio::post(watchdog, [state, &watchdog, abort, period] { watch(state, watchdog, abort, period); });
    const auto savedOpen = context->fopen;
    const auto savedClose = context->fclose;
    callOnThread = state.get();
    openOnThread = savedOpen;
    closeOnThread = savedClose;
    context->fopen = publishingOpen;
    context->fclose = unpublishingClose;
    const int result = call();
    context->fopen = savedOpen;
    context->fclose = savedClose;
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->done = true;
        state->socket = -1;
        callOnThread = nullptr;
    }
    state->finished.notify_all();
    return result;
}

PullPoint::PullPoint(ConnectionPolicyBase* device, bool renewMode, PullPointTiming timing)
    : renewMode_(renewMode), device_(device), timing_(timing), createTimer_(ioContext()) {
    pull_.start();
    stopped_ = true;
}

PullPoint::~PullPoint() {
    std::shared_ptr<InterruptibleCall> pending;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        users_ = 0;
        pending = currentCall_;
    }
    stopped_ = true;
    // Here and not by the watchdog: the destructor may run on the worker the watchdog needs.
    if (pending) {
        std::lock_guard<std::mutex> guard(pending->lock);
        pending->abortLocked();
    }
    const auto cancelTimer = [this] {
        boost::system::error_code ignored;
        createTimer_.cancel(ignored);
    };
    if (onWorker())
        cancelTimer();
    else
        boost::asio::post(ioContext(), cancelTimer);
    pull_.stop();
    stopThread();
}

std::string PullPoint::objectTag() const {
    return "[" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "]";
}

void PullPoint::start() {
    stopped_ = false;
    bool first = false;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        first = ++users_ == 1;
    }
    if (first)
        scheduleCreate(boost::posix_time::neg_infin);
}

void PullPoint::stop() {
    std::lock_guard<std::mutex> guard(stateLock_);
    if (users_ <= 0)
        return;
    if (--users_ > 0)
        return;
    QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_DEBUG, "OnvifUtil::PullPoint::stop")
        << "OnvifUtil" << objectTag() << " Stop receiving events from pull point with adress " << address_;
    stopped_ = true;
    destroyPullPointLocked();
}

void PullPoint::shutdown() {
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        users_ = 0;
    }
    stopped_ = true;
    boost::asio::post(ioContext(), [this] {
        const CallGroup::Scope scope(calls());
        destroyPullPoint();
        boost::system::error_code ignored;
        createTimer_.cancel(ignored);
    });
}

void PullPoint::scheduleCreate(const boost::posix_time::time_duration& delay) {
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        if (users_ == 0)
            return;
    }
    // The timer is the worker's alone.
    boost::asio::post(ioContext(), [this, delay] {
        boost::system::error_code ignored;
        createTimer_.cancel(ignored);
        createTimer_.expires_at(delay.is_neg_infinity() ? boost::posix_time::neg_infin
                                                        : boost::posix_time::microsec_clock::universal_time() + delay);
        createTimer_.async_wait([this](const boost::system::error_code& error) {
            const CallGroup::Scope scope(calls());
            if (!error)
                createPullPoint();
        });
    });
}

PullPoint::Subscription PullPoint::subscription() const {
    std::lock_guard<std::mutex> guard(stateLock_);
    return Subscription{address_, referenceParameters_};
}

void PullPoint::createPullPoint() {
    static const char* const FUNCTION = "OnvifUtil::PullPoint::createPullPoint";
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        if (users_ == 0)
            return;
    }
    const std::string events = device_->serviceAddresses().events.address;
    if (events.empty()) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, FUNCTION)
            << "OnvifUtil Event service is not supported by device! No messages will be read.";
        return;
    }
    const QRN8::asio::ConnectionInfoPtr connection = device_->getConnectionInfo();
    EventBinding binding(events, connection, SoapWrapper::Logger(this, moduleLogger()), &device_->digestSession());
    binding.keepReceivedText(true);
    soap_set_imode(binding.soap(), SOAP_DOM_NODE);
    _tev__CreatePullPointSubscription request;
    std::string lifetime = "PT1M60S";
    if (renewMode_)
        request.InitialTerminationTime = &lifetime;
    _tev__CreatePullPointSubscriptionResponse response;
    const int result = binding.CreatePullPointSubscription(&request, response);
    QRN8::Utility::UrlInfo url;
    const char* address =
        result == SOAP_OK && response.SubscriptionReference ? response.SubscriptionReference->Address : nullptr;
    if (!address || !*address || !isHttpUrl(address, url)) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, FUNCTION)
            << "OnvifUtil" << objectTag() << " SOAP Fault: " << SoapFault(binding.soap())
            << (result == SOAP_OK ? " (no usable subscription address)" : "");
        scheduleCreate(timing_.createRetry);
        return;
    }
    std::string stored = address;
    QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_DEBUG, FUNCTION)
        << "OnvifUtil Pull point to receive events with adress " << stored << " is created.";
    if (connection) {
        const std::string host = connection->host();
        if (device_->overrideServiceAddress()) {
            replaceUrlHost(stored, host, connection->endpoint.port(),
                           connection->connectionType == QRN8::asio::ConnectionInfo::Tls ? "https" : nullptr);
        } else if (url.host != host && url.host != "[" + host + "]") {
            QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_WARNING, FUNCTION)
                << "OnvifUtil Pull point address names host " << url.host << ", the device is at " << host;
        }
    }
    std::vector<std::string> parameters;
    if (response.SubscriptionReference->ReferenceParameters)
        parameters = referenceParametersOf(binding.receivedText());
    unsigned generation = 0;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        address_ = stored;
        terminationTime_ = static_cast<std::int32_t>(response.wsnt__TerminationTime.tv_sec);
        referenceParameters_ = std::move(parameters);
        failures_ = 0;
        generation = ++generation_;
    }
    postPull(generation);
}

void PullPoint::postPull(unsigned generation) {
    pull_.post([this, generation] { pullMessage(generation); });
}

void PullPoint::pullMessage(unsigned generation) {
    static const char* const FUNCTION = "OnvifUtil::PullPoint::pullMessage";
    Subscription current;
    std::shared_ptr<InterruptibleCall> call = std::make_shared<InterruptibleCall>();
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        if (users_ <= 0 || generation != generation_)
            return;
        current = Subscription{address_, referenceParameters_};
        currentCall_ = call;
    }
    auto binding = std::make_shared<PullPointSubscriptionBinding>(current.address, device_->getConnectionInfo(),
                                                                  SoapWrapper::Logger(this, moduleLogger()),
                                                                  &device_->digestSession());
    binding->extraHeaderElements = current.referenceParameters;
    binding->keepReceivedText(true);
    ::soap* context = binding->soap();
    soap_set_imode(context, SOAP_DOM_NODE);
    context->recv_timeout = timing_.receiveTimeoutSeconds;
    // The long poll outlasts an ordinary call.
    binding->setCallLimit(std::chrono::seconds(timing_.receiveTimeoutSeconds + SOAP_TIMEOUT_SECONDS));
    _tev__PullMessages request;
    request.Timeout = "PT30S";
    request.MessageLimit = 50;
    auto* response = soap_new__tev__PullMessagesResponse(context);
    const int result = interruptibleCall(
        context, ioContext(), [&] { return binding->PullMessages(&request, *response); },
        [this] {
            std::lock_guard<std::mutex> guard(stateLock_);
            return users_ < 1;
        },
        timing_.watchdogPeriod, call);
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        currentCall_.reset();
        if (generation != generation_)
            return;
    }
    if (stopped_)
        return;
    if (result != SOAP_OK) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, FUNCTION) << "OnvifUtil SOAP Fault: " << SoapFault(context);
        bool give = false;
        {
            std::lock_guard<std::mutex> guard(stateLock_);
            if (++failures_ > 2) {
                failures_ = 0;
                give = true;
            }
        }
        if (give) {
            recreate();
            return;
        }
    } else {
        std::lock_guard<std::mutex> guard(stateLock_);
        failures_ = 0;
    }
    // The batch goes to the worker before any Renew, so it never waits for one; the worker keeps the batches in order.
    if (result == SOAP_OK && !response->wsnt__NotificationMessage.empty())
        boost::asio::post(ioContext(), [this, binding, response] { deliver(binding, response); });
    bool next = true;
    if (renewMode_) {
        const auto currentTime = static_cast<std::int32_t>(response->CurrentTime.tv_sec);
        const auto terminationTime = static_cast<std::int32_t>(response->TerminationTime.tv_sec);
        std::int32_t stored = 0;
        {
            std::lock_guard<std::mutex> guard(stateLock_);
            stored = terminationTime_;
        }
        if (terminationTime - currentTime < 40 || stored - currentTime < 40) {
            if (!renew(current)) {
                recreate();
                next = false;
            }
        }
    }
    if (next)
        postPull(generation);
}

bool PullPoint::renew(const Subscription& subscription) {
    SubscriptionManagerBinding binding(subscription.address, device_->getConnectionInfo(),
                                       SoapWrapper::Logger(this, moduleLogger()), &device_->digestSession());
    binding.extraHeaderElements = subscription.referenceParameters;
    _wsnt__Renew request;
    request.TerminationTime = "PT1M";
    _wsnt__RenewResponse response;
    if (binding.Renew(&request, response) != SOAP_OK)
        return false;
    std::lock_guard<std::mutex> guard(stateLock_);
    terminationTime_ = static_cast<std::int32_t>(response.wsnt__TerminationTime.tv_sec);
    return true;
}

void PullPoint::deliver(const std::shared_ptr<PullPointSubscriptionBinding>& binding,
                        _tev__PullMessagesResponse* response) {
    if (!stopped_)
        for (wsnt__NotificationMessageHolderType* message : response->wsnt__NotificationMessage)
            if (message)
                notificationSignal(*message, *binding);
}

void PullPoint::recreate() {
    boost::asio::post(ioContext(), [this] { errorSignal(QRN8::ERR_NETWORK_DOWN); });
    destroyPullPoint();
    scheduleCreate(boost::posix_time::neg_infin);
}

void PullPoint::destroyPullPoint() {
    std::lock_guard<std::mutex> guard(stateLock_);
    destroyPullPointLocked();
}

void PullPoint::destroyPullPointLocked() {
    ++generation_;
    if (address_.empty())
        return;
    SubscriptionManagerBinding binding(address_, device_->getConnectionInfo(),
                                       SoapWrapper::Logger(this, moduleLogger()), &device_->digestSession());
    binding.extraHeaderElements = referenceParameters_;
    _wsnt__Unsubscribe request;
    _wsnt__UnsubscribeResponse response;
    binding.Unsubscribe(&request, response);
    QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_DEBUG, "OnvifUtil::PullPoint::destroyPullPoint")
        << "OnvifUtil" << objectTag() << " Pull point with adress " << address_ << " removed.";
    address_.clear();
}

} // namespace OnvifUtil
