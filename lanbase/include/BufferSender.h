// Where a filter chain's frames go: the sink-parameter records of live video,
// live audio and recording playback, and the variants that hold one of them.
#pragma once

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

// Every pointer is borrowed.
struct VideoSinkParams {
    GDRV::IVideoSource* source = nullptr;
    GDRV::IVideoSourceHandler* handler = nullptr;
    MFF::IMultimediaFrameFactory* factory = nullptr;
    bool* frameProcessedFlag = nullptr;
};

struct AudioSinkParams {
    GDRV::IAudioSource* source = nullptr;
    GDRV::IAudioSourceHandler* handler = nullptr;
    MFF::IMultimediaFrameFactory* factory = nullptr;
    bool* frameProcessedFlag = nullptr;
};

// Frames of a recording playback.
struct StorageSinkParams {
    IContract* source = nullptr;
    GDRV::IRecordingPlaybackHandler* handler = nullptr;
    std::string trackId;
    MFF::IMultimediaFrameFactory* factory = nullptr;
    bool* frameProcessedFlag = nullptr;
};

typedef boost::variant<VideoSinkParams, AudioSinkParams, StorageSinkParams> SinkParams;
typedef boost::variant<VideoSinkParams, StorageSinkParams> VideoSinkVariant;
typedef boost::variant<AudioSinkParams, StorageSinkParams> AudioSinkVariant;

} // namespace Utility
} // namespace QRN8
