#include "onvif/DeviceBase.h"

#include <boost/any.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>

#include "ErrorCodes.h"
#include "HandlerHolder.h"
#include "RTSPClient.h"
#include "onvif/DeviceVariant.h"
#include "onvif/IODevice.h"
#include "onvif/MetadataSource.h"
#include "onvif/ModuleLog.h"
#include "onvif/PullPoint.h"
#include "onvif/RecordingPlayback.h"
#include "onvif/RecordingSearch.h"
#include "onvif/RecordingsEnumerator.h"
#include "onvif/Requests.h"
#include "onvif/TelemetryChannel.h"
#include "onvif/VideoAnalytics/VideoAnalytics.h"
#include "onvif/gSoap/Bindings.h"
#include "onvif/gSoap/TlsPeerCheck.h"
#include "onvif/onvif2x/VideoSource.h"

namespace OnvifUtil {

namespace {

template <class T>
const T* persistent(const QRN8::Utility::ParametersContainer& params, const char* name, boost::any& holder) {
    holder = params.getPersistentParam(name);
    return boost::any_cast<T>(&holder);
}

// The stored value, else the default, else T(); a stored value of another type throws boost::bad_any_cast.
template <class T> T persistentOrDefault(const QRN8::Utility::ParametersContainer& params, const char* name) {
    const boost::any value = params.getPersistentParam(name);
    if (!value.empty())
        return boost::any_cast<T>(value);
    T fallback{};
    return params.getDefaultValue(name, fallback) ? fallback : T{};
}

bool boolOrTrue(const QRN8::Utility::ParametersContainer& params, const char* name) {
    boost::any holder;
    const bool* value = persistent<bool>(params, name, holder);
    return value ? *value : true;
}

} // namespace

ConnectionPolicyBase::ConnectionPolicyBase(QRN8::GDRV::IDeviceHandler* handler, QRN8::ILogger* logger)
    : AsyncConnectionPolicyBase(handler, logger), rtspCheckDeadline_(boost::posix_time::seconds(RTSP_CHECK_SECONDS)) {}

ConnectionPolicyBase::~ConnectionPolicyBase() = default;

GuaranteedEncoderInstances ConnectionPolicyBase::guaranteedEncoderInstances() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return encoderInstances_;
}

void ConnectionPolicyBase::setGuaranteedEncoderInstances(const GuaranteedEncoderInstances& counts) {
    std::lock_guard<std::mutex> lock(stateLock_);
    encoderInstances_ = counts;
}

ServiceAddresses ConnectionPolicyBase::serviceAddresses() const {
    return *publishedTable();
}

std::shared_ptr<const ServiceAddresses> ConnectionPolicyBase::publishedTable() const {
    std::shared_ptr<const ServiceAddresses> table;
    {
        std::lock_guard<std::mutex> lock(stateLock_);
        table = services_;
    }
    if (table)
        return table;
    QRN8_LOG_ERROR(logger()) << " Trying to get service address before connected to device. Return empty addresses";
    return emptyTable_;
}

void ConnectionPolicyBase::publishServiceTable(std::unique_ptr<ServiceAddresses> table) {
    std::shared_ptr<const ServiceAddresses> published(std::move(table));
    std::lock_guard<std::mutex> lock(stateLock_);
    services_ = std::move(published);
}

bool ConnectionPolicyBase::isMedia2Used() const {
    return !publishedTable()->media2.address.empty();
}

bool ConnectionPolicyBase::overrideServiceAddress() const {
    return boolOrTrue(params(), "overrideServiceAddress");
}

bool ConnectionPolicyBase::preferMedia2Service() const {
    return boolOrTrue(params(), "preferMedia2Service");
}

std::string ConnectionPolicyBase::servicesSource() const {
    boost::any holder;
    const std::string* value = persistent<std::string>(params(), "servicesSource", holder);
    return value ? *value : std::string("getServices");
}

std::uint16_t ConnectionPolicyBase::getOverridedRTSPPort() const {
    boost::any holder;
    const int* value = persistent<int>(params(), "overrideRTSPPort", holder);
    if (!value || *value == 0)
        return 0;
    // Wrapped into 16 bits it would name some other port.
    if (*value < 1 || *value > 65535) {
        QRN8_LOG_WARNING(moduleLogger()) << "OnvifUtil: overrideRTSPPort " << *value
                                         << " is not a port; the stream's own port is used";
        return 0;
    }
    QRN8_LOG_INFO(moduleLogger()) << "Uses overrided RTSP port: " << *value;
    return static_cast<std::uint16_t>(*value);
}

TlsPolicy ConnectionPolicyBase::tlsPolicyParameters() const {
    TlsPolicy policy;
    boost::any holder;
    if (const std::string* mode = persistent<std::string>(params(), "tlsVerification", holder))
        policy.mode = *mode == "verify" ? TlsVerification::Verify : TlsVerification::Pin;
    if (const std::string* file = persistent<std::string>(params(), "tlsTrustFile", holder))
        policy.trustFile = *file;
    if (const std::string* fingerprint = persistent<std::string>(params(), "tlsCertificateFingerprint", holder))
        policy.fingerprint = *fingerprint;
    return policy;
}

SoapWrapper::Logger ConnectionPolicyBase::soapLogger() {
    return SoapWrapper::Logger(this, moduleLogger());
}

void ConnectionPolicyBase::ApplySettings(QRN8::IAsyncActionHandler* handler) {
    SimpleAdjuster::ApplySettings(handler);
    boost::asio::post(service(), [this] { applyPendingSettings(); });
}

void ConnectionPolicyBase::applyPendingSettings() {
    applyNextBatch(
        [this](const QRN8::Utility::ParameterMap& changes) {
            parametersChanged(changes);
            return static_cast<long>(QRN8::ERR_OK);
        },
        static_cast<QRN8::GDRV::IDevice*>(this));
}

void ConnectionPolicyBase::setRtspCheckDeadline(const boost::posix_time::time_duration& deadline) {
    rtspCheckDeadline_ = deadline;
}

void ConnectionPolicyBase::checkRtspPortReachable(const boost::asio::ip::address& address, std::uint16_t port) {
    portChecks_.erase(std::remove_if(portChecks_.begin(), portChecks_.end(),
                                     [](const std::weak_ptr<QRN8::asio::TcpPortProbe>& c) { return c.expired(); }),
                      portChecks_.end());
    auto check = QRN8::asio::TcpPortProbe::start(
        service(), address, port, rtspCheckDeadline_, [this, port](const boost::system::error_code& error) {
            if (!error)
                return;
            rtspPortUnreachable.exchange(true);
            QRN8_LOG_WARNING(logger()) << " A RTSP port #" << port << " is not reachable. Reason: " << error.value()
                                       << "." << error.message();
        });
    if (check)
        portChecks_.push_back(check);
}

void ConnectionPolicyBase::setEventSourceFactory(EventSourceFactory factory) {
    boost::lock_guard<boost::recursive_mutex> lock(eventSourceLock_);
    eventSourceFactory_ = std::move(factory);
}

std::shared_ptr<BaseEventSource> ConnectionPolicyBase::eventSource(int videoSource) {
    boost::lock_guard<boost::recursive_mutex> lock(eventSourceLock_);
    const auto make = [this](EventSourceKind kind, int index, bool reNewMode) -> std::shared_ptr<BaseEventSource> {
        if (eventSourceFactory_)
            return eventSourceFactory_(kind, *this, index, reNewMode);
        if (kind == EventSourceKind::Metadata)
            return std::make_shared<MetadataSource>(this, static_cast<unsigned int>(index));
        return std::make_shared<PullPoint>(this, reNewMode);
    };
    const int mode = persistentOrDefault<int>(params(), "eventSource");
    std::shared_ptr<BaseEventSource>& entry = eventSources_[videoSource];
    if (mode == 0) {
        if (!entry)
            entry = make(EventSourceKind::Metadata, videoSource, false);
        if (pullPoint_) {
            pullPoint_->shutdown();
            pullPoint_.reset();
        }
        return entry;
    }
    if (mode == 1) {
        if (!pullPoint_)
            pullPoint_ = make(EventSourceKind::PullPoint, -1, persistentOrDefault<bool>(params(), "reNewMode"));
        if (entry)
            entry->shutdown();
        return pullPoint_;
    }
    if (!disabledEvents_)
        disabledEvents_ = std::make_shared<FakeEventSource>();
    QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil: Event receiving is disabled!";
    if (entry)
        entry->shutdown();
    if (pullPoint_) {
        pullPoint_->shutdown();
        pullPoint_.reset();
    }
    return disabledEvents_;
}

void ConnectionPolicyBase::cancel() {
    {
        boost::lock_guard<boost::recursive_mutex> lock(eventSourceLock_);
        for (auto& entry : eventSources_)
            if (entry.second)
                entry.second->shutdown();
        eventSources_.clear();
        if (pullPoint_) {
            pullPoint_->shutdown();
            pullPoint_.reset();
        }
    }
    for (const auto& weak : portChecks_)
        if (auto check = weak.lock())
            check->cancel();
    portChecks_.clear();
}

void ConnectionPolicyBase::buildServiceTable(DeviceBinding& binding, const QRN8::asio::ConnectionInfoPtr& info) {
    const std::string address = info->host();
    const std::string resolved = info->endpoint.address().to_string();
    const std::uint16_t port = info->endpoint.port();
    const bool override = overrideServiceAddress();
    const bool tls = info->connectionType == QRN8::asio::ConnectionInfo::Tls;
    const bool media2 = preferMedia2Service();
    const std::string source = servicesSource();
    std::unique_ptr<ServiceAddresses> table;
    const auto fromServices = [&](bool evenEmpty) {
        const std::vector<tds__Service*> services = requestServices(binding);
        // Refused credentials or a refused certificate end the attempt: the fall-back would only send the
        // credentials again or meet the same certificate in a second handshake.
        if (services.empty() && binding.soap()->error != SOAP_OK &&
            (binding.certificateRefused() ||
             makeErrorCode(binding.soap()) == QRN8::Utility::makeErrorCode(QRN8::ERR_AUTHORIZATION_FAILED)))
            throwSoapError(binding.soap(), "Failed to get device services");
        if (evenEmpty || !services.empty())
            table.reset(new ServiceAddresses(services, override, media2, address, port, tls, resolved));
    };
    const auto fromCapabilities = [&] {
        table.reset(new ServiceAddresses(*requestCapabilities(binding), override, address, port, tls, resolved));
    };
    const auto lacksDevice = [&] { return !table || table->device.address.empty(); };
    if (source == "getServices") {
        fromServices(false);
        if (lacksDevice()) {
            digest_.reset();
            fromCapabilities();
        }
    } else if (source == "getCapabilities") {
        fromCapabilities();
        if (lacksDevice()) {
            digest_.reset();
            fromServices(true);
        }
    }
    publishServiceTable(std::move(table));
}

MediaBinding& ConnectionPolicyBase::connectMediaBinding(const QRN8::asio::ConnectionInfoPtr& connection) {
    if (!connectMedia_)
        connectMedia_ =
            std::make_unique<MediaBinding>(publishedTable()->media.address, connection, soapLogger(), &digest_);
    return *connectMedia_;
}

Media2Binding& ConnectionPolicyBase::connectMedia2Binding(const QRN8::asio::ConnectionInfoPtr& connection) {
    if (!connectMedia2_)
        connectMedia2_ =
            std::make_unique<Media2Binding>(publishedTable()->media2.address, connection, soapLogger(), &digest_);
    return *connectMedia2_;
}

QRN8::Utility::UrlInfo ConnectionPolicyBase::firstStreamUri(const QRN8::asio::ConnectionInfoPtr& info) {
    const std::string token = getMediaProfile(0, 0).profileToken;
    if (!publishedTable()->media2.address.empty())
        return requestProfileRtspUri(connectMedia2Binding(info), token, info, TRANSPORT_UDP, overrideServiceAddress(),
                                     getOverridedRTSPPort());
    return requestProfileRtspUri(connectMediaBinding(info), token, info, TRANSPORT_UDP, overrideServiceAddress(),
                                 getOverridedRTSPPort());
}

void ConnectionPolicyBase::interruptBlockingCalls() {
    digest_.abortCalls();
}

void ConnectionPolicyBase::tryConnect(const std::string& connectionString) {
    digest_.allowCalls();
    // An attempt still queued when Disconnect came does not run: that Disconnect set the state before it aborted
    // the calls, so either the state reads disconnected here or its abort comes after this allow.
    if (!isConnected()) {
        digest_.abortCalls();
        return;
    }
    digest_.reset();
    digest_.beginAttempt();
    const QRN8::asio::ConnectionInfoPtr info = QRN8::asio::parseConnectionInfo(connectionString.c_str());
    if (!info) {
        digest_.endAttempt();
        handleConnected(QRN8::Utility::makeErrorCode(QRN8::ERR_CONNECTION));
        return;
    }
    TlsPolicy policy = tlsPolicyParameters();
    policy.device = info->host();
    digest_.setTlsPolicy(policy);
    boost::system::error_code result;
    std::string failure;
    try {
        DeviceBinding binding(deviceServiceUrl(*info), info, soapLogger(), &digest_);
        publishServiceTable(nullptr);
        QRN8_LOG_DEBUG(logger()) << " Is Media2 service preferred: " << (preferMedia2Service() ? "true" : "false");
        buildServiceTable(binding, info);
        if (isMedia2Used())
            initializeMedia2Profiles(info);
        else
            initializeMediaProfiles(info);
        QRN8::Utility::UrlInfo stream;
        try {
            stream = firstStreamUri(info);
        } catch (const std::exception&) {
        }
        if (stream.port)
            checkRtspPortReachable(info->endpoint.address(), static_cast<std::uint16_t>(*stream.port));
        else
            QRN8_LOG_WARNING(logger()) << " Can't determine whether RTSP port is reachable or not";
    } catch (const boost::system::system_error& e) {
        result = QRN8::Utility::makeErrorCode(QRN8::Utility::translateSystemError(e.code()));
        failure = std::string("OnvifUtil: Can't connect to device: ") + e.what();
    } catch (const std::exception& e) {
        result = QRN8::Utility::makeErrorCode(QRN8::ERR_CONNECTION);
        failure = std::string("OnvifUtil: Can't connect to device, unexpected exception: ") + e.what();
    }
    connectMedia_.reset();
    connectMedia2_.reset();
    digest_.endAttempt();
    // A Disconnect or a Destroy cut the attempt: the device did not fail, and a Destroy must hear no Failed.
    if (result && digest_.callsAborted()) {
        QRN8_LOG_DEBUG(moduleLogger()) << "OnvifUtil: the connect attempt was cut: " << failure;
        return;
    }
    if (result) {
        QRN8_LOG_ERROR(moduleLogger()) << failure;
    }
    handleConnected(result);
}

// The common device.

CommonDevice::CommonDevice(QRN8::GDRV::IDeviceHandler* handler, const QRN8::GDRV::DeviceInfo* deviceType,
                           const char* model, const char* firmware, const QRN8::GDRV::DriverInfo* driver,
                           QRN8::ILogger* logger)
    : DeviceTemplate(handler, deviceType, model, firmware, driver, logger),
      recordings_(std::make_shared<std::vector<boost::shared_ptr<QRN8::Utility::RecordingInfo>>>()) {
    if (deviceType)
        params().addPropertySet(deviceType->properties);
    // The slot gets only the host's arguments; the channel borrows the device, which outlives it.
    traits().videoSource = [this](QRN8::GDRV::IVideoSourceHandler* handler, unsigned int videoSource,
                                  unsigned int stream, QRN8::MFF::IMultimediaFrameFactory* factory) {
        return new Spec2x::VideoSource(handler, stream, videoSource, factory, this);
    };
    traits().telemetry = [this](unsigned int index) { return new TelemetryChannel(index, this); };
    traits().ioDevice = [this](QRN8::GDRV::IIODeviceHandler* handler, unsigned int index) {
        return new IODevice(handler, index, this);
    };
    traits().videoAnalytics = [this](QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned int videoSource,
                                     const char* detectorId) {
        return new VideoAnalytics(handler, videoSource, detectorId, this);
    };
}

CommonDevice::~CommonDevice() = default;

const void* CommonDevice::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<
        QRN8::IAsyncAdjuster, QRN8::ContractsAs<QRN8::GDRV::IDevice, QRN8::IContract, QRN8::GDRV::IDevice>,
        QRN8::GDRV::IStorageDevice, QRN8::GDRV::IAllowedConnectionsRequester, QRN8::GDRV::IApplicationManagement>(
        this, typeName);
}

QRN8::GDRV::ISerialPort* CommonDevice::CreateSerialPort(QRN8::GDRV::ISerialPortHandler*, unsigned int) {
    return nullptr;
}

QRN8::GDRV::IDeviceChannel* CommonDevice::CreateTextEventSource(QRN8::GDRV::IAsyncDeviceChannelHandler*, unsigned int) {
    return nullptr;
}

QRN8::GDRV::IUnit* CommonDevice::CreateUnit(QRN8::GDRV::IAsyncDeviceChannelHandler*, QRN8::GDRV::IUnit*, const char*,
                                            const char*) {
    return nullptr;
}

bool CommonDevice::isGeneric3() const {
    return deviceType() && deviceType()->properties.count("generic3") != 0;
}

bool CommonDevice::isGeneric2() const {
    return deviceType() && deviceType()->properties.count("generic2") != 0;
}

bool CommonDevice::isGeneric() const {
    return deviceType() && deviceVariant(*deviceType()) == DeviceVariant::Generic;
}

const QRN8::GDRV::PropertyInt* findTypedProperty(const QRN8::GDRV::PropertyMap& properties, const std::string& name) {
    const auto found = properties.find(name);
    return found == properties.end() ? nullptr : boost::any_cast<QRN8::GDRV::PropertyInt>(&found->second);
}

int CommonDevice::getAllowedConnectionsCount() const {
    const int UNLIMITED = 1000;
    if (!deviceType() || !driverInfo())
        return UNLIMITED;
    const auto storage = driverInfo()->embeddedStorages.find(deviceType()->embeddedStorage);
    if (storage == driverInfo()->embeddedStorages.end())
        return UNLIMITED;
    const QRN8::GDRV::PropertyInt* count = findTypedProperty(storage->second.properties, "allowedConnectionsCount");
    return count ? count->value : UNLIMITED;
}

void CommonDevice::RequestRecordings(QRN8::GDRV::IRecordingsInfoHandler* handler) {
    boost::asio::post(service(), [this, handler] { doRecordingsRequest(handler); });
}

void CommonDevice::doRecordingsRequest(QRN8::GDRV::IRecordingsInfoHandler* handler) {
    QRN8::GDRV::IStorageDevice* storage = this;
    try {
        const QRN8::asio::ConnectionInfoPtr connection = getConnectionInfo();
        if (!connection)
            throw std::runtime_error("no connection information");
        RecordingsCallback report = [this, handler, storage](const boost::system::error_code& error,
                                                             const boost::shared_ptr<RecordingList>& list) {
            if (error) {
                if (handler)
                    handler->Failed(storage, QRN8::Utility::translateSystemError(error));
                return;
            }
            auto kept = std::make_shared<RecordingList>(list ? *list : RecordingList());
            {
                std::lock_guard<std::mutex> lock(recordingsLock_);
                recordings_ = kept;
            }
            if (!handler)
                return;
            QRN8::Utility::BasicEnumeratorImpl<QRN8::GDRV::Storage::IRecordingInfoEnumerator, RecordingList> enumerator(
                kept.get());
            handler->DataReady(storage, &enumerator);
        };
        RecordingsEnumerator::create(service(), connection, serviceAddresses().search.address, &digestSession(),
                                     report);
    } catch (const std::exception&) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::CommonDevice::doRecordingsRequest")
            << " Can't request recordings info: it seems a device is not connected yet!";
        if (handler)
            handler->Failed(storage, QRN8::ERR_INTERNAL);
    }
}

void CommonDevice::RequestRecordingInfo(const char*, QRN8::GDRV::ISingleRecordingInfoHandler* handler) {
    if (handler)
        handler->Failed(static_cast<QRN8::GDRV::IStorageDevice*>(this), QRN8::ERR_UNSUPPORTED);
}

QRN8::GDRV::IRecordingSearch* CommonDevice::CreateRecordingSearch(const char* recordingId) {
    return new RecordingSearch(recordingId ? recordingId : "", *this);
}

QRN8::GDRV::IRecordingSource* CommonDevice::CreateRecordingSource(const char*, QRN8::MFF::IMultimediaFrameFactory*) {
    return nullptr;
}

QRN8::GDRV::IRecordingPlayback* CommonDevice::CreateRecordingPlayback(const char* recordingId,
                                                                      QRN8::MFF::IMultimediaFrameFactory* factory,
                                                                      QRN8::GDRV::Storage::ITrackIdEnumerator* tracks,
                                                                      QRN8::GDRV::IRecordingPlaybackHandler* handler) {
    return new RecordingPlayback(
        recordingId ? recordingId : "", *this, [this](const std::string& id) { return findRecording(id); }, factory,
        tracks, handler);
}

boost::shared_ptr<QRN8::Utility::RecordingInfo> CommonDevice::findRecording(const std::string& id) const {
    std::lock_guard<std::mutex> lock(recordingsLock_);
    for (const auto& recording : *recordings_)
        if (recording && id == recording->GetId())
            return recording;
    return {};
}

std::string getStringParameter(const QRN8::Utility::ParametersContainer& params, const char* name,
                               const std::string& fallback) {
    const boost::any value = params.getPersistentParam(name);
    if (!value.empty())
        return boost::any_cast<std::string>(value);
    std::string declared;
    return params.getDefaultValue(name, declared) ? declared : fallback;
}

void ConnectionPolicyBase::trustAsDevice(QRN8::Utility::RTSPClient& client) {
    QRN8::Utility::TlsTrust trust;
    trust.rule = [policy = digest_.tlsPolicy()](const std::string& host) { return trustOptions(policy, host); };
    client.setTlsTrust(trust);
}

template <class Binding>
QRN8::Utility::UrlInfo ConnectionPolicyBase::requestProfileRtspUriExt(Binding& binding,
                                                                      QRN8::Utility::RTSPClient& client,
                                                                      const QRN8::Utility::ParametersContainer& params,
                                                                      const std::string& profileToken) {
    static const char* const function = "OnvifUtil::ConnectionPolicyBase::requestProfileRtspUriExt";
    const QRN8::asio::ConnectionInfoPtr connection = getConnectionInfo();
    trustAsDevice(client);
    if (rtspPortUnreachable.load() && !rtspOverHttpUnavailable.load()) {
        const std::string configured = getStringParameter(params, "transportProtocol", std::string());
        // A tunnel was asked for anyway: nothing falls back.
        if (configured != "http" && configured != "https")
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_WARNING, function)
                << " duck-duck RTSP connection is not avalaible, trying RTSPoverHTTP";
        try {
            QRN8::Utility::UrlInfo url = requestProfileRtspUri(binding, profileToken, connection, TRANSPORT_HTTP,
                                                               overrideServiceAddress(), getOverridedRTSPPort());
            client.setPreferredTransportProtocol(connection &&
                                                         connection->connectionType == QRN8::asio::ConnectionInfo::Tls
                                                     ? QRN8::Utility::RTSPClient::RTSP_OVER_HTTPS
                                                     : QRN8::Utility::RTSPClient::RTSP_OVER_HTTP);
            return url;
        } catch (...) {
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_WARNING, function) << " Can't get RTSPoverHTTP url";
            rtspOverHttpUnavailable.exchange(true);
        }
    }
    return requestProfileRtspUri(binding, profileToken, connection, client.getPreferredTransportProtocol(),
                                 overrideServiceAddress(), getOverridedRTSPPort());
}

template QRN8::Utility::UrlInfo ConnectionPolicyBase::requestProfileRtspUriExt<MediaBinding>(
    MediaBinding&, QRN8::Utility::RTSPClient&, const QRN8::Utility::ParametersContainer&, const std::string&);
template QRN8::Utility::UrlInfo ConnectionPolicyBase::requestProfileRtspUriExt<Media2Binding>(
    Media2Binding&, QRN8::Utility::RTSPClient&, const QRN8::Utility::ParametersContainer&, const std::string&);

} // namespace OnvifUtil
