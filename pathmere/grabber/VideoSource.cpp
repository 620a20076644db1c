#include "grabber/VideoSource.h"

namespace QRN8 {
namespace Grabber_3_0 {

VideoSourceGeneric::VideoSourceGeneric() = default;

VideoSourceGeneric::~VideoSourceGeneric() {
    stop();
    channel_.reset();
}

void VideoSourceGeneric::start() {
    if (channel_)
        channel_->Start();
}

void VideoSourceGeneric::stop() {
    if (!channel_ || !running_.isSet())
        return;
    channel_->Stop();
    running_.waitUntilClear();
}

void VideoSourceGeneric::requestSnapshot(GDRV::ISnapshotHandler* handler) {
    if (channel_)
        channel_->MakeSnapshot(handler);
}

void VideoSourceGeneric::blockConfiguration(bool block) {
    if (channel_)
        channel_->BlockConfiguration(block);
}

unsigned int VideoSourceGeneric::getChannelId() const {
    return channel_ ? channel_->GetChannelId() : 0;
}

unsigned int VideoSourceGeneric::getStreamId() const {
    return channel_ ? channel_->GetStreamId() : 0;
}

void VideoSourceGeneric::applySettings() {
    applySettingsOf(channel_.get(), this);
}

bool VideoSourceGeneric::acquireDynamicParameters() {
    return acquireDynamicParametersOf(channel_.get(), this);
}

bool VideoSourceGeneric::supportsSettings() const {
    return queryContract<IAsyncAdjuster>(channel_.get()) != nullptr;
}

bool VideoSourceGeneric::supportsDynamicParameters() const {
    return queryContract<IDynamicParametersProvider>(channel_.get()) != nullptr;
}

const void* VideoSourceGeneric::QueryConstContract(const char* typeName) const {
    return answerContracts<GDRV::IVideoSourceHandler, IAsyncActionHandler, IDynamicParametersHandler,
                           ISettingsChangedHandler, GDRV::IChannelStatistic>(this, typeName);
}

void VideoSourceGeneric::Failed(IContract*, long code) {
    guarded("VideoSource::Failed", [&] { dynamicParametersReceived(errorCode(code), nullptr, 0); });
}

void VideoSourceGeneric::Started(IContract*) {
    if (running_.set())
        guarded("VideoSource::Started", [&] { started(); });
}

void VideoSourceGeneric::Stopped(IContract*) {
    if (!running_.isSet())
        return;
    guarded("VideoSource::Stopped", [&] { stopped(); });
    running_.clear();
}

void VideoSourceGeneric::SignalLost(IContract*, long) {
    guarded("VideoSource::SignalLost", [&] { signalLost(); });
}

void VideoSourceGeneric::MultimediaFrameReceived(IContract*, MFF::IMultimediaBuffer* buffer) {
    if (buffer == nullptr)
        return;
    guarded("VideoSource::MultimediaFrameReceived", [&] { frameReceived(driverOwner(buffer)); });
}

void VideoSourceGeneric::ReportStatistic(IContract*, const char* text, unsigned int length) {
    guarded("VideoSource::ReportStatistic", [&] { statisticReceived(text, length); });
}

void VideoSourceGeneric::Finished(IContract*, long code) {
    guarded("VideoSource::Finished", [&] { actionFinished(errorCode(code)); });
}

void VideoSourceGeneric::Finished(IContract*, const char* text, unsigned int length) {
    guarded("VideoSource::Finished", [&] { dynamicParametersReceived(errorCode(0), text, length); });
}

void VideoSourceGeneric::SettingsChanged(IContract*, const char* text, unsigned int length) {
    guarded("VideoSource::SettingsChanged", [&] { settingsChanged(text, length); });
}

VideoSource::VideoSource(const GDRV::DriverInfo* driverInfo, const GDRV::VideoSourceInfo* videoSourceInfo,
                         const GDRV::VideoStreamingInfo* streamingInfo)
    : videoSourceInfo_(videoSourceInfo), streamingInfo_(streamingInfo), driverInfo_(driverInfo) {}

const GDRV::VideoCodecInfo* VideoSource::getVideoCodecInfo() const {
    if (!streamingInfo_)
        return nullptr;
    if (!streamingInfo_->defaultCodec.empty())
        return findVideoCodecInfo(streamingInfo_->defaultCodec);
    return streamingInfo_->codecs.empty() ? nullptr : findVideoCodecInfo(streamingInfo_->codecs.front());
}

const GDRV::VideoCodecInfo* VideoSource::findVideoCodecInfo(const std::string& codecId) const {
    if (!driverInfo_)
        return nullptr;
    auto found = driverInfo_->videoCodecs.find(codecId);
    return found == driverInfo_->videoCodecs.end() ? nullptr : &found->second;
}

const void* VideoSource::QueryConstContract(const char* typeName) const {
    if (isContractKey<VideoSource>(typeName))
        return this;
    return VideoSourceGeneric::QueryConstContract(typeName);
}

} // namespace Grabber_3_0
} // namespace QRN8
