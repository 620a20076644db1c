/*
 * Sends the host's audio to an ONVIF camera over an RTSP back channel. A call first applies the
 * pending settings over SOAP, attaching output and decoder configurations to the media profile,
 * and then posts the start of the session, which runs OPTIONS, DESCRIBE, SETUP and PLAY as a chain
 * of callbacks. Pushed frames are cut into packets by the filter chain and wait in the pacer until
 * PLAY has succeeded; each finished write is reported back to the pacer. The codec, the two G.711
 * laws and the refusal flag are members shared by the session callbacks and the push path, and are
 * set anew for each session.
 */
#include "onvif/AudioDestination.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include <boost/any.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/system_error.hpp>
#include <boost/variant/get.hpp>

#include "CodecHelpers.h"
#include "ErrorCodes.h"
#include "RtspConstants.h"
#include "Sdp.h"
#include "Url.h"
#include "onvif/DeviceBase.h"
#include "onvif/ModuleLog.h"
#include "onvif/Requests.h"
#include "onvif/gSoap/Bindings.h"
#include "soapH.h"

namespace OnvifUtil {

// Feature tag that handleOptions() puts into the RTSP Require header. RTSP obliges a server that
// does not know a required feature to reject the request instead of ignoring the header.
const char* const BACKCHANNEL_REQUIREMENT = "www.onvif.org/ver20/backchannel";

namespace {

const char FAILED_SETUP[] = "OnvifUtil. Failed to set up audio output:  boost::system::system_error - ";
const char FAILED_SETUP_UNEXPECTED[] = "OnvifUtil. Failed to set up audio output, unexpected exception: ";
const long ERR_NO_BACKCHANNEL = QRN8::ERR_INVALID_STATE;

// Gives a short form for the log: value 2 of the system category becomes "system:2".
std::string categoryAndValue(const boost::system::error_code& error) {
    return std::string(error.category().name()) + ":" + std::to_string(error.value());
}

// Returns 0 when no bit rate is stored, which listed() takes as "no preference". A stored value of
// another type than int makes any_cast throw, and applySettings() then answers ERR_INTERNAL.
int storedBitRate(const QRN8::Utility::ParametersContainer& params) {
    const boost::any stored = params.getPersistentParam("bitRate");
    return stored.empty() ? 0 : boost::any_cast<int>(stored);
}

// A missing list rejects everything, even 0, so this test must come before the one for 0. With the
// items 16, 24 and 32, the value 24 is accepted, 40 is refused, and 0 is accepted without looking
// at the items.
bool listed(const tt__IntItems* items, int value) {
    if (!items)
        return false;
    if (value == 0)
        return true;
    for (int item : items->Items)
        if (item == value)
            return true;
    return false;
}

std::string upperCase(std::string text) {
    // The lambda takes an unsigned char because std::toupper is undefined for negative values,
    // which a plain char above 127 can have.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Whether a track of that encoding takes what the host pushes in its codec: G.711 in either law (the other one is
// converted), G.726 and AAC as they are. A codec the description does not know is sent as pushed.
bool trackTakes(const std::string& codec, const std::string& encodingName) {
    // Encoding names in an SDP are case-insensitive, so "pcmu" has to count as "PCMU" before the
    // comparisons below.
    const std::string encoding = upperCase(encodingName);
    if (codec == "G.711")
        return g711LawOfEncoding(encoding) != G711Law::None;
    // rfind with position 0 is a prefix test, so names that carry a rate pass too: "G726-32" and
    // "AAL2-G726-32" both match.
    if (codec == "G.726")
        return encoding.rfind("G726", 0) == 0 || encoding.rfind("AAL2-G726", 0) == 0;
    if (codec == "AAC")
        return encoding == "MPEG4-GENERIC" || encoding == "MP4A-LATM";
    return true;
}

// The law of a pushed G.711 frame: a G.711 frame says it, any other frame counts as µ-law, the encoding the decoder
// configuration is chosen for; PCM samples are no G.711 at all.
G711Law lawOfFrame(QRN8::MFF::IAudioBuffer& frame) {
    if (auto* g711 = QRN8::queryContract<QRN8::MFF::IAudioBufferG7xx>(&frame)) {
        const QRN8::MFF::AudioEncoding encoding = g711->GetEncoding();
        // A frame of the G.7xx type in neither law yields None, and pushAudioFrame() then refuses
        // the call.
        return encoding == QRN8::MFF::AUDIO_G7XX_ENCODING_ALAW   ? G711Law::ALaw
               : encoding == QRN8::MFF::AUDIO_G7XX_ENCODING_ULAW ? G711Law::MuLaw
                                                                 : G711Law::None;
    }
    return frame.GetBufferType() == QRN8::MFF::BUFFER_AUDIO_PCM ? G711Law::None : G711Law::MuLaw;
}

} // namespace

// Translates the host's codec name into the encoding name looked for in the Media2 decoder
// options. An unknown codec gives an empty string, with which applyGenericSettings() matches no
// configuration.
std::string media2EncodingOfCodec(const std::string& codec) {
    if (codec == "G.711")
        return "PCMU";
    if (codec == "G.726")
        return "G726";
    if (codec == "AAC")
        return "MP4A-LATM";
    return std::string();
}

// The base class is constructed before the members, so context() can already be used to build
// client_.
AudioDestination::AudioDestination(QRN8::GDRV::IAudioDestinationHandler* handler, unsigned int index,
                                   CommonDevice* device)
    : AudioDestinationBase<CommonDevice>(handler, index, device), calls_(std::make_shared<CallGroup>()),
      client_(context(), moduleLogger()), rtpClock_(64000, 8000) {
    QRN8::Utility::audioDestinationInitializeParams(params(), index, device->deviceType(), device->driverInfo(),
                                                    &codecDescriptors_);
}

// The thread is joined in the destructor's body, while the client, pacer and chain still exist:
// the callbacks hold a bare this and must not run once the members are gone. The call group is
// aborted first, so that the join does not begin with calls still going on undisturbed.
AudioDestination::~AudioDestination() {
    calls_->abort();
    joinThread();
}

// Keeps the same order as the destructor: the calls are aborted before the base class takes the
// channel down and waits for its thread.
void AudioDestination::Destroy() {
    calls_->abort();
    AudioDestinationBase<CommonDevice>::Destroy();
}

// Makes a new SOAP binding for one piece of work. It is handed a pointer to the device's digest
// session, which all bindings made here share, so a binding must not outlive the device.
template <class Binding> std::unique_ptr<Binding> AudioDestination::binding(const std::string& address) {
    return std::make_unique<Binding>(address, device()->getConnectionInfo(), SoapWrapper::Logger(this, moduleLogger()),
                                     &device()->digestSession());
}

// Asks the device each time and caches nothing here, so a caller that needs the same token for
// several requests keeps its own copy.
std::string AudioDestination::profileToken() const {
    return device()->getMediaProfile(static_cast<int>(channelIndex()), 0).profileToken;
}

// Takes the pending settings as one batch, brings the camera's profile in line with them and
// answers the batch with a single code. Without a batch it returns at once and sends nothing to
// the camera. Failures in the SOAP work are turned into the answer's code and do not reach call().
void AudioDestination::applySettings() {
    const CallGroup::Scope scope(calls_);
    QRN8::Utility::BatchAnswer batch = params().takeBatch(source());
    if (!batch)
        return;
    // The values are stored before the SOAP work because decodingCodec() and storedBitRate() read
    // the algorithm and bit rate back from params(). They stay stored even if the camera then
    // refuses them.
    params().updateParams(batch.values());
    long code = 0;
    try {
        const ServiceAddresses addresses = device()->serviceAddresses();
        if (device()->isMedia2Used()) {
            auto media2 = binding<Media2Binding>(addresses.media2.address);
            addMedia2AudioConfigurations(*media2);
            // For a device that is not generic, the configurations added above are all that is
            // needed, so the answer is success.
            code = device()->isGeneric() ? applyGenericSettings(*media2) : 0;
        } else {
            auto media = binding<MediaBinding>(addresses.media.address);
            addAudioOutputConfigurationToProfile(*media);
            if (device()->isGeneric()) {
                code = applyGenericSettings(*media);
            } else {
                // No codec is matched for a device that is not generic: the first compatible
                // decoder configuration is used.
                requestAudioDecoderConfiguration(*media);
                code = 0;
            }
        }
    } catch (const boost::system::system_error& e) {
        // system_error derives from std::exception, so this handler must stand first; otherwise
        // its error code would be lost and each such failure answered with ERR_INTERNAL.
        QRN8_LOG_ERROR(moduleLogger()) << FAILED_SETUP << e.what();
        code = QRN8::Utility::translateSystemError(e.code());
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(moduleLogger()) << FAILED_SETUP_UNEXPECTED << e.what();
        code = QRN8::ERR_INTERNAL;
    }
    // Reached after success and after either handler, so the host gets its answer when the SOAP
    // work throws as well.
    batch.finish(code);
}

// Lets the camera name the output configurations that fit the profile and attaches the first one.
// It throws when there is none, which applySettings() turns into the batch's code.
void AudioDestination::addAudioOutputConfigurationToProfile(MediaBinding& binding) {
    const std::string profile = profileToken();
    _trt__GetCompatibleAudioOutputConfigurations request;
    request.ProfileToken = profile;
    _trt__GetCompatibleAudioOutputConfigurationsResponse response;
    if (binding.GetCompatibleAudioOutputConfigurations(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to get audio output configurations");
    // Emptiness is tested first because front() on an empty vector is undefined; the second test
    // catches a null entry before its token is read below.
    if (response.Configurations.empty() || !response.Configurations.front())
        throwError(ERR_NO_BACKCHANNEL, "This device does not support audio back channel for this profile");
    _trt__AddAudioOutputConfiguration add;
    add.ProfileToken = profile;
    add.ConfigurationToken = response.Configurations.front()->token;
    _trt__AddAudioOutputConfigurationResponse added;
    if (binding.AddAudioOutputConfiguration(&add, added) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to add audio output configuration to profile");
}

// Used for devices that are not generic. A null first entry is left to
// addAudioDecoderConfigurationToProfile(), which throws for it.
void AudioDestination::requestAudioDecoderConfiguration(MediaBinding& binding) {
    _trt__GetCompatibleAudioDecoderConfigurations request;
    request.ProfileToken = profileToken();
    _trt__GetCompatibleAudioDecoderConfigurationsResponse response;
    if (binding.GetCompatibleAudioDecoderConfigurations(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to get audio decoder configurations");
    if (response.Configurations.empty())
        throwError(ERR_NO_BACKCHANNEL, "This device does not support audio decoder config for this profile");
    addAudioDecoderConfigurationToProfile(binding, response.Configurations.front());
}

void AudioDestination::addAudioDecoderConfigurationToProfile(MediaBinding& binding,
                                                             tt__AudioDecoderConfiguration* configuration) {
    if (!configuration)
        throwError(ERR_NO_BACKCHANNEL, "Can't add audio decoder - configuration is empty");
    _trt__AddAudioDecoderConfiguration request;
    request.ProfileToken = profileToken();
    request.ConfigurationToken = configuration->token;
    _trt__AddAudioDecoderConfigurationResponse response;
    if (binding.AddAudioDecoderConfiguration(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to add audio decoder configuration to profile");
}

// Completes the Media2 profile once per object. Only missing parts are sent: a profile that has an
// output token but no decoder token gets just the decoder request.
void AudioDestination::addMedia2AudioConfigurations(Media2Binding& binding) {
    if (media2ConfigurationsAdded_.load() == 1)
        return;
    const MediaProfile profile = device()->getMediaProfile(static_cast<int>(channelIndex()), 0);
    if (profile.audioOutputConfigurationToken.empty())
        addMedia2ConfigurationToProfile(binding, profile.profileToken, CONFIGURATION_AUDIO_OUTPUT, std::string());
    if (profile.audioDecoderConfigurationToken.empty())
        addMedia2ConfigurationToProfile(binding, profile.profileToken, CONFIGURATION_AUDIO_DECODER, std::string());
    // The flag is set only after both additions, so if one of them throws it stays 0 and the next
    // batch tries again. The expected value needs a variable because compare_exchange_strong
    // writes the found value back into it.
    std::int32_t expected = 0;
    media2ConfigurationsAdded_.compare_exchange_strong(expected, 1);
}

// Shared opening check of both applyGenericSettings() overloads. An empty offer throws, while an
// unset algorithm is logged and returned as an empty string, which the callers turn into
// ERR_GENERAL. The caller's name is passed in so that the log entry points to the overload and not
// to this helper.
std::string AudioDestination::decodingCodec(const char* caller,
                                            const std::vector<tt__AudioDecoderConfiguration*>& offered) {
    if (offered.empty())
        throwError(ERR_NO_BACKCHANNEL, "This device does not support audio decoder config for this profile");
    std::string codec =
        QRN8::Utility::getCurrentCodecProperty("algorithm", params(), device()->driverInfo()->audioCodecs);
    if (codec.empty())
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, QRN8::LoggerDetail::qualifiedFunctionName(caller).c_str())
            << "OnvifUtil: decoding algorithm is not set";
    return codec;
}

// Logs the failed search under the caller's name and returns the error code, so that a caller can
// end with a single return statement.
long AudioDestination::noDecoderFor(const char* caller, const std::string& codec, int bitRate) {
    QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, QRN8::LoggerDetail::qualifiedFunctionName(caller).c_str())
        << "OnvifUtil: can't find decoder configuration for codec " << codec << " with bitrate " << bitRate;
    return QRN8::ERR_GENERAL;
}

// Tries the decoder configurations in the camera's order and attaches the first whose options name
// the wanted encoding. For "AAC" that is "MP4A-LATM": a configuration offering only "PCMU" is
// passed over, and the next one offering "MP4A-LATM" is added. The bit rate plays no part in the
// choice here and appears only in the error log.
long AudioDestination::applyGenericSettings(Media2Binding& binding) {
    const std::string profile = profileToken();
    ns2__GetConfiguration request;
    // The request holds pointers to its strings, so this modifiable copy must live until the last
    // request in the loop has been sent.
    std::string token = profile;
    request.ProfileToken = &token;
    _ns2__GetAudioDecoderConfigurationsResponse response;
    if (binding.GetAudioDecoderConfigurations(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to get audio decoder configurations");
    const std::string codec = decodingCodec(__PRETTY_FUNCTION__, response.Configurations);
    if (codec.empty())
        return QRN8::ERR_GENERAL;
    const int bitRate = storedBitRate(params());
    const std::string encoding = media2EncodingOfCodec(codec);
    for (tt__AudioDecoderConfiguration* configuration : response.Configurations) {
        if (!configuration) {
            QRN8_LOG_WARNING(moduleLogger()) << "OnvifUtil: audio decoder config is empty";
            continue;
        }
        // A codec without a Media2 name can match nothing, so no options are requested for it and
        // the loop runs out into noDecoderFor().
        if (encoding.empty())
            continue;
        ns2__GetConfiguration optionsRequest;
        std::string configurationToken = configuration->token;
        optionsRequest.ConfigurationToken = &configurationToken;
        optionsRequest.ProfileToken = &token;
        _ns2__GetAudioDecoderConfigurationOptionsResponse options;
        // The result code is not looked at: if no options come back, nothing matches and the loop
        // moves on to the next configuration.
        binding.GetAudioDecoderConfigurationOptions(&optionsRequest, options);
        bool matched = false;
        for (const tt__AudioEncoder2ConfigurationOptions* option : options.Options)
            matched = matched || (option && option->Encoding == encoding);
        if (!matched)
            continue;
        addMedia2ConfigurationToProfile(binding, profile, CONFIGURATION_AUDIO_DECODER, configuration->token);
        return 0;
    }
    return noDecoderFor(__PRETTY_FUNCTION__, codec, bitRate);
}

// Media counterpart of the overload above. Here the options are split by codec, and a
// configuration is chosen by the bit rates listed for the current one. With "G.726" and 32, a list
// of 16 and 24 is passed over, while a list that contains 32 is taken.
long AudioDestination::applyGenericSettings(MediaBinding& binding) {
    const std::string profile = profileToken();
    _trt__GetCompatibleAudioDecoderConfigurations request;
    request.ProfileToken = profile;
    _trt__GetCompatibleAudioDecoderConfigurationsResponse response;
    if (binding.GetCompatibleAudioDecoderConfigurations(&request, response) != SOAP_OK)
        throwSoapError(binding.soap(), "Failed to get audio decoder configurations");
    const std::string codec = decodingCodec(__PRETTY_FUNCTION__, response.Configurations);
    if (codec.empty())
        return QRN8::ERR_GENERAL;
    const int bitRate = storedBitRate(params());
    for (tt__AudioDecoderConfiguration* configuration : response.Configurations) {
        if (!configuration) {
            QRN8_LOG_WARNING(moduleLogger()) << "OnvifUtil: audio decoder config is empty";
            continue;
        }
        _trt__GetAudioDecoderConfigurationOptions optionsRequest;
        std::string configurationToken = configuration->token;
        std::string token = profile;
        optionsRequest.ConfigurationToken = &configurationToken;
        optionsRequest.ProfileToken = &token;
        _trt__GetAudioDecoderConfigurationOptionsResponse options;
        binding.GetAudioDecoderConfigurationOptions(&optionsRequest, options);
        if (!options.Options)
            continue;
        // Stays null when the codec is unknown or the configuration has no options for it.
        // listed() then refuses the configuration, even when no bit rate is stored.
        const tt__IntItems* rates = nullptr;
        if (codec == "G.711" && options.Options->G711DecOptions)
            rates = options.Options->G711DecOptions->Bitrate;
        else if (codec == "G.726" && options.Options->G726DecOptions)
            rates = options.Options->G726DecOptions->Bitrate;
        else if (codec == "AAC" && options.Options->AACDecOptions)
            rates = options.Options->AACDecOptions->Bitrate;
        if (!listed(rates, bitRate))
            continue;
        addAudioDecoderConfigurationToProfile(binding, configuration);
        return 0;
    }
    return noDecoderFor(__PRETTY_FUNCTION__, codec, bitRate);
}

// The settings are applied before this returns, whereas the session start is only posted. A
// failure in the settings goes into the batch's answer and does not keep the session from being
// started.
void AudioDestination::call() {
    applySettings();
    post([this] { initializeMediaProfile(); });
}

// Prepares the state of one call and sends the first RTSP step. The pacer, chain, clock, laws and
// refusal flag are renewed here so that nothing is carried over from an earlier call. An exception
// on the way leads to a hang-up followed by CallEnded.
void AudioDestination::initializeMediaProfile() {
    const CallGroup::Scope scope(calls_);
    // A hang-up (or Destroy) that came while the settings were applied has had its teardown run already, before this
    // session existed: starting it now would leave a back channel that reads without end, and Destroy's join would
    // wait for it for ever. The call ends here instead, with its one CallEnded.
    if (idle()) {
        if (handler())
            handler()->CallEnded(source());
        return;
    }
    try {
        pacer_ = std::make_shared<AudioPacketPacer>(context(),
                                                    [this](const AudioPacket& packet) { sendAudioPacket(packet); });
        chain_ = std::make_unique<FilterChain>();
        chain_->stage<QRN8::Utility::PcmPacketizingFilter>().setPacketSize(BACKCHANNEL_PACKET_SIZE);
        // The sending filter gets its own reference to the pacer. teardownSession() resets pacer_
        // but leaves the chain in place, so a frame pushed afterwards still meets a living,
        // cancelled pacer instead of a null pointer.
        std::shared_ptr<AudioPacketPacer> pacer = pacer_;
        chain_->stage<OnvifAudioSendingFilter>().setSendFunction(
            [pacer](const AudioPacket& packet, const boost::posix_time::time_duration& offset) {
                pacer->push(packet, offset);
            });
        rtpClock_.reset();
        // The codec is fixed for the whole call: a change of the algorithm parameter while the
        // call runs takes effect with the next one.
        callCodec_ = QRN8::Utility::getCurrentCodecProperty("algorithm", params(), device()->driverInfo()->audioCodecs);
        if (callCodec_.empty())
            callCodec_ = "G.711";
        // None means that packets are sent unconverted; handleSdp() replaces it once the camera's
        // track is known. pushedLaw_ is likewise only a start value, overwritten by each G.711
        // frame.
        trackLaw_ = G711Law::None;
        pushedLaw_ = G711Law::MuLaw;
        refused_ = false;

        const std::string transport = getStringParameter(params(), "transportProtocol", std::string());
        if (!transport.empty())
            client_.setPreferredTransportProtocol(QRN8::Utility::RTSPClient::getTransportProtocol(transport.c_str()));

        const ServiceAddresses addresses = device()->serviceAddresses();
        const std::string profile = profileToken();
        // Read back from the client, so that the URL is requested for the client's own preference
        // when no transport parameter is stored.
        const int chosen = static_cast<int>(client_.getPreferredTransportProtocol());
        QRN8::Utility::UrlInfo url =
            device()->isMedia2Used()
                ? requestProfileRtspUri(*binding<Media2Binding>(addresses.media2.address), profile,
                                        device()->getConnectionInfo(), chosen, device()->overrideServiceAddress(),
                                        device()->getOverridedRTSPPort())
                : requestProfileRtspUri(*binding<MediaBinding>(addresses.media.address), profile,
                                        device()->getConnectionInfo(), chosen, device()->overrideServiceAddress(),
                                        device()->getOverridedRTSPPort());

        device()->trustAsDevice(client_);
        client_.setKeepAliveCommand(QRN8::http::RTSP_METHOD_SET_PARAMETER);
        // Emptied because handleOptions() adds the Require header to this set; without this, a
        // second call would already send it with OPTIONS.
        client_.persistentHeaders() = QRN8::http::HttpHeaders();
        // Nothing comes back on a back channel.
        client_.setRtpReadTimeout(boost::posix_time::pos_infin);
        client_.initialize(QRN8::Utility::genConnectionInfo(url), url.path,
                           [this](const boost::system::error_code& error) { handleSessionEnd(error); });
        // Only OPTIONS is started here. Each later step is started by the callback of the one
        // before it, so a failure stops the chain where it happens.
        client_.performDefaultSteps(
            QRN8::Utility::RTSPClient::STEP_OPTIONS,
            [this](const boost::system::error_code& error, const QRN8::Utility::RTSPClient::StepResult&) {
                handleOptions(error);
            },
            QRN8::http::HttpHeaders());
    } catch (const boost::system::system_error& e) {
        QRN8_LOG_ERROR(moduleLogger()) << FAILED_SETUP << e.what();
        processHangUp();
        if (handler())
            handler()->CallEnded(source());
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(moduleLogger()) << FAILED_SETUP_UNEXPECTED << e.what();
        processHangUp();
        if (handler())
            handler()->CallEnded(source());
    }
}

// Starts DESCRIBE after a successful OPTIONS. On an error it only tears the client down; CallEnded
// is left to handleSessionEnd().
void AudioDestination::handleOptions(const boost::system::error_code& error) {
    if (error) {
        QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil: failed to start call: " << categoryAndValue(error);
        client_.teardown(error);
        return;
    }
    // Added as a persistent header so that SETUP and PLAY carry it as well as DESCRIBE. An ONVIF
    // camera lists its back-channel track in the SDP only when the request asks for it this way.
    client_.persistentHeaders().add(QRN8::http::RTSP_HEADER_REQUIRE, BACKCHANNEL_REQUIREMENT);
    client_.performDefaultSteps(
        QRN8::Utility::RTSPClient::STEP_DESCRIBE,
        [this](const boost::system::error_code& failed, const QRN8::Utility::RTSPClient::StepResult& result) {
            handleSdp(failed, result);
        },
        QRN8::http::HttpHeaders());
}

// Looks for the first track with direction 1, the sendonly one, and sets up that track alone.
// Whether it fits or not, the search ends there: an unfit codec refuses the call and later tracks
// are not tried.
void AudioDestination::handleSdp(const boost::system::error_code& error,
                                 const QRN8::Utility::RTSPClient::StepResult& result) {
    if (error) {
        QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil: failed request sdp: " << categoryAndValue(error);
        client_.teardown(error);
        return;
    }
    // A step can succeed without bringing a description, and the result must not be dereferenced
    // then.
    if (!result) {
        QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil: boost::bad_get " << boost::bad_get().what();
        client_.teardown(QRN8::Utility::makeErrorCode(QRN8::ERR_INTERNAL));
        return;
    }
    std::vector<QRN8::Utility::SDP::MediaTrack> tracks;
    if (!QRN8::Utility::SDP::getMediaTracksFromSDP(*result, tracks)) {
        QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil Failed to parse sdp";
        client_.teardown(QRN8::Utility::makeErrorCode(QRN8::ERR_INTERNAL));
        return;
    }
    for (const QRN8::Utility::SDP::MediaTrack& track : tracks) {
        if (track.direction != 1)
            continue;
        // Tested before the track is added, so nothing is set up for audio the camera could not
        // decode. A "G.711" call passes with a PCMA track, but is refused with an MPEG4-GENERIC
        // one.
        if (!trackTakes(callCodec_, track.format.encodingName)) {
            refuseCall("the camera's back channel takes " + track.format.encodingName + ", which " + callCodec_ +
                       " cannot be converted into");
            return;
        }
        // Remembered for sendAudioPacket(), which compares it with the law of the pushed frames.
        trackLaw_ = g711LawOfEncoding(track.format.encodingName);
        track_ = client_.addTrack(QRN8::Utility::RTSPClient::TrackInitializer(track, client_));
        client_.performDefaultSteps(
            QRN8::Utility::RTSPClient::STEP_SETUP | QRN8::Utility::RTSPClient::STEP_PLAY,
            [this](const boost::system::error_code& failed, const QRN8::Utility::RTSPClient::StepResult&) {
                handlePlay(failed);
            },
            QRN8::http::HttpHeaders());
        return;
    }
    // Reached only when no track has direction 1, since the loop returns at the first one that
    // does.
    QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil Cannot find track with sendonly attribute for backchannel.";
    client_.teardown(QRN8::Utility::makeErrorCode(QRN8::ERR_UNSUPPORTED));
}

// Opens the pacer first and then reports CallStarted. The pacer may be gone already if the session
// was torn down while PLAY was under way, hence the null test.
void AudioDestination::handlePlay(const boost::system::error_code& error) {
    if (error) {
        QRN8_LOG_INFO(moduleLogger()) << "Onvif: error sending play comand: " << error.message();
        client_.teardown(error);
        return;
    }
    // Audio pushed since Call waits in the pacer until now.
    if (pacer_)
        pacer_->open();
    if (handler())
        handler()->CallStarted(source());
}

// Given to the client as its session-end callback. An end with an error still has to run the
// hang-up; teardownSession() asks for its teardown with an empty code. CallEnded is reported in
// both cases, after the hang-up.
void AudioDestination::handleSessionEnd(const boost::system::error_code& error) {
    if (error)
        processHangUp();
    if (handler())
        handler()->CallEnded(source());
}

// Ends a call whose audio cannot be used by the camera. The flag is set first so that
// pushAudioFrame() drops further frames and does not refuse the call a second time; the host
// learns the reason code through Failed before the teardown begins. The next session start clears
// the flag.
void AudioDestination::refuseCall(const std::string& why) {
    refused_ = true;
    QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil: call refused: " << why;
    if (handler())
        handler()->Failed(source(), QRN8::ERR_UNSUPPORTED);
    client_.teardown(QRN8::Utility::makeErrorCode(QRN8::ERR_UNSUPPORTED));
}

// Cuts a frame into packets and hands them to the sending filter, which passes them to the pacer.
// Frames that arrive before the first session start, when there is no chain yet, or after a
// refusal are dropped silently.
void AudioDestination::pushAudioFrame(boost::shared_ptr<QRN8::MFF::IAudioBuffer> frame) {
    if (!chain_ || refused_)
        return;
    // The law is checked only for G.711 calls; frames of other codecs pass through as they are.
    if (callCodec_ == "G.711") {
        const G711Law law = lawOfFrame(*frame);
        if (law == G711Law::None) {
            refuseCall("a pushed frame is no G.711 code");
            return;
        }
        pushedLaw_ = law;
    }
    using Range = QRN8::Utility::PcmPacketizingFilter::Range;
    const char* data = reinterpret_cast<const char*>(frame->GetData());
    // The range only points into the frame's memory, which the shared pointer held by this
    // function keeps alive through the loop.
    Range input(data, data + frame->GetSize());
    auto& packetizer = chain_->stage<QRN8::Utility::PcmPacketizingFilter>();
    auto& sender = chain_->stage<OnvifAudioSendingFilter>();
    while (!input.empty()) {
        Range packet = packetizer.process(input);
        // The packetizer may have no packet to give although input was left. Leaving here keeps an
        // empty range from reaching the sender.
        if (packet.empty())
            break;
        // The sender returns what it did not take, and the packetizer must be told before it is
        // asked for the next packet.
        Range rest = sender.process(packet);
        packetizer.consume(rest);
    }
}

// Called by the pacer for each packet that is due. The watchdog is armed before the write and
// cancelled in handleWritePacket(), so it covers the time the write is pending.
void AudioDestination::sendAudioPacket(const AudioPacket& packet) {
    armWatchdog();
    // The camera decodes its track's law: µ-law bytes as PCMA would be noise. Each packet is sent once, so it is
    // converted where it lies.
    if (trackLaw_ != G711Law::None && pushedLaw_ != trackLaw_)
        convertG711(packet->data(), packet->size(), pushedLaw_, trackLaw_);
    // The clock is advanced by the packet's bytes and not by elapsed time, so late sending does
    // not distort the time stamps.
    const unsigned int stamp = rtpClock_.inc(static_cast<unsigned int>(packet->size())).toFrequency();
    client_.sendPacket(track_, reinterpret_cast<const char*>(packet->data()), static_cast<unsigned>(packet->size()),
                       stamp, [this](const boost::system::error_code& error) { handleWritePacket(error); });
}

// Cancels the watchdog whatever the outcome, since the write is over. Only a successful write is
// reported to the pacer; a failed one tears the session down.
void AudioDestination::handleWritePacket(const boost::system::error_code& error) {
    cancelWatchdog();
    if (error) {
        QRN8_LOG_INFO(moduleLogger()) << "Onvif: failed to write packet: " << error.message();
        client_.teardown(error);
        return;
    }
    // The session may have been torn down while the write was pending, which leaves pacer_ null.
    if (pacer_)
        pacer_->written();
}

// Stops the sending side before the RTSP session. cancel() is needed besides reset() because the
// sending filter holds another reference, so dropping this one does not destroy the pacer.
void AudioDestination::teardownSession() {
    if (pacer_) {
        pacer_->cancel();
        pacer_.reset();
    }
    client_.teardown(boost::system::error_code());
}

} // namespace OnvifUtil
