/*
 * Switches a device's relays over SOAP and turns its event notifications into relay and input
 * reports for the host's handler. Start queues the relay set-up on the channel's own worker and,
 * for a channel with inputs, a fetch of the input tokens there and a subscription on the event
 * source's thread. Two paths then run side by side: SetRelayStatus goes through the relay queue to
 * doSetRelayStatus on the worker, while notifications pass the delivery gate into parseEvent on
 * the source's thread. They meet in the relay token and state lists, whose indexes are the host's
 * relay numbers. Stop takes this down in a fixed order: retry timer, waiting requests, call in
 * progress, worker, subscription, gate.
 */
#include "onvif/IODevice.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <future>
#include <optional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>
#include <boost/thread/lock_guard.hpp>

#include "ErrorCodes.h"
#include "Utility.h"
#include "onvif/BaseEventSource.h"
#include "onvif/DeviceBase.h"
#include "onvif/DiscoveryTexts.h"
#include "onvif/ModuleLog.h"
#include "onvif/Requests.h"
#include "onvif/gSoap/Bindings.h"
#include "onvif/gSoap/DigestSession.h"
#include "soapH.h"

namespace OnvifUtil {

namespace {

// Compared character for character with what topicOf returns, prefix included.
const char* const RELAY_TOPIC = "tns1:Device/Trigger/Relay";

// Topics for the looser reading in parseEvent, which finds port and state by the item names below.
// The comparison is exact, so similar events stand here under several prefixes and spellings. Two
// of them are also in STANDARD_INPUT_TOPICS and get here only when the reading by token does not
// take them.
const std::vector<std::string>& inputTopics() {
    static const std::vector<std::string> topics{"tns1:Device/tnsht:IO/Port",
                                                 "tns1:Device/tnsaxis:IO/Port",
                                                 "tns1:Device/Trigger/DigitalInputs",
                                                 "tns1:Device/tns1:Trigger/tnsx:DigitalInputs",
                                                 "tns1:Device/tns1:Trigger/tnsidis:DigitalInput",
                                                 "tns1:UserAlarm/tnsidis:AlarmIn",
                                                 "tns1:Device/Trigger/DigitalInput",
                                                 "tns1:Device/Trigger/tnshik:AlarmIn",
                                                 "tns1:Device/tns1:Trigger/tnssamsung:DigitalInput"};
    return topics;
}

// The order here has no effect: the message's items are walked in their own order, and the first
// one with a listed name and a readable number wins.
const std::vector<std::string>& portItemNames() {
    static const std::vector<std::string> names{"InputToken", "port", "InputNumber", "AlarmInToken", "id", "Index"};
    return names;
}

// Names are matched with their case, hence both "state" and "State".
const std::vector<std::string>& stateItemNames() {
    static const std::vector<std::string> names{"state", "State", "LogicalState", "detected", "Level"};
    return names;
}

// A topic whose source item names the input by its token rather than by a port number, with the
// two items to read from it.
struct StandardTopic {
    const char* topic;
    const char* tokenItem;
    const char* stateItem;
};
const StandardTopic STANDARD_INPUT_TOPICS[] = {{"tns1:Device/Trigger/DigitalInput", "InputToken", "LogicalState"},
                                               {"tns1:UserAlarm/tnsidis:AlarmIn", "id", "detected"}};

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The first item of that name counts. A missing item and an empty value both give an empty string,
// which the callers treat as an event they can't read.
std::string findItemValue(const tt__ItemList& items, const std::string& name) {
    for (const _tt__ItemList_SimpleItem* item : items.SimpleItem)
        if (item && item->Name == name)
            return item->Value;
    return std::string();
}

// A decimal 32-bit number, with an optional sign.
std::optional<int> wholeNumber(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // strtoll would skip leading white space; asking for a digit or a sign in front refuses " 5",
    // and a lone "-" fails the length test.
    const bool digits =
        std::isdigit(static_cast<unsigned char>(text[0])) || (text.size() > 1 && (text[0] == '-' || text[0] == '+'));
    // A character left over ("12a") refuses the text. The range test matters because long long is
    // wider than int: 3000000000 converts without an error and is refused only here.
    if (!digits || errno || *end || value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// The whole value as a number, else the run of digits at its end ("DigitalInput_3" is 3).
std::optional<int> portNumber(const std::string& value) {
    // Tried first so that a sign survives: "-1" stays -1 and fails the range check in parseEvent,
    // where the trailing digits alone would have made it port 1.
    if (const auto whole = wholeNumber(value))
        return whole;
    // Walks back from the end over digits: for "DigitalInput_3" it stops behind the underscore and
    // leaves "3". A text that doesn't end in a digit gives no port, and neither does a run too
    // long for an int.
    std::size_t start = value.size();
    while (start > 0 && std::isdigit(static_cast<unsigned char>(value[start - 1])))
        --start;
    if (start == value.size())
        return std::nullopt;
    return wholeNumber(value.substr(start));
}

// XSD booleans come first, then the two lower-case words some events carry instead. Any other text
// gives no value, so the caller goes on to the next item.
std::optional<bool> readInputState(::soap* context, const std::string& text) {
    bool value = false;
    if (parseXsdBoolean(context, text, value) == SOAP_OK)
        return value;
    if (text == "active")
        return true;
    if (text == "inactive")
        return false;
    return std::nullopt;
}

} // namespace

IODevice::IODevice(QRN8::GDRV::IIODeviceHandler* handler, unsigned int channel, CommonDevice* device,
                   std::chrono::milliseconds relayRetry)
    : m_device(device), m_channel(channel), m_handler(handler), m_relayRetry(relayRetry),
      m_calls(std::make_shared<CallGroup>()), m_sourceCalls(std::make_shared<CallGroup>()),
      m_retryTimer(m_worker.context()) {
    const QRN8::GDRV::DeviceInfo* type = device->deviceType();
    const QRN8::GDRV::DriverInfo* driver = device->driverInfo();
    // The channel number selects an entry of the device type, and that entry is the key into the
    // driver's table. When a step finds nothing, both values stay 0 and Start treats the channel
    // as one without inputs.
    if (type && driver && channel < type->ioDevices.size()) {
        const auto found = driver->ioDevices.find(type->ioDevices[channel]);
        if (found != driver->ioDevices.end()) {
            if (const auto* count = findTypedProperty(found->second.properties, "rayCount"))
                m_rayCount = count->value;
            if (const auto* start = findTypedProperty(found->second.properties, "rayStartNumber"))
                m_rayStartNumber = start->value;
        }
    }
}

// The order matters: stop, wait for the unsubscription, close the guard, join the worker. Jobs on
// both threads use the members, so none of these may be left to the members' own destruction.
IODevice::~IODevice() {
    Stop();
    std::shared_ptr<BaseEventSource> source;
    {
        std::lock_guard<std::mutex> lock(m_sourceMutex);
        // Set by any Stop that had a source, also when its job ran long ago; the wait below is
        // then just one trip through the source's queue.
        source = std::move(m_unsubscribing);
    }
    // The last posted unsubscription may still be pending: run it here when on the source's thread, else wait,
    // cutting its call and the source's own when they outlast the grace.
    if (source) {
        if (source->onWorker()) {
            // The posted job can't run before this thread returns, and by then it finds the guard
            // closed, so its work is done here.
            unsubscribeEvents(source.get());
        } else {
            std::promise<void> done;
            auto ran = done.get_future();
            // An empty job queued behind the unsubscription: once it has run, the one before it
            // has had its turn. It may refer to the local promise because both ways out of this
            // branch wait for it.
            boost::asio::post(source->ioContext(), [&done] { done.set_value(); });
            if (ran.wait_for(LEAVING_GRACE) != std::future_status::ready) {
                m_sourceCalls->abort();
                source->cutCalls();
                ran.wait();
            }
        }
    }
    {
        // Taking the lock waits for a source job in progress on another thread; jobs that come
        // later see the flag and leave the members alone.
        std::lock_guard<std::recursive_mutex> lock(m_guard->lock);
        m_guard->alive = false;
    }
    joinWorker();
}

void IODevice::Destroy() {
    // The channel must have been created with new, and the caller may not touch it after this
    // call.
    delete this;
}

const void* IODevice::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<QRN8::ContractsAs<QRN8::GDRV::IIODevice, QRN8::IContract, QRN8::GDRV::IIODevice>>(
        this, typeName);
}

std::vector<int> IODevice::relayStates() const {
    std::lock_guard<std::mutex> lock(m_relayMutex);
    // Returns a copy, so the caller reads it without the lock.
    return m_relayStates;
}

void IODevice::postCall(std::function<void()> job) {
    m_worker.post([this, job = std::move(job)] {
        CallGroup::Scope scope(m_calls);
        job();
    });
}

void IODevice::joinWorker() {
    // On the worker itself the loop runs out what is queued, relay answers included, and is joined later.
    if (!m_worker.isCurrent())
        m_worker.stop();
}

// Life cycle --------------------------------------------------------------------------------------------------------

std::unique_lock<std::recursive_mutex> IODevice::hostCall(const std::shared_ptr<std::recursive_mutex>& calls) const {
    // The worker's own handlers (a switch answer) never wait: another thread's Stop may be joining it.
    if (m_worker.isCurrent())
        return std::unique_lock<std::recursive_mutex>(*calls, std::defer_lock);
    return std::unique_lock<std::recursive_mutex>(*calls);
}

void IODevice::Start() {
    // A local reference to the mutex: if the host destroys the channel inside Started, the unlock
    // at the end of this call still has a live mutex. It is declared before the lock so that it
    // outlives it.
    const std::shared_ptr<std::recursive_mutex> calls = m_hostCalls;
    std::unique_lock<std::recursive_mutex> serial = hostCall(calls);
    if (m_started)
        return;
    joinWorker(); // a Stop made on the worker itself left it to us
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_stopMutex);
        // Cleared before the worker runs, as a failing initializeRelays reads it to decide whether
        // to retry.
        m_stopped = false;
    }
    m_relays.open();
    // Lifts the abort the last Stop left on the group, which would otherwise cut the calls of the
    // new start too.
    m_calls->allow();
    m_worker.start();
    m_started = true;
    // Queued before the token fetch and before relay requests made after Start returns, so that
    // those find the relay list filled if the device answered.
    postCall([this] { initializeRelays(); });
    // On a restart the size already fits and the last known states stay, so only a change against
    // them is reported. New slots begin as Unknown, and a negative count from the properties gives
    // an empty list.
    m_rayStates.resize(static_cast<std::size_t>(std::max(m_rayCount, 0)), Unknown);
    // Without inputs there is no subscription, so no source job exists that could report Started;
    // it is reported from this thread. The host lock goes first, as the handler may call back into
    // the channel or destroy it.
    if (m_rayCount == 0) {
        if (serial.owns_lock())
            serial.unlock();
        if (m_handler)
            m_handler->Started(this);
        return;
    }
    if (!m_device->serviceAddresses().deviceIO.address.empty()) {
        int idle = 0;
        // Going from 0 to 1 lets at most one fetch wait at a time and makes parseEvent drop
        // notifications until requestRaysToken sets it back.
        if (m_tokensPending.compare_exchange_strong(idle, 1))
            postCall([this] { requestRaysToken(); });
    }
    const std::shared_ptr<BaseEventSource> source = m_device->eventSource(static_cast<int>(m_channel));
    // A new gate for each start: the old one stays closed, so a late delivery of the previous
    // subscription can't slip into this one.
    const auto deliveries = std::make_shared<QRN8::Utility::SinkGate>();
    {
        std::lock_guard<std::mutex> lock(m_sourceMutex);
        m_source = source;
        m_deliveries = deliveries;
    }
    const std::shared_ptr<Guard> guard = m_guard;
    // The job holds the source only while it subscribes (see unsubscribing below).
    const std::weak_ptr<BaseEventSource> weakSource = source;
    // The channel may be gone when this job runs. The guard and the call group are therefore
    // captured as shared references, and members are touched only after alive has been seen under
    // the lock.
    boost::asio::post(source->ioContext(), [this, guard, weakSource, deliveries, calls = m_sourceCalls] {
        const CallGroup::Scope scope(calls);
        std::lock_guard<std::recursive_mutex> lock(guard->lock);
        if (!guard->alive)
            return;
        // Started is reported after this even when the source has ended meanwhile, so the host
        // still gets its answer to Start.
        if (const std::shared_ptr<BaseEventSource> held = weakSource.lock())
            subscribeEvents(*held, deliveries);
        if (m_handler)
            m_handler->Started(this);
    });
}

void IODevice::Stop() {
    std::shared_ptr<QRN8::Utility::SinkGate> deliveries;
    std::shared_ptr<BaseEventSource> leaving;
    std::future<void> unsubscribed;
    {
        const std::shared_ptr<std::recursive_mutex> calls = m_hostCalls;
        const std::unique_lock<std::recursive_mutex> serial = hostCall(calls);
        if (!m_started)
            return;
        {
            std::lock_guard<std::mutex> lock(m_sourceMutex);
            // Taken while the host lock is held: once it is free, another Start may already have
            // put its own gate into the member.
            deliveries = m_deliveries;
        }
        stopStarted(leaving, unsubscribed);
    }
    // A call the source's worker holds (a subscription's creation, a profile's set-up) would hold the unsubscription,
    // and Stopped with it: past the grace it is cut, and goes out again for the source's other users.
    if (leaving && unsubscribed.wait_for(LEAVING_GRACE) != std::future_status::ready)
        leaving->cutCalls();
    // With no lock held, as a delivery in progress on the source's worker may stop the channel itself: closing waits
    // for it, and nothing of this start reaches the host once Stop has returned.
    if (deliveries)
        deliveries->close();
}

void IODevice::stopStarted(std::shared_ptr<BaseEventSource>& leaving, std::future<void>& unsubscribed) {
    {
        boost::lock_guard<boost::recursive_mutex> lock(m_stopMutex);
        try {
            m_retryTimer.cancel();
        } catch (const std::exception& e) {
            QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil"
                                           << ": cancel " << e.what();
        }
        // Set under the same mutex that initializeRelays holds while it arms the timer. A failing
        // attempt has either armed it already, and the cancel above hits it, or it sees this flag
        // and arms nothing.
        m_stopped = true;
    }
    // A relay not yet switched must not switch later: the caller hears 9 now. Closed before the cut, else the
    // worker, freed by it, takes the relay first and answers it out of range against the relay list it never got.
    for (const RelayRequest& request : m_relays.close())
        if (request.handler)
            request.handler->Finished(this, QRN8::ERR_INVALID_STATE);
    // The worker's call in progress ends now: the join waits for no device that holds its answer.
    m_calls->abort();
    m_started = false;
    // When Stop runs on the worker itself, joinWorker does nothing; the worker is told to finish
    // here and is joined by the next Start or the destructor.
    m_worker.finish();
    joinWorker();
    std::shared_ptr<BaseEventSource> source;
    {
        std::lock_guard<std::mutex> lock(m_sourceMutex);
        source = std::move(m_source);
        m_source.reset();
        // Kept after Stop so that the destructor knows on which thread an unsubscription may still
        // be waiting.
        m_unsubscribing = source;
    }
    if (!source) {
        // Without a source, no job will run that could report Stopped, so it is posted from here.
        reports_.postStopped(m_handler, this);
        return;
    }
    const std::shared_ptr<Guard> guard = m_guard;
    // Shared with the job, as this function returns while the job may still be queued.
    auto ran = std::make_shared<std::promise<void>>();
    unsubscribed = ran->get_future();
    // A job on the source's own worker never holds the last reference past its use: let go there after the host
    // moved on (its channel and device gone), the source would end on that worker while the host unloads the
    // plug-in. So the job holds it only while the channel lives and then the channel holds it too; what is left
    // ends on a host thread, which joins the worker, or inside a job, whose thread goes to the reaper the host waits
    // for.
    const std::weak_ptr<BaseEventSource> weakSource = source;
    boost::asio::post(source->ioContext(), [this, guard, weakSource, ran, calls = m_sourceCalls] {
        {
            const CallGroup::Scope scope(calls);
            std::lock_guard<std::recursive_mutex> lock(guard->lock);
            if (guard->alive)
                unsubscribeEvents(weakSource.lock().get());
        }
        // Outside the guard's lock and also when the channel is gone, so that whoever waits on the
        // future is released in either case.
        ran->set_value();
    });
    // On the source's own thread the job can't run until this call returns, so waiting for it
    // would block for good; the empty reference tells Stop not to wait.
    if (!source->onWorker())
        leaving = source;
}

void IODevice::subscribeEvents(BaseEventSource& source, const std::shared_ptr<QRN8::Utility::SinkGate>& deliveries) {
    // The slots hold the gate of their own start rather than read m_deliveries, which a later
    // Start replaces.
    m_notificationConnection = source.notificationSignal.connect(
        [this, deliveries](const wsnt__NotificationMessageHolderType& message, SoapWrapper& wrapper) {
            deliveries->pass([&] { parseEvent(message, wrapper); });
        });
    m_errorConnection = source.errorSignal.connect([this, deliveries](long code) {
        deliveries->pass([&] {
            if (m_handler)
                m_handler->SignalLost(this, code);
        });
    });
    // After both connections, so that nothing the source delivers at its start is missed.
    source.start();
}

// Ends on the source's thread what subscribeEvents began. The connection doubles as the mark of a
// subscription made: a start whose job never subscribed must not stop a source that others share.
void IODevice::unsubscribeEvents(BaseEventSource* source) {
    // A source already gone took its signals, and with them the connections, along.
    if (source && m_notificationConnection.connected()) {
        source->stop();
        m_notificationConnection.disconnect();
        m_errorConnection.disconnect();
    }
    // Reported whether or not a subscription was left to end, as the host waits for Stopped either
    // way.
    reports_.postStopped(m_handler, this);
}

// Worker jobs -------------------------------------------------------------------------------------------------------

void IODevice::initializeRelays() {
    try {
        const auto connection = m_device->getConnectionInfo();
        DeviceBinding binding(m_device->serviceAddresses().device.address, connection,
                              SoapWrapper::Logger(this, moduleLogger()), &m_device->digestSession());
        _tds__GetRelayOutputs get;
        _tds__GetRelayOutputsResponse outputs;
        if (binding.GetRelayOutputs(&get, outputs) != SOAP_OK)
            throwSoapError(binding.soap(), "Failed to get relay outputs", FaultShown::Escaped);
        std::vector<std::string> tokens;
        for (const tt__RelayOutput* output : outputs.RelayOutputs)
            if (output)
                tokens.push_back(output->token);
        {
            // Tokens and states change together under the lock, so an index taken from one list is
            // valid in the other. The states begin as Unknown, which makes the first event for a
            // relay count as a change even when it says Off.
            std::lock_guard<std::mutex> lock(m_relayMutex);
            m_relayTokens = tokens;
            m_relayStates.assign(tokens.size(), Unknown);
        }
        // Walks the local copy, so the lock isn't held during the calls and notifications needn't
        // wait for the device.
        for (const std::string& token : tokens) {
            tt__RelayOutputSettings properties;
            // In bistable mode a relay holds its state until the next command. The delay belongs
            // to the monostable mode, but the ONVIF schema requires the element.
            properties.Mode = tt__RelayMode__Bistable;
            properties.DelayTime = "PT1S";
            properties.IdleState = tt__RelayIdleState__open;
            _tds__SetRelayOutputSettings set;
            set.RelayOutputToken = token;
            set.Properties = &properties;
            _tds__SetRelayOutputSettingsResponse done;
            // A device that refuses the mode keeps its own; only a lost connection or login ends the attempt.
            if (binding.SetRelayOutputSettings(&set, done) != SOAP_OK && isTransportFailure(binding.soap()))
                throwSoapError(binding.soap(), "Failed to set output settings for relay '" + deviceText(token) + "'",
                               FaultShown::Escaped);
        }
    } catch (const std::exception& e) {
        // Held until the timer is armed, so that Stop can't set the flag and cancel between the
        // check and the wait, which would leave a retry running on a stopped channel.
        boost::lock_guard<boost::recursive_mutex> lock(m_stopMutex);
        // Cut by Stop: no failure.
        QRN8_LOG_AS(moduleLogger(), m_stopped ? QRN8::LOG_LEVEL_DEBUG : QRN8::LOG_LEVEL_ERROR,
                    "OnvifUtil::IODevice::initializeRelays")
            << "OnvifUtil"
            << ". Failed to initialize relays: " << e.what();
        if (m_stopped)
            return;
        // The retry starts over from the token list, and there is no limit on attempts: they go on
        // at this interval until one succeeds or Stop ends them.
        m_retryTimer.expires_after(m_relayRetry);
        m_retryTimer.async_wait([this](const boost::system::error_code&) {
            // The timer's handler doesn't come through postCall, so it has to enter the call group
            // itself; otherwise Stop could not cut the calls of a retry.
            CallGroup::Scope scope(m_calls);
            initializeRelays();
        });
    }
}

// A relay drives doors and sirens: a stopped channel refuses at once rather than switch at a later, unrelated Start.
void IODevice::SetRelayStatus(QRN8::IAsyncActionHandler* handler, unsigned int relay, bool state) {
    // The request stays in the queue, and the posted job merely takes the oldest one. That lets
    // Stop pull out what still waits and answer it, and the job that comes too late finds nothing
    // to switch.
    if (m_relays.offer(RelayRequest{handler, relay, state}, [this] { postCall([this] { sendPendingRelay(); }); }))
        return;
    // A refused request is answered on the caller's thread, before SetRelayStatus returns.
    if (handler)
        handler->Finished(this, QRN8::ERR_INVALID_STATE);
}

void IODevice::sendPendingRelay() {
    const std::optional<RelayRequest> request = m_relays.takeFirst();
    if (request) // else answered by Stop
        doSetRelayStatus(request->handler, request->relay, request->state);
}

void IODevice::doSetRelayStatus(QRN8::IAsyncActionHandler* handler, unsigned int relay, bool state) {
    long code = QRN8::ERR_OK;
    std::string token;
    {
        // The token is copied and the lock released before the call to the device, so a slow
        // answer doesn't hold up notifications that need the same lock.
        std::lock_guard<std::mutex> lock(m_relayMutex);
        if (relay < m_relayTokens.size())
            token = m_relayTokens[relay];
    }
    // Records the new state so that the device's own event for this switch, if it arrives
    // afterwards, is seen as no change and isn't reported again.
    auto store = [&] {
        std::lock_guard<std::mutex> lock(m_relayMutex);
        if (relay < m_relayStates.size())
            m_relayStates[relay] = state ? On : Off;
    };
    // Empty for a number beyond the list, and equally for every number while the relay list has
    // not been fetched.
    if (token.empty()) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::IODevice::doSetRelayStatus")
            << "OnvifUtil"
            << ": relay number out of range. number = " << relay;
        code = QRN8::ERR_OUT_OF_RANGE;
    } else {
        try {
            DeviceBinding binding(m_device->serviceAddresses().device.address, m_device->getConnectionInfo(),
                                  SoapWrapper::Logger(this, moduleLogger()), &m_device->digestSession());
            _tds__SetRelayOutputState set;
            set.RelayOutputToken = token;
            // Active is the logical state: on a device that took the idle state "open" set at the
            // start, it closes the contact.
            set.LogicalState = state ? tt__RelayLogicalState__active : tt__RelayLogicalState__inactive;
            _tds__SetRelayOutputStateResponse done;
            if (binding.SetRelayOutputState(&set, done) != SOAP_OK)
                throwSoapError(binding.soap(), "Failed to set output state for relay '" + deviceText(token) + "'",
                               FaultShown::Escaped);
            store();
        } catch (const boost::system::system_error& e) {
            QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::IODevice::doSetRelayStatus")
                << "OnvifUtil"
                << ". Failed to set relay status: " << e.what();
            // Cut by Stop: the channel stopped, as for a relay still waiting.
            code = m_calls->aborted() ? QRN8::ERR_INVALID_STATE : QRN8::Utility::translateSystemError(e.code());
            // The translation may come out as ERR_OK. The host then hears success, so the stored
            // state has to follow.
            if (code == QRN8::ERR_OK)
                store();
        } catch (const std::exception& e) {
            QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::IODevice::doSetRelayStatus")
                << "OnvifUtil"
                << ". Failed to set relay status, unexpected exception: " << e.what();
            // Other exceptions carry no system error code to translate, so they share this fixed
            // one.
            code = 2048;
        }
    }
    // Every path above ends here with one answer per request, and no lock is held while the
    // handler runs.
    if (handler)
        handler->Finished(this, code);
}

void IODevice::requestRaysToken() {
    // Queued behind a start that Stop cut: it would only meet the aborted call.
    if (m_calls->aborted()) {
        // Without this reset parseEvent would go on dropping notifications after the next Start,
        // and that Start would queue no new fetch, as it does so only from 0.
        m_tokensPending.store(0);
        return;
    }
    try {
        DeviceIOBinding binding(m_device->serviceAddresses().deviceIO.address, m_device->getConnectionInfo(),
                                SoapWrapper::Logger(this, moduleLogger()), &m_device->digestSession());
        _tmd__GetDigitalInputs get;
        _tmd__GetDigitalInputsResponse inputs;
        if (binding.GetDigitalInputs(&get, inputs) != SOAP_OK) {
            // The fetch isn't repeated until the next Start. While the token list is empty,
            // parseEvent reads inputs by the port numbers in the events.
            QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::IODevice::requestRaysToken")
                << "OnvifUtil"
                << " Critical error: can't obtain tokens for Digital Inputs (Ray's)";
        } else {
            // The device's order is kept because a token's position in this list becomes the input
            // number reported to the host.
            m_rayTokens.clear();
            for (const tt__DigitalInput* input : inputs.DigitalInputs)
                if (input)
                    m_rayTokens.push_back(input->token);
        }
    } catch (const std::exception& e) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::IODevice::requestRaysToken")
            << "OnvifUtil"
            << " Critical error: can't obtain tokens for Digital Inputs (Ray's): " << e.what();
    }
    // Comes last on purpose: m_rayTokens has no lock, and parseEvent reads it only after seeing 0
    // here, so this store is what hands the finished list to the source's thread.
    m_tokensPending.store(0);
}

// Notifications -----------------------------------------------------------------------------------------------------

void IODevice::storeRay(int index, int reported, bool state) {
    // index is the slot in m_rayStates and is not checked here, so callers must have done so;
    // reported is the number the host hears. A repeated state is dropped, while the first one gets
    // through because Unknown equals neither On nor Off.
    const int value = state ? On : Off;
    if (m_rayStates[static_cast<std::size_t>(index)] != Unknown &&
        m_rayStates[static_cast<std::size_t>(index)] == value)
        return;
    m_rayStates[static_cast<std::size_t>(index)] = value;
    if (m_handler)
        m_handler->RayStateChanged(this, static_cast<unsigned int>(reported), state);
}

void IODevice::parseEvent(const wsnt__NotificationMessageHolderType& message, SoapWrapper& wrapper) {
    if (m_tokensPending.load() != 0)
        return;
    const std::string topic = topicOf(message);
    const _tt__Message* body = messageOf(message);
    if (topic.empty() || !body)
        return;
    if (!body->Source || !body->Data || body->Source->SimpleItem.empty() || body->Data->SimpleItem.empty()) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::IODevice::parseEvent")
            << "OnvifUtil"
            << ": invalid digital input event";
        return;
    }
    if (topic == RELAY_TOPIC) {
        parseStandardDigitalOutputEvent(*body->Source, *body->Data, wrapper);
        return;
    }
    // A false answer isn't final: the event goes on to the looser reading below.
    if (!m_rayTokens.empty() && parseStandardDigitalInputEvent(topic, *body->Source, *body->Data, wrapper))
        return;
    if (!contains(inputTopics(), topic))
        return;
    std::optional<int> port;
    // The assignment inside the condition is intended: an item with a listed name but no readable
    // number doesn't end the search, and a later one may still give the port. The state loop below
    // works the same way.
    for (const _tt__ItemList_SimpleItem* item : body->Source->SimpleItem)
        if (item && contains(portItemNames(), item->Name) && (port = portNumber(item->Value)))
            break;
    std::optional<bool> state;
    for (const _tt__ItemList_SimpleItem* item : body->Data->SimpleItem)
        if (item && contains(stateItemNames(), item->Name) && (state = readInputState(wrapper.soap(), item->Value)))
            break;
    if (port && state) {
        const int n = *port;
        if (n < 0 || static_cast<std::size_t>(n) >= m_rayStates.size()) {
            QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::IODevice::parseEvent")
                << "Port number: " << n << " is larger than m_rayStates: " << m_rayStates.size();
            return;
        }
        if (n != 0 && n < m_rayStartNumber) {
            // Below the first input's number: no input of the host has it.
            QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_DEBUG, "OnvifUtil::IODevice::parseEvent")
                << "OnvifUtil"
                << ". Port number " << n << " is below the first input number " << m_rayStartNumber;
            return;
        }
        // The slot is the device's number, while the host's number counts from the start number.
        // With a start number of 1, port 3 uses slot 3 and is reported as input 2; port 0 is
        // reported as 0 whatever the start number is.
        storeRay(n, n == 0 ? 0 : n - m_rayStartNumber, *state);
        return;
    }
    // A state without a port is still clear when the channel has a single input.
    if (!port && state && m_rayCount == 1 && !m_rayStates.empty()) {
        storeRay(0, 0, *state);
        return;
    }
    QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_DEBUG, "OnvifUtil::IODevice::parseEvent")
        << "OnvifUtil"
        << ". Can't find port or it's state. Message topic: " << deviceText(topic);
}

// Reads an input event by its token and answers true only if the event is dealt with. The token's
// position gives slot and reported number alike; the start number plays no part. The caller makes
// sure that m_rayTokens isn't empty.
bool IODevice::parseStandardDigitalInputEvent(const std::string& topic, const tt__ItemList& source,
                                              const tt__ItemList& data, SoapWrapper& wrapper) {
    const StandardTopic* row = nullptr;
    for (const StandardTopic& t : STANDARD_INPUT_TOPICS)
        if (topic == t.topic)
            row = &t;
    if (!row)
        return false;
    const std::string token = findItemValue(source, row->tokenItem);
    const std::string text = findItemValue(data, row->stateItem);
    const char* function = "OnvifUtil::IODevice::parseStandardDigitalInputEvent";
    if (token.empty() || text.empty()) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, function) << "OnvifUtil"
                                                                     << ": can't parse standard digital_input event";
        return false;
    }
    std::size_t index = 0;
    // With a single known input the event's token isn't compared, and the event goes to input 0.
    // From two on it has to match, as nothing else tells the inputs apart.
    if (m_rayTokens.size() >= 2) {
        const auto found = std::find(m_rayTokens.begin(), m_rayTokens.end(), token);
        if (found == m_rayTokens.end()) {
            QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, function)
                << "OnvifUtil"
                << " ignoring event with unknown digital input token: " << deviceText(token);
            return false;
        }
        index = static_cast<std::size_t>(found - m_rayTokens.begin());
    }
    bool state = false;
    if (parseXsdBoolean(wrapper.soap(), text, state) != SOAP_OK) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, function)
            << "OnvifUtil"
            << " can't parse input state: " << deviceText(token);
        return false;
    }
    // The device may list more inputs than the driver gives the channel. Events of the surplus
    // ones are dropped but still answered with true, so that the looser reading doesn't assign
    // them to another input.
    if (index < m_rayStates.size())
        storeRay(static_cast<int>(index), static_cast<int>(index), state);
    return true;
}

void IODevice::parseStandardDigitalOutputEvent(const tt__ItemList& source, const tt__ItemList& data,
                                               SoapWrapper& wrapper) {
    const char* function = "OnvifUtil::IODevice::parseStandardDigitalOutputEvent";
    const std::string token = findItemValue(source, "RelayToken");
    std::string text = findItemValue(data, "LogicalState");
    if (token.empty() || text.empty()) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, function) << "OnvifUtil"
                                                                     << ": can't parse standard digital_output event";
        return;
    }
    // The gSOAP reader below expects the words of the ONVIF enumeration, so the numeric forms are
    // put into those words first.
    if (text == "1")
        text = "active";
    else if (text == "0")
        text = "inactive";
    // Held to the end, also while the host's handler runs. The mutex isn't recursive, so that
    // handler must not call relayStates on this thread.
    std::lock_guard<std::mutex> lock(m_relayMutex);
    std::size_t index = 0;
    if (m_relayTokens.empty())
        return;
    // As with inputs, the token of an only relay isn't compared; with several, an unknown one ends
    // the event.
    if (m_relayTokens.size() > 1) {
        const auto found = std::find(m_relayTokens.begin(), m_relayTokens.end(), token);
        if (found == m_relayTokens.end()) {
            QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, function)
                << "OnvifUtil"
                << " ignoring event with unknown output token: " << deviceText(token);
            return;
        }
        index = static_cast<std::size_t>(found - m_relayTokens.begin());
    }
    tt__RelayLogicalState read = tt__RelayLogicalState__inactive;
    if (soap_s2tt__RelayLogicalState(wrapper.soap(), text.c_str(), &read) != SOAP_OK) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, function)
            << "OnvifUtil"
            << " can't parse output state: " << deviceText(text);
        return;
    }
    const bool active = read == tt__RelayLogicalState__active;
    const int value = active ? On : Off;
    // Filters out the echo of a switch doSetRelayStatus has already stored, so what gets through
    // is a change the host hasn't been told of.
    if (index >= m_relayStates.size() || m_relayStates[index] == value)
        return;
    m_relayStates[index] = value;
    if (!m_handler)
        return;
    // Output reports are an optional contract of the handler. A host without it hears nothing, but
    // the stored state is already up to date.
    auto* outputs = static_cast<QRN8::GDRV::IDigitalOutputHandler*>(
        m_handler->QueryContract(QRN8::contractKey<QRN8::GDRV::IDigitalOutputHandler>()));
    if (outputs)
        outputs->OutputStateChanged(this, static_cast<int>(index), active);
}

} // namespace OnvifUtil
