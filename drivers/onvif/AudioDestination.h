// The audio back channel of an ONVIF device: a call attaches an audio output and a decoder configuration to the
// profile of the channel's index, opens an RTSP session that requires the ONVIF back-channel feature, sets up the
// session's "sendonly" track and sends the pushed audio as RTP, 160 bytes every 20 ms.
//
// Threading: everything but the host's calls into the base runs on the base's worker.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <boost/weak_ptr.hpp>

#include "AudioDestinationBase.h"
#include "PcmPacketizingFilter.h"
#include "RTSPClient.h"
#include "StreamFilter.h"
#include "onvif/AudioPacketPacer.h"
#include "onvif/G711Laws.h"

class MediaBinding;
class Media2Binding;
class tt__AudioDecoderConfiguration;

namespace OnvifUtil {

class CallGroup;
class CommonDevice;

// The Require tag of the ONVIF Streaming Specification's audio back channel.
extern const char* const BACKCHANNEL_REQUIREMENT;
constexpr unsigned int BACKCHANNEL_PACKET_SIZE = 160;

// The Media2 encoding name of a codec ("G.711" PCMU, "G.726" G726, "AAC" MP4A-LATM); empty for any other.
std::string media2EncodingOfCodec(const std::string& codec);

class AudioDestination : public QRN8::Utility::AudioDestinationBase<CommonDevice> {
public:
    using FilterChain = QRN8::Utility::StreamFilter<QRN8::Utility::PcmPacketizingFilter, OnvifAudioSendingFilter>;

    AudioDestination(QRN8::GDRV::IAudioDestinationHandler* handler, unsigned int index, CommonDevice* device);
    ~AudioDestination() override;

    // Cuts the worker's SOAP call in progress first: the join waits for no device that holds its answer.
    void Destroy() override;

    void applySettings() override;
    void call() override;
    void teardownSession() override;
    void pushAudioFrame(boost::shared_ptr<QRN8::MFF::IAudioBuffer> frame) override;

    virtual long applyGenericSettings(Media2Binding& binding);
    virtual long applyGenericSettings(MediaBinding& binding);
    virtual void sendAudioPacket(const AudioPacket& packet);
    virtual void addAudioOutputConfigurationToProfile(MediaBinding& binding);
    virtual void addMedia2AudioConfigurations(Media2Binding& binding);
    virtual void requestAudioDecoderConfiguration(MediaBinding& binding);
    virtual void addAudioDecoderConfigurationToProfile(MediaBinding& binding,
                                                       tt__AudioDecoderConfiguration* configuration);
    virtual void initializeMediaProfile();

    QRN8::Utility::RTSPClient& rtspClient() { return client_; }
    using AudioDestinationBase<CommonDevice>::worker;

private:
    // Both media services look for a decoder configuration alike; the logs carry the caller's name.
    // The codec the settings name for decoding; empty, and logged, when none is set. Throws when offered is empty.
    std::string decodingCodec(const char* caller, const std::vector<tt__AudioDecoderConfiguration*>& offered);
    long noDecoderFor(const char* caller, const std::string& codec, int bitRate);
    void handleOptions(const boost::system::error_code& error);
    void handleSdp(const boost::system::error_code& error, const QRN8::Utility::RTSPClient::StepResult& result);
    void handlePlay(const boost::system::error_code& error);
    void handleSessionEnd(const boost::system::error_code& error);
    void handleWritePacket(const boost::system::error_code& error);
    template <class Binding> std::unique_ptr<Binding> binding(const std::string& address);
    std::string profileToken() const;
    // A call the camera's track or the pushed audio cannot serve ends with 8, said to the handler and logged.
    void refuseCall(const std::string& why);

    // The SOAP calls of the worker's hooks (the call's and the settings' profile set-up, the stream URI).
    std::shared_ptr<CallGroup> calls_;
    QRN8::Utility::PropertySet codecDescriptors_;
    std::shared_ptr<AudioPacketPacer> pacer_;
    QRN8::Utility::RTSPClient client_;
    boost::weak_ptr<QRN8::Utility::RTSPClient::MediaTrack> track_;
    QRN8::Utility::PCMTimeStampGenerator rtpClock_;
    std::unique_ptr<FilterChain> chain_;
    std::atomic<std::int32_t> media2ConfigurationsAdded_{0};
    // Per call: the codec the host pushes ("algorithm" of its codec), the law of the camera's track and of the
    // audio pushed (G.711 only), and whether the call was refused.
    std::string callCodec_;
    G711Law trackLaw_ = G711Law::None;
    G711Law pushedLaw_ = G711Law::MuLaw;
    bool refused_ = false;
};

} // namespace OnvifUtil
