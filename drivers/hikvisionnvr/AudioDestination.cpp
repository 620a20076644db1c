#include "hikvisionnvr/AudioDestination.h"

#include "CodecHelpers.h"
#include "ErrorCodes.h"
#include "HCNetSDK.h"
#include "LoggerHelper.h"
#include "hikvisionnvr/ModuleLog.h"

namespace HikvisionNvr {

namespace {

// Audio from the recorder is not used.
void ignoreVoiceData(int, char*, unsigned int, unsigned char, void*) {}

} // namespace

AudioDestination::AudioDestination(QRN8::GDRV::IAudioDestinationHandler* handler, unsigned int index, Device* device)
    : AudioDestinationBase<Device>(handler, index, device) {
    QRN8::Utility::audioDestinationInitializeParams(params(), index, device->deviceType(), device->driverInfo(),
                                                    &codecDescriptors_);
}

AudioDestination::~AudioDestination() {
    joinThread();
}

void AudioDestination::call() {
    const long login = device()->getLoginId();
    if (login < 0) {
        QRN8_LOG_ERROR(moduleLogger()) << "Hikvision: not connected to device, can't start work audio destination.";
        processHangUp();
        if (handler())
            handler()->Failed(source(), QRN8::ERR_INTERNAL);
        return;
    }
    voiceHandle_ = NET_DVR_StartVoiceCom_MR_V30(static_cast<int>(login), channelIndex() + 1, &ignoreVoiceData, nullptr);
    if (voiceHandle_ >= 0) {
        if (handler())
            handler()->CallStarted(source());
        return;
    }
    QRN8_LOG_ERROR(moduleLogger())
        << "Hikvision: \"NET_DVR_StartVoiceCom_MR_V30\" return error, can't start work audio destination.";
    processHangUp();
    if (handler())
        handler()->Failed(source(), QRN8::ERR_INTERNAL);
}

void AudioDestination::teardownSession() {
    cancelWatchdog();
    NET_DVR_StopVoiceCom(voiceHandle_);
    voiceHandle_ = -1;
    if (handler())
        handler()->CallEnded(source());
}

void AudioDestination::pushAudioFrame(boost::shared_ptr<QRN8::MFF::IAudioBuffer> frame) {
    if (!frame)
        return;
    armWatchdog();
    const bool sent =
        NET_DVR_VoiceComSendData(voiceHandle_, reinterpret_cast<char*>(frame->GetData()), frame->GetSize()) != 0;
    if (sent) {
        cancelWatchdog();
        return;
    }
    QRN8_LOG_WARNING(moduleLogger()) << "Hikvision: \"NET_DVR_VoiceComSendData\" return error: "
                                     << NET_DVR_GetLastError();
    processHangUp();
}

void AudioDestination::applySettings() {
    QRN8::Utility::BatchAnswer batch = params().takeBatch(source());
    if (!batch)
        return;
    params().updateParams(batch.values());
    batch.finish(0);
}

} // namespace HikvisionNvr

namespace HikvisionNvr {

QRN8::GDRV::IAudioDestination* createAudioDestination(QRN8::GDRV::IAudioDestinationHandler* handler, unsigned int index,
                                                      Device* device) {
    return new AudioDestination(handler, index, device);
}

} // namespace HikvisionNvr
