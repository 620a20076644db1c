// The track side of a recording playback: which media of a replay session answer the host's track ids, and the
// chain link that turns the ONVIF replay RTP header extension (0xABAC) into the frames' time stamps.
#pragma once

#include <cstdint>
#include <string>

#include <boost/function.hpp>
#include <boost/range/iterator_range.hpp>

#include "RtpPacketHeader.h"
#include "Sdp.h"

namespace boost {
class any;
} // namespace boost

namespace QRN8 {
namespace Utility {
class DynamicStreamFilter;
} // namespace Utility
} // namespace QRN8

namespace OnvifUtil {

// A medium of the replay session with its "x-onvif-track" value (empty without one).
struct ReplayTrack {
    QRN8::Utility::SDP::MediaTrack track;
    std::string onvifTrack;
};

// The usable media of the description, in order.
std::vector<ReplayTrack> replayTracks(const QRN8::Utility::SDP::SessionDescription& description);

// Both texts reduced to lower-case letters and digits: the id begins with the token, or the token contains the id.
bool onvifTrackMatches(const std::string& onvifTrack, const std::string& requestedId);

// Sits at the end of a track's chain, takes everything and passes nothing on; the RTP filter hands it the header
// extensions.
class RecordingsTimestampParser {
public:
    using Range = boost::iterator_range<const char*>;
    using NextHandler = boost::function<void(const QRN8::Utility::RTPHeaderExtension&)>;

    explicit RecordingsTimestampParser(QRN8::Utility::DynamicStreamFilter* chain) : chain_(chain) {}

    Range process(Range& input) {
        input = Range(input.end(), input.end());
        return input;
    }
    void consume(Range) {}
    void handleInfo(const boost::any&) {}

    // 0xABAC with 12 data bytes: its NTP time becomes the chain's time stamp; another extension goes to the next
    // handler, when set.
    void handleHeaderExtention(const QRN8::Utility::RTPHeaderExtension& extension);
    void setNextHandler(NextHandler next) { next_ = std::move(next); }

private:
    QRN8::Utility::DynamicStreamFilter* chain_;
    NextHandler next_;
};

} // namespace OnvifUtil
