// The audio part of a session description, read once and applied to the
// audio senders: the AAC sender with its access-unit splitter for
// mpeg4-generic, the G.711/G.726 sender for PCMU, PCMA and the G.726 rates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AACFilter.h"
#include "AudioBufferSenders.h"
#include "LanbaseExport.h"
#include "MultimediaFrames.h"
#include "Sdp.h"

namespace QRN8 {
namespace Utility {

// What setCodecParamsInG7xxFilter chose; an empty codec when nothing was.
struct G7xxInfo {
    std::string codec;
    std::uint32_t bitRate = 0;
    std::uint32_t encoding = 0;
};

namespace SDP {

// Works on the first "audio" media description. The description is not
// copied: it must outlive the parser and its copies. One thread at a time.
class LANBASE_API SDPAudioParamsParser {
public:
    explicit SDPAudioParamsParser(const SessionDescription& description);

    // The audio formats in order; empty when there is no audio description
    // or one format is not an unsigned 32-bit number.
    const std::vector<std::uint32_t>& getPayloadTypes() const { return payloadTypes; }

    // With useFirst the first format is taken, else payloadType when it is
    // listed. False, and nothing touched, unless its encoding is
    // mpeg4-generic and the description has an fmtp value (the one naming the
    // payload type, else the first).
    bool SetCodecParamsInAACFilter(AudioBufferAACSendingFilter& sender, AACFilter& splitter, bool useFirst,
                                   unsigned int payloadType) const;
    // Same choice; PCMU, PCMA and G726-16/24/32/40 configure the sender and
    // become the G7xx choice. False clears the choice and leaves the sender.
    bool setCodecParamsInG7xxFilter(AudioBufferG7xxSendingFilter& sender, bool useFirst, unsigned int payloadType);
    G7xxInfo getG7xxInfo() const;

private:
    bool findPayloadTypes(bool useFirst, unsigned int requested, std::uint32_t& chosen) const;
    bool getEncodingName(std::uint32_t payloadType, std::string& name) const;

    const SessionDescription* description;
    std::vector<std::uint32_t> payloadTypes;
    std::vector<std::string> rtpmaps;
    const char* codec = nullptr;
    std::uint32_t bitRate = 0;
    MFF::AudioEncoding encoding = MFF::AUDIO_G7XX_ENCODING_ALAW;
};

} // namespace SDP
} // namespace Utility
} // namespace QRN8
