// The default audio and video tracks of an archive stream: their ids are the
// SDP media names, so a playback matches SDP tracks by id.
#pragma once

#include <string>

#include "RecordingRecords.h"

namespace QRN8 {
namespace Utility {

LANBASE_API extern const std::string AUDIO_TRACK_ID;
LANBASE_API extern const TrackInfo AUDIO_TRACK_INFO;
LANBASE_API extern const std::string VIDEO_TRACK_ID;
LANBASE_API extern const TrackInfo VIDEO_TRACK_INFO;

} // namespace Utility
} // namespace QRN8
