// The audio input channel: a receiver on the RTSP stream that the device's
// video channel of the same number uses, taking that stream's audio track.
// When the video side changes stream the traits ask it to follow
// (reselectStream, under the traits' audio lock); the move leaves the old
// stream with a completion and never waits for a stream thread.
#pragma once

#include <memory>
#include <mutex>

#include "RTSPReceivers.h"
#include "dynacolor/DeviceTraits.h"
#include "dynacolor/SourceSupport.h"

namespace Dynacolor {

class Device;

class AudioSource : public QRN8::Utility::RTSPReceiverAudioSource<Device>, public AudioStreamFollower {
public:
    typedef QRN8::Utility::RTSPReceiverAudioSource<Device> Base;

    AudioSource(QRN8::GDRV::IAudioSourceHandler* handler, unsigned index, QRN8::MFF::IMultimediaFrameFactory* factory,
                Device* device);
    ~AudioSource() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Start() override;
    void Stop() override;
    void Destroy() override;

    QRN8::Utility::RTSPStream& getRtspStream() override;
    void applySettings() override;
    void reselectStream() override;

    // The video side names the device; this channel only listens.
    boost::shared_ptr<QRN8::asio::ConnectionInfo> getConnectionInfo(unsigned, unsigned) override;
    bool initializeTrack(const QRN8::Utility::SDP::MediaTrack& track,
                         QRN8::Utility::DynamicStreamFilter& filter) override;

    // The update request of one batch's changes; empty when nothing is to be written. Throws boost::bad_any_cast
    // for a value of the wrong type and std::invalid_argument (code 10) for a codec or PCM rate without a value.
    std::string composeSettings(const QRN8::Utility::ParameterMap& changed);

private:
    QRN8::Utility::PropertySet initialValues_;
    // The batches whose update waits for the camera's reply; the destructor answers them.
    std::shared_ptr<BatchAnswers> answers_ = std::make_shared<BatchAnswers>();
    // Start's choice of its stream and the move between streams meet here; always taken after the traits' locks,
    // never held while the handler hears of it.
    std::mutex streamLock_;
};

} // namespace Dynacolor
