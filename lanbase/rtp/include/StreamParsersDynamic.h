// Filling a track's filter chain from its SDP media track: the RTP header
// filter, the codec's depacketizer and framer, and the frame sender. Defined
// with the media filters, whose links end every chain.
#pragma once

#include "BufferSender.h"
#include "DynamicStreamFilter.h"
#include "Sdp.h"
#include "Statistics.h"

namespace QRN8 {
namespace Utility {

// True when a chain for the video track was built. A media type other than
// "video" or a transport other than "RTP/AVP" or "udp" leaves the chain
// untouched; an unknown codec logs " Failed to find codec" and gives false.
LANBASE_API bool initializeVideoFilter(const SDP::MediaTrack& track, DynamicStreamFilter& chain,
                                       const VideoSinkVariant& sink, StatisticUpdate statistic, ILogger* logger);
// The same for an audio track; it logs nothing.
LANBASE_API bool initializeAudioFilter(const SDP::MediaTrack& track, DynamicStreamFilter& chain,
                                       const AudioSinkVariant& sink);

} // namespace Utility
} // namespace QRN8
