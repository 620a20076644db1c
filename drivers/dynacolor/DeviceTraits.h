// The state every channel of one Dynacolor device shares: its CGI root and
// device type text, one RTSP source per video source, the started video and
// audio channels (so that audio follows the stream video uses), the RTP port
// of the device's audio, and the per-stream resolution list. Each member group
// has a lock of its own; the lists hold plain pointers, so a channel leaves
// them before it goes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace Utility {
class RTSPSource;
} // namespace Utility
} // namespace QRN8

namespace Dynacolor {

class VideoSource;
class ResolutionSelector;

// What the traits ask of a started audio channel: choose the RTSP stream it listens to again.
class AudioStreamFollower {
public:
    virtual void reselectStream() = 0;

protected:
    virtual ~AudioStreamFollower() = default;
};

// The main-stream entry a channel's change writes, or the code that refuses the change (nothing is written then).
struct ResolutionEntry {
    std::string text;
    long refusal = 0;
};

// A change the camera cannot stream: its codec shares no set with the streaming ones, or its place is another
// streaming channel's.
constexpr long ERR_REFUSED_COMBINATION = 10;
// A device type whose resolution rule the driver does not know.
constexpr long ERR_UNKNOWN_DEVICE_TYPE = 8;

class SettingsQueue;

// The turn of one video settings application of a camera; the next one waiting starts when it is let go.
class SettingsTurn {
public:
    explicit SettingsTurn(std::shared_ptr<SettingsQueue> queue) : queue_(std::move(queue)) {}
    ~SettingsTurn();
    SettingsTurn(const SettingsTurn&) = delete;
    SettingsTurn& operator=(const SettingsTurn&) = delete;

private:
    std::shared_ptr<SettingsQueue> queue_;
};

class DeviceTraits {
public:
    DeviceTraits(std::string cgiRoot, std::string deviceType);
    ~DeviceTraits();
    DeviceTraits(const DeviceTraits&) = delete;
    DeviceTraits& operator=(const DeviceTraits&) = delete;

    // The lock then holds the source map's mutex; the caller takes its stream while it keeps it.
    QRN8::Utility::RTSPSource* getRtspSource(unsigned videoSource, std::unique_lock<std::recursive_mutex>& lock);

    void registerVideoSource(VideoSource* channel);
    void unregisterVideoSource(VideoSource* channel);
    void registerAudioSource(AudioStreamFollower* channel);
    void unregisterAudioSource(AudioStreamFollower* channel);
    void notifyAudioSources();
    // The stream index of the first started video channel of that video source; 0 when none.
    unsigned findStreamIdOfVideoSource(unsigned videoSource);

    void setAudioPort(std::uint16_t port);
    std::uint16_t getAudioPort() const;

    // The per-stream resolution value of a type without a selector: the camera's main-stream entry as last read
    // (setCameraResolutions) with only the caller's place (by its codec and the device type) replaced, by its own
    // "resolution", else the camera's there, else its own stream's default where the camera has that place off.
    // Refused when another streaming channel of the video source holds that place, or the type is unknown.
    ResolutionEntry getResolutionUrl(VideoSource& caller);
    // The camera's main-stream entry of a video source as last read, split at its commas.
    void setCameraResolutions(unsigned videoSource, std::vector<std::string> entries);
    // The selector's entries for the started streams and the caller's (last, when it is not among them), the
    // places the caller does not change as the camera has them. Refused when the description has no set that
    // streams them together, another streaming channel streams the caller's codec, or one of the restrictions (those
    // of every stream of the video source) forbids the result beside a streaming channel.
    ResolutionEntry getResolutionUrlBySelector(const ResolutionSelector& selector, VideoSource* caller,
                                               const std::vector<std::string>& restrictions);

    // Runs start on the context once every application queued before it has let its turn go: the camera's entry
    // is read, edited and written by one application at a time. A start that never runs lets its turn go too.
    void queueSettings(boost::asio::io_context& context, std::function<void(std::shared_ptr<SettingsTurn>)> start);

    const std::string cgiRoot;
    const std::string deviceType;

private:
    static constexpr std::size_t NO_PLACE = static_cast<std::size_t>(-1);
    std::size_t entryOfCodec(const std::string& codec) const;

    std::recursive_mutex rtspSourcesLock_;
    std::map<unsigned, boost::shared_ptr<QRN8::Utility::RTSPSource>> rtspSources_;
    std::recursive_mutex videoSourcesLock_;
    std::vector<VideoSource*> startedVideoSources_;
    std::map<unsigned, std::vector<std::string>> cameraResolutions_; // under videoSourcesLock_
    std::recursive_mutex audioSourcesLock_;
    std::vector<AudioStreamFollower*> audioSources_;
    mutable std::recursive_mutex audioPortLock_;
    std::uint16_t audioPort_ = 0;
    std::shared_ptr<SettingsQueue> settingsQueue_;
};

// (brand, CGI root) in search order.
const std::vector<std::pair<std::string, std::string>>& makeSupportedBrands();
// The CGI root of the brand: exact, case-sensitive; "/cgi-bin" for a brand not in the table.
std::string cgiRootOfBrand(const char* brand);

} // namespace Dynacolor
