// Where a filter chain's frames go: the sink-parameter records of live video,
// live audio and recording playback, and the variants that hold one of them.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include <boost/variant.hpp>

namespace QRN8 {
struct IContract;
namespace MFF {
struct IMultimediaFrameFactory;
} // namespace MFF
namespace GDRV {
struct IVideoSource;
struct IVideoSourceHandler;
struct IAudioSource;
struct IAudioSourceHandler;
struct IRecordingPlaybackHandler;
} // namespace GDRV

namespace Utility {

// A session's filters may outlive the channel whose handler they feed (its teardown runs later, on the session's
// thread): the channel closes its gate in Stop and Destroy, and from then on nothing reaches the handler or the
// flag. Closing takes the lock a delivery runs under, so one in progress ends first; recursive, since a handler may
// stop its channel from within a frame.
class SinkGate {
public:
    // Runs the delivery unless closed; false when closed.
    template <class F> bool pass(F&& deliver) {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (!open_)
            return false;
        deliver();
        return true;
    }
    void close() {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        open_ = false;
    }
    bool open() const {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        return open_;
    }

private:
    mutable std::recursive_mutex lock_;
    bool open_ = true;
};

// Every pointer is borrowed; with a gate, handler and flag are reached only while it is open.
struct VideoSinkParams {
    GDRV::IVideoSource* source = nullptr;
    GDRV::IVideoSourceHandler* handler = nullptr;
    MFF::IMultimediaFrameFactory* factory = nullptr;
    bool* frameProcessedFlag = nullptr;
    std::shared_ptr<SinkGate> gate;
};

struct AudioSinkParams {
    GDRV::IAudioSource* source = nullptr;
    GDRV::IAudioSourceHandler* handler = nullptr;
    MFF::IMultimediaFrameFactory* factory = nullptr;
    bool* frameProcessedFlag = nullptr;
    std::shared_ptr<SinkGate> gate;
};

// Frames of a recording playback.
struct StorageSinkParams {
    IContract* source = nullptr;
    GDRV::IRecordingPlaybackHandler* handler = nullptr;
    std::string trackId;
    MFF::IMultimediaFrameFactory* factory = nullptr;
    bool* frameProcessedFlag = nullptr;
    std::shared_ptr<SinkGate> gate;
};

typedef boost::variant<VideoSinkParams, AudioSinkParams, StorageSinkParams> SinkParams;
typedef boost::variant<VideoSinkParams, StorageSinkParams> VideoSinkVariant;
typedef boost::variant<AudioSinkParams, StorageSinkParams> AudioSinkVariant;

} // namespace Utility
} // namespace QRN8
