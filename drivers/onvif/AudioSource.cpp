#include "onvif/AudioSource.h"

#include <boost/any.hpp>
#include <boost/system/system_error.hpp>

#include "BufferSender.h"
#include "CodecHelpers.h"
#include "ErrorCodes.h"
#include "HandlerHolder.h"
#include "RTSPClient.h"
#include "Sdp.h"
#include "StreamParsersDynamic.h"
#include "Url.h"
#include "Utility.h"
#include "onvif/AudioSettings.h"
#include "onvif/DeviceBase.h"
#include "onvif/ModuleLog.h"
#include "onvif/Requests.h"
#include "onvif/gSoap/Bindings.h"
#include "soapH.h"

namespace OnvifUtil {

namespace {

const char APPLY[] = "OnvifUtil::AudioSource::doApplyAllSettings";
const char SESSION[] = "OnvifUtil::AudioSource::initializeSession";

bool blockedIn(const QRN8::Utility::ParametersContainer& params) {
    const boost::any value = params.getPersistentParam(QRN8::Utility::BLOCK_CONFIGURATION);
    const bool* blocked = boost::any_cast<bool>(&value);
    return blocked && *blocked;
}

bool isSet(const QRN8::Utility::ParametersContainer& params, const char* name) {
    return !params.getPersistentParam(name).empty();
}

std::string loggerName(unsigned int index) {
    return "as " + std::to_string(index);
}

// A generic device takes numbers; unset keeps the first value the device offers, no list keeps the device's.
void chooseGenericValue(const QRN8::Utility::ParametersContainer& params, const char* name, const tt__IntItems* offered,
                        int& value) {
    if (!offered)
        return;
    if (isSet(params, name))
        value = boost::any_cast<int>(params.getPersistentParam(name));
    else if (!offered->Items.empty())
        value = offered->Items.front();
}

} // namespace

AudioSource::AudioSource(QRN8::GDRV::IAudioSourceHandler* handler, unsigned int index,
                         QRN8::MFF::IMultimediaFrameFactory* factory, CommonDevice* device)
    : QRN8::LoggerOwner(static_cast<QRN8::LoggerOwner*>(device), loggerName(index)), device_(device), handler_(handler),
      index_(index), factory_(factory),
      session_(moduleLogger(), {[this](const boost::system::error_code& error) { initializeSession(error); },
                                [this](long code) {
                                    if (handler_)
                                        handler_->SignalLost(static_cast<QRN8::GDRV::IAudioSource*>(this), code);
                                }}) {
    QRN8::Utility::audioSourceInitializeParams(params(), index, device->deviceType(), device->driverInfo(),
                                               &codecProperties_);
    if (!device->isGeneric()) {
        params().setPersistentParam("samplerate", std::string("max"));
        params().setPersistentParam("bitRate", std::string("max"));
    }
}

AudioSource::~AudioSource() {
    session_.shutDown();
}

const void* AudioSource::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<
        QRN8::IAsyncAdjuster, QRN8::ContractsAs<QRN8::GDRV::IAudioSource, QRN8::IContract, QRN8::GDRV::IAudioSource>>(
        this, typeName);
}

void AudioSource::Destroy() {
    // A last frame on the channel's thread may still call into the channel: the thread ends first.
    session_.shutDown();
    // A batch queued for the next session (a Destroy without a Stop) is answered, not dropped with the channel.
    for (QRN8::Utility::BatchAnswer& batch : params().takeAll(static_cast<QRN8::GDRV::IAudioSource*>(this)))
        batch.finish(QRN8::ERR_INVALID_STATE);
    delete this;
}

unsigned int AudioSource::GetChannelId() {
    return index_;
}

void AudioSource::Start() {
    session_.start([this] {
        if (handler_)
            handler_->Started(static_cast<QRN8::GDRV::IAudioSource*>(this));
    });
}

void AudioSource::Stop() {
    if (!session_.end())
        return;
    for (QRN8::Utility::BatchAnswer& batch : params().takeAll(static_cast<QRN8::GDRV::IAudioSource*>(this)))
        batch.finish(12);
    reports_.postStopped(handler_, static_cast<QRN8::GDRV::IAudioSource*>(this));
}

void AudioSource::ApplySettings(QRN8::IAsyncActionHandler* handler) {
    SimpleAdjuster::ApplySettings(handler);
    session_.restartSession([this] { doApplyAllSettings(); });
}

template <class Binding> std::unique_ptr<Binding> AudioSource::binding(const std::string& address) {
    return std::make_unique<Binding>(address, device_->getConnectionInfo(), SoapWrapper::Logger(this, moduleLogger()),
                                     &device_->digestSession());
}

void AudioSource::initializeSession(const boost::system::error_code& error) {
    if (error || session_.stopped())
        return;
    QRN8::Utility::RTSPClient& client = session_.client();
    try {
        doApplyAllSettings();
        // A Stop that cut the settings: the stream URI would only meet the aborted calls.
        if (session_.stopped())
            return;
        QRN8::Utility::initializeRTSPClientFromParams(client, params());
        client.validateRTPSyncronizationSource(false);
        const ServiceAddresses addresses = device_->serviceAddresses();
        const std::string profileToken = device_->getMediaProfile(static_cast<int>(index_), 0).profileToken;
        const QRN8::Utility::UrlInfo url =
            device_->isMedia2Used()
                ? device_->requestProfileRtspUriExt(*binding<Media2Binding>(addresses.media2.address), client, params(),
                                                    profileToken)
                : device_->requestProfileRtspUriExt(*binding<MediaBinding>(addresses.media.address), client, params(),
                                                    profileToken);
        client.setTrackInitializer(
            [this](const QRN8::Utility::SDP::MediaTrack& track, QRN8::Utility::DynamicStreamFilter& chain) {
                return initializeTrack(track, chain);
            });
        session_.startClient(url);
    } catch (const boost::system::system_error& e) {
        // A set-up the Stop cut is no failure.
        if (session_.stopped())
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, SESSION)
                << "OnvifUtil. Audio streaming set-up ended by the stop";
        else
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, SESSION)
                << "OnvifUtil. Failed to set up audio streaming: " << e.what();
        session_.setUpFailed(QRN8::Utility::translateSystemError(e.code()));
    } catch (const std::exception& e) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, SESSION)
            << "OnvifUtil. Failed to set up audio streaming, unexpected exception: " << e.what();
        session_.setUpFailed(QRN8::ERR_INTERNAL);
    }
}

bool AudioSource::initializeTrack(const QRN8::Utility::SDP::MediaTrack& track,
                                  QRN8::Utility::DynamicStreamFilter& chain) {
    // The "sendonly" track is the device's back channel, not its microphone.
    if (track.media != QRN8::Utility::SDP::AUDIO_MEDIA_DESCRIPTION || track.direction == 1)
        return false;
    QRN8::Utility::AudioSinkParams sink;
    sink.source = this;
    sink.handler = handler_;
    sink.factory = factory_;
    sink.frameProcessedFlag = session_.signalPresentFlag();
    sink.gate = session_.frameGate();
    return QRN8::Utility::initializeAudioFilter(track, chain, sink);
}

void AudioSource::doApplyAllSettings() {
    QRN8::Utility::ParameterMap merged;
    // Read before the batches: a blocked run stores none of their values.
    const bool blocked = blockedIn(params());
    std::vector<QRN8::Utility::BatchAnswer> pending;
    for (QRN8::Utility::BatchAnswer& batch : params().takeAll(static_cast<QRN8::GDRV::IAudioSource*>(this))) {
        if (!blocked) {
            params().updateParams(batch.values());
            if (batch.values().empty()) {
                batch.finish(0);
                continue;
            }
            // A later batch wins: its values were stored last.
            for (const auto& change : batch.values())
                merged[change.first] = change.second;
        }
        pending.push_back(std::move(batch));
    }
    const auto completed = [&pending](long code) {
        for (QRN8::Utility::BatchAnswer& batch : pending)
            batch.finish(code);
    };
    if (device_->isSettingsApplyDisabled()) {
        completed(0);
        return;
    }
    long result = 0;
    if (blocked) {
        result = QRN8::Utility::ERR_CONFIGURATION_BLOCKED;
    } else {
        try {
            initializeAudioSource();
            if (!merged.empty()) {
                if (!device_->isGeneric())
                    setAudioEncoderSettings();
                else if (device_->isMedia2Used())
                    setGenericAudioEncoder2Settings();
                else
                    setGenericAudioEncoderSettings();
            }
        } catch (const boost::system::system_error& e) {
            QRN8_LOG_AS(logger(), session_.failureLevel(), APPLY)
                << "OnvifUtil. Failed to applying audio settings: " << e.what();
            result = QRN8::Utility::translateSystemError(e.code());
        } catch (const std::exception& e) {
            QRN8_LOG_AS(logger(), session_.failureLevel(), APPLY)
                << "OnvifUtil. Failed to apply audio encoder settings, unexpected exception: " << e.what();
            result = QRN8::ERR_GENERAL;
        }
        try {
            applyApiSettings(merged);
        } catch (const boost::system::system_error& e) {
            QRN8_LOG_AS(logger(), session_.failureLevel(), APPLY)
                << "OnvifUtil. Failed to apply API settings: " << e.what();
            result = QRN8::Utility::translateSystemError(e.code());
        } catch (const std::exception& e) {
            QRN8_LOG_AS(logger(), session_.failureLevel(), APPLY)
                << "OnvifUtil. Unexpected exception while applying API settings: " << e.what();
            result = QRN8::ERR_INTERNAL;
        }
    }
    completed(result);
}

void AudioSource::applyApiSettings(const QRN8::Utility::ParameterMap&) {}

std::string AudioSource::codecName() const {
    return QRN8::Utility::getCurrentCodecProperty("algorithm", params(), device_->driverInfo()->audioCodecs);
}

void AudioSource::setAudioEncoderSettings() {
    auto media = binding<MediaBinding>(device_->serviceAddresses().media.address);
    const std::vector<tt__AudioEncoderConfigurationOption*> options = requestAudioEncoderConfigurationOptions(*media);
    const tt__AudioEncoding encoding = getAudioEncodingFromCodec(codecName());
    const tt__AudioEncoderConfigurationOption* entry = nullptr;
    for (const tt__AudioEncoderConfigurationOption* option : options)
        if (!entry && option && option->Encoding == encoding)
            entry = option;
    if (!entry) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::AudioSource::setAudioEncoderSettings")
            << "OnvifUtil. Can't find compatible audio encoder configuration for codec " << static_cast<int>(encoding);
        throwError(ERR_IMPOSSIBLE_REQUEST, NO_ENCODER);
    }
    tt__AudioEncoderConfiguration* current = requestAudioEncoderConfiguration(*media, encoderConfigurationToken_);
    tt__AudioEncoderConfiguration configuration;
    configuration.token = encoderConfigurationToken_;
    configuration.Encoding = encoding;
    configuration.Name = current->Name;
    configuration.Multicast = current->Multicast;
    configuration.SessionTimeout = current->SessionTimeout;
    configuration.UseCount = 0;
    // A choice without a value keeps the device's present value instead of sending 0.
    const std::string bitRate = boost::any_cast<std::string>(params().getPersistentParam("bitRate"));
    const std::string sampleRate = boost::any_cast<std::string>(params().getPersistentParam("samplerate"));
    configuration.Bitrate = entry->BitrateList
                                ? chooseAudioValue(entry->BitrateList->Items, bitRate).value_or(current->Bitrate)
                                : current->Bitrate;
    configuration.SampleRate =
        entry->SampleRateList ? chooseAudioValue(entry->SampleRateList->Items, sampleRate).value_or(current->SampleRate)
                              : current->SampleRate;
    _trt__SetAudioEncoderConfiguration request;
    request.Configuration = &configuration;
    request.ForcePersistence = false;
    _trt__SetAudioEncoderConfigurationResponse response;
    if (media->SetAudioEncoderConfiguration(&request, response) != SOAP_OK)
        throwSoapError(media->soap(), "Can't set audio encoder configuration");
}

void AudioSource::setGenericAudioEncoderSettings() {
    auto media = binding<MediaBinding>(device_->serviceAddresses().media.address);
    const std::vector<tt__AudioEncoderConfigurationOption*> options = requestAudioEncoderConfigurationOptions(*media);
    const tt__AudioEncoding encoding = getAudioEncodingFromCodec(codecName());
    tt__AudioEncoderConfiguration* configuration = requestAudioEncoderConfiguration(*media, encoderConfigurationToken_);
    configuration->token = encoderConfigurationToken_;
    configuration->Encoding = encoding;
    const tt__AudioEncoderConfigurationOption* entry = nullptr;
    for (const tt__AudioEncoderConfigurationOption* option : options)
        if (!entry && option && option->Encoding == encoding)
            entry = option;
    if (!entry) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::AudioSource::setGenericAudioEncoderSettings")
            << "OnvifUtil. Can't find compatible audio encoder configuration for codec " << static_cast<int>(encoding);
        throwError(ERR_IMPOSSIBLE_REQUEST, NO_ENCODER);
    }
    chooseGenericValue(params(), "bitRate", entry->BitrateList, configuration->Bitrate);
    chooseGenericValue(params(), "samplerate", entry->SampleRateList, configuration->SampleRate);
    if (isSet(params(), "multicastAddress"))
        setMulticastConfiguration(media->soap(), configuration->Multicast,
                                  boost::any_cast<std::string>(params().getPersistentParam("multicastAddress")));
    _trt__SetAudioEncoderConfiguration request;
    request.Configuration = configuration;
    request.ForcePersistence = false;
    _trt__SetAudioEncoderConfigurationResponse response;
    if (media->SetAudioEncoderConfiguration(&request, response) != SOAP_OK)
        throwSoapError(media->soap(), "Can't set audio encoder configuration");
}

void AudioSource::setGenericAudioEncoder2Settings() {
    auto media2 = binding<Media2Binding>(device_->serviceAddresses().media2.address);
    const std::string profileToken = device_->getMediaProfile(static_cast<int>(index_), 0).profileToken;
    const std::string codec = codecName();
    tt__AudioEncoder2Configuration* configuration = requestAudioEncoder2Parameters(*media2, encoderConfigurationToken_);
    configuration->Encoding = getEncodingMimeNameFromCodec(media2->soap(), codec);
    const std::vector<tt__AudioEncoder2ConfigurationOptions*> options =
        requestAudioEncoder2ConfigurationOptions(*media2, encoderConfigurationToken_, profileToken);
    const tt__AudioEncoder2ConfigurationOptions* entry = nullptr;
    for (const tt__AudioEncoder2ConfigurationOptions* option : options)
        if (!entry && option && option->Encoding == configuration->Encoding)
            entry = option;
    if (!entry) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::AudioSource::setGenericAudioEncoder2Settings")
            << "OnvifUtil. Can't find compatible audio encoder configuration for codec " << codec;
        throwError(ERR_IMPOSSIBLE_REQUEST, NO_ENCODER);
    }
    chooseGenericValue(params(), "bitRate", entry->BitrateList, configuration->Bitrate);
    chooseGenericValue(params(), "samplerate", entry->SampleRateList, configuration->SampleRate);
    if (isSet(params(), "multicastAddress"))
        setMulticastConfiguration(media2->soap(), configuration->Multicast,
                                  boost::any_cast<std::string>(params().getPersistentParam("multicastAddress")));
    _ns2__SetAudioEncoderConfiguration request;
    request.Configuration = configuration;
    ns2__SetConfigurationResponse response;
    if (media2->SetAudioEncoderConfiguration(&request, response) != SOAP_OK)
        throwSoapError(media2->soap(), "Can't set audio encoder configuration");
}

int AudioSource::initializeAudioSource() {
    if (initialized_.load() == 1)
        return 1;
    try {
        const MediaProfile profile = device_->getMediaProfile(static_cast<int>(index_), 0);
        const ServiceAddresses addresses = device_->serviceAddresses();
        if (device_->isMedia2Used()) {
            std::string sourceToken;
            if (!addresses.deviceIO.address.empty())
                sourceToken =
                    requestDeviceIOAudioSources(*binding<DeviceIOBinding>(addresses.deviceIO.address), index_);
            else if (!addresses.media.address.empty())
                sourceToken = requestAudioSources(*binding<MediaBinding>(addresses.media.address), index_);
            if (profile.audioSourceToken == sourceToken && !profile.audioSourceConfigurationToken.empty() &&
                !profile.audioEncoderConfigurationToken.empty()) {
                encoderConfigurationToken_ = profile.audioEncoderConfigurationToken;
            } else {
                auto media2 = binding<Media2Binding>(addresses.media2.address);
                addAudioSourceConfigurationToProfile(*media2, sourceToken, profile.profileToken);
                const std::vector<tt__AudioEncoder2Configuration*> encoders =
                    requestAudioEncoder2Configurations(*media2, profile.profileToken, std::string());
                if (encoders.empty() || !encoders.front())
                    QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::AudioSource::initializeAudioSource")
                        << "getAudioEncoderConfigurationsResponse is empty";
                else
                    encoderConfigurationToken_ = encoders.front()->token;
                addMedia2ConfigurationToProfile(*media2, profile.profileToken, CONFIGURATION_AUDIO_ENCODER,
                                                encoderConfigurationToken_);
            }
        } else {
            auto media = binding<MediaBinding>(addresses.media.address);
            const std::string sourceToken = requestAudioSources(*media, index_);
            addAudioSourceConfigurationToProfile(*media, sourceToken, profile.profileToken);
            encoderConfigurationToken_ = addAudioEncoderConfigurationToProfile(*media, profile.profileToken, index_);
        }
    } catch (const std::exception& e) {
        // A step the Stop cut is no failure; it runs again at the next session.
        if (session_.stopped())
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, "OnvifUtil::AudioSource::initializeAudioSource")
                << "OnvifUtil: audio source initialization ended by the stop";
        else
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::AudioSource::initializeAudioSource")
                << "OnvifUtil: can't initialize audio source. std::exception - " << e.what();
        return 0;
    }
    std::int32_t expected = 0;
    initialized_.compare_exchange_strong(expected, 1);
    return 0;
}

} // namespace OnvifUtil
