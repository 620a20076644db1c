#include "dynacolor/DeviceTraits.h"

#include <algorithm>
#include <utility>

#include <boost/make_shared.hpp>

#include "RTSPStream.h"
#include "dynacolor/ModuleLog.h"
#include "dynacolor/ResolutionSelector.h"
#include "dynacolor/VideoSource.h"

namespace Dynacolor {

namespace {


bool neither(const std::string& value, const char* a, const char* b) {
    return value != a && value != b;
}

} // namespace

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

// The place of a codec's resolution in the main-stream entry, as the rules below fill it.
std::size_t DeviceTraits::entryOfCodec(const std::string& codec) const {
    if (deviceType == "hd-wdr")
        return codec == "mpeg4" ? 1 : codec == "h264" ? 2 : codec == "h264_2" ? 3 : 0;
    if (deviceType == "ip-ptz")
        return codec == "h264_2" ? 2 : 0;
    return codec == "h264" ? 1 : codec == "h264_2" ? 2 : 0;
}

std::string DeviceTraits::getResolutionUrl(VideoSource* caller) {
    std::vector<std::string> e(3, DISABLE);
    static const char* const KNOWN[] = {"hd-wdr", "hd-wdr-1", "hd-wdr-minidome", "hd-wdr-lite", "ip-ptz", "nZH"};
    if (std::find_if(std::begin(KNOWN), std::end(KNOWN), [this](const char* t) { return deviceType == t; }) ==
        std::end(KNOWN)) {
        QRN8_LOG_ERROR(moduleLogger()) << " Dynacolor: unknown device type: " << deviceType;
        return joinEntries(e);
    }
    std::lock_guard<std::recursive_mutex> guard(videoSourcesLock_);
    std::vector<VideoSource*> channels = startedVideoSources_;
    if (channels.empty() && caller)
        channels.push_back(caller);
    const std::size_t n = channels.size();
    if (deviceType == "ip-ptz" && n > 0)
        e[1] = channels.front()->getDefaultResolutionFromStreaming(0);
    for (VideoSource* channel : channels) {
        std::pair<std::string, std::string> stream = channel->getCodecAndResolution();
        const std::string& codec = stream.first;
        if (stream.second.empty()) {
            auto camera = cameraResolutions_.find(channel->channel());
            const std::size_t place = entryOfCodec(codec);
            if (camera != cameraResolutions_.end() && place < camera->second.size() && camera->second[place] != DISABLE)
                stream.second = camera->second[place];
            if (stream.second.empty())
                stream.second = channel->getDefaultResolutionFromStreaming(0);
        }
        const std::string& resolution = stream.second;
        if (deviceType == "hd-wdr") {
            e[0] = resolution;
            if (codec == "mpeg4")
                e[1] = resolution;
            else if (codec == "h264")
                e[2] = resolution;
            else if (codec == "h264_2") {
                e.push_back(resolution);
                e[0] = DISABLE;
            }
        } else if (deviceType == "hd-wdr-1") {
            if (codec == "jpeg")
                e[0] = resolution;
            else if (codec == "h264")
                e[1] = resolution;
            else if (codec == "h264_2")
                e[2] = resolution;
            if (neither(resolution, "1080p", "sxga"))
                e[1] = "720p";
        } else if (deviceType == "hd-wdr-minidome") {
            if (codec == "jpeg")
                e[0] = resolution;
            else if (codec == "h264") {
                e[1] = resolution;
                if (resolution == "720p" && n == 1)
                    e[0] = "720p";
            } else if (codec == "h264_2")
                e[2] = resolution;
            if (codec != "h264" && neither(resolution, "sxga", "1080p") && n == 1)
                e[1] = "720p";
        } else if (deviceType == "hd-wdr-lite") {
            if (codec == "jpeg")
                e[0] = resolution;
            else if (codec == "h264") {
                e[1] = resolution;
                if (resolution == "720p" && n < 2)
                    e[0] = "720p";
            } else if (codec == "h264_2" && e[1] != "1080p")
                e[2] = resolution;
            if (neither(resolution, "1080p", "720p"))
                e[1] = "720p";
        } else if (deviceType == "ip-ptz") {
            if (codec == "h264_2") {
                e[2] = resolution;
                e[0] = DISABLE;
                break;
            }
            if (codec == "h264" || codec == "jpeg")
                e[0] = resolution;
        } else if (deviceType == "nZH") {
            if (codec == "jpeg") {
                e[0] = resolution;
                e[2] = DISABLE;
                if (neither(resolution, "1080p", "sxga"))
                    e[1] = channel->getDefaultResolutionFromStreaming(0);
            } else if (codec == "h264") {
                e[1] = resolution;
                if (neither(resolution, "1080p", "sxga"))
                    e[2] = channel->getDefaultResolutionFromStreaming(1);
            } else if (codec == "h264_2") {
                e[0] = DISABLE;
                e[1] = channel->getDefaultResolutionFromStreaming(0);
                e[2] = resolution;
            }
        }
    }
    return joinEntries(e);
}

std::string DeviceTraits::getResolutionUrlBySelector(const ResolutionSelector& selector, VideoSource* caller,
                                                     const std::string& restriction) {
    std::vector<VideoSource*> channels;
    {
        std::lock_guard<std::recursive_mutex> guard(videoSourcesLock_);
        channels = startedVideoSources_;
    }
    if (channels.empty())
        channels.push_back(caller);
    std::vector<std::pair<std::string, std::string>> streams;
    for (VideoSource* channel : channels)
        streams.push_back(channel->getCodecAndResolution());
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
