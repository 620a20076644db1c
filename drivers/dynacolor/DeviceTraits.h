// The state every channel of one Dynacolor device shares: its CGI root and
// device type text, one RTSP source per video source, the started video and
// audio channels (so that audio follows the stream video uses), the RTP port
// of the device's audio, and the per-stream resolution list. Each member group
// has a lock of its own; the lists hold plain pointers, so a channel leaves
// them before it goes.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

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
    std::string getResolutionUrl(VideoSource& caller);
    // The camera's main-stream entry of a video source as last read, split at its commas.
    void setCameraResolutions(unsigned videoSource, std::vector<std::string> entries);
    // The selector's entries for the started streams and the caller's (last, when it is not among them).
    std::string getResolutionUrlBySelector(const ResolutionSelector& selector, VideoSource* caller,
                                           const std::string& restriction);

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
};

// (brand, CGI root) in search order.
const std::vector<std::pair<std::string, std::string>>& makeSupportedBrands();
// The CGI root of the brand: exact, case-sensitive; "/cgi-bin" for a brand not in the table.
std::string cgiRootOfBrand(const char* brand);

} // namespace Dynacolor
