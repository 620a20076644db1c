#include "SSDPDeviceSearch.h"

#include "StringUtils.h"

#include <cctype>
#include <sstream>

#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>

#include "AsyncHttp.h"
#include "ConnectionString.h"
#include "HttpMessages.h"
#include "LoggerHelper.h"
#include "MulticastSocket.h"
#include "NetworkInterfaces.h"
#include "SSDPSearchUtility.h"

namespace QRN8 {
namespace Utility {

const char SSDP_MSEARCH[] = "M-SEARCH * ";
const char SSDP_MULTICAST_ADDR[] = "239.255.255.250";
const char SSDP_HEADER_LOCATION[] = "LOCATION";
const char SSDP_HEADER_AL[] = "AL";
const char SSDP_HEADER_ST[] = "ST";
const char SSDP_HEADER_MAN[] = "Man";
const char SSDP_HEADER_MX[] = "MX";
const char SSDP_SERVICE_DEVICE_BASIC_1[] = "urn:schemas-upnp-org:device:Basic:1";
const char SSDP_HEADER_MAN_SSDP_DISCOVER[] = "\"ssdp:discover\"";
const char UPNP_DEVICE_MODEL_NAME[] = "modelName";
const char UPNP_DEVICE_MODEL_NUMBER[] = "modelNumber";
const char UPNP_DEVICE_MANUFACTURER[] = "manufacturer";
const char UPNP_DEVICE_MANUFACTURER_URL[] = "manufacturerURL";
const char UPNP_DEVICE_PRESENTATION_URL[] = "presentationURL";
const int SSDP_HEADER_MX_TIMEOUT = 3;

using boost::asio::ip::udp;

namespace {

const udp::endpoint& multicastEndpoint() {
    static const udp::endpoint endpoint(boost::asio::ip::make_address_v4(SSDP_MULTICAST_ADDR), 1900);
    return endpoint;
}

bool ssdpClosedUnderUs(const boost::system::error_code& error) {
    return error == boost::asio::error::operation_aborted || error == boost::asio::error::bad_descriptor;
}

using Utility::isDigit;

std::string lowered(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::string createSearchMessage(const std::string& target) {
    http::HttpRequest request("M-SEARCH", "*");
    request.headers().add(http::HTTP_HEADER_HOST, std::string(SSDP_MULTICAST_ADDR) + ":1900");
    request.headers().add(SSDP_HEADER_MAN, SSDP_HEADER_MAN_SSDP_DISCOVER);
    request.headers().add(SSDP_HEADER_MX, SSDP_HEADER_MX_TIMEOUT);
    request.headers().add(SSDP_HEADER_ST, target);
    std::ostringstream text;
    text << request;
    return text.str();
}

std::string findElementText(const std::vector<char>& body, const std::string& name) {
    // Scanned by hand: "<name>" and then one or more characters up to "<".
    const std::string open = "<" + name + ">";
    auto it = body.begin();
    for (;;) {
        it = std::search(it, body.end(), open.begin(), open.end());
        if (it == body.end())
            return std::string();
        auto textStart = it + static_cast<std::ptrdiff_t>(open.size());
        auto textEnd = std::find(textStart, body.end(), '<');
        if (textEnd != textStart)
            return std::string(textStart, textEnd);
        it = textStart;
    }
}

unsigned short getHttpPort(const char* url, ILogger* logger) {
    if (url == nullptr)
        return 0;
    const std::string text(url);
    const std::string::size_type scheme = text.find("http://");
    if (scheme == std::string::npos)
        return 0;
    // The run before the colon is greedy: the last colon followed by digits and "/" wins.
    const std::string::size_type first = scheme + 8;
    for (std::string::size_type colon = text.size(); colon-- > first;) {
        if (text[colon] != ':')
            continue;
        std::string::size_type end = colon + 1;
        while (end < text.size() && isDigit(text[end]))
            ++end;
        if (end == colon + 1 || end >= text.size() || text[end] != '/')
            continue;
        try {
            return boost::lexical_cast<unsigned short>(text.substr(colon + 1, end - colon - 1));
        } catch (const boost::bad_lexical_cast& e) {
            QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, "QRN8::Utility::SSDPSearchUtility::getHttpPort")
                << " Incorrect port number " << e.what();
            return 0;
        }
    }
    return 0;
}

bool acceptLocation(const std::string& location, const boost::asio::ip::address& source,
                    asio::ConnectionInfoPtr& connection, std::string& path) {
    const std::string::size_type schemeEnd = location.find("://");
    if (schemeEnd == std::string::npos)
        return false;
    const std::string scheme = lowered(location.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https")
        return false;
    const std::string::size_type hostStart = schemeEnd + 3;
    const std::string::size_type pathStart = location.find_first_of("/?#", hostStart);
    const std::string authority = location.substr(hostStart, pathStart - hostStart);
    if (authority.find('@') != std::string::npos)
        return false;
    std::string host = authority;
    unsigned short port = scheme == "https" ? 443 : 80;
    const std::string::size_type colon = authority.find(':');
    if (colon != std::string::npos) {
        host = authority.substr(0, colon);
        const std::string digits = authority.substr(colon + 1);
        if (!digits.empty()) {
            if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), isDigit))
                return false;
            const unsigned long value = std::stoul(digits);
            if (value == 0 || value > 65535)
                return false;
            port = static_cast<unsigned short>(value);
        }
    }
    // Names from the LAN are never resolved, and a device only names itself.
    boost::system::error_code error;
    const boost::asio::ip::address_v4 address = boost::asio::ip::make_address_v4(host, error);
    if (error || !source.is_v4() || address != source.to_v4())
        return false;
    path = pathStart == std::string::npos ? "/" : location.substr(pathStart);
    if (path[0] != '/')
        path = "/" + path;
    auto record = boost::make_shared<asio::ConnectionInfo>();
    record->endpoint = boost::asio::ip::tcp::endpoint(address, port);
    record->connectionType = scheme == "https" ? asio::ConnectionInfo::Tls : asio::ConnectionInfo::Plain;
    // No credentials to offer: none go out unasked.
    record->authorizationMode = asio::ConnectionInfo::OnChallenge;
    connection = record;
    return true;
}

// DescriptionFetcher

const std::chrono::seconds DescriptionFetcher::TIMEOUT(5);
const std::chrono::milliseconds DescriptionFetcher::SLOT_HOLD(1000);

DescriptionFetcher::DescriptionFetcher(boost::asio::io_context& io, ILogger* logger, std::chrono::milliseconds slotHold)
    : io_(io), logger_(logger), slotHold_(slotHold) {}

DescriptionFetcher::~DescriptionFetcher() {
    stop();
}

bool DescriptionFetcher::fetch(asio::ConnectionInfoPtr connection, const std::string& path, Done done) {
    if (stopping_)
        return false;
    std::ostringstream location;
    location << (connection->connectionType == asio::ConnectionInfo::Tls ? "https://" : "http://")
             << connection->endpoint << path;
    if (fetchedThisRound_.count(location.str()) != 0 || underWay_.count(location.str()) != 0)
        return false;
    const boost::asio::ip::address host = connection->endpoint.address();
    auto queued = waiting_.find(host);
    if (queued != waiting_.end() && queued->second.size() >= MAX_WAITING_PER_HOST) {
        // Such a host may name hundreds of LOCATIONs in every round: not one line each at a higher level.
        QRN8_LOG_AS(logger_, LOG_LEVEL_DEBUG, "QRN8::Utility::DescriptionFetcher::fetch")
            << " Too many device descriptions waiting from this host; not fetching "
            << asio::targetToDisplay(location.str());
        return false;
    }
    if (waitingCount_ >= MAX_WAITING && !makeRoomFor(host)) {
        QRN8_LOG_AS(logger_, LOG_LEVEL_WARNING, "QRN8::Utility::DescriptionFetcher::fetch")
            << " Too many device descriptions waiting; not fetching " << asio::targetToDisplay(location.str());
        return false;
    }
    fetchedThisRound_.insert(location.str());
    underWay_.insert(location.str());
    std::deque<Job>& jobs = waiting_[host];
    if (jobs.empty())
        turns_.push_back(host);
    jobs.push_back(Job{location.str(), std::move(connection), path, std::move(done)});
    ++waitingCount_;
    startWaiting();
    return true;
}

// A host with nothing waiting takes the last place of the host with the
// most, so every host keeps a turn however many LOCATIONs the others name.
bool DescriptionFetcher::makeRoomFor(const boost::asio::ip::address& host) {
    if (waiting_.count(host) != 0)
        return false;
    auto most = waiting_.end();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it)
        if (most == waiting_.end() || it->second.size() > most->second.size())
            most = it;
    if (most == waiting_.end() || most->second.size() < 2)
        return false;
    const std::string dropped = most->second.back().location;
    most->second.pop_back();
    --waitingCount_;
    underWay_.erase(dropped);
    fetchedThisRound_.erase(dropped);
    QRN8_LOG_AS(logger_, LOG_LEVEL_DEBUG, "QRN8::Utility::DescriptionFetcher::makeRoomFor")
        << " Too many device descriptions waiting; not fetching " << asio::targetToDisplay(dropped)
        << " to give another host its turn";
    return true;
}

void DescriptionFetcher::newRound() {
    fetchedThisRound_.clear();
}

void DescriptionFetcher::stop() {
    stopping_ = true;
    waiting_.clear();
    turns_.clear();
    waitingCount_ = 0;
    for (auto& entry : running_) {
        entry.second.request->cancel();
        entry.second.deadline->cancel();
        entry.second.hold->cancel();
    }
    running_.clear();
    holding_ = 0;
    underWay_.clear();
}

// Free hosts start their next job in turn, up to the limit; a host that
// starts one goes to the end of the turns.
void DescriptionFetcher::startWaiting() {
    for (std::size_t looked = 0, hosts = turns_.size(); looked < hosts && holding_ < MAX_RUNNING; ++looked) {
        const boost::asio::ip::address host = turns_.front();
        turns_.pop_front();
        if (running_.count(host) != 0) {
            turns_.push_back(host);
            continue;
        }
        auto queued = waiting_.find(host);
        Job job = std::move(queued->second.front());
        queued->second.pop_front();
        --waitingCount_;
        if (queued->second.empty())
            waiting_.erase(queued);
        else
            turns_.push_back(host);
        start(std::move(job));
    }
}

void DescriptionFetcher::start(Job job) {
    const boost::asio::ip::address host = job.connection->endpoint.address();
    std::weak_ptr<DescriptionFetcher> weak = shared_from_this();
    Running& running = running_[host];
    running.location = job.location;
    ++holding_;
    const std::string location = job.location;
    Done done = std::move(job.done);
    running.request = http::asyncGetEx(
        job.connection, job.path, io_, static_cast<int>(TIMEOUT.count()),
        [weak, host, location, done](const boost::system::error_code& error, const std::vector<char>& body,
                                     const http::HttpResponse& response) {
            auto self = weak.lock();
            if (!self || self->stopping_)
                return;
            self->finished(host, location);
            if (!error && body.size() > MAX_BODY)
                done(boost::asio::error::message_size, std::vector<char>(), response);
            else
                done(error, body, response);
            if (!self->stopping_)
                self->startWaiting();
        },
        nullptr);
    // The step limits hold each read; this one holds the whole fetch.
    running.deadline.reset(new boost::asio::steady_timer(io_, TIMEOUT));
    http::CancellationPtr request = running.request;
    running.deadline->async_wait([request](const boost::system::error_code& waited) {
        if (!waited)
            request->cancel();
    });
    running.hold.reset(new boost::asio::steady_timer(io_, slotHold_));
    running.hold->async_wait([weak, host, location](const boost::system::error_code& waited) {
        auto self = weak.lock();
        if (!waited && self && !self->stopping_)
            self->release(host, location);
    });
}

// The fetch has held its place longer than a device that answers needs: it
// runs on to its deadline, and the next host starts.
void DescriptionFetcher::release(const boost::asio::ip::address& host, const std::string& location) {
    auto it = running_.find(host);
    if (it == running_.end() || it->second.location != location || !it->second.holding)
        return;
    it->second.holding = false;
    --holding_;
    startWaiting();
}

void DescriptionFetcher::finished(const boost::asio::ip::address& host, const std::string& location) {
    auto it = running_.find(host);
    if (it != running_.end()) {
        it->second.deadline->cancel();
        it->second.hold->cancel();
        if (it->second.holding)
            --holding_;
        running_.erase(it);
    }
    underWay_.erase(location);
}

// SSDPSearchUtility

const std::chrono::milliseconds SSDPSearchUtility::READ_RETRY_DELAY(500);

SSDPSearchUtility::SSDPSearchUtility(boost::asio::io_context& io, ILogger* logger, const std::string& message,
                                     const std::string& target, const std::string& localAddress, Callback callback,
                                     std::shared_ptr<DescriptionFetcher> fetcher)
    : io_(io), socket_(io), logger_(logger), buffer_(BUFFER_SIZE, 0), message_(message), target_(target),
      callback_(std::move(callback)), retryTimer_(io), fetcher_(std::move(fetcher)) {
    socket_.open(udp::v4());
    boost::asio::ip::address_v4 local = boost::asio::ip::address_v4::any();
    if (!localAddress.empty())
        local = boost::asio::ip::make_address_v4(localAddress);
    socket_.bind(udp::endpoint(local, 0));
    // The search leaves by this address's interface even where the system
    // would not take it from the bound address.
    if (!local.is_unspecified()) {
        boost::system::error_code ignored;
        socket_.set_option(boost::asio::ip::multicast::outbound_interface(local), ignored);
    }
}

SSDPSearchUtility::~SSDPSearchUtility() {
    stop();
}

void SSDPSearchUtility::start() {
    startReceiving(boost::system::error_code());
}

void SSDPSearchUtility::stop() {
    boost::system::error_code ignored;
    retryTimer_.cancel();
    socket_.close(ignored);
}

void SSDPSearchUtility::sendMessage() {
    auto self = shared_from_this();
    socket_.async_send_to(
        boost::asio::buffer(message_), multicastEndpoint(),
        [self](const boost::system::error_code& error, std::size_t bytes) { self->handleSending(error, bytes); });
}

void SSDPSearchUtility::handleSending(const boost::system::error_code& error, std::size_t) {
    if (error && !ssdpClosedUnderUs(error)) {
        QRN8_LOG_AS(logger_, LOG_LEVEL_ERROR, "QRN8::Utility::SSDPSearchUtility::handleSending")
            << " SSDPSearchUtility: error occurred while sending message: " << error.message();
    }
}

void SSDPSearchUtility::startReceiving(const boost::system::error_code& error) {
    if (error || !socket_.is_open())
        return;
    auto self = shared_from_this();
    socket_.async_receive_from(
        boost::asio::buffer(buffer_), sender_, Discovery::truncationFlags(),
        [self](const boost::system::error_code& error, std::size_t bytes) { self->handleReceiving(error, bytes); });
}

void SSDPSearchUtility::handleReceiving(const boost::system::error_code& received, std::size_t bytes) {
    if (ssdpClosedUnderUs(received))
        return;
    boost::system::error_code error = received;
    if (!error && bytes > buffer_.size())
        error = boost::asio::error::message_size;
    if (error) {
        QRN8_LOG_AS(logger_, LOG_LEVEL_ERROR, "QRN8::Utility::SSDPSearchUtility::handleReceiving")
            << " SSDPSearchUtility: error occurred while reading from socket: " << error.message();
        auto self = shared_from_this();
        retryTimer_.expires_after(READ_RETRY_DELAY);
        retryTimer_.async_wait([self](const boost::system::error_code& waited) { self->startReceiving(waited); });
        return;
    }

    std::istringstream text(std::string(buffer_.data(), bytes));
    http::HttpResponse response;
    text >> response;
    asio::ConnectionInfoPtr connection;
    std::string path;
    const int code = response.code();
    const std::string location = getLocation(response.headers());
    if (http::isSuccessStatus(code) && !location.empty() &&
        acceptLocation(location, sender_.address(), connection, path) &&
        response.headers().get(SSDP_HEADER_ST) == target_) {
        const std::string address = sender_.address().to_string();
        std::weak_ptr<SSDPSearchUtility> weak = shared_from_this();
        // Completed on the search's thread, and reported only while the utility lives.
        fetcher_->fetch(connection, path,
                        [weak, address](const boost::system::error_code& error, const std::vector<char>& body,
                                        const http::HttpResponse& description) {
                            if (auto self = weak.lock())
                                self->handleDescription(error, body, description, address);
                        });
    }
    startReceiving(boost::system::error_code());
}

std::string SSDPSearchUtility::getLocation(const http::HttpHeaders& headers) {
    const std::string& location = headers.get(SSDP_HEADER_LOCATION);
    if (!location.empty())
        return location;
    return headers.get(SSDP_HEADER_AL);
}

void SSDPSearchUtility::handleDescription(const boost::system::error_code& error, const std::vector<char>& body,
                                          const http::HttpResponse& response, std::string address) {
    if (error || body.empty())
        return;
    const int code = response.code();
    if (!http::isSuccessStatus(code))
        return;
    SSDPResult result;
    result.modelName = findElementText(body, UPNP_DEVICE_MODEL_NAME);
    result.modelNumber = findElementText(body, UPNP_DEVICE_MODEL_NUMBER);
    result.manufacturer = findElementText(body, UPNP_DEVICE_MANUFACTURER);
    result.manufacturerURL = findElementText(body, UPNP_DEVICE_MANUFACTURER_URL);
    result.presentationURL = findElementText(body, UPNP_DEVICE_PRESENTATION_URL);
    result.httpPort = getHttpPort(result.presentationURL.c_str(), logger_);
    if (callback_)
        callback_(address, result);
}

// SSDPDeviceSearch

SSDPDeviceSearch::SSDPDeviceSearch(GDRV::IDeviceSearchHandler* handler, ILogger* logger, const std::string& name,
                                   const std::string& target)
    : SSDPDeviceSearch(handler, logger, name, std::set<std::string>{target}) {}

SSDPDeviceSearch::SSDPDeviceSearch(GDRV::IDeviceSearchHandler* handler, ILogger* logger, const std::string& name,
                                   const std::set<std::string>& targets)
    : AsyncDeviceSearchBase(handler, logger, name), targets_(targets) {}

SSDPDeviceSearch::~SSDPDeviceSearch() {
    if (fetcher_)
        fetcher_->beginStop();
    stopWorker();
    if (fetcher_)
        fetcher_->stop();
    for (const auto& utility : utilities_)
        utility->stop();
    utilities_.clear();
}

void SSDPDeviceSearch::prepareStart() {
    utilities_.clear();
    // The worker is not running: the last run's fetcher is stopped here.
    if (fetcher_)
        fetcher_->stop();
    fetcher_ = std::make_shared<DescriptionFetcher>(service(), logger());
    std::vector<std::string> addresses;
    try {
        addresses = enumerateNetworkInterfaceAddresses();
    } catch (const std::exception& e) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, "QRN8::Utility::SSDPDeviceSearch::prepareStart")
            << " AsyncSSDPDeviceSearch: Error occurred while obtain ip adresses list, message : " << e.what();
        return;
    }
    for (const std::string& address : addresses)
        createSearchUtility(address);
}

void SSDPDeviceSearch::createSearchUtility(const std::string& address) {
    for (const std::string& target : targets_) {
        try {
            auto utility = std::make_shared<SSDPSearchUtility>(
                service(), logger(), createSearchMessage(target), target, address,
                [this](const std::string& found, const SSDPResult& result) { deviceFound(found, result); }, fetcher_);
            utility->start();
            utilities_.push_back(utility);
        } catch (const std::exception& e) {
            QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, "QRN8::Utility::SSDPDeviceSearch::createSearchUtility")
                << " SSDPDeviceSearch: Error occurred while creating SSDPSearchUtility for interface " << address
                << " message : " << e.what();
            return;
        }
    }
}

void SSDPDeviceSearch::startRound() {
    if (fetcher_)
        fetcher_->newRound();
    for (const auto& utility : utilities_)
        utility->sendMessage();
}

void SSDPDeviceSearch::prepareFinish() {
    // No report from now on; the fetches are cancelled and the sockets close
    // on the worker, between completions, so Stop's join does not wait for
    // a slow device.
    if (!fetcher_)
        return;
    fetcher_->beginStop();
    std::shared_ptr<DescriptionFetcher> fetcher = fetcher_;
    boost::asio::post(service(), [fetcher] { fetcher->stop(); });
    for (const auto& utility : utilities_)
        boost::asio::post(service(), [utility] { utility->stop(); });
}

} // namespace Utility
} // namespace QRN8
