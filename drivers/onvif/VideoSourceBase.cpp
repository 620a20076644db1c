#include "onvif/VideoSourceBase.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <boost/any.hpp>
#include <boost/bind/bind.hpp>
#include <boost/optional.hpp>
#include <boost/system/system_error.hpp>

#include "CodecHelpers.h"
#include "ErrorCodes.h"
#include "HandlerHolder.h"
#include "RTSPClient.h"
#include "Sdp.h"
#include "StreamParsersDynamic.h"
#include "Url.h"
#include "Utility.h"
#include "VideoBufferSendingFilter.h"
#include "onvif/DeviceBase.h"
#include "onvif/EncoderOptions.h"
#include "onvif/ModuleLog.h"
#include "onvif/Requests.h"
#include "onvif/VideoSettings.h"
#include "onvif/gSoap/Bindings.h"
#include "soapH.h"

namespace OnvifUtil {

namespace {

std::string loggerName(int videoSource, unsigned int stream) {
    std::ostringstream name;
    name << "vs " << videoSource << "." << stream;
    return name.str();
}

bool isSet(const QRN8::Utility::ParametersContainer& params, const char* name) {
    return !params.getPersistentParam(name).empty();
}

int storedInt(const QRN8::Utility::ParametersContainer& params, const char* name) {
    return boost::any_cast<int>(params.getPersistentParam(name));
}

std::string storedText(const QRN8::Utility::ParametersContainer& params, const char* name) {
    return boost::any_cast<std::string>(params.getPersistentParam(name));
}

// The range a key declares, or none when it declares nothing.
boost::optional<ParameterRange> declaredRange(const QRN8::Utility::ParametersContainer& params, const char* name) {
    const boost::any declared = params.getConstantParam(name);
    if (declared.empty())
        return boost::none;
    const auto& range = boost::any_cast<const QRN8::GDRV::PropertyIntRange&>(declared);
    return ParameterRange(range.range.minimum, range.range.maximum);
}

bool blockedIn(const QRN8::Utility::ParametersContainer& params) {
    const boost::any value = params.getPersistentParam(QRN8::Utility::BLOCK_CONFIGURATION);
    const bool* blocked = boost::any_cast<bool>(&value);
    return blocked && *blocked;
}

// The text of a property of the channel's streaming definition, or empty.
std::string streamingProperty(const QRN8::GDRV::DeviceInfo* type, const QRN8::GDRV::DriverInfo* driver, int videoSource,
                              unsigned int stream, const char* name) {
    if (!type || !driver || videoSource < 0 || static_cast<std::size_t>(videoSource) >= type->videoSources.size())
        return std::string();
    const auto& streamings = type->videoSources[videoSource].streamings;
    if (stream >= streamings.size())
        return std::string();
    const auto found = driver->videoStreamings.find(streamings[stream]);
    if (found == driver->videoStreamings.end())
        return std::string();
    const auto property = found->second.properties.find(name);
    if (property == found->second.properties.end())
        return std::string();
    const auto* text = boost::any_cast<QRN8::GDRV::PropertyString>(&property->second);
    return text ? text->value : std::string();
}

// "Local" name of a DOM element: the tag after its prefix.
bool named(const soap_dom_element* element, const char* local) {
    if (!element || !element->name)
        return false;
    const char* colon = std::strrchr(element->name, ':');
    return std::strcmp(colon ? colon + 1 : element->name, local) == 0;
}

const soap_dom_element* child(const soap_dom_element* parent, const char* local) {
    for (const soap_dom_element* e = parent ? parent->elts : nullptr; e; e = e->next)
        if (named(e, local))
            return e;
    return nullptr;
}

bool intText(const soap_dom_element* element, int& out) {
    if (!element || !element->text)
        return false;
    try {
        out = std::stoi(element->text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

const char* const ROTATE_MODES[] = {"OFF", "ON", "AUTO"};

} // namespace

VideoSourceBase::VideoSourceBase(QRN8::GDRV::IVideoSourceHandler* handler, int videoSource, unsigned int stream,
                                 QRN8::MFF::IMultimediaFrameFactory* factory, CommonDevice* device)
    : QRN8::LoggerOwner(static_cast<QRN8::LoggerOwner*>(device), loggerName(videoSource, stream)), device_(device),
      videoSource_(videoSource), stream_(stream), handler_(handler), factory_(factory),
      session_(moduleLogger(), {[this](const boost::system::error_code& error) { initializeSession(error); },
                                [this](long code) {
                                    if (handler_)
                                        handler_->SignalLost(static_cast<QRN8::GDRV::IVideoSource*>(this), code);
                                }}) {
    originSettings_ =
        streamingProperty(device->deviceType(), device->driverInfo(), videoSource, stream, "useOriginSettings");
    QRN8::Utility::videoSourceInitializeParams(params(), static_cast<unsigned int>(videoSource), stream,
                                               device->deviceType(), device->driverInfo(), &initialValues_);
    session_.client().setUDPReceiveBufferSize(VIDEO_UDP_RECEIVE_BUFFER);
}

VideoSourceBase::~VideoSourceBase() {
    session_.shutDown();
}

const void* VideoSourceBase::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<
        QRN8::IAsyncAdjuster, QRN8::ContractsAs<QRN8::GDRV::IVideoSource, QRN8::IContract, QRN8::GDRV::IVideoSource>>(
        this, typeName);
}

void VideoSourceBase::Destroy() {
    // The thread ends while the channel is whole: a last frame it delivers may still call into the channel (from
    // inside a frame, the frame gate closes and the session ends once the handler has returned).
    session_.shutDown();
    // A batch queued for the next session (a Destroy without a Stop) is answered, not dropped with the channel.
    for (QRN8::Utility::BatchAnswer& batch : params().takeAll(static_cast<QRN8::GDRV::IVideoSource*>(this)))
        batch.finish(QRN8::ERR_INVALID_STATE);
    delete this;
}

long VideoSourceBase::SetValue(const char* name, const char* value) {
    if (name && value && std::string(name) == "transportProtocol") {
        std::string lower(value);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return SimpleAdjuster::SetValue(name, lower.c_str());
    }
    return SimpleAdjuster::SetValue(name, value);
}

unsigned int VideoSourceBase::GetChannelId() {
    return static_cast<unsigned int>(videoSource_);
}

unsigned int VideoSourceBase::GetStreamId() {
    return stream_;
}

QRN8::Utility::RTSPClient& VideoSourceBase::rtspClient() {
    return session_.client();
}

void VideoSourceBase::Start() {
    session_.start([this] {
        if (handler_)
            handler_->Started(static_cast<QRN8::GDRV::IVideoSource*>(this));
    });
}

void VideoSourceBase::Stop() {
    if (!session_.end())
        return;
    answerQueuedBatches();
    reports_.postStopped(handler_, static_cast<QRN8::GDRV::IVideoSource*>(this));
}

void VideoSourceBase::answerQueuedBatches() {
    for (QRN8::Utility::BatchAnswer& batch : params().takeAll(static_cast<QRN8::GDRV::IVideoSource*>(this)))
        batch.finish(ERR_BATCH_OF_STOPPED_CHANNEL);
}

void VideoSourceBase::MakeSnapshot(QRN8::GDRV::ISnapshotHandler* handler) {
    if (handler)
        handler->Failed(static_cast<QRN8::GDRV::IVideoSource*>(this), QRN8::ERR_UNSUPPORTED);
}

void VideoSourceBase::BlockConfiguration(bool block) {
    params().setPersistentParam(QRN8::Utility::BLOCK_CONFIGURATION, block);
}

std::string VideoSourceBase::getCodecName() {
    return QRN8::Utility::getCodecName(params(), device_->driverInfo(), std::string());
}

void VideoSourceBase::ApplySettings(QRN8::IAsyncActionHandler* handler) {
    SimpleAdjuster::ApplySettings(handler);
    session_.restartSession();
}

int VideoSourceBase::getSignalLostDetectTimeout() const {
    static const char* const name = "signalLostDetectTimeout";
    int timeout = DEFAULT_SIGNAL_LOST_TIMEOUT;
    try {
        const boost::any stored = params().getPersistentParam(name);
        if (!stored.empty())
            timeout = boost::any_cast<int>(stored);
        else if (!params().getDefaultValue(name, timeout))
            timeout = DEFAULT_SIGNAL_LOST_TIMEOUT;
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(logger()) << "OnvifUtil: wrong timeout value - " << e.what() << ". Default timeout will be used";
        return DEFAULT_SIGNAL_LOST_TIMEOUT;
    }
    // The RTSP client counts it in 16 bits.
    if (timeout > std::numeric_limits<std::uint16_t>::max()) {
        QRN8_LOG_WARNING(logger()) << "OnvifUtil: timeout " << timeout << " s is too long, 65535 s is used";
        return std::numeric_limits<std::uint16_t>::max();
    }
    if (timeout < 1) {
        QRN8_LOG_WARNING(logger()) << "OnvifUtil: timeout " << timeout << " s is too short, "
                                   << DEFAULT_SIGNAL_LOST_TIMEOUT << " s is used";
        return DEFAULT_SIGNAL_LOST_TIMEOUT;
    }
    return timeout;
}

void VideoSourceBase::post(std::function<void()> job) {
    session_.post(std::move(job));
}

template <class Binding> std::unique_ptr<Binding> VideoSourceBase::binding(const std::string& address) {
    return std::make_unique<Binding>(address, device_->getConnectionInfo(), SoapWrapper::Logger(this, moduleLogger()),
                                     &device_->digestSession());
}

void VideoSourceBase::initializeSession(const boost::system::error_code& error) {
    if (error || session_.stopped())
        return;
    QRN8::Utility::RTSPClient& client = session_.client();
    try {
        if (!params().empty())
            applySettingsBatch();
        if (device_->isGeneric())
            initializeVideoSource();
        // A Stop that cut a step: the steps after it would only meet the aborted calls.
        if (session_.stopped())
            return;

        QRN8::Utility::initializeRTSPClientFromParams(client, params());
        client.setRtpReadTimeout(boost::posix_time::seconds(static_cast<std::uint16_t>(getSignalLostDetectTimeout())));
        client.validateRTPSyncronizationSource(false);
        client.enableRtpReorderer(client.getPreferredTransportProtocol() == QRN8::Utility::RTSPClient::MULTICAST);

        const ServiceAddresses addresses = device_->serviceAddresses();
        const std::string profileToken = device_->getMediaProfile(videoSource_, stream_).profileToken;
        QRN8::Utility::UrlInfo url;
        if (!addresses.media2.address.empty())
            url = device_->requestProfileRtspUriExt(*binding<Media2Binding>(addresses.media2.address), client, params(),
                                                    profileToken);
        else
            url = device_->requestProfileRtspUriExt(*binding<MediaBinding>(addresses.media.address), client, params(),
                                                    profileToken);

        QRN8::Utility::VideoSinkParams sink;
        sink.source = this;
        sink.handler = handler_;
        sink.factory = factory_;
        sink.frameProcessedFlag = session_.signalPresentFlag();
        sink.gate = session_.frameGate();
        client.setVideoSinkParams(sink, QRN8::Utility::RTSPClient::StatisticCallback());
        client.setTrackInitializer(
            [this](const QRN8::Utility::SDP::MediaTrack& track, QRN8::Utility::DynamicStreamFilter& chain) {
                return initializeTrack(track, chain);
            });
        session_.startClient(url);
    } catch (const boost::system::system_error& e) {
        // A set-up the Stop cut is no failure.
        if (session_.stopped())
            QRN8_LOG_DEBUG(logger()) << "OnvifUtil. Video streaming set-up ended by the stop";
        else
            QRN8_LOG_ERROR(logger()) << "OnvifUtil. Failed to set up video streaming: " << e.what();
        session_.setUpFailed(QRN8::Utility::translateSystemError(e.code()));
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(logger()) << "OnvifUtil. Failed to set up video streaming, unexpected exception: " << e.what();
        session_.setUpFailed(QRN8::ERR_INTERNAL);
    }
}

bool VideoSourceBase::initializeTrack(const QRN8::Utility::SDP::MediaTrack& track,
                                      QRN8::Utility::DynamicStreamFilter& chain) {
    if (track.media != QRN8::Utility::SDP::VIDEO_MEDIA_DESCRIPTION)
        return false;
    QRN8::Utility::VideoSinkParams sink;
    sink.source = this;
    sink.handler = handler_;
    sink.factory = factory_;
    sink.frameProcessedFlag = session_.signalPresentFlag();
    sink.gate = session_.frameGate();
    if (!QRN8::Utility::initializeVideoFilter(track, chain, sink, QRN8::Utility::StatisticUpdate(), nullptr))
        return false;
    if (track.format.encodingName == QRN8::Utility::SDP::MIME_TYPE_H264) {
        QRN8::Utility::H264Filter* filter = chain.findFilter<QRN8::Utility::H264Filter>();
        if (!filter)
            return false;
        filter->setVersion(0);
    }
    return true;
}

// Profile set-up -------------------------------------------------------------------------------------------------

void VideoSourceBase::initializeVideoSource() {
    // Once stopped the step waits for the next set-up: a try now would only build a binding and meet the aborted
    // calls.
    if (profileInitialized_.load() == 1 || session_.stopped())
        return;
    try {
        if (device_->isMedia2Used())
            initializeMedia2Profile();
        else
            initializeMediaProfile();
    } catch (const std::exception& e) {
        if (session_.stopped())
            QRN8_LOG_DEBUG(logger()) << "OnvifUtil: profile initialization ended by the stop";
        else
            QRN8_LOG_ERROR(logger()) << "OnvifUtil: can't initialize profile. std::exception - " << e.what();
        return;
    }
    std::int32_t expected = 0;
    profileInitialized_.compare_exchange_strong(expected, 1);
}

void VideoSourceBase::initializeMediaProfile() {
    auto media = binding<MediaBinding>(device_->serviceAddresses().media.address);
    const MediaProfile profile = device_->getMediaProfile(videoSource_, stream_);
    _trt__GetCompatibleVideoEncoderConfigurations request;
    request.ProfileToken = profile.profileToken;
    _trt__GetCompatibleVideoEncoderConfigurationsResponse response;
    // A failed call says nothing of the encoders: the step stays undone, and the next set-up runs it again.
    if (media->GetCompatibleVideoEncoderConfigurations(&request, response) != SOAP_OK)
        throwSoapError(media->soap(), "Failed to get compatible video encoder configurations of '" +
                                          profile.profileToken + "' profile");
    std::vector<tt__VideoEncoderConfiguration*> list = response.Configurations;

    std::size_t position = stream_;
    if (position >= list.size()) {
        if (list.empty()) {
            QRN8_LOG_ERROR(logger()) << "OnvifUtil: error while initializing profile. No encoder exist for streaming:"
                                     << stream_;
            return;
        }
        QRN8_LOG_INFO(logger()) << "OnvifUtil: initialize using first video encoder configuration for streaming:"
                                << stream_ << " profile:" << profile.profileToken;
        position = 0;
    }
    const GuaranteedEncoderInstances counts = device_->guaranteedEncoderInstances();
    if (device_->isGeneric2() && counts.total != 0 && static_cast<std::size_t>(counts.total) < list.size())
        interleaveEncoderConfigurations(list, counts);
    const tt__VideoEncoderConfiguration* chosen = list[position];
    if (!chosen) {
        QRN8_LOG_ERROR(logger()) << "OnvifUtil: error while initializing profile. Configuration for streaming "
                                 << stream_ << " is empty";
        return;
    }
    encoderConfigurationToken_ = chosen->token;
    if (device_->isGeneric3()) {
        encoderConfigurationToken_ = getVEncoderByProperties(list);
        if (encoderConfigurationToken_.empty()) {
            QRN8_LOG_ERROR(logger()) << "OnvifUtil: error while initializing profile. Configuration for streaming "
                                     << stream_ << " is empty";
            return;
        }
    }
    _trt__GetProfile get;
    get.ProfileToken = profile.profileToken;
    _trt__GetProfileResponse current;
    if (media->GetProfile(&get, current) != SOAP_OK)
        throwSoapError(media->soap(), "Failed to get '" + profile.profileToken + "' profile details");
    if (!current.Profile)
        throwError(ERR_UNUSABLE_ANSWER,
                   "Failed to get '" + profile.profileToken + "' profile details. SOAP parse error");
    if (current.Profile->VideoEncoderConfiguration &&
        current.Profile->VideoEncoderConfiguration->token == encoderConfigurationToken_)
        return;
    _trt__AddVideoEncoderConfiguration add;
    add.ProfileToken = profile.profileToken;
    add.ConfigurationToken = encoderConfigurationToken_;
    _trt__AddVideoEncoderConfigurationResponse added;
    if (media->AddVideoEncoderConfiguration(&add, added) != SOAP_OK)
        throwSoapError(media->soap(), "Can't add video encoder configuration to profile");
}

void VideoSourceBase::initializeMedia2Profile() {
    auto media2 = binding<Media2Binding>(device_->serviceAddresses().media2.address);
    if (!encoderConfigurationToken_.empty())
        return;
    const MediaProfile profile = device_->getMediaProfile(videoSource_, stream_);
    // Throws when the call fails: the step stays undone, and the next set-up runs it again.
    const auto list = requestVideoEncoder2Configurations(*media2, profile.profileToken, std::string());
    const tt__VideoEncoder2Configuration* taken = nullptr;
    if (stream_ < list.size()) {
        taken = list[stream_];
        if (!taken) {
            QRN8_LOG_ERROR(logger()) << "OnvifUtil: error while initializing profile. Configuration for streaming "
                                     << stream_ << " is empty";
            return;
        }
    } else {
        if (list.empty()) {
            QRN8_LOG_ERROR(logger()) << "OnvifUtil: error while initializing profile. No encoder exist for streaming:"
                                     << stream_;
            return;
        }
        QRN8_LOG_INFO(logger()) << "OnvifUtil: initialize using first video encoder configuration for streaming:"
                                << stream_ << " profile:" << profile.profileToken;
        taken = list.front();
        if (!taken) {
            QRN8_LOG_ERROR(logger())
                << "OnvifUtil: error while initializing profile. Configuration for streaming 0 is empty";
            return;
        }
    }
    encoderConfigurationToken_ = taken->token;
    if (device_->isGeneric3()) {
        encoderConfigurationToken_ = getVEncoderByProperties(list);
        if (!encoderConfigurationToken_.empty())
            addMedia2ConfigurationToProfile(*media2, profile.profileToken, CONFIGURATION_VIDEO_ENCODER,
                                            encoderConfigurationToken_);
        else
            QRN8_LOG_ERROR(logger()) << "OnvifUtil: error while initializing profile. Configuration for streaming "
                                     << stream_ << " is empty";
        return;
    }
    if (!profile.videoEncoderConfigurationToken.empty()) {
        encoderConfigurationToken_ = profile.videoEncoderConfigurationToken;
        return;
    }
    if (!encoderConfigurationToken_.empty())
        addMedia2ConfigurationToProfile(*media2, profile.profileToken, CONFIGURATION_VIDEO_ENCODER,
                                        encoderConfigurationToken_);
    else
        QRN8_LOG_ERROR(logger()) << "OnvifUtil: error while initializing profile. VideoEncoder token is empty";
}

namespace {

template <class Configuration>
std::string pinnedToken(const VideoSourceBase& channel, const std::vector<Configuration*>& list,
                        QRN8::ILogger* logger) {
    const auto* type = channel.device().deviceType();
    const auto* driver = channel.device().driverInfo();
    if (!type || !driver)
        return std::string();
    const std::string& id = type->videoSources.at(channel.videoSourceIndex()).streamings.at(channel.streamIndex());
    const auto& streaming = driver->videoStreamings.at(id);
    const auto property = streaming.properties.find("encoderConfiguration");
    // A streaming without the property pins nothing.
    if (property == streaming.properties.end())
        return std::string();
    std::string value;
    try {
        value = boost::any_cast<const QRN8::GDRV::PropertyString&>(property->second).value;
    } catch (const boost::bad_any_cast& e) {
        QRN8_LOG_ERROR(logger) << "OnvifUtil: can't cast " << channel.streamIndex() << " encoder " << e.what();
        return std::string();
    }
    for (const Configuration* c : list)
        if (c && c->token == value)
            return value;
    QRN8_LOG_ERROR(logger) << "OnvifUtil: can't find " << value << " in encoder configurations";
    return std::string();
}

} // namespace

std::string VideoSourceBase::getVEncoderByProperties(const std::vector<tt__VideoEncoderConfiguration*>& list) {
    return pinnedToken(*this, list, logger());
}

std::string VideoSourceBase::getVEncoderByProperties(const std::vector<tt__VideoEncoder2Configuration*>& list) {
    return pinnedToken(*this, list, logger());
}

// Settings runs ---------------------------------------------------------------------------------------------------

void VideoSourceBase::applySettingsBatch() {
    // Read before the batches: a blocked run stores none of their values.
    const bool blocked = blockedIn(params());
    QRN8::Utility::ParameterMap changed;
    std::vector<QRN8::Utility::BatchAnswer> batches = params().takeAll(static_cast<QRN8::GDRV::IVideoSource*>(this));
    if (!blocked)
        for (QRN8::Utility::BatchAnswer& batch : batches) {
            params().updateParams(batch.values());
            // A later batch's value is the one the container keeps.
            for (auto& entry : batch.values())
                changed[entry.first] = entry.second;
        }
    long result = QRN8::ERR_OK;
    if (!device_->isSettingsApplyDisabled())
        result = device_->isGeneric() ? applyGenericSettings(blocked) : applyRegularSettings(changed, blocked);
    for (QRN8::Utility::BatchAnswer& batch : batches)
        batch.finish(result);
}

long VideoSourceBase::applyGenericSettings(bool blocked) {
    static const char* const function = "OnvifUtil::VideoSourceBase::applyGenericSettings";
    initializeVideoSource();
    if (blocked)
        return QRN8::Utility::ERR_CONFIGURATION_BLOCKED;
    // Stopped meanwhile: nothing more is sent.
    if (session_.stopped())
        return ERR_BATCH_OF_STOPPED_CHANNEL;
    long result = QRN8::ERR_OK;
    try {
        if (device_->isMedia2Used())
            setGenericVideoEncoder2Settings();
        else
            setGenericVideoEncoderSettings();
    } catch (const std::exception& e) {
        QRN8_LOG_AS(moduleLogger(), session_.failureLevel(), function)
            << "OnvifUtil. Failed to apply video encoder settings: " << e.what();
        result = QRN8::ERR_GENERAL;
    }
    const ServiceAddresses addresses = device_->serviceAddresses();
    // The imaging write persists on the camera: only a value the host set makes one.
    if (!addresses.imaging.address.empty() && anyImagingValueSet(params())) {
        try {
            std::lock_guard<std::mutex> lock(device_->imagingLock());
            setGenericImagingSettings(addresses.imaging.version);
        } catch (const std::exception& e) {
            QRN8_LOG_AS(moduleLogger(), session_.failureLevel(), function)
                << "OnvifUtil: std::exception - " << e.what();
            result = QRN8::ERR_GENERAL;
        }
    }
    return result;
}

long VideoSourceBase::applyRegularSettings(const QRN8::Utility::ParameterMap& changed, bool blocked) {
    static const char* const function = "OnvifUtil::VideoSourceBase::applyRegularSettings";
    long result = QRN8::ERR_OK;
    const auto guarded = [&](const char* failed, const char* unexpected, const std::function<void()>& step) {
        try {
            step();
        } catch (const boost::system::system_error& e) {
            QRN8_LOG_AS(moduleLogger(), session_.failureLevel(), function) << "OnvifUtil" << failed << e.what();
            result = QRN8::Utility::translateSystemError(e.code());
        } catch (const std::exception& e) {
            QRN8_LOG_AS(moduleLogger(), session_.failureLevel(), function) << "OnvifUtil" << unexpected << e.what();
            result = QRN8::ERR_INTERNAL;
        }
    };
    const ServiceAddresses addresses = device_->serviceAddresses();
    guarded(". Failed to apply video encoder settings: ",
            ". Unexpected exception while applying video encoder settings: ", [&] {
                if (addresses.media.address.empty() && !addresses.media2.address.empty())
                    setVideoEncoder2Settings(blocked);
                else
                    setVideoEncoderSettings(blocked);
            });
    if (blocked)
        return QRN8::Utility::ERR_CONFIGURATION_BLOCKED;
    // The imaging write persists on the camera: only a value the host set makes one.
    if (!addresses.imaging.address.empty() && anyImagingValueSet(params()))
        guarded(
            ". Failed to apply imaging settings: ", ". Unexpected exception while applying imaging settings: ", [&] {
                if (addresses.imaging.version == 1)
                    setImagingSettings();
                else
                    setImaging2Settings();
            });
    guarded(". Failed to apply API settings: ", ". Unexpected exception while applying API settings: ", [&] {
        applyApiSettings(changed);
    });
    return result;
}

void VideoSourceBase::applyApiSettings(const QRN8::Utility::ParameterMap&) {}

// Encoder steps ---------------------------------------------------------------------------------------------------

namespace {

template <std::size_t N> bool anySet(const QRN8::Utility::ParametersContainer& params, const char* const (&keys)[N]) {
    return std::any_of(std::begin(keys), std::end(keys), [&](const char* key) { return isSet(params, key); });
}

// The keys the regular encoder steps write.
const char* const REGULAR_ENCODER_KEYS[] = {"resolution", "codec", "fps", "bitRate", "quality"};

// A value the host set that the camera's options could not take fails the step once the others are written.
void failDropped(const std::vector<std::string>& dropped) {
    if (dropped.empty())
        return;
    std::string keys;
    for (const std::string& key : dropped)
        keys += (keys.empty() ? "" : ", ") + key;
    throwError(QRN8::ERR_UNSUPPORTED, "The camera's encoder options cannot take: " + keys);
}

} // namespace

void VideoSourceBase::setVideoEncoderSettings(bool blocked) {
    const std::string codec = QRN8::Utility::getCodecName(params(), device_->driverInfo(), std::string());
    if (codec == "AUTO")
        return;
    std::vector<std::string> dropped;
    if (codec.empty() && isSet(params(), "codec"))
        dropped.push_back("codec");
    // Nothing of the host's to write: the profile stays as the camera has it, nothing is added to it.
    if (blocked || !anySet(params(), REGULAR_ENCODER_KEYS)) {
        failDropped(dropped);
        return;
    }
    // No codec of the host's: the profile takes a configuration of any encoding, which keeps its own.
    const int requested = codec.empty() ? ANY_ENCODING : getEncodingFromCodec(codec);
    auto media = binding<MediaBinding>(device_->serviceAddresses().media.address);
    const std::string profileToken = device_->getMediaProfile(videoSource_, stream_).profileToken;
    const tt__VideoEncoderConfiguration* added = addVideoEncoderConfigurationToProfile(*media, profileToken, requested);
    // The camera's record as it stands: a compatible list may leave out (or zero) what it does not need.
    tt__VideoEncoderConfiguration* configuration = requestVideoEncoderConfiguration(*media, added->token);
    const int encoding = requested == ANY_ENCODING ? static_cast<int>(configuration->Encoding) : requested;
    const tt__VideoEncoderConfigurationOptions* options =
        requestVideoEncoderConfigurationOptions(*media, configuration->token, profileToken);

    if (isSet(params(), "resolution")) {
        const std::string text = storedText(params(), "resolution");
        QRN8::GDRV::Resolution chosen;
        if (originSettings_.find("resolution") != std::string::npos)
            parseResolution(text, chosen.width, chosen.height);
        else
            chosen = selectResolution(*options, encoding, text);
        if ((chosen.width == 0 && chosen.height == 0) || !configuration->Resolution) {
            QRN8_LOG_WARNING(moduleLogger())
                << "OnvifUtil. Unknown resolution '" << text << "', resolution left unchanged";
            dropped.push_back("resolution");
        } else {
            configuration->Resolution->Width = chosen.width;
            configuration->Resolution->Height = chosen.height;
        }
    }
    if (isSet(params(), "quality")) {
        const auto range = declaredRange(params(), "quality");
        if (options->QualityRange && range)
            configuration->Quality =
                static_cast<float>(mapToIntRange(*range, *options->QualityRange, storedInt(params(), "quality")));
        else
            dropped.push_back("quality");
    }
    if (isSet(params(), "bitRate")) {
        const int value = storedInt(params(), "bitRate");
        int min = 0, max = 0;
        const auto range = declaredRange(params(), "bitRate");
        if (!configuration->RateControl) {
            dropped.push_back("bitRate");
        } else if (originSettings_.find("bitRate") != std::string::npos) {
            configuration->RateControl->BitrateLimit = value;
        } else if (range && getBitrateRange(*options, encoding, min, max)) {
            tt__IntRange device;
            device.Min = min;
            device.Max = max;
            configuration->RateControl->BitrateLimit = mapToIntRange(*range, device, value);
        } else {
            dropped.push_back("bitRate");
        }
    }
    if (isSet(params(), "fps")) {
        const int value = storedInt(params(), "fps");
        const tt__IntRange* rates = getFrameRateRange(*options, encoding);
        const tt__IntRange* intervals = getEncodingIntervalRange(*options, encoding);
        if (!configuration->RateControl) {
            dropped.push_back("fps");
        } else if (originSettings_.find("fps") != std::string::npos) {
            configuration->RateControl->FrameRateLimit = value;
        } else if (rates && rates->Min != rates->Max) {
            if (!device_->deviceType() || !device_->driverInfo())
                throwError(QRN8::ERR_INTERNAL, "Can't find appropriate video streaming");
            const QRN8::GDRV::IntRange* streaming = getStreamingFpsRange(
                static_cast<unsigned int>(videoSource_), stream_, *device_->deviceType(), *device_->driverInfo());
            configuration->RateControl->FrameRateLimit =
                mapToIntRange({streaming->minimum, streaming->maximum}, *rates, value);
        } else if (rates && intervals && intervals->Min != intervals->Max) {
            configuration->RateControl->EncodingInterval = calculateEncodingInterval(*rates, *intervals, value);
        } else {
            dropped.push_back("fps");
        }
    }
    configuration->Encoding = static_cast<tt__VideoEncoding>(encoding);
    _trt__SetVideoEncoderConfiguration set;
    set.Configuration = configuration;
    set.ForcePersistence = false;
    _trt__SetVideoEncoderConfigurationResponse done;
    if (media->SetVideoEncoderConfiguration(&set, done) != SOAP_OK)
        throwSoapError(media->soap(), "Failed to set video encoder configuration");
    failDropped(dropped);
}

void VideoSourceBase::setVideoEncoder2Settings(bool blocked) {
    const std::string codec = QRN8::Utility::getCodecName(params(), device_->driverInfo(), std::string());
    if (codec == "AUTO")
        return;
    std::vector<std::string> dropped;
    if (codec.empty() && isSet(params(), "codec"))
        dropped.push_back("codec");
    if (blocked || !anySet(params(), REGULAR_ENCODER_KEYS)) {
        failDropped(dropped);
        return;
    }
    auto media2 = binding<Media2Binding>(device_->serviceAddresses().media2.address);
    ::soap* context = media2->soap();
    const std::string profileToken = device_->getMediaProfile(videoSource_, stream_).profileToken;
    // The profile as it stands: a run before may have given it its encoder configuration.
    const ns2__MediaProfile profile = requestMedia2Profile(*media2, profileToken);
    std::string token = media2ProfileRecord(profile).videoEncoderConfigurationToken;
    if (token.empty()) {
        const auto list = requestVideoEncoder2Configurations(*media2, profileToken, std::string());
        if (list.empty() || !list.front())
            throwError(ERR_IMPOSSIBLE_REQUEST,
                       "Can't find supported encoder configuration for current video streaming");
        const tt__VideoEncoder2Configuration* chosen = stream_ < list.size() && list[stream_] ? list[stream_] : list[0];
        token = chosen->token;
        addMedia2ConfigurationToProfile(*media2, profileToken, CONFIGURATION_VIDEO_ENCODER, token);
    }
    const auto configurations = requestVideoEncoder2Configurations(*media2, std::string(), token);
    if (configurations.empty() || !configurations.front())
        throwError(ERR_UNUSABLE_ANSWER, "Can't get video encoder configurations. SOAP parse error");
    tt__VideoEncoder2Configuration* configuration = configurations.front();
    // No codec of the host's: the camera's own encoding and its options.
    const std::string encoding = codec.empty() ? configuration->Encoding : mimeName(getMimeNameFromCodec(codec));
    const tt__VideoEncoder2ConfigurationOptions* options = nullptr;
    for (const auto* block : requestVideoEncoder2ConfigurationOptions(*media2, profileToken, token))
        if (block && block->Encoding == encoding)
            options = block;
    if (!options)
        throwError(ERR_IMPOSSIBLE_REQUEST, "Can't find supported encoder configuration for current video codec");

    if (isSet(params(), "resolution")) {
        const std::string text = storedText(params(), "resolution");
        QRN8::GDRV::Resolution chosen;
        if (originSettings_.find("resolution") != std::string::npos) {
            parseResolution(text, chosen.width, chosen.height);
        } else {
            chosen = selectResolution(*options, text);
        }
        if (chosen.width != 0 || chosen.height != 0) {
            if (!configuration->Resolution)
                configuration->Resolution = soap_new_tt__VideoResolution2(context);
            configuration->Resolution->Width = chosen.width;
            configuration->Resolution->Height = chosen.height;
        } else {
            QRN8_LOG_WARNING(moduleLogger())
                << "OnvifUtil. Unknown resolution '" << text << "', resolution left unchanged";
            dropped.push_back("resolution");
        }
    }
    if (isSet(params(), "quality")) {
        const auto range = declaredRange(params(), "quality");
        if (options->QualityRange && range)
            configuration->Quality = mapToFloatRange(*range, *options->QualityRange, storedInt(params(), "quality"));
        else
            dropped.push_back("quality");
    }
    if (isSet(params(), "bitRate")) {
        const int value = storedInt(params(), "bitRate");
        const auto range = declaredRange(params(), "bitRate");
        if (!configuration->RateControl)
            dropped.push_back("bitRate");
        else if (originSettings_.find("bitRate") != std::string::npos)
            configuration->RateControl->BitrateLimit = value;
        else if (options->BitrateRange && range)
            configuration->RateControl->BitrateLimit = mapToIntRange(*range, *options->BitrateRange, value);
        else
            dropped.push_back("bitRate");
    }
    if (isSet(params(), "fps")) {
        const int value = storedInt(params(), "fps");
        const std::vector<float> rates =
            options->FrameRatesSupported ? parseFloatList(*options->FrameRatesSupported) : std::vector<float>();
        if (!configuration->RateControl) {
            dropped.push_back("fps");
        } else if (originSettings_.find("fps") != std::string::npos) {
            configuration->RateControl->FrameRateLimit = static_cast<float>(value);
        } else if (!rates.empty()) {
            if (!device_->deviceType() || !device_->driverInfo())
                throwError(QRN8::ERR_INTERNAL, "Can't find appropriate video streaming");
            const QRN8::GDRV::IntRange* streaming = getStreamingFpsRange(
                static_cast<unsigned int>(videoSource_), stream_, *device_->deviceType(), *device_->driverInfo());
            tt__FloatRange device;
            device.Min = *std::min_element(rates.begin(), rates.end());
            device.Max = *std::max_element(rates.begin(), rates.end());
            const float mapped = mapToFloatRange({streaming->minimum, streaming->maximum}, device, value);
            // A Media2 device lists the rates it takes: the nearest of them.
            float nearest = rates.front();
            for (const float rate : rates)
                if (std::fabs(rate - mapped) < std::fabs(nearest - mapped))
                    nearest = rate;
            configuration->RateControl->FrameRateLimit = nearest;
        } else {
            dropped.push_back("fps");
        }
    }
    configuration->Encoding = encoding;
    _ns2__SetVideoEncoderConfiguration set;
    set.Configuration = configuration;
    ns2__SetConfigurationResponse done;
    if (media2->SetVideoEncoderConfiguration(&set, done) != SOAP_OK)
        throwSoapError(context, "Failed to set video encoder configuration");
    failDropped(dropped);
}

namespace {

// The keys each generic encoder step writes. Only what the host set is written: the camera keeps its other values,
// which its other clients (a recorder, another viewer) rely on, and with none set nothing is written.
const char* const GENERIC_ENCODER_KEYS[] = {"resolution",   "codec",       "fps",
                                            "bitRate",      "quality",     "keyFrameInterval",
                                            "mpeg4Profile", "h264Profile", "multicastAddress"};
const char* const GENERIC_ENCODER2_KEYS[] = {
    "resolution",       "codec",       "fps", "bitRate", "quality", "profile", "keyFrameInterval",
    "multicastAddress", "multicastTTL"};

} // namespace

void VideoSourceBase::setGenericVideoEncoderSettings() {
    static const char* const function = "OnvifUtil::VideoSourceBase::setGenericVideoEncoderSettings";
    if (!anySet(params(), GENERIC_ENCODER_KEYS))
        return;
    auto media = binding<MediaBinding>(device_->serviceAddresses().media.address);
    ::soap* context = media->soap();
    tt__VideoEncoderConfiguration* configuration = requestVideoEncoderConfiguration(*media, encoderConfigurationToken_);
    bool changed = false;
    int width = 0, height = 0;
    if (isSet(params(), "resolution") && parseResolution(storedText(params(), "resolution"), width, height)) {
        if (!configuration->Resolution)
            configuration->Resolution = soap_new_tt__VideoResolution(context);
        configuration->Resolution->Width = width;
        configuration->Resolution->Height = height;
        changed = true;
    }
    const std::string codec = QRN8::Utility::getCodecName(params(), device_->driverInfo(), std::string());
    if (codec == "AUTO")
        return;
    if (!codec.empty()) {
        configuration->Encoding = static_cast<tt__VideoEncoding>(getEncodingFromCodec(codec));
        changed = true;
    } else if (isSet(params(), "codec")) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, function) << "OnvifUtil: Could not get codec name.";
    }
    if (isSet(params(), "fps") && configuration->RateControl) {
        configuration->RateControl->FrameRateLimit = storedInt(params(), "fps");
        changed = true;
    }
    if (isSet(params(), "bitRate") && configuration->RateControl) {
        configuration->RateControl->BitrateLimit = storedInt(params(), "bitRate");
        changed = true;
    }
    if (isSet(params(), "quality")) {
        configuration->Quality = static_cast<float>(storedInt(params(), "quality"));
        changed = true;
    }
    const bool keyFrames = isSet(params(), "keyFrameInterval");
    if (keyFrames)
        if (int* gov = getGovLength(*configuration)) {
            *gov = storedInt(params(), "keyFrameInterval");
            changed = true;
        }
    const std::string mpeg4 = isSet(params(), "mpeg4Profile") ? storedText(params(), "mpeg4Profile") : std::string();
    if (!mpeg4.empty()) {
        if (!configuration->MPEG4)
            configuration->MPEG4 = soap_new_tt__Mpeg4Configuration(context);
        if (keyFrames)
            configuration->MPEG4->GovLength = storedInt(params(), "keyFrameInterval");
        configuration->MPEG4->Mpeg4Profile = static_cast<tt__Mpeg4Profile>(getMpeg4ProfileValue(mpeg4));
        changed = true;
    }
    const std::string h264 = isSet(params(), "h264Profile") ? storedText(params(), "h264Profile") : std::string();
    if (!h264.empty()) {
        if (!configuration->H264)
            configuration->H264 = soap_new_tt__H264Configuration(context);
        if (keyFrames)
            configuration->H264->GovLength = storedInt(params(), "keyFrameInterval");
        configuration->H264->H264Profile = static_cast<tt__H264Profile>(getH264ProfileValue(h264));
        changed = true;
    }
    if (isSet(params(), "multicastAddress")) {
        const std::string address = storedText(params(), "multicastAddress");
        if (isMulticast(address)) {
            setMulticastConfiguration(context, configuration->Multicast, address);
            changed = true;
        }
    }
    if (!changed)
        return;
    _trt__SetVideoEncoderConfiguration set;
    set.Configuration = configuration;
    set.ForcePersistence = false;
    _trt__SetVideoEncoderConfigurationResponse done;
    if (media->SetVideoEncoderConfiguration(&set, done) != SOAP_OK)
        throwSoapError(context, "Failed to set encoder configuration");
}

void VideoSourceBase::setGenericVideoEncoder2Settings() {
    auto media2 = binding<Media2Binding>(device_->serviceAddresses().media2.address);
    if (anySet(params(), GENERIC_ENCODER2_KEYS) && !writeGenericVideoEncoder2Settings(*media2))
        return;
    tt__VideoSourceConfiguration* source = requestVideoSource2Configuration(*media2);
    if (videoSource_ == 0)
        setVideoSourceConfigurationSettings(*media2, source);
}

bool VideoSourceBase::writeGenericVideoEncoder2Settings(Media2Binding& media2) {
    static const char* const function = "OnvifUtil::VideoSourceBase::setGenericVideoEncoder2Settings";
    ::soap* context = media2.soap();
    const std::string profileToken = device_->getMediaProfile(videoSource_, stream_).profileToken;
    const auto list = requestVideoEncoder2Configurations(media2, profileToken, encoderConfigurationToken_);
    if (list.empty() || !list.front()) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, function)
            << "OnvifUtil: error while apply video encoder settings. No encoder exist for streaming:" << stream_;
        return false;
    }
    tt__VideoEncoder2Configuration* configuration = list.front();
    const std::string codec = getCodecName();
    if (codec == "AUTO") {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_INFO, function)
            << "OnvifUtil: codec name is Auto. Applying streaming settings skipped.";
        return false;
    }
    bool changed = false;
    if (!codec.empty()) {
        const std::string encoding = mimeName(getMimeNameFromCodec(codec));
        // The camera's profile belongs to its encoding: another encoding without a profile of the host's lets the
        // camera choose.
        if (encoding != configuration->Encoding && !isSet(params(), "profile"))
            configuration->Profile = nullptr;
        configuration->Encoding = encoding;
        changed = true;
    } else if (isSet(params(), "codec")) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, function) << "OnvifUtil: Could not get codec name.";
    }
    int width = 0, height = 0;
    if (isSet(params(), "resolution") && parseResolution(storedText(params(), "resolution"), width, height)) {
        if (!configuration->Resolution)
            configuration->Resolution = soap_new_tt__VideoResolution2(context);
        configuration->Resolution->Width = width;
        configuration->Resolution->Height = height;
        changed = true;
    }
    if (isSet(params(), "fps") && configuration->RateControl) {
        configuration->RateControl->FrameRateLimit = static_cast<float>(storedInt(params(), "fps"));
        changed = true;
    }
    if (isSet(params(), "bitRate") && configuration->RateControl) {
        configuration->RateControl->BitrateLimit = storedInt(params(), "bitRate");
        changed = true;
    }
    if (isSet(params(), "quality")) {
        configuration->Quality = static_cast<float>(storedInt(params(), "quality"));
        changed = true;
    }
    const std::string profile = isSet(params(), "profile") ? storedText(params(), "profile") : std::string();
    if (!profile.empty()) {
        if (!configuration->Profile)
            configuration->Profile = soap_new_std__string(context);
        *configuration->Profile = profile;
        changed = true;
    }
    if (isSet(params(), "keyFrameInterval")) {
        if (!configuration->GovLength)
            configuration->GovLength = soap_new_int(context);
        *configuration->GovLength = storedInt(params(), "keyFrameInterval");
        changed = true;
    }
    if (isSet(params(), "multicastAddress")) {
        const std::string address = storedText(params(), "multicastAddress");
        if (isMulticast(address)) {
            setMulticastConfiguration(context, configuration->Multicast, address);
            changed = true;
        }
    }
    // The TTL goes beside the address, so the value a catalogue offers reaches the camera.
    if (isSet(params(), "multicastTTL") && configuration->Multicast) {
        configuration->Multicast->TTL = storedInt(params(), "multicastTTL");
        changed = true;
    }
    if (!changed)
        return true;
    _ns2__SetVideoEncoderConfiguration set;
    set.Configuration = configuration;
    ns2__SetConfigurationResponse done;
    if (media2.SetVideoEncoderConfiguration(&set, done) != SOAP_OK)
        throwSoapError(context, "Failed to set encoder configuration");
    return true;
}

void VideoSourceBase::setVideoSourceConfigurationSettings(Media2Binding& binding,
                                                          tt__VideoSourceConfiguration* configuration) {
    if (!isSet(params(), "rotateMode"))
        return;
    if (!configuration || !configuration->Extension) {
        QRN8_LOG_WARNING(moduleLogger()) << "Not found Videosource configurations. Applying settings is skipped!";
        return;
    }
    // The extension is kept as XML: its Rotate element holds Mode and Degree.
    soap_dom_element* rotate = const_cast<soap_dom_element*>(child(configuration->Extension, "Rotate"));
    if (rotate) {
        const std::string text = storedText(params(), "rotateMode");
        const char* mode = ROTATE_MODES[0];
        for (const char* known : ROTATE_MODES)
            if (text == known)
                mode = known;
        if (auto* element = const_cast<soap_dom_element*>(child(rotate, "Mode")))
            element->text = soap_strdup(binding.soap(), mode);
        if (isSet(params(), "rotateDegree"))
            if (auto* degree = const_cast<soap_dom_element*>(child(rotate, "Degree")))
                degree->text = soap_strdup(binding.soap(), std::to_string(storedInt(params(), "rotateDegree")).c_str());
    }
    setVideoSource2Configuration(binding, configuration);
}

// Imaging steps ---------------------------------------------------------------------------------------------------

namespace {

using ImagingChange = std::function<ImagingOutcome(tt__ImagingSettings20&, tt__ImagingOptions20&)>;

// How an exchange writes: the regular steps send the settings back even unchanged, the generic update only a change.
struct ImagingWrite {
    bool* forcePersistence;
    const char* failure;
    bool unchanged;
};

// One exchange: options, current settings, the change, the new settings. A value the camera cannot take fails the
// step after the others went to the camera.
template <class GetOptions, class GetOptionsResponse, class GetSettings, class GetSettingsResponse, class SetSettings,
          class SetSettingsResponse, class Call1, class Call2, class Call3>
void imagingExchange(SoapWrapper& binding, const std::string& source, Call1 getOptions, Call2 getSettings,
                     Call3 setSettings, const ImagingWrite& write, const ImagingChange& change) {
    GetOptions optionsRequest;
    optionsRequest.VideoSourceToken = source;
    GetOptionsResponse options;
    if (getOptions(&optionsRequest, options) != SOAP_OK)
        throwSoapError(binding.soap(), "Can't get imaging service options");
    if (!options.ImagingOptions)
        throwError(ERR_UNUSABLE_ANSWER, "Can't get imaging service options. SOAP parse error");
    GetSettings settingsRequest;
    settingsRequest.VideoSourceToken = source;
    GetSettingsResponse settings;
    if (getSettings(&settingsRequest, settings) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to get current imaging settings");
    if (!settings.ImagingSettings)
        throwError(ERR_UNUSABLE_ANSWER, "Failed to get current imaging settings. SOAP parse error");
    const ImagingOutcome outcome = change(*settings.ImagingSettings, *options.ImagingOptions);
    if (outcome.applied || write.unchanged) {
        SetSettings set;
        set.VideoSourceToken = source;
        set.ImagingSettings = settings.ImagingSettings;
        set.ForcePersistence = write.forcePersistence;
        SetSettingsResponse done;
        if (setSettings(&set, done) != SOAP_OK)
            throwSoapError(binding.soap(), write.failure);
    }
    if (!outcome.dropped.empty()) {
        std::string keys;
        for (const std::string& key : outcome.dropped)
            keys += (keys.empty() ? "" : ", ") + key;
        throwError(QRN8::ERR_UNSUPPORTED, "The camera's imaging options cannot take: " + keys);
    }
}

void imaging20(ImagingBinding& binding, const std::string& source, const ImagingWrite& write,
               const ImagingChange& change) {
    imagingExchange<_timg2__GetOptions, _timg2__GetOptionsResponse, _timg2__GetImagingSettings,
                    _timg2__GetImagingSettingsResponse, _timg2__SetImagingSettings, _timg2__SetImagingSettingsResponse>(
        binding, source, [&](auto* q, auto& r) { return binding.GetOptions(q, r); },
        [&](auto* q, auto& r) { return binding.GetImagingSettings(q, r); },
        [&](auto* q, auto& r) { return binding.SetImagingSettings(q, r); }, write, change);
}

void imaging10(SoapWrapper& binding, const std::string& source, bool unchanged, const ImagingChange& change) {
    imagingExchange<_timg__GetOptions, _timg__GetOptionsResponse, _timg__GetImagingSettings,
                    _timg__GetImagingSettingsResponse, _timg__SetImagingSettings, _timg__SetImagingSettingsResponse>(
        binding, source, [&](auto* q, auto& r) { return binding.invokeRequest(&soap_call___timg__GetOptions, q, r); },
        [&](auto* q, auto& r) { return binding.invokeRequest(&soap_call___timg__GetImagingSettings, q, r); },
        [&](auto* q, auto& r) { return binding.invokeRequest(&soap_call___timg__SetImagingSettings, q, r); },
        ImagingWrite{nullptr, "Can't set imaging settings", unchanged}, change);
}

} // namespace

void VideoSourceBase::setImaging2Settings() {
    auto imaging = binding<ImagingBinding>(device_->serviceAddresses().imaging.address);
    const std::string source = device_->getMediaProfile(videoSource_, stream_).videoSourceToken;
    imaging20(*imaging, source, ImagingWrite{nullptr, "Can't set imaging settings", false},
              [this](tt__ImagingSettings20& s, tt__ImagingOptions20& o) {
                  return applyImagingBasicParameters(s, o, params());
              });
}

void VideoSourceBase::setImagingSettings() {
    SoapWrapper imaging(device_->getConnectionInfo(), SoapWrapper::Logger(this, moduleLogger()),
                        device_->serviceAddresses().imaging.address, &device_->digestSession(), true, false);
    const std::string source = device_->getMediaProfile(videoSource_, stream_).videoSourceToken;
    imaging10(imaging, source, false, [this](tt__ImagingSettings20& s, tt__ImagingOptions20& o) {
        return applyImagingBasicParameters(s, o, params());
    });
}

void VideoSourceBase::setGenericImagingSettings(int version) {
    const std::string address = device_->serviceAddresses().imaging.address;
    const std::string source = device_->getMediaProfile(videoSource_, stream_).videoSourceToken;
    if (version == 1) {
        SoapWrapper imaging(device_->getConnectionInfo(), SoapWrapper::Logger(this, moduleLogger()), address,
                            &device_->digestSession(), true, false);
        ::soap* context = imaging.soap();
        imaging10(imaging, source, false, [this, context](tt__ImagingSettings20& s, tt__ImagingOptions20& o) {
            return fillImagingSettings(context, s, o, params(), ImagingVersion::Ver10);
        });
        return;
    }
    auto imaging = binding<ImagingBinding>(address);
    ::soap* context = imaging->soap();
    bool force = true;
    imaging20(*imaging, source, ImagingWrite{&force, "Failed to set imaging configuration", false},
              [this, context](tt__ImagingSettings20& s, tt__ImagingOptions20& o) {
                  return fillImagingSettings(context, s, o, params(), ImagingVersion::Ver20);
              });
}

// Requests --------------------------------------------------------------------------------------------------------

tt__VideoEncoderConfigurationOptions* requestVideoEncoderConfigurationOptions(MediaBinding& binding,
                                                                              const std::string& configurationToken,
                                                                              const std::string& profileToken) {
    static const char* const message = "Can't get video encoder configuration options";
    _trt__GetVideoEncoderConfigurationOptions request;
    std::string configuration = configurationToken, profile = profileToken;
    request.ConfigurationToken = &configuration;
    request.ProfileToken = &profile;
    _trt__GetVideoEncoderConfigurationOptionsResponse response;
    if (binding.GetVideoEncoderConfigurationOptions(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), message);
    if (!response.Options)
        throwError(ERR_UNUSABLE_ANSWER, std::string(message) + ". SOAP parse error");
    return response.Options;
}

tt__VideoEncoderConfiguration* requestVideoEncoderConfiguration(MediaBinding& binding,
                                                                const std::string& configurationToken) {
    static const char* const message = "Can't get video encoder configuration";
    _trt__GetVideoEncoderConfiguration request;
    request.ConfigurationToken = configurationToken;
    _trt__GetVideoEncoderConfigurationResponse response;
    if (binding.GetVideoEncoderConfiguration(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), message);
    if (!response.Configuration)
        throwError(ERR_UNUSABLE_ANSWER, std::string(message) + ". SOAP parse error");
    return response.Configuration;
}

std::vector<tt__VideoEncoder2Configuration*> requestVideoEncoder2Configurations(Media2Binding& binding,
                                                                                const std::string& profileToken,
                                                                                const std::string& configurationToken) {
    ns2__GetConfiguration request;
    std::string configuration = configurationToken, profile = profileToken;
    request.ConfigurationToken = configuration.empty() ? nullptr : &configuration;
    request.ProfileToken = profile.empty() ? nullptr : &profile;
    _ns2__GetVideoEncoderConfigurationsResponse response;
    if (binding.GetVideoEncoderConfigurations(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), "Can't get video encoder configurations");
    return response.Configurations;
}

std::vector<tt__VideoEncoder2ConfigurationOptions*>
requestVideoEncoder2ConfigurationOptions(Media2Binding& binding, const std::string& profileToken,
                                         const std::string& configurationToken) {
    ns2__GetConfiguration request;
    std::string configuration = configurationToken, profile = profileToken;
    request.ConfigurationToken = configuration.empty() ? nullptr : &configuration;
    request.ProfileToken = profile.empty() ? nullptr : &profile;
    _ns2__GetVideoEncoderConfigurationOptionsResponse response;
    if (binding.GetVideoEncoderConfigurationOptions(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), "Can't get video encoder configuration options");
    return response.Options;
}

tt__VideoSourceConfiguration* requestVideoSource2Configuration(Media2Binding& binding) {
    ns2__GetConfiguration request;
    _ns2__GetVideoSourceConfigurationsResponse response;
    if (binding.GetVideoSourceConfigurations(&request, response) != SOAP_OK || response.Configurations.empty() ||
        !response.Configurations.front())
        throwError(ERR_IMPOSSIBLE_REQUEST, "Can't get Videosource configuration");
    return response.Configurations.front();
}

void setVideoSource2Configuration(Media2Binding& binding, tt__VideoSourceConfiguration* configuration) {
    _ns2__SetVideoSourceConfiguration request;
    request.Configuration = configuration;
    ns2__SetConfigurationResponse response;
    if (binding.SetVideoSourceConfiguration(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to set video source configuration");
}

bool getBitrateRange(const tt__VideoEncoderConfigurationOptions& options, int encoding, int& min, int& max) {
    static const char* const blocks[] = {"JPEG", "MPEG4", "H264"};
    if (encoding < 0 || encoding > 2 || !options.Extension)
        return false;
    const soap_dom_element* range = child(child(options.Extension, blocks[encoding]), "BitrateRange");
    return range && intText(child(range, "Min"), min) && intText(child(range, "Max"), max);
}

} // namespace OnvifUtil
