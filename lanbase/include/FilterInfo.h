// Information objects that stream filters pass along a filter chain inside a
// boost::any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace QRN8 {
namespace Utility {
namespace FilterInfo {

// No data has come for longer than the filter's time-out.
struct FilterTimeout {};
// The byte stream lost its framing: data was lost, partial frames are dropped.
struct StreamOutOfSync {};
// The framework time stamp of the data that follows.
struct SetTimeStamp {
    std::uint64_t value = 0;
};
// Audio parameters of the stream that follows.
struct SetBitrate {
    std::uint32_t value = 0;
};
struct SetSampleRate {
    std::uint32_t value = 0;
};
struct SetBitPerSample {
    std::uint32_t value = 0;
};
struct SetChannels {
    std::uint32_t value = 0;
};
struct SetAvgBytesPerSecond {
    std::uint32_t value = 0;
};
struct SetBlockAlign {
    std::uint32_t value = 0;
};
// The unit that follows is a key frame.
struct SetKeyFrame {
    bool value = false;
};
// The RTP marker of the packet just passed on: its payload ends a frame.
struct SetRTPMarker {
    bool value = false;
};
// A byte range valid only during the call that carries it.
struct UserData {
    const char* begin = nullptr;
    const char* end = nullptr;
};

} // namespace FilterInfo

// The parameter sets of an H.265 stream in Annex B form, each behind 00 00 00 01.
struct SpropParameters {
    std::string parameterSets;
};

} // namespace Utility
} // namespace QRN8
