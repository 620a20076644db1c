#include "dynacolor/DeviceTraits.h"

#include <algorithm>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

#include "RTSPStream.h"
#include "dynacolor/ModuleLog.h"
#include "dynacolor/ResolutionSelector.h"
#include "dynacolor/VideoSource.h"

namespace Dynacolor {

// The applications waiting for the camera's entry, each with the context it runs on; the contexts are the streams',
// which live as long as the traits, so a closed queue starts nothing.
class SettingsQueue : public std::enable_shared_from_this<SettingsQueue> {
public:
    typedef std::function<void(std::shared_ptr<SettingsTurn>)> Start;

    void push(boost::asio::io_context& context, Start start) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (closed_)
                return;
            if (busy_) {
                waiting_.emplace_back(&context, std::move(start));
                return;
            }
            busy_ = true;
        }
        run(context, std::move(start));
    }

    void next() {
        std::pair<boost::asio::io_context*, Start> job;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (closed_ || waiting_.empty()) {
                busy_ = false;
                return;
            }
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        run(*job.first, std::move(job.second));
    }

    void close() {
        std::deque<std::pair<boost::asio::io_context*, Start>> dropped;
        std::lock_guard<std::mutex> guard(lock_);
        closed_ = true;
        dropped.swap(waiting_);
    }

private:
    // The turn rides with the posted step, so a step that never runs lets it go as well.
    void run(boost::asio::io_context& context, Start start) {
        auto turn = std::make_shared<SettingsTurn>(shared_from_this());
        boost::asio::post(context, [turn, start]() { start(turn); });
    }

    std::mutex lock_;
    bool busy_ = false;
    bool closed_ = false;
    std::deque<std::pair<boost::asio::io_context*, Start>> waiting_;
};

SettingsTurn::~SettingsTurn() {
    queue_->next();
}

DeviceTraits::DeviceTraits(std::string root, std::string type)
    : cgiRoot(std::move(root)), deviceType(std::move(type)), settingsQueue_(std::make_shared<SettingsQueue>()) {}

DeviceTraits::~DeviceTraits() {
    settingsQueue_->close();
}

void DeviceTraits::queueSettings(boost::asio::io_context& context,
                                 std::function<void(std::shared_ptr<SettingsTurn>)> start) {
    settingsQueue_->push(context, std::move(start));
}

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

ResolutionEntry DeviceTraits::getResolutionUrl(VideoSource& caller) {
    static const char* const KNOWN[] = {"hd-wdr", "hd-wdr-1", "hd-wdr-minidome", "hd-wdr-lite", "ip-ptz", "nZH"};
    ResolutionEntry result;
    if (std::find_if(std::begin(KNOWN), std::end(KNOWN), [this](const char* t) { return deviceType == t; }) ==
        std::end(KNOWN)) {
        QRN8_LOG_ERROR(moduleLogger()) << " Dynacolor: unknown device type: " << deviceType;
        result.refusal = ERR_UNKNOWN_DEVICE_TYPE;
        return result;
    }
    const std::pair<std::string, std::string> stream = caller.getCodecAndResolution();
    const std::size_t place = entryOfCodec(stream.first);
    std::vector<std::string> e;
    {
        // Under the lock the started channels stay alive (a channel leaves the list before it goes).
        std::lock_guard<std::recursive_mutex> guard(videoSourcesLock_);
        auto camera = cameraResolutions_.find(caller.channel());
        if (camera != cameraResolutions_.end())
            e = camera->second;
        if (place != NO_PLACE)
            for (VideoSource* other : startedVideoSources_)
                if (other != &caller && other->channel() == caller.channel() &&
                    entryOfCodec(other->streamedCodec()) == place) {
                    result.refusal = ERR_REFUSED_COMBINATION;
                    return result;
                }
    }
    // Every other place, and every other channel's stream, stays as the camera has it.
    e.resize(std::max<std::size_t>(e.size(), 3), DISABLE);
    if (place != NO_PLACE) {
        if (e.size() <= place)
            e.resize(place + 1, DISABLE);
        if (!stream.second.empty())
            e[place] = stream.second;
        else if (!isOn(e[place]))
            e[place] = caller.getDefaultResolutionFromStreaming(caller.streamIndex());
    }
    result.text = joinEntries(e);
    return result;
}

ResolutionEntry DeviceTraits::getResolutionUrlBySelector(const ResolutionSelector& selector, VideoSource* caller,
                                                         const std::vector<std::string>& restrictions) {
    ResolutionEntry result;
    std::vector<std::pair<std::string, std::string>> streams;
    std::vector<std::string> camera;
    {
        std::lock_guard<std::recursive_mutex> guard(videoSourcesLock_);
        auto read = cameraResolutions_.find(caller->channel());
        if (read != cameraResolutions_.end())
            camera = read->second;
        // A stream changed while it does not stream joins the streaming ones, last, so its change and the
        // restrictions over them all are not lost; a streaming stream without a resolution of its own has its
        // stream's default (the camera's place, where on, replaces it in the selection).
        std::vector<VideoSource*> channels = startedVideoSources_;
        channels.erase(std::remove(channels.begin(), channels.end(), caller), channels.end());
        channels.push_back(caller);
        for (VideoSource* channel : channels) {
            streams.push_back(channel->getCodecAndResolution());
            if (channel != caller && streams.back().first == channels.back()->streamedCodec()) {
                result.refusal = ERR_REFUSED_COMBINATION;
                return result;
            }
        }
        for (std::size_t i = 0; i + 1 < streams.size(); ++i)
            if (streams[i].second.empty())
                streams[i].second = channels[i]->getDefaultResolutionFromStreaming(channels[i]->streamIndex());
    }
    boost::optional<std::vector<std::string>> entries = selector.select(std::move(streams), restrictions, camera);
    if (!entries) {
        result.refusal = ERR_REFUSED_COMBINATION;
        return result;
    }
    result.text = joinEntries(*entries);
    return result;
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
