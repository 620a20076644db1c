// What the ADTS parser and the AAC sender share: the sampling frequencies by
// index of the ADTS header and the AudioSpecificConfig, and the MPEG audio
// buffer that carries the config as its extradata.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "Contract.h"
#include "MultimediaFrames.h"

namespace QRN8 {
namespace Utility {
namespace detail {

// Indexes 12 to 15 are reserved; they read as the first rate.
constexpr std::uint32_t AAC_SAMPLE_RATES[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                                16000, 12000, 11025, 8000,  96000, 96000, 96000, 96000};

// A buffer of the factory's second contract with as much of config as its
// extradata holds; null without that contract or a buffer. stamp() gives the
// frame's time and is called only once the contract is there.
template <class Stamp>
MFF::IAudioBuffer* allocateMpegAudioFrame(MFF::IMultimediaFrameFactory* factory, const char* codecName,
                                          unsigned int size, const std::string& config, Stamp stamp) {
    auto* factory2 = queryContract<MFF::IMultimediaFrameFactory2>(factory);
    if (factory2 == nullptr)
        return nullptr;
    MFF::IAudioBuffer* buffer =
        factory2->AllocateMpegAudioFrame(codecName, size, stamp(), static_cast<unsigned int>(config.size()));
    if (auto* mpeg = dynamic_cast<MFF::IAudioBufferMPEG*>(buffer))
        if (mpeg->GetExtradataSize() != 0)
            std::memcpy(mpeg->GetExtradata(), config.data(),
                        std::min<std::size_t>(config.size(), mpeg->GetExtradataSize()));
    return buffer;
}

} // namespace detail
} // namespace Utility
} // namespace QRN8
