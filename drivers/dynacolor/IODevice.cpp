#include "dynacolor/IODevice.h"

#include <algorithm>

#include <boost/asio/post.hpp>
#include <boost/format.hpp>

#include "AsyncHttp.h"
#include "ErrorCodes.h"
#include "Utility.h"
#include "dynacolor/CgiRequest.h"
#include "dynacolor/Device.h"
#include "dynacolor/ModuleLog.h"

namespace Dynacolor {

namespace {

const QRN8::GDRV::IODeviceInfo* ioUnitOf(const Device* device, unsigned channel, std::string* name) {
    const QRN8::GDRV::DeviceInfo* type = device->deviceType();
    const QRN8::GDRV::DriverInfo* driver = device->driverInfo();
    if (!type || channel >= type->ioDevices.size())
        return nullptr;
    *name = type->ioDevices[channel];
    if (!driver)
        return nullptr;
    auto found = driver->ioDevices.find(*name);
    return found == driver->ioDevices.end() ? nullptr : &found->second;
}

int intProperty(const QRN8::GDRV::IODeviceInfo* unit, const char* name) {
    if (!unit)
        return 0;
    auto found = unit->properties.find(name);
    if (found == unit->properties.end())
        return 0;
    const auto* value = boost::any_cast<QRN8::GDRV::PropertyInt>(&found->second);
    return value ? value->value : 0;
}

std::string channelName(const Device* device, unsigned channel) {
    std::string unit;
    ioUnitOf(device, channel, &unit);
    if (unit.empty())
        return (boost::format("io: %1%") % channel).str();
    return (boost::format("io: %1%, %2%") % channel % unit).str();
}

bool equalsIgnoringCase(const std::string& text, const char* word) {
    std::size_t i = 0;
    for (; word[i] != '\0'; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != word[i])
            return false;
    return i == text.size();
}

} // namespace

IODevice::IODevice(QRN8::GDRV::IIODeviceHandler* handler, unsigned channel, Device* device, IOTiming timing)
    : QRN8::LoggerOwner(device, channelName(device, channel)), StreamSource(handler, channel, device, moduleLogger()),
      device_(device), timing_(timing) {
    std::string name;
    const QRN8::GDRV::IODeviceInfo* unit = ioUnitOf(device, channel, &name);
    rayCount_ = static_cast<unsigned>(std::max(0, intProperty(unit, "rayCount")));
    relayCount_ = static_cast<unsigned>(std::max(0, intProperty(unit, "relayCount")));
    outputConfig_ = intProperty(unit, "ioOutputType") > 0;
    alarmTypeOne_ = intProperty(unit, "ioAlarmType") > 0;
    inputStates_.resize(rayCount_);
    if (unit)
        params().addPropertySet(unit->properties);
    relayTypes_.assign(relayCount_, false);
}

IODevice::~IODevice() {
    drainGlobalService();
}

const void* IODevice::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<QRN8::IAsyncAdjuster,
                                 QRN8::ContractsAs<QRN8::GDRV::IIODevice, QRN8::IContract, QRN8::GDRV::IIODevice>>(
        this, typeName);
}

void IODevice::ApplySettings(QRN8::IAsyncActionHandler* handler) {
    SimpleAdjuster::ApplySettings(
        handler ? QRN8::Utility::wrapAsyncActionHandler(handler, moduleLogger(), "ApplySettings") : nullptr);
    // Nothing of it goes to the camera: stored here, it is answered at once, started or not (on the loop a stopped
    // channel's batch would wait for a later Start, and never be answered if the channel went first).
    QRN8::Utility::BatchAnswer batch = params().takeBatch(facet());
    if (!batch)
        return;
    params().updateParams(batch.values());
    batch.finish(QRN8::ERR_OK);
}

void IODevice::prepareStart() {
    const std::string& root = device_->deviceTraits().cgiRoot;
    if (outputConfig_) {
        QRN8::ILogger* log = QRN8::LoggerOwner::logger();
        QRN8::http::asyncGetEx(
            device_->getConnectionInfo(), root + "/alarm.cgi?output=1" + (alarmTypeOne_ ? "&type=1" : ""), ioService(),
            0,
            [log](const boost::system::error_code& error, const std::vector<char>&, const QRN8::http::HttpResponse&) {
                if (error)
                    QRN8_LOG_WARNING(log) << " Could not apply output";
            },
            nullptr);
    }
    relayTypesRead_ = false;
    relays_.open();
    initRelayStates();
    scheduleReconnect(boost::posix_time::seconds(0));
}

void IODevice::initRelayStates() {
    boost::shared_ptr<QRN8::asio::ConnectionInfo> connection = device_->getConnectionInfo();
    if (!connection) {
        QRN8_LOG_ERROR(QRN8::LoggerOwner::logger()) << " Couldn't connect to the device";
        relayTypesRead_ = true;
        return;
    }
    typesRequest_ = QRN8::http::asyncGetEx(
        connection, device_->deviceTraits().cgiRoot + "/admin/param.cgi?action=list&group=Output", ioService(), 0,
        [this](const boost::system::error_code& error, const std::vector<char>& body,
               const QRN8::http::HttpResponse& response) {
            typesRequest_.reset();
            if (!active() || error == boost::asio::error::operation_aborted) {
                // Ended by a Stop: nothing to report.
                QRN8_LOG_DEBUG(QRN8::LoggerOwner::logger()) << " IO types read ended by the stop";
            } else if (error && error.category() != QRN8::http::get_http_category()) {
                QRN8_LOG_ERROR(QRN8::LoggerOwner::logger()) << " Error while reading IO types: " << error.message();
            } else if (error || !QRN8::http::isSuccessStatus(response.code())) {
                QRN8_LOG_ERROR(QRN8::LoggerOwner::logger()) << " Bad response form device: " << response.reason();
            } else if (readRelayTypes(body) < relayCount_) {
                QRN8_LOG_WARNING(QRN8::LoggerOwner::logger())
                    << " Couldn't deduce relay types, therefore using defaults";
            }
            // Read or not, the relays asked for meanwhile go out now.
            relayTypesRead_ = true;
            sendPendingRelays();
        },
        nullptr);
}

// "root.Output.O" digits ".Active=" word, in the order the lines come; the text ends at its first zero byte.
std::size_t IODevice::readRelayTypes(const std::vector<char>& body) {
    static const std::string head = "root.Output.O";
    static const std::string active = ".Active=";
    const char* const first = body.data();
    const char* const end = std::find(first, first + body.size(), '\0');
    const char* position = first;
    std::size_t taken = 0;
    while (taken < relayCount_) {
        const char* match = std::search(position, end, head.begin(), head.end());
        if (match == end)
            break;
        const char* cursor = match + head.size();
        const char* digits = cursor;
        while (cursor != end && *cursor >= '0' && *cursor <= '9')
            ++cursor;
        if (cursor == digits || static_cast<std::size_t>(end - cursor) < active.size() ||
            !std::equal(active.begin(), active.end(), cursor)) {
            position = match + 1;
            continue;
        }
        cursor += active.size();
        const char* word = cursor;
        while (cursor != end && isWordCharacter(*cursor))
            ++cursor;
        if (cursor == word) {
            position = match + 1;
            continue;
        }
        relayTypes_[taken++] = equalsIgnoringCase(std::string(word, cursor), "open");
        position = cursor;
    }
    return taken;
}

void IODevice::connect() {
    boost::shared_ptr<QRN8::asio::ConnectionInfo> connection = device_->getConnectionInfo();
    if (!connection) {
        handlePollResult(QRN8::Utility::makeErrorCode(QRN8::ERR_INVALID_PARAMETERS), std::vector<char>());
        return;
    }
    std::string path = device_->deviceTraits().cgiRoot + "/io/input.cgi?check=1";
    for (unsigned n = 2; n <= rayCount_; ++n)
        path += "," + std::to_string(n);
    pollRequest_ = QRN8::http::asyncGetEx(
        connection, path, ioService(), 0,
        [this](const boost::system::error_code& error, const std::vector<char>& body, const QRN8::http::HttpResponse&) {
            handlePollResult(error, body);
        },
        nullptr);
}

void IODevice::handlePollResult(const boost::system::error_code& error, const std::vector<char>& body) {
    pollRequest_.reset();
    if (!active())
        return;
    scheduleReconnect(reconnectDelay(timing_.poll));
    if (error) {
        if (!signalLostReported_) {
            signalLostReported_ = true;
            if (handler())
                handler()->SignalLost(facet(), QRN8::Utility::translateSystemError(error));
        }
        return;
    }
    applyPollReply(body);
}

// Entries "Input" n "=" 0|1, white space before and between the parts; the first misfit ends the reply.
void IODevice::applyPollReply(const std::vector<char>& body) {
    static const std::string word = "Input";
    const char* cursor = body.data();
    const char* const end = cursor + body.size();
    auto skipSpace = [&] {
        while (cursor != end && isAsciiSpace(*cursor))
            ++cursor;
    };
    while (true) {
        skipSpace();
        if (static_cast<std::size_t>(end - cursor) < word.size() || !std::equal(word.begin(), word.end(), cursor))
            return;
        cursor += word.size();
        skipSpace();
        unsigned long number = 0;
        const char* digits = cursor;
        while (cursor != end && *cursor >= '0' && *cursor <= '9' && number <= 0xFFFFFFFFul) {
            number = number * 10 + static_cast<unsigned>(*cursor - '0');
            ++cursor;
        }
        if (cursor == digits || number > 0xFFFFFFFFul)
            return;
        skipSpace();
        if (cursor == end || *cursor != '=')
            return;
        ++cursor;
        skipSpace();
        if (cursor == end || (*cursor != '0' && *cursor != '1'))
            return;
        const bool state = *cursor == '1';
        ++cursor;
        setRayState(static_cast<unsigned>(number), state);
    }
}

void IODevice::setRayState(unsigned number, bool state) {
    // The device counts from 1; numbers outside its inputs are no input of this channel.
    if (number == 0 || number > rayCount_)
        return;
    const unsigned index = number - 1;
    if (inputStates_[index] == state && !signalLostReported_)
        return;
    inputStates_[index] = state;
    if (handler())
        handler()->RayStateChanged(facet(), index, state);
    signalLostReported_ = false;
}

void IODevice::SetRelayStatus(QRN8::IAsyncActionHandler* handler, unsigned int relay, bool state) {
    if (relay >= relayCount_) {
        QRN8_LOG_ERROR(QRN8::LoggerOwner::logger()) << " Relay " << relay << " out of range";
        if (handler)
            handler->Finished(facet(), QRN8::ERR_OUT_OF_RANGE);
        return;
    }
    boost::shared_ptr<QRN8::asio::ConnectionInfo> connection = device_->getConnectionInfo();
    if (connection && relays_.offer(RelayRequest{handler, relay, state, connection})) {
        boost::asio::post(ioService(), [this] { sendPendingRelays(); });
        return;
    }
    // A stopped channel takes nothing (a relay must never switch at a later, unrelated Start): 9 before a lost
    // connection.
    const long code = !connection && relays_.isOpen() ? QRN8::ERR_CONNECTION : QRN8::ERR_INVALID_STATE;
    if (handler)
        handler->Finished(facet(), code);
}

// The command depends on the relay's type: nothing goes out before this Start's type read has ended.
void IODevice::sendPendingRelays() {
    if (!relayTypesRead_)
        return;
    for (const RelayRequest& request : relays_.takeAll()) {
        const std::string path = device_->deviceTraits().cgiRoot +
                                 "/io/output.cgi?action=" + std::to_string(request.relay + 1) + ":" +
                                 (request.state == relayTypes_[request.relay] ? "\\" : "/");
        auto sent = std::make_shared<SentRelay>(SentRelay{request.handler, nullptr});
        {
            std::lock_guard<std::mutex> guard(sentLock_);
            sentRelays_.push_back(sent);
        }
        // The completion runs before the Stop ends (the worker waits for its requests).
        QRN8::http::CancellationPtr call =
            sendActionRequest(request.connection, path, ioService(), [this, sent](long code) {
                if (takeSentRelay(sent) && sent->handler)
                    sent->handler->Finished(facet(), code);
            });
        std::lock_guard<std::mutex> guard(sentLock_);
        sent->request = call;
    }
}

bool IODevice::takeSentRelay(const std::shared_ptr<SentRelay>& sent) {
    std::lock_guard<std::mutex> guard(sentLock_);
    auto found = std::find(sentRelays_.begin(), sentRelays_.end(), sent);
    if (found == sentRelays_.end())
        return false;
    sentRelays_.erase(found);
    return true;
}

void IODevice::prepareStop() {
    if (pollRequest_)
        pollRequest_->cancel();
    if (typesRequest_)
        typesRequest_->cancel();
    // On the worker, as the sending: no request moves from the queue to the sent list meanwhile.
    const std::vector<RelayRequest> refused = relays_.close();
    std::vector<std::shared_ptr<SentRelay>> cut;
    {
        std::lock_guard<std::mutex> guard(sentLock_);
        cut.swap(sentRelays_);
    }
    for (const RelayRequest& request : refused)
        if (request.handler)
            request.handler->Finished(facet(), QRN8::ERR_INVALID_STATE);
    for (const std::shared_ptr<SentRelay>& sent : cut) {
        QRN8::http::CancellationPtr request;
        {
            std::lock_guard<std::mutex> guard(sentLock_);
            request = sent->request;
        }
        if (request)
            request->cancel();
        if (sent->handler)
            sent->handler->Finished(facet(), QRN8::ERR_INVALID_STATE);
    }
}

} // namespace Dynacolor
