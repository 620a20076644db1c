#include "onvif/DeviceSearch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <stdexcept>

#include <boost/system/system_error.hpp>

#include "ErrorCodes.h"
#include "NetworkInterfaces.h"
#include "Utility.h"
#include "onvif/ModelAlias.h"
#include "onvif/ModelMatch.h"
#include "onvif/Requests.h"
#include "onvif/gSoap/SoapWrapper.h"
#include "soapH.h"

extern SOAP_NMAC struct Namespace namespaces[];

namespace OnvifUtil {

namespace {

const char* const MULTICAST_ENDPOINT = "soap.udp://239.255.255.250:3702";
const char* const DISCOVERY_TO = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
const char* const PROBE_ACTION = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe";
const char* const PROBE_TYPES[] = {"dn:NetworkVideoTransmitter", "tds:Device"};

// Only what a probe needs; the generated header's WS-Addressing elements are written in the 2004/08 namespace.
struct Namespace discoveryNamespaces[] = {
    {"SOAP-ENV", "http://www.w3.org/2003/05/soap-envelope", nullptr, nullptr},
    {"SOAP-ENC", "http://www.w3.org/2003/05/soap-encoding", nullptr, nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", nullptr, nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", nullptr, nullptr},
    {"wsa5", "http://schemas.xmlsoap.org/ws/2004/08/addressing", nullptr, nullptr},
    {"wsdd", "http://schemas.xmlsoap.org/ws/2005/04/discovery", nullptr, nullptr},
    {"dn", "http://www.onvif.org/ver10/network/wsdl", nullptr, nullptr},
    {"tds", "http://www.onvif.org/ver10/device/wsdl", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

// Bounds of what one datagram may make the parser build.
constexpr ULONG64 MAX_DATAGRAM = 64 * 1024;
constexpr unsigned MAX_XML_LEVEL = 32;
constexpr std::size_t MAX_XML_OCCURS = 64;
constexpr std::size_t MAX_XML_TEXT = 16 * 1024;
// Repeated lines of one kind: the first and then every n-th.
constexpr unsigned COLLAPSE_PERIOD = 100;

// One receive reads one datagram: the parser of a truncated message would otherwise take the next datagrams as its
// continuation. Receives run on the search's worker, one at a time, so the state is the thread's.
thread_local size_t (*datagramReceive)(::soap*, char*, size_t) = nullptr;
thread_local bool datagramTaken = false;
// The search's stop signal: the wait for a datagram ends with it, as with the time-out.
thread_local int datagramWake = -1;

size_t receiveOneDatagram(::soap* context, char* bytes, size_t length) {
    if (datagramTaken || !datagramReceive)
        return 0;
    datagramTaken = true;
    if (datagramWake >= 0 && context->recv_timeout < 0) {
        pollfd waits[] = {{context->socket, POLLIN, 0}, {datagramWake, POLLIN, 0}};
        const int milliseconds = static_cast<int>((-static_cast<long long>(context->recv_timeout) + 999) / 1000);
        const int ready = ::poll(waits, 2, milliseconds);
        // Quiet until the wait's end, or stopped: no datagram, as gSOAP's own receive reports a time-out.
        if (ready == 0 || (ready > 0 && (waits[1].revents & POLLIN) != 0 && (waits[0].revents & POLLIN) == 0)) {
            context->errnum = 0;
            return 0;
        }
    }
    return datagramReceive(context, bytes, length);
}

} // namespace

std::string makeMessageId() {
    uuid_t id;
    uuid_generate_random(id);
    // libuuid never reports a failure of the system generator; a null or non-random id is what it hands back then.
    if (uuid_is_null(id) || uuid_type(id) != UUID_TYPE_DCE_RANDOM)
        throw std::runtime_error("no random message id from the system generator");
    char text[37];
    uuid_unparse_lower(id, text);
    return std::string("uuid:") + text;
}

DeviceSearch::DeviceSearch(QRN8::GDRV::IDeviceSearchHandler* handler, QRN8::Utility::DriverInfoPtr driverInfo,
                           QRN8::ILogger* logger, SearchLimits limits)
    : LoggerOwner(logger, driverInfo ? driverInfo->name : std::string()), handler_(handler),
      driverInfo_(std::move(driverInfo)), limits_(limits), delayTimer_(worker_.context()),
      wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (wake_ < 0)
        QRN8_LOG_WARNING(this->logger()) << " No stop signal for the receives: a stop waits for their time-out.";
    if (driverInfo_) {
        pending_.driverName = driverInfo_->name;
        pending_.driverVersion = static_cast<int>(driverInfo_->version.value);
    }
}

DeviceSearch::~DeviceSearch() {
    if (wake_ >= 0)
        ::close(wake_);
}

const void* DeviceSearch::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<
        QRN8::ContractsAs<QRN8::GDRV::IDeviceSearch, QRN8::IContract, QRN8::GDRV::IDeviceSearch>>(this, typeName);
}

void DeviceSearch::Start() {
    try {
        QRN8_LOG_DEBUG(logger()) << " Start";
        if (worker_.running()) {
            QRN8_LOG_INFO(logger()) << " Start called while search in progress.";
            return;
        }
        int expected = 1;
        stopped_.compare_exchange_strong(expected, 0);
        interfacesMissing_ = false;
        eventfd_t pending = 0;
        if (wake_ >= 0)
            ::eventfd_read(wake_, &pending); // the last stop's signal
        // Armed before the worker runs: the timer is then touched by one thread at a time.
        expected = 1;
        if (armTimer_.compare_exchange_strong(expected, 0)) {
            delayTimer_.expires_from_now(boost::posix_time::milliseconds(limits_.secondRound.count()));
            delayTimer_.async_wait([this](const boost::system::error_code& error) { round(error); });
        }
        worker_.post([this] { round(boost::system::error_code()); });
        worker_.start();
        QRN8_LOG_DEBUG(logger()) << " Started";
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(logger()) << " Start failed: " << e.what();
    }
}

void DeviceSearch::signalStop() {
    int expected = 0;
    stopped_.compare_exchange_strong(expected, 1);
    expected = 0;
    armTimer_.compare_exchange_strong(expected, 1);
    // A receive waiting for a datagram ends now, not at its time-out.
    if (wake_ >= 0)
        ::eventfd_write(wake_, 1);
    // The worker cancels its own timer; a round that is running ends at its next check of `stopped`.
    worker_.post([this] { delayTimer_.cancel(); });
}

void DeviceSearch::Stop() {
    try {
        QRN8_LOG_DEBUG(logger()) << " Stop";
        if (!worker_.running()) {
            QRN8_LOG_INFO(logger()) << " Stop called while no search in progress.";
            return;
        }
        if (onWorker()) {
            QRN8_LOG_ERROR(logger()) << " Stop called from a handler of the search; ignored.";
            return;
        }
        signalStop();
        worker_.stop();
        QRN8_LOG_DEBUG(logger()) << " Stopped";
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(logger()) << " Stop failed: " << e.what();
    }
}

void DeviceSearch::Destroy() {
    try {
        if (worker_.running() && onWorker()) {
            // Called from inside a report: the round unwinds on its own; the reaper joins the worker, then deletes.
            handler_ = nullptr;
            signalStop();
            worker_.retire([this] { delete this; });
            return;
        }
        if (worker_.running())
            Stop();
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(logger()) << " Destroy: " << e.what();
    }
    delete this;
}

bool DeviceSearch::collapse(const std::string& key) {
    return collapser_.logCollapser(key, COLLAPSE_PERIOD) != 0;
}

void DeviceSearch::round(const boost::system::error_code& error) {
    if (error || stopped_.load())
        return;
    try {
        std::vector<std::string> addresses;
        try {
            addresses = QRN8::Utility::enumerateNetworkInterfaceAddresses();
        } catch (const QRN8::Utility::NoNetworkInterfaces&) {
            // Nothing to probe on: the round finishes empty, and the first of a start says why.
            if (!interfacesMissing_) {
                interfacesMissing_ = true;
                QRN8_LOG_WARNING(logger()) << " " << QRN8::Utility::NO_NETWORK_INTERFACES_WARNING;
            }
        }
        for (const std::string& address : addresses)
            discoverForInterface(address);
        if (handler_)
            handler_->SearchFinished(this);
    } catch (const boost::system::system_error& e) {
        QRN8_LOG_ERROR(logger()) << " Device discovery error: " << e.what();
        if (handler_) {
            handler_->Failed(this, QRN8::Utility::translateSystemError(e.code()));
        }
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(logger()) << " Unexpected exception in device discovery: " << e.what();
        if (handler_)
            handler_->Failed(this, QRN8::ERR_GENERAL);
    }
}

void DeviceSearch::discoverForInterface(const std::string& address) {
    if (stopped_.load())
        return;
    SoapWrapper wrapper(nullptr, SoapWrapper::Logger(this, logger()), MULTICAST_ENDPOINT, nullptr, false, false);
    wrapper.setReceivedTrafficLogged(false);
    ::soap* context = wrapper.soap();
    context->recv_maxlength = MAX_DATAGRAM;
    context->maxlevel = MAX_XML_LEVEL;
    context->maxoccurs = MAX_XML_OCCURS;
    context->maxlength = MAX_XML_TEXT;
    context->connect_flags = SO_BROADCAST;

    std::set<std::string> sent; // the ids this interface's probes carried: only answers to them count
    for (const char* type : PROBE_TYPES) {
        const std::string messageId = makeMessageId();
        sent.insert(messageId);
        SOAP_ENV__Header header;
        soap_default_SOAP_ENV__Header(context, &header);
        header.wsa5__MessageID = const_cast<char*>(messageId.c_str());
        header.wsa5__To = const_cast<char*>(DISCOVERY_TO);
        header.wsa5__Action = const_cast<char*>(PROBE_ACTION);
        wsdd__ScopesType scopes;
        soap_default_wsdd__ScopesType(context, &scopes);
        wsdd__ProbeType probe;
        soap_default_wsdd__ProbeType(context, &probe);
        probe.Types = const_cast<char*>(type);
        scopes.__item = const_cast<char*>("");
        probe.Scopes = &scopes;

        wrapper.setMulticastInterface(address);
        soap_set_namespaces(context, discoveryNamespaces);
        context->header = &header;
        const int sentResult = soap_send___wsdd__Probe(context, MULTICAST_ENDPOINT, nullptr, &probe);
        context->header = nullptr;
        if (sentResult != SOAP_OK)
            throwSoapError(context, "Failed to send discovery probe request", FaultShown::Escaped);

        using Clock = std::chrono::steady_clock;
        const Clock::time_point phaseEnd = Clock::now() + limits_.receivePhase;
        unsigned datagrams = 0;
        while (!stopped_.load() && datagrams < limits_.datagramsPerProbe) {
            const Clock::time_point begin = Clock::now();
            if (begin >= phaseEnd)
                break;
            const auto wait = std::min<Clock::duration>(limits_.silence, phaseEnd - begin);
            // Negative: microseconds.
            context->recv_timeout = -static_cast<int>(
                std::max<long long>(1, std::chrono::duration_cast<std::chrono::microseconds>(wait).count()));
            soap_set_namespaces(context, namespaces);
            // Each datagram stands alone: what a failed parse left in the buffer is dropped.
            context->bufidx = context->buflen = 0;
            datagramReceive = context->frecv;
            datagramTaken = false;
            datagramWake = wake_;
            context->frecv = receiveOneDatagram;
            struct __wsdd__ProbeMatches answer;
            const int received = soap_recv___wsdd__ProbeMatches(context, &answer);
            context->frecv = datagramReceive;
            if (stopped_.load())
                return;
            if (received == SOAP_OK && answer.wsdd__ProbeMatches) {
                ++datagrams;
                const char* relatesTo = context->header && context->header->wsa5__RelatesTo
                                            ? context->header->wsa5__RelatesTo->__item
                                            : nullptr;
                if (!relatesTo || sent.count(relatesTo) == 0) {
                    if (collapse("foreign")) {
                        QRN8_LOG_DEBUG(logger())
                            << " [collapsed " << COLLAPSE_PERIOD
                            << "] Dropped a ProbeMatches that answers no probe of ours: RelatesTo = "
                            << deviceText(relatesTo);
                    }
                } else {
                    const int count = std::min<int>(answer.wsdd__ProbeMatches->__sizeProbeMatch, MAX_PROBE_MATCHES);
                    for (int i = 0; i < count && !stopped_.load(); ++i) {
                        try {
                            processResults(answer.wsdd__ProbeMatches->ProbeMatch[i]);
                        } catch (const std::exception& e) {
                            QRN8_LOG_WARNING(logger()) << " Dropped a probe match: " << e.what();
                        }
                    }
                }
            } else {
                // A quiet socket until the wait's end is the time-out; anything sooner was a datagram.
                const bool timedOut = received != SOAP_OK && context->errnum == 0 && context->error == SOAP_EOF &&
                                      Clock::now() - begin >= wait;
                if (timedOut)
                    break;
                ++datagrams;
                if (collapse("unreadable")) {
                    QRN8_LOG_WARNING(logger())
                        << " [collapsed " << COLLAPSE_PERIOD
                        << "] Failed to receive probe match. SOAP Fault: " << deviceText(faultText(context));
                }
            }
            soap_destroy(context);
            soap_end(context);
        }
    }
}

void DeviceSearch::processResults(const wsdd__ProbeMatchType& match) {
    if (!match.XAddrs || !match.Scopes || !match.Scopes->__item || !driverInfo_)
        return;
    const std::string scopes = match.Scopes->__item;
    if (!getModel(scopes, pending_.model, ScopeKind::Hardware) && !getModel(scopes, pending_.model, ScopeKind::Name) &&
        !getModel(scopes, pending_.model, ScopeKind::Model)) {
        QRN8_LOG_DEBUG(logger()) << " Model not found in " << driverInfo_->name;
        return;
    }
    const std::string xaddrs = match.XAddrs;
    std::vector<XAddrEntry> addresses;
    if (!parseXAddrs(xaddrs, addresses)) {
        QRN8_LOG_ERROR(logger()) << " Could not parse Xadress = " << deviceText(xaddrs);
        return;
    }
    if (addresses.size() > MAX_SERVICE_ADDRESSES)
        addresses.resize(MAX_SERVICE_ADDRESSES);
    for (const XAddrEntry& address : addresses) {
        if (address.host.front() == '[' && address.host.back() == ']')
            continue;
        if (!isReportableHost(address.host)) {
            QRN8_LOG_DEBUG(logger()) << " Skipped service address host " << deviceText(address.host)
                                     << ": not a unicast IPv4 address";
            continue;
        }
        const int port = servicePort(address.port);
        if (port == 0) {
            QRN8_LOG_DEBUG(logger()) << " Skipped service address " << deviceText(address.host)
                                     << ": port out of range " << deviceText(address.port);
            continue;
        }
        reportFoundDevice(address.host, port);
    }
}

bool DeviceSearch::getModel(const std::string& scopes, std::string& model, ScopeKind kind) {
    std::string value;
    if (!findScopeValue(scopes, kind, value)) {
        QRN8_LOG_DEBUG(logger()) << " Could not parse " << scopePrefix(kind) << " in Scopes = " << deviceText(scopes);
        return false;
    }
    model = value;
    return checkFoundModel(scopes, model, *driverInfo_);
}

bool DeviceSearch::checkFoundModel(const std::string& scopes, std::string& model,
                                   const QRN8::GDRV::DriverInfo& driver) {
    const std::string reported = model;
    applyModelAlias(model);
    QRN8_LOG_DEBUG(logger()) << " Device reports model " << deviceText(reported) << ", after change model is "
                             << deviceText(model) << " in Scopes = " << deviceText(scopes);
    for (const QRN8::GDRV::DeviceInfo& type : driver.devices)
        for (const QRN8::GDRV::ModelInfo& record : type.models)
            if (record.name == model)
                return true;
    return false;
}

void DeviceSearch::applyModelAlias(std::string& model) {
    OnvifUtil::applyModelAlias(model);
}

bool DeviceSearch::matchDeviceModel(const QRN8::GDRV::DriverInfo& driver, QRN8::MMD::IpDeviceSearchResult& result) {
    return OnvifUtil::matchDeviceModel(driver, result);
}

void DeviceSearch::reportFoundDevice(const std::string& host, int port) {
    pending_.ipAddress = host;
    pending_.port = port;
    if (driverInfo_ && matchDeviceModel(*driverInfo_, pending_) && handler_)
        handler_->DeviceFound(this, &pending_);
}

} // namespace OnvifUtil
