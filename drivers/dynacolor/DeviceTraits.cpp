#include "dynacolor/DeviceTraits.h"

#include <algorithm>
#include <utility>

#include <boost/make_shared.hpp>

#include "RTSPStream.h"
#include "dynacolor/ModuleLog.h"
#include "dynacolor/ResolutionSelector.h"
#include "dynacolor/VideoSource.h"

namespace Dynacolor {

DeviceTraits::DeviceTraits(std::string root, std::string type)
    : cgiRoot(std::move(root)), deviceType(std::move(type)) {}

DeviceTraits::~DeviceTraits() = default;

QRN8::Utility::RTSPSource* DeviceTraits::getRtspSource(unsigned videoSource,
                                                       std::unique_lock<std::recursive_mutex>& lock) {
    lock = std::unique_lock<std::recursive_mutex>(rtspSourcesLock_);
    boost::shared_ptr<QRN8::Utility::RTSPSource>& source = rtspSources_[videoSource];
    if (!source)
        source = boost::make_shared<QRN8::Utility::RTSPSource>(videoSource, moduleLogger());
    return source.get();
}

void DeviceTraits::registerVideoSource(VideoSource* channel) {
    {
        std::lock_guard<std::recursive_mutex> guard(videoSourcesLock_);
        if (std::find(startedVideoSources_.begin(), startedVideoSources_.end(), channel) == startedVideoSources_.end())
            startedVideoSources_.push_back(channel);
    }
    notifyAudioSources();
}

void DeviceTraits::unregisterVideoSource(VideoSource* channel) {
    {
        std::lock_guard<std::recursive_mutex> guard(videoSourcesLock_);
        startedVideoSources_.erase(std::remove(startedVideoSources_.begin(), startedVideoSources_.end(), channel),
                                   startedVideoSources_.end());
    }
    notifyAudioSources();
}

void DeviceTraits::registerAudioSource(AudioStreamFollower* channel) {
    std::lock_guard<std::recursive_mutex> guard(audioSourcesLock_);
    if (std::find(audioSources_.begin(), audioSources_.end(), channel) == audioSources_.end())
        audioSources_.push_back(channel);
}

void DeviceTraits::unregisterAudioSource(AudioStreamFollower* channel) {
    std::lock_guard<std::recursive_mutex> guard(audioSourcesLock_);
    audioSources_.erase(std::remove(audioSources_.begin(), audioSources_.end(), channel), audioSources_.end());
}

void DeviceTraits::notifyAudioSources() {
    std::lock_guard<std::recursive_mutex> guard(audioSourcesLock_);
    for (AudioStreamFollower* channel : audioSources_)
        channel->reselectStream();
}

unsigned DeviceTraits::findStreamIdOfVideoSource(unsigned videoSource) {
    std::lock_guard<std::recursive_mutex> guard(videoSourcesLock_);
    for (VideoSource* channel : startedVideoSources_)
        if (channel->GetChannelId() == videoSource)
            return channel->GetStreamId();
    return 0;
}

void DeviceTraits::setAudioPort(std::uint16_t port) {
    std::lock_guard<std::recursive_mutex> guard(audioPortLock_);
    audioPort_ = port;
}

std::uint16_t DeviceTraits::getAudioPort() const {
    std::lock_guard<std::recursive_mutex> guard(audioPortLock_);
    return audioPort_;
}

void DeviceTraits::setCameraResolutions(unsigned videoSource, std::vector<std::string> entries) {
    std::lock_guard<std::recursive_mutex> guard(videoSourcesLock_);
    cameraResolutions_[videoSource] = std::move(entries);
}

// The place of a codec's resolution in the main-stream entry, as the device type's rules name it; NO_PLACE for a
// codec the type's rules do not name.
std::size_t DeviceTraits::entryOfCodec(const std::string& codec) const {
    if (deviceType == "hd-wdr")
        return codec == "mpeg4" ? 1 : codec == "h264" ? 2 : codec == "h264_2" ? 3 : 0;
    if (deviceType == "ip-ptz")
        return codec == "h264_2" ? 2 : codec == "h264" || codec == "jpeg" ? 0 : NO_PLACE;
    return codec == "jpeg" ? 0 : codec == "h264" ? 1 : codec == "h264_2" ? 2 : NO_PLACE;
}

std::string DeviceTraits::getResolutionUrl(VideoSource& caller) {
    static const char* const KNOWN[] = {"hd-wdr", "hd-wdr-1", "hd-wdr-minidome", "hd-wdr-lite", "ip-ptz", "nZH"};
    if (std::find_if(std::begin(KNOWN), std::end(KNOWN), [this](const char* t) { return deviceType == t; }) ==
        std::end(KNOWN)) {
        QRN8_LOG_ERROR(moduleLogger()) << " Dynacolor: unknown device type: " << deviceType;
        return joinEntries(std::vector<std::string>(3, DISABLE));
    }
    std::vector<std::string> e;
    {
        std::lock_guard<std::recursive_mutex> guard(videoSourcesLock_);
        auto camera = cameraResolutions_.find(caller.channel());
        if (camera != cameraResolutions_.end())
            e = camera->second;
    }
    // Every other place, and every other channel's stream, stays as the camera has it.
    const std::pair<std::string, std::string> stream = caller.getCodecAndResolution();
    const std::size_t place = entryOfCodec(stream.first);
    e.resize(std::max<std::size_t>(e.size(), 3), DISABLE);
    if (place == NO_PLACE)
        return joinEntries(e);
    if (e.size() <= place)
        e.resize(place + 1, DISABLE);
    if (!stream.second.empty())
        e[place] = stream.second;
    else if (e[place].empty() || e[place] == DISABLE)
        e[place] = caller.getDefaultResolutionFromStreaming(caller.streamIndex());
    return joinEntries(e);
}

std::string DeviceTraits::getResolutionUrlBySelector(const ResolutionSelector& selector, VideoSource* caller,
                                                     const std::string& restriction) {
    std::vector<VideoSource*> channels;
    {
        std::lock_guard<std::recursive_mutex> guard(videoSourcesLock_);
        channels = startedVideoSources_;
    }
    // A stream changed while it does not stream joins the streaming ones, last, so its change and its restriction
    // are not lost; a stream without a resolution of its own has its stream's default.
    if (std::find(channels.begin(), channels.end(), caller) == channels.end())
        channels.push_back(caller);
    std::vector<std::pair<std::string, std::string>> streams;
    for (VideoSource* channel : channels) {
        streams.push_back(channel->getCodecAndResolution());
        if (streams.back().second.empty())
            streams.back().second = channel->getDefaultResolutionFromStreaming(channel->streamIndex());
    }
    return joinEntries(selector.select(streams, restriction));
}

const std::vector<std::pair<std::string, std::string>>& makeSupportedBrands() {
    static const std::vector<std::pair<std::string, std::string>> brands = {
        {"Dynacolor", "/cgi-bin"}, {"InMotion", "/cgi-bin"},     {"eVidence", "/cgi-bin"}, {"Norvane", "/cgi-bin"},
        {"Sentry360", "/cgi-bin"}, {"Novus", "/cgi-bin"},        {"CERTIS", "/cgi-bin"},   {"EverFocus", "/cgi-bin"},
        {"Beward", "/cgi-bin"},    {"Optelecom", "/siqura-cgi"}, {"Flir", "/cgi-bin"},
    };
    return brands;
}

std::string cgiRootOfBrand(const char* brand) {
    if (brand)
        for (const auto& entry : makeSupportedBrands())
            if (entry.first == brand)
                return entry.second;
    return "/cgi-bin";
}

} // namespace Dynacolor
