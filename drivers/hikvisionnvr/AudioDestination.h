// The audio back channel of a recorder: while a call is open, every frame the
// host pushes goes to the recorder's voice talk as it is, in one SDK call. The
// call logic is AudioDestinationBase's; this class opens and closes the voice
// talk, sends the frames and takes over changed parameters, all on the base's
// worker. The parameters never reach the recorder.
#pragma once

#include "AudioDestinationBase.h"
#include "hikvisionnvr/Device.h"

namespace HikvisionNvr {

class AudioDestination : public QRN8::Utility::AudioDestinationBase<Device> {
public:
    AudioDestination(QRN8::GDRV::IAudioDestinationHandler* handler, unsigned int index, Device* device);
    ~AudioDestination() override;

    void applySettings() override;
    void call() override;
    void teardownSession() override;
    void pushAudioFrame(boost::shared_ptr<QRN8::MFF::IAudioBuffer> frame) override;

private:
    QRN8::Utility::PropertySet codecDescriptors_;
    int voiceHandle_ = -1;
};

} // namespace HikvisionNvr
