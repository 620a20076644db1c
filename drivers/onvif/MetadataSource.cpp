#include "onvif/MetadataSource.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <streambuf>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/system/system_error.hpp>

#include "ErrorCodes.h"
#include "RTSPClient.h"
#include "RtpFilter.h"
#include "RtspConstants.h"
#include "Sdp.h"
#include "onvif/DeviceBase.h"
#include "onvif/ModuleLog.h"
#include "onvif/Requests.h"
#include "onvif/gSoap/Bindings.h"
#include "soapH.h"

namespace OnvifUtil {

namespace {

// What the consumers learn when the device has no connection to offer.
constexpr long ERR_NO_CONNECTION = QRN8::ERR_INVALID_PARAMETERS;

std::string fault(::soap* context) {
    return faultText(context);
}

bool equalNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

// The document's bytes as an input stream, without a copy.
class RangeBuffer : public std::streambuf {
public:
    RangeBuffer(const char* begin, const char* end) {
        char* b = const_cast<char*>(begin);
        setg(b, b, b + (end - begin));
    }
};

// The order of the document's top-level children. The generated record keeps one list per kind, so the runtime's
// element hook notes each child as it is entered; the walk then takes the lists' items in that order.
struct ChildOrder {
    std::vector<std::pair<unsigned int, char>> entered; // nesting level, kind ('S' the stream itself)
    int (*previous)(::soap*, const char*) = nullptr;
};

thread_local ChildOrder* orderOnThread = nullptr;

char kindOf(const char* tag) {
    const char* colon = std::strchr(tag, ':');
    const char* local = colon ? colon + 1 : tag;
    if (std::strcmp(local, "MetadataStream") == 0)
        return 'S';
    if (std::strcmp(local, "VideoAnalytics") == 0)
        return 'V';
    if (std::strcmp(local, "PTZ") == 0)
        return 'P';
    if (std::strcmp(local, "Event") == 0)
        return 'E';
    return 0;
}

int noteElement(::soap* context, const char* tag) {
    if (orderOnThread && tag)
        if (const char kind = kindOf(tag))
            orderOnThread->entered.emplace_back(context->level, kind);
    return orderOnThread && orderOnThread->previous ? orderOnThread->previous(context, tag) : SOAP_OK;
}

// The kinds of the stream's children in document order; empty when the notes do not match the record's lists.
std::vector<char> childKinds(const ChildOrder& order, const tt__MetadataStream& stream) {
    std::vector<char> kinds;
    auto root = std::find_if(order.entered.begin(), order.entered.end(), [](const auto& e) { return e.second == 'S'; });
    if (root == order.entered.end())
        return kinds;
    std::size_t v = 0, p = 0, e = 0;
    for (auto it = root + 1; it != order.entered.end(); ++it) {
        if (it->first != root->first + 1)
            continue;
        kinds.push_back(it->second);
        v += it->second == 'V';
        p += it->second == 'P';
        e += it->second == 'E';
    }
    if (v != stream.VideoAnalytics.size() || p != stream.PTZ.size() || e != stream.Event.size())
        kinds.clear();
    return kinds;
}

} // namespace

// Profile preparation -------------------------------------------------------------------------------------------

void requestMediaProfile(MediaBinding& binding, const std::string& profileToken, unsigned int videoSource) {
    _trt__GetProfile request;
    request.ProfileToken = profileToken;
    _trt__GetProfileResponse response;
    const int result = binding.GetProfile(&request, response);
    if (result != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to get '" + profileToken + "' profile details");
    if (!response.Profile)
        throwError(ERR_UNUSABLE_ANSWER, "Failed to get '" + profileToken + "' profile details. SOAP parse error");
    if (!response.Profile->VideoAnalyticsConfiguration)
        addVideoAnalyticsConfiguration(binding, profileToken);
    if (response.Profile->MetadataConfiguration)
        setMetadataConfiguration(binding, response.Profile->MetadataConfiguration);
    else
        addMetadataConfiguration(binding, profileToken, videoSource);
}

void addVideoAnalyticsConfiguration(MediaBinding& binding, const std::string& profileToken) {
    _trt__GetCompatibleVideoAnalyticsConfigurations request;
    request.ProfileToken = profileToken;
    _trt__GetCompatibleVideoAnalyticsConfigurationsResponse response;
    if (binding.GetCompatibleVideoAnalyticsConfigurations(&request, response) != SOAP_OK) {
        QRN8_LOG_WARNING(moduleLogger())
            << "OnvifUtil Can't get compatible video analytics configurations for profile '" << profileToken << "'"
            << fault(binding.soap());
        return;
    }
    if (response.Configurations.empty() || !response.Configurations.front()) {
        QRN8_LOG_WARNING(moduleLogger())
            << "OnvifUtil Can't get compatible video analytics configurations for profile '" << profileToken << "'"
            << " Device returns empty configuration list";
        return;
    }
    _trt__AddVideoAnalyticsConfiguration add;
    add.ProfileToken = profileToken;
    add.ConfigurationToken = response.Configurations.front()->token;
    _trt__AddVideoAnalyticsConfigurationResponse added;
    if (binding.AddVideoAnalyticsConfiguration(&add, added) != SOAP_OK)
        QRN8_LOG_WARNING(moduleLogger()) << "OnvifUtil Can't add video analytics configuration to profile '"
                                         << profileToken << "'" << fault(binding.soap());
}

void addVideoAnalyticsConfiguration(Media2Binding& binding, const std::string& profileToken, QRN8::ILogger* logger) {
    ns2__GetConfiguration request;
    std::string token = profileToken;
    request.ProfileToken = &token;
    _ns2__GetAnalyticsConfigurationsResponse response;
    if (binding.GetAnalyticsConfigurations(&request, response) != SOAP_OK) {
        if (logger)
            QRN8_LOG_WARNING(logger) << " Can't get compatible video analytics configurations for profile '"
                                     << profileToken << "'" << fault(binding.soap());
        return;
    }
    if (response.Configurations.empty() || !response.Configurations.front()) {
        if (logger)
            QRN8_LOG_WARNING(logger) << " Can't get compatible video analytics configurations for profile '"
                                     << profileToken << "'"
                                     << " Device returns empty configuration list";
        return;
    }
    addMedia2ConfigurationToProfile(binding, profileToken, CONFIGURATION_ANALYTICS,
                                    response.Configurations.front()->token);
}

namespace {

// Step 4 of both forms: the configuration at the video source's position, else the first.
template <class Log>
tt__MetadataConfiguration* pickMetadataConfiguration(const std::vector<tt__MetadataConfiguration*>& list,
                                                     unsigned int videoSource, Log outOfRange) {
    tt__MetadataConfiguration* picked = nullptr;
    if (videoSource < list.size()) {
        picked = list[videoSource];
    } else {
        outOfRange();
        picked = list.front();
    }
    if (!picked)
        throwError(ERR_UNUSABLE_ANSWER, "Can't find compatible metadata configurations. SOAP parse error");
    return picked;
}

const char* const OUT_OF_RANGE =
    "This device does not support metadata configuration for requested channel. Requested channel number = ";

} // namespace

void addMetadataConfiguration(MediaBinding& binding, const std::string& profileToken, unsigned int videoSource) {
    _trt__GetCompatibleMetadataConfigurations request;
    request.ProfileToken = profileToken;
    _trt__GetCompatibleMetadataConfigurationsResponse response;
    if (binding.GetCompatibleMetadataConfigurations(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(),
                       "Can't get compatible metadata configurations for profile '" + profileToken + "'");
    if (response.Configurations.empty())
        throwError(ERR_IMPOSSIBLE_REQUEST, "Can't find compatible metadata configurations");
    tt__MetadataConfiguration* picked = pickMetadataConfiguration(
        response.Configurations, videoSource, [&] { QRN8_LOG_ERROR(moduleLogger()) << OUT_OF_RANGE << videoSource; });
    QRN8_LOG_DEBUG(moduleLogger()) << "OnvifUtil. Picked metadata configuration '" << picked->Name << "', token='"
                                   << picked->token << "'";
    _trt__AddMetadataConfiguration add;
    add.ProfileToken = profileToken;
    add.ConfigurationToken = picked->token;
    _trt__AddMetadataConfigurationResponse added;
    if (binding.AddMetadataConfiguration(&add, added) != SOAP_OK)
        throwSoapError(binding.soap(), "Can't add metadata configuration to profile");
    setMetadataConfiguration(binding, picked);
}

void addMetadataConfiguration(Media2Binding& binding, const std::string& profileToken, unsigned int videoSource,
                              QRN8::ILogger* logger) {
    ns2__GetConfiguration request;
    std::string token = profileToken;
    request.ProfileToken = &token;
    _ns2__GetMetadataConfigurationsResponse response;
    if (binding.GetMetadataConfigurations(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(),
                       "Can't get compatible metadata configurations for profile '" + profileToken + "'");
    if (response.Configurations.empty())
        throwError(ERR_IMPOSSIBLE_REQUEST, "Can't find compatible metadata configurations");
    tt__MetadataConfiguration* picked = pickMetadataConfiguration(response.Configurations, videoSource, [&] {
        if (logger)
            QRN8_LOG_WARNING(logger) << OUT_OF_RANGE << videoSource;
    });
    if (logger)
        QRN8_LOG_DEBUG(logger) << ". Picked metadata configuration '" << picked->Name << "', token='" << picked->token
                               << "'";
    addMedia2ConfigurationToProfile(binding, profileToken, CONFIGURATION_METADATA, picked->token);
    setMetadataConfiguration(binding, picked);
}

void setMetadataConfiguration(MediaBinding& binding, tt__MetadataConfiguration* configuration) {
    ::soap* context = binding.soap();
    // Each change goes out on its own, so a device refusing one still gets the other.
    const char* const caller = __PRETTY_FUNCTION__;
    const auto enable = [&](const char* what) {
        _trt__SetMetadataConfiguration request;
        request.Configuration = configuration;
        request.ForcePersistence = false;
        _trt__SetMetadataConfigurationResponse response;
        if (binding.SetMetadataConfiguration(&request, response) != SOAP_OK)
            QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_WARNING,
                        QRN8::LoggerDetail::qualifiedFunctionName(caller).c_str())
                << "OnvifUtil Failed to enable " << what << " in Metadata Configuration with token "
                << configuration->token << " gsoap message:" << fault(context);
    };
    if (configuration->Analytics && !*configuration->Analytics) {
        *configuration->Analytics = true;
        enable("analytics");
    }
    if (!configuration->Events) {
        configuration->Events = soap_new_tt__EventSubscription(context);
        configuration->PTZStatus = nullptr;
        enable("events");
    }
}

void setMetadataConfiguration(Media2Binding& binding, tt__MetadataConfiguration* configuration) {
    if (!configuration) {
        QRN8_LOG_WARNING(moduleLogger())
            << "OnvifUtil Failed to set parameters in Metadata Configuration - current config is empty ";
        return;
    }
    if (configuration->Analytics && !*configuration->Analytics)
        *configuration->Analytics = true;
    if (!configuration->Events)
        configuration->Events = soap_new_tt__EventSubscription(binding.soap());
    _ns2__SetMetadataConfiguration request;
    request.Configuration = configuration;
    ns2__SetConfigurationResponse response;
    if (binding.SetMetadataConfiguration(&request, response) != SOAP_OK)
        QRN8_LOG_WARNING(moduleLogger()) << "OnvifUtil Failed to set parameters in Metadata Configuration with token "
                                         << configuration->token << " gsoap message:" << fault(binding.soap());
}

// Parser -------------------------------------------------------------------------------------------------------

MetadataParser::MetadataParser() = default;
MetadataParser::~MetadataParser() = default;

void MetadataParser::setOwner(BaseEventSource* owner, std::function<void()> parsed) {
    owner_ = owner;
    parsed_ = std::move(parsed);
}

MetadataParser::Range MetadataParser::process(Range& input) {
    const Range document = input;
    input = Range(input.end(), input.end());
    // One context for every document of the stream: making one costs more than parsing a small document.
    if (!wrapper_) {
        wrapper_ =
            std::make_unique<SoapWrapper>(QRN8::asio::ConnectionInfoPtr(), SoapWrapper::Logger(this, chainLogger()),
                                          std::string(), nullptr, false, false);
        wrapper_->keepReceivedText(true);
        soap_set_imode(wrapper_->soap(), SOAP_DOM_NODE);
    }
    SoapWrapper& wrapper = *wrapper_;
    ::soap* context = wrapper.soap();
    // The records live until the document's consumers are done with them, however process leaves. The parser's
    // scratch data waits for the next soap_begin_recv, which clears it anyway.
    const std::unique_ptr<::soap, void (*)(::soap*)> release(context, [](::soap* used) {
        used->is = nullptr;
        soap_destroy(used);
        soap_dealloc(used, nullptr);
    });
    RangeBuffer buffer(document.begin(), document.end());
    std::istream stream(&buffer);
    context->is = &stream;

    ChildOrder order;
    order.previous = context->feltbegin;
    context->feltbegin = noteElement;
    orderOnThread = &order;
    tt__MetadataStream document_;
    document_.soap_default(context);
    const bool parsed = soap_begin_recv(context) == SOAP_OK &&
                        soap_get_tt__MetadataStream(context, &document_, "tt:MetadataStream", nullptr) &&
                        soap_end_recv(context) == SOAP_OK;
    orderOnThread = nullptr;
    context->feltbegin = order.previous;
    if (!parsed) {
        QRN8_LOG_WARNING(chainLogger()) << "OnvifUtil Failed to parse metadata stream. SOAP Fault: "
                                        << SoapFault(context);
        QRN8_LOG_DEBUG(chainLogger()) << "OnvifUtil unparsed message = "
                                      << std::string(document.begin(), document.end());
        return Range(input.end(), input.end());
    }
    if (parsed_)
        parsed_();
    if (!owner_)
        return Range(input.end(), input.end());
    std::vector<char> kinds = childKinds(order, document_);
    if (kinds.empty()) {
        kinds.insert(kinds.end(), document_.VideoAnalytics.size(), 'V');
        kinds.insert(kinds.end(), document_.PTZ.size(), 'P');
        kinds.insert(kinds.end(), document_.Event.size(), 'E');
    }
    std::size_t v = 0, p = 0, e = 0;
    for (const char kind : kinds) {
        if (kind == 'V') {
            owner_->videoAnalyticsSignal(document_.VideoAnalytics[v++], wrapper);
        } else if (kind == 'P') {
            owner_->ptzSignal(document_.PTZ[p++], wrapper);
        } else if (const tt__EventStream* event = document_.Event[e++]) {
            for (const wsnt__NotificationMessageHolderType* message : event->wsnt__NotificationMessage)
                if (message)
                    owner_->notificationSignal(*message, wrapper);
            for (std::size_t i = 0; i < event->Extension.size(); ++i)
                QRN8_LOG_DEBUG(chainLogger()) << "OnvifUtil Unsupported event extention was dropped";
        } else {
            QRN8_LOG_ERROR(chainLogger()) << "Unexpected error in OnvifUtil: null pointer to event passed";
        }
    }
    return Range(input.end(), input.end());
}

} // namespace OnvifUtil

// Source ---------------------------------------------------------------------------------------------------------

namespace OnvifUtil {

MetadataSource::MetadataSource(ConnectionPolicyBase* device, unsigned int videoSource)
    : QRN8::LoggerOwner(static_cast<QRN8::LoggerOwner*>(device), "metadata " + std::to_string(videoSource)),
      device_(device), videoSource_(videoSource),
      client_(std::make_unique<QRN8::Utility::RTSPClient>(ioContext(), moduleLogger())), retryTimer_(ioContext()) {}

MetadataSource::~MetadataSource() {
    // The session and the timer end on the worker; their handlers see operation_aborted and return.
    const auto wind = [this] {
        users_ = 0;
        boost::system::error_code ignored;
        retryTimer_.cancel(ignored);
        parameterListener_.disconnect();
        client_.reset();
    };
    if (onWorker())
        wind();
    else
        boost::asio::post(ioContext(), wind);
    stopThread();
}

void MetadataSource::post(void (MetadataSource::*step)(const boost::system::error_code&),
                          const boost::system::error_code& error) {
    boost::asio::post(ioContext(), [this, step, error] {
        const CallGroup::Scope scope(calls());
        (this->*step)(error);
    });
}

void MetadataSource::start() {
    if (users_.load() > 0)
        boost::asio::post(ioContext(), [this] {
            const CallGroup::Scope scope(calls());
            setSynchronizationPoint();
        });
    ++users_;
    post(&MetadataSource::updateConnection, boost::system::error_code());
}

void MetadataSource::stop() {
    // A stop after shutdown finds no user left to take away.
    int users = users_.load();
    while (users > 0 && !users_.compare_exchange_weak(users, users - 1)) {
    }
    post(&MetadataSource::updateConnection, boost::system::error_code());
}

void MetadataSource::shutdown() {
    users_.exchange(0);
    if (client_)
        client_->teardown(boost::system::error_code());
}

void MetadataSource::setSynchronizationPoint() {
    try {
        MediaBinding binding(device_->serviceAddresses().media.address, device_->getConnectionInfo(),
                             SoapWrapper::Logger(this, moduleLogger()), &device_->digestSession());
        _trt__SetSynchronizationPoint request;
        request.ProfileToken = device_->getMediaProfile(static_cast<int>(videoSource_), 0).profileToken;
        _trt__SetSynchronizationPointResponse response;
        if (binding.SetSynchronizationPoint(&request, response) != SOAP_OK)
            QRN8_LOG_WARNING(logger()) << "OnvifUtil: Can't set sync point for metadata stream.";
    } catch (const boost::system::system_error& error) {
        QRN8_LOG_ERROR(logger()) << "OnvifUtil. Failed to set sync point for metadata stream: " << error.what();
    }
}

void MetadataSource::updateConnection(const boost::system::error_code& error) {
    if (error == boost::asio::error::operation_aborted)
        return;
    const int users = users_.load();
    if (sessionActive_ || users < 1) {
        if (users >= 1)
            return;
        if (sessionActive_ && client_)
            client_->teardown(boost::system::error_code());
        boost::system::error_code ignored;
        retryTimer_.cancel(ignored);
        parameterListener_.disconnect();
        return;
    }
    if (!parameterListener_.connected()) {
        using Signal = decltype(device_->parametersChanged);
        parameterListener_ =
            device_->parametersChanged.connect(Signal::slot_type([this](const QRN8::Utility::ParameterMap& changed) {
                                                   onParametersChanged(changed);
                                               }).track_foreign(weak_from_this()));
    }
    if (!error) {
        initializeConnection(error);
        return;
    }
    const long code = QRN8::Utility::translateSystemError(error);
    if (!failureReported_) {
        post(&MetadataSource::updateConnection, boost::system::error_code());
        errorSignal(code);
        failureReported_ = true;
        return;
    }
    retryTimer_.expires_from_now(retryDelay_);
    retryTimer_.async_wait([this](const boost::system::error_code& waited) {
        const CallGroup::Scope scope(calls());
        updateConnection(waited);
    });
    failureReported_ = true;
}

void MetadataSource::initializeConnection(const boost::system::error_code& error) {
    if (error == boost::asio::error::operation_aborted || users_.load() <= 0 || !client_)
        return;
    const QRN8::asio::ConnectionInfoPtr connection = device_->getConnectionInfo();
    if (!connection) {
        handleGrab(QRN8::Utility::makeErrorCode(ERR_NO_CONNECTION));
        return;
    }
    QRN8::Utility::RTSPClient& client = *client_;
    const std::string transport =
        getStringParameter(device_->parametersContainer(), "metadataTransportProtocol", std::string());
    QRN8_LOG_INFO(logger()) << "OnvifUtil: setting transport protocol for metadata stream: " << transport;
    client.setPreferredTransportProtocol(transport == "tcp" ? QRN8::Utility::RTSPClient::TCP
                                                            : QRN8::Utility::RTSPClient::UDP);
    client.validateRTPSyncronizationSource(false);

    QRN8::Utility::UrlInfo url;
    try {
        const std::string profileToken = device_->getMediaProfile(static_cast<int>(videoSource_), 0).profileToken;
        const ServiceAddresses addresses = device_->serviceAddresses();
        const SoapWrapper::Logger bindingLogger(this, moduleLogger());
        if (device_->isMedia2Used()) {
            Media2Binding binding(addresses.media2.address, connection, bindingLogger, &device_->digestSession());
            ns2__MediaProfile profile = requestMedia2Profile(binding, profileToken);
            if (!profile.Configurations || !profile.Configurations->Analytics)
                addVideoAnalyticsConfiguration(binding, profileToken, logger());
            if (profile.Configurations && profile.Configurations->Metadata)
                setMetadataConfiguration(binding, profile.Configurations->Metadata);
            else
                addMetadataConfiguration(binding, profileToken, videoSource_, logger());
            url = device_->requestProfileRtspUriExt(binding, client, device_->parametersContainer(), profileToken);
        } else {
            MediaBinding binding(addresses.media.address, connection, bindingLogger, &device_->digestSession());
            requestMediaProfile(binding, profileToken, videoSource_);
            url = device_->requestProfileRtspUriExt(binding, client, device_->parametersContainer(), profileToken);
        }
    } catch (const boost::system::system_error& failure) {
        QRN8_LOG_ERROR(logger()) << "OnvifUtil: could not request metadata stream URL: "
                                 << failure.code().category().name() << ":" << failure.code().value();
        handleGrab(QRN8::Utility::makeErrorCode(QRN8::ERR_CONNECTION));
        return;
    }
    try {
        client.setKeepAliveCommand(QRN8::http::RTSP_METHOD_SET_PARAMETER);
        client.setTrackInitializer(
            [this](const QRN8::Utility::SDP::MediaTrack& track, QRN8::Utility::DynamicStreamFilter& chain) {
                return initializeTrack(track, chain);
            });
        sessionActive_ = true;
        client.setRtpReadTimeout(boost::posix_time::pos_infin);
        client.start(QRN8::Utility::genConnectionInfo(url), url.path,
                     [this](const boost::system::error_code& ended) { handleGrab(ended); });
    } catch (const boost::system::system_error& failure) {
        QRN8_LOG_ERROR(logger()) << "OnvifUtil. Failed to set up metadata streaming: " << failure.what();
        handleGrab(failure.code());
    } catch (const std::exception& failure) {
        QRN8_LOG_ERROR(logger()) << "OnvifUtil. Failed to set up metadata streaming, unexpected exception: "
                                 << failure.what();
        handleGrab(QRN8::Utility::makeErrorCode(QRN8::ERR_CONNECTION));
    }
}

void MetadataSource::handleGrab(const boost::system::error_code& error) {
    // operation_aborted: the client went with the source; nothing to report.
    if (error && error != boost::asio::error::operation_aborted)
        QRN8_LOG_ERROR(logger()) << "OnvifUtil RTSP session finished with error: " << error.category().name() << ":"
                                 << error.value();
    sessionActive_ = false;
    updateConnection(error);
}

bool MetadataSource::initializeTrack(const QRN8::Utility::SDP::MediaTrack& track,
                                     QRN8::Utility::DynamicStreamFilter& chain) {
    if (!equalNoCase(track.media, "application") || !equalNoCase(track.format.encodingName, "vnd.onvif.metadata"))
        return false;
    chain.pushFilter<QRN8::Utility::RTPFilter>()->passFurtherOnMarker(true);
    chain.pushFilter<MetadataParser>()->setOwner(this, [this] { failureReported_ = false; });
    return true;
}

void MetadataSource::onParametersChanged(const QRN8::Utility::ParameterMap& changed) {
    if (changed.count("metadataTransportProtocol") && client_)
        client_->teardown(boost::system::error_code());
}

} // namespace OnvifUtil
