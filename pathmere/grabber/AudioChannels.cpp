#include "AudioChannels.h"

namespace QRN8 {
namespace Grabber_3_0 {

AudioSourceGeneric::AudioSourceGeneric() = default;

AudioSourceGeneric::~AudioSourceGeneric() {
    stop();
    channel_.reset();
}

void AudioSourceGeneric::start() {
    if (channel_)
        channel_->Start();
}

void AudioSourceGeneric::stop() {
    if (channel_)
        channel_->Stop();
    running_.waitUntilClear();
}

unsigned int AudioSourceGeneric::getChannelId() const {
    return channel_ ? channel_->GetChannelId() : 0;
}

void AudioSourceGeneric::applySettings() {
    applySettingsOf(channel_.get(), this);
}

bool AudioSourceGeneric::acquireDynamicParameters() {
    return acquireDynamicParametersOf(channel_.get(), this);
}

const void* AudioSourceGeneric::QueryConstContract(const char* typeName) const {
    return answerContracts<GDRV::IAudioSourceHandler, IAsyncActionHandler, IDynamicParametersHandler>(this, typeName);
}

void AudioSourceGeneric::Failed(IContract*, long code) {
    guarded("AudioSource::Failed", [&] { dynamicParametersReceived(errorCode(code), nullptr, 0); });
}

void AudioSourceGeneric::Started(IContract*) {
    running_.set();
    guarded("AudioSource::Started", [&] { started(); });
}

void AudioSourceGeneric::Stopped(IContract*) {
    guarded("AudioSource::Stopped", [&] { stopped(); });
    running_.clear();
}

void AudioSourceGeneric::SignalLost(IContract*, long) {
    guarded("AudioSource::SignalLost", [&] { signalLost(); });
}

void AudioSourceGeneric::MultimediaFrameReceived(IContract*, MFF::IMultimediaBuffer* buffer) {
    if (buffer == nullptr)
        return;
    guarded("AudioSource::MultimediaFrameReceived", [&] { frameReceived(driverOwner(buffer)); });
}

void AudioSourceGeneric::Finished(IContract*, long code) {
    guarded("AudioSource::Finished", [&] { actionFinished(errorCode(code)); });
}

void AudioSourceGeneric::Finished(IContract*, const char* text, unsigned int length) {
    guarded("AudioSource::Finished", [&] { dynamicParametersReceived(errorCode(0), text, length); });
}

namespace {
const GDRV::CodecInfo* codecOf(const GDRV::DriverInfo* driverInfo, const std::string& id) {
    if (!driverInfo)
        return nullptr;
    auto found = driverInfo->audioCodecs.find(id);
    return found == driverInfo->audioCodecs.end() ? nullptr : &found->second;
}
} // namespace

const GDRV::CodecInfo* AudioSource::getAudioCodecInfo() const {
    if (!info_)
        return nullptr;
    if (!info_->defaultCodec.empty())
        return codecOf(driverInfo_, info_->defaultCodec);
    return info_->codecs.empty() ? nullptr : codecOf(driverInfo_, info_->codecs.front());
}

const GDRV::CodecInfo* AudioSource::findAudioCodecInfo(const std::string& id) const {
    return codecOf(driverInfo_, id);
}

AudioDestinationGeneric::AudioDestinationGeneric() = default;

AudioDestinationGeneric::~AudioDestinationGeneric() {
    channel_.reset();
}

long AudioDestinationGeneric::pushAudioFrame(MFF::IAudioBuffer* frame) {
    if (!channel_) {
        if (frame)
            frame->Destroy();
        return ERR_UNSUPPORTED;
    }
    return channel_->PushAudioFrame(frame);
}

void AudioDestinationGeneric::call() {
    if (channel_)
        channel_->Call();
}

void AudioDestinationGeneric::hangUp() {
    if (channel_)
        channel_->HangUp();
}

void AudioDestinationGeneric::applySettings() {
    applySettingsOf(channel_.get(), this);
}

bool AudioDestinationGeneric::acquireDynamicParameters() {
    return acquireDynamicParametersOf(channel_.get(), this);
}

unsigned int AudioDestinationGeneric::getChannelId() const {
    return channel_ ? channel_->GetChannelId() : 0;
}

const void* AudioDestinationGeneric::QueryConstContract(const char* typeName) const {
    return answerContracts<IAsyncActionHandler, GDRV::IAudioDestinationHandler, IDynamicParametersHandler>(this,
                                                                                                           typeName);
}

void AudioDestinationGeneric::Failed(IContract*, long code) {
    guarded("AudioDestination::Failed", [&] { dynamicParametersReceived(errorCode(code), nullptr, 0); });
}

void AudioDestinationGeneric::CallStarted(IContract*) {
    guarded("AudioDestination::CallStarted", [&] { callStarted(); });
}

void AudioDestinationGeneric::CallEnded(IContract*) {
    guarded("AudioDestination::CallEnded", [&] { callEnded(); });
}

void AudioDestinationGeneric::Finished(IContract*, long code) {
    guarded("AudioDestination::Finished", [&] { actionFinished(errorCode(code)); });
}

void AudioDestinationGeneric::Finished(IContract*, const char* text, unsigned int length) {
    guarded("AudioDestination::Finished", [&] { dynamicParametersReceived(errorCode(0), text, length); });
}

} // namespace Grabber_3_0
} // namespace QRN8
