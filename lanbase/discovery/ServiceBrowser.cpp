#include "ServiceBrowser.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <set>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/optional.hpp>
#include <boost/system/system_error.hpp>

#include "LoggerHelper.h"
#include "DnsPacket.h"
#include "MulticastSocket.h"

namespace QRN8 {
namespace Utility {

using boost::asio::ip::udp;

const unsigned int ServiceBrowser::RESPONSE_MTU = 1500;
const std::size_t ServiceBrowser::DEFAULT_MAX_PENDING = 128;
const std::chrono::seconds ServiceBrowser::DEFAULT_PENDING_AGE(60);
const std::chrono::milliseconds ServiceBrowser::READ_RETRY_DELAY(500);

namespace {
const char* const SOURCE_FILE = "src/ServiceDiscovery";
const unsigned short MDNS_PORT = 5353;
} // namespace

// Debug lines only when the logger asks for debug exactly.
#define QRN8_SB_DEBUG(function)                                                                                        \
    if (::QRN8::ILogger* sbLogger_ = impl_->logger; sbLogger_ == nullptr || sbLogger_->GetLogLevel() != 0) {           \
    } else                                                                                                             \
        ::QRN8::LoggerDetail::LogLine(sbLogger_, 0, SOURCE_FILE, __LINE__, (function), false).stream()

struct ServiceBrowser::Impl {
    struct PendingService {
        std::set<std::string> addresses;
        std::uint16_t port = 0;
        boost::optional<TxtMap> txt;
        std::string host;
        std::chrono::steady_clock::time_point seen;
    };

    explicit Impl(boost::asio::io_context& context) : io(context), socket(context), retryTimer(context) {}

    boost::asio::io_context& io;
    udp::socket socket;
    udp::endpoint group{boost::asio::ip::make_address_v4("224.0.0.251"), MDNS_PORT};
    udp::endpoint sender;
    std::string queryName;
    std::vector<std::uint8_t> buffer;
    FoundCallback found;
    ErrorCallback error;
    std::map<std::string, PendingService, DNS::NameLess> pending;
    ILogger* logger = nullptr;
    boost::asio::steady_timer retryTimer;
    // Completions hold the state, not the browser: they find it gone here.
    ServiceBrowser* owner = nullptr;
    std::size_t maxPending = DEFAULT_MAX_PENDING;
    std::chrono::steady_clock::duration maxAge = DEFAULT_PENDING_AGE;
    Clock clock = [] { return std::chrono::steady_clock::now(); };

    PendingService& ensure(const std::string& instance) {
        auto found = pending.find(instance);
        if (found != pending.end())
            return found->second;
        while (!pending.empty() && pending.size() >= maxPending) {
            auto oldest = std::min_element(pending.begin(), pending.end(),
                                           [](const auto& a, const auto& b) { return a.second.seen < b.second.seen; });
            pending.erase(oldest);
        }
        PendingService& created = pending[instance];
        created.seen = clock();
        return created;
    }

    void prune() {
        const auto now = clock();
        for (auto it = pending.begin(); it != pending.end();)
            it = (now - it->second.seen > maxAge) ? pending.erase(it) : std::next(it);
    }
};

ServiceBrowser::ServiceBrowser(boost::asio::io_context& io, const std::string& serviceType, FoundCallback found,
                               ErrorCallback error, std::string localAddress)
    : impl_(std::make_shared<Impl>(io)) {
    impl_->owner = this;
    impl_->queryName = serviceType + ".local";
    impl_->buffer.resize(RESPONSE_MTU);
    impl_->found = std::move(found);
    impl_->error = std::move(error);

    boost::asio::ip::address_v4 local = boost::asio::ip::address_v4::any();
    if (!localAddress.empty()) {
        boost::asio::ip::address parsed = boost::asio::ip::make_address(localAddress);
        if (!parsed.is_v4())
            throw boost::system::system_error(boost::asio::error::address_family_not_supported, "bind");
        local = parsed.to_v4();
    }

    udp::socket& socket = impl_->socket;
    socket.open(udp::v4());
    socket.set_option(udp::socket::reuse_address(true));
    // A socket bound to a unicast address hears no multicast here: bind the
    // port on every address, hear only the groups this socket joined, and send
    // from the chosen interface explicitly.
    socket.bind(udp::endpoint(boost::asio::ip::address_v4::any(), MDNS_PORT));
    Discovery::receiveOwnMembershipsOnly(socket);
    socket.set_option(boost::asio::ip::multicast::join_group(impl_->group.address().to_v4(), local));
    if (!local.is_unspecified())
        socket.set_option(boost::asio::ip::multicast::outbound_interface(local));
    readResponses();
}

ServiceBrowser::~ServiceBrowser() {
    impl_->owner = nullptr;
    boost::system::error_code ignored;
    impl_->retryTimer.cancel();
    impl_->socket.close(ignored);
}

void ServiceBrowser::query() {
    DNS::OutgoingPacket packet;
    packet.addQuestion(impl_->queryName, DNS::TYPE_PTR);
    sendQuery(packet);
}

void ServiceBrowser::stop() {
    boost::system::error_code ignored;
    impl_->retryTimer.cancel();
    impl_->socket.close(ignored);
}

void ServiceBrowser::setLogger(ILogger* logger) {
    impl_->logger = logger;
}

void ServiceBrowser::setPendingLimits(std::size_t maxRecords, std::chrono::steady_clock::duration maxAge, Clock clock) {
    impl_->maxPending = std::max<std::size_t>(maxRecords, 1);
    impl_->maxAge = maxAge;
    if (clock)
        impl_->clock = std::move(clock);
}

void ServiceBrowser::sendQuery(const DNS::OutgoingPacket& packet) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(packet.data());
    std::shared_ptr<Impl> state = impl_;
    impl_->socket.async_send_to(boost::asio::buffer(*bytes), impl_->group,
                                [state, bytes](const boost::system::error_code& error, std::size_t) {
                                    if (state->owner)
                                        state->owner->handleQuery(error);
                                });
}

void ServiceBrowser::handleQuery(const boost::system::error_code& error) {
    if (error && error != boost::asio::error::shut_down)
        impl_->error(error.message().c_str());
}

void ServiceBrowser::readResponses() {
    std::shared_ptr<Impl> state = impl_;
    impl_->socket.async_receive_from(boost::asio::buffer(impl_->buffer), impl_->sender,
                                     [state](const boost::system::error_code& error, std::size_t bytes) {
                                         if (state->owner)
                                             state->owner->handleResponse(error, static_cast<unsigned int>(bytes));
                                     });
}

void ServiceBrowser::handleResponse(const boost::system::error_code& error, unsigned int bytes) {
    if (error) {
        if (error == boost::asio::error::operation_aborted || error == boost::asio::error::shut_down ||
            error == boost::asio::error::bad_descriptor)
            return;
        impl_->error(error.message().c_str());
        // One read error does not deafen the browser: listen again after a pause.
        std::shared_ptr<Impl> state = impl_;
        impl_->retryTimer.expires_after(READ_RETRY_DELAY);
        impl_->retryTimer.async_wait([state](const boost::system::error_code& waited) {
            if (!waited && state->owner && state->socket.is_open())
                state->owner->readResponses();
        });
        return;
    }
    // A callback may destroy the browser; the state tells whether it is still there.
    std::shared_ptr<Impl> state = impl_;
    try {
        DNS::IncomingPacket packet(impl_->buffer.data(), bytes);
        processResult(packet);
    } catch (const std::exception& e) {
        state->error(e.what());
    }
    if (state->owner)
        state->owner->readResponses();
}

void ServiceBrowser::processResult(const DNS::IncomingPacket& packet) {
    static const char* const FUNCTION = "QRN8::Utility::ServiceBrowser::processResult";
    if (!packet.isResponse())
        return;
    QRN8_SB_DEBUG(FUNCTION) << " parse response";
    impl_->prune();
    std::string remembered;
    for (DNS::ResourceRecord record = packet.answers(); !record.atEnd(); record = record.next()) {
        const std::uint16_t type = record.type();
        const std::string owner = record.name();
        QRN8_SB_DEBUG(FUNCTION) << " \t\tanswer: " << type << ", name=" << owner;
        switch (type) {
        case DNS::TYPE_PTR:
            if (!DNS::nameEndsWith(owner, impl_->queryName)) {
                QRN8_SB_DEBUG(FUNCTION) << " \t\t\tskip by name";
                continue;
            }
            remembered = processPtrResponse(record, packet);
            break;
        case DNS::TYPE_SRV:
            remembered = processSrvResponse(record, packet);
            break;
        case DNS::TYPE_A:
            remembered = processAResponse(record, packet);
            break;
        case DNS::TYPE_TXT:
            remembered = processTxtResponse(record, packet);
            break;
        default:
            break;
        }
    }
    if (!remembered.empty())
        reportIfCompleted(remembered);
}

std::string ServiceBrowser::processPtrResponse(const DNS::ResourceRecord& record, const DNS::IncomingPacket& packet) {
    static const char* const FUNCTION = "QRN8::Utility::ServiceBrowser::processPtrResponse";
    const std::string instance = record.ptrName();
    QRN8_SB_DEBUG(FUNCTION) << " \t\tPtr: " << instance;
    impl_->ensure(instance);
    for (DNS::ResourceRecord extra = packet.additionals(); !extra.atEnd(); extra = extra.next()) {
        const std::uint16_t type = extra.type();
        const std::string owner = extra.name();
        QRN8_SB_DEBUG(FUNCTION) << " \t\t\tadditional: " << type << ", name=" << owner;
        if (type == DNS::TYPE_SRV && DNS::sameName(owner, instance))
            processSrvResponse(extra, packet);
        else if (type == DNS::TYPE_TXT && DNS::sameName(owner, instance))
            processTxtResponse(extra, packet);
    }
    QRN8_SB_DEBUG(FUNCTION) << " \t\t\trequest SRV.33";
    DNS::OutgoingPacket srv;
    srv.addQuestion(instance, DNS::TYPE_SRV);
    sendQuery(srv);
    QRN8_SB_DEBUG(FUNCTION) << " \t\t\trequest TXT.16";
    DNS::OutgoingPacket txt;
    txt.addQuestion(instance, DNS::TYPE_TXT);
    sendQuery(txt);
    return instance;
}

std::string ServiceBrowser::processSrvResponse(const DNS::ResourceRecord& record, const DNS::IncomingPacket& packet) {
    static const char* const FUNCTION = "QRN8::Utility::ServiceBrowser::processSrvResponse";
    const std::string instance = record.name();
    Impl::PendingService& service = impl_->ensure(instance);
    const std::uint16_t port = record.srvPort();
    const std::string host = record.srvTarget();
    service.port = port;
    service.host = host;
    for (DNS::ResourceRecord extra = packet.additionals(); !extra.atEnd(); extra = extra.next()) {
        const std::uint16_t type = extra.type();
        const std::string owner = extra.name();
        QRN8_SB_DEBUG(FUNCTION) << " \t\t\tadditional(srv): " << type << ", name=" << owner;
        if (!DNS::sameName(owner, host))
            continue;
        if (type == DNS::TYPE_A || type == DNS::TYPE_AAAA) {
            std::string address = type == DNS::TYPE_A ? extra.ipv4Address() : extra.ipv6Address();
            QRN8_SB_DEBUG(FUNCTION) << " \t\t\t\taddress: " << address;
            service.addresses.insert(address);
        }
    }
    if (service.addresses.empty()) {
        QRN8_SB_DEBUG(FUNCTION) << " \t\t\trequest A.1";
        DNS::OutgoingPacket a;
        a.addQuestion(host, DNS::TYPE_A);
        sendQuery(a);
    }
    return instance;
}

std::string ServiceBrowser::processTxtResponse(const DNS::ResourceRecord& record, const DNS::IncomingPacket&) {
    const std::string instance = record.name();
    Impl::PendingService& service = impl_->ensure(instance);
    service.txt = TxtMap();
    for (const std::string& entry : record.txtStrings()) {
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos)
            service.txt->emplace(entry, std::string());
        else
            service.txt->emplace(entry.substr(0, equals), entry.substr(equals + 1));
    }
    return instance;
}

std::string ServiceBrowser::processAResponse(const DNS::ResourceRecord& record, const DNS::IncomingPacket&) {
    const std::string owner = record.name();
    for (auto& entry : impl_->pending) {
        if (DNS::sameName(entry.second.host, owner)) {
            entry.second.addresses.insert(record.ipv4Address());
            return entry.first;
        }
    }
    return std::string();
}

void ServiceBrowser::reportIfCompleted(const std::string& instance) {
    auto found = impl_->pending.find(instance);
    if (found == impl_->pending.end())
        return;
    const Impl::PendingService& service = found->second;
    if (service.port == 0 || service.addresses.empty() || !service.txt)
        return;
    const std::string name = found->first;
    const std::set<std::string> addresses = service.addresses;
    const unsigned short port = service.port;
    const TxtMap txt = *service.txt;
    // The callback may destroy the browser: only the state is used from here.
    std::shared_ptr<Impl> state = impl_;
    for (const std::string& address : addresses) {
        if (addresses.size() > 1 && address.compare(0, 8, "169.254.") == 0)
            continue;
        state->found(address, port, txt, name);
        if (state->owner == nullptr)
            return;
    }
    state->pending.erase(name);
}

} // namespace Utility
} // namespace QRN8
