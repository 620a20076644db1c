// A target enumerator factory for hosts that only make target lists: every
// frame allocation answers null, and the host supplies the contract query and
// AllocateTargetEnumerator.
#pragma once

#include <cstdint>

#include "AnalyticsContracts.h"

namespace QRN8 {
namespace Analytics {

class FramelessTargetFactory : public ITargetEnumeratorFactory {
public:
    MFF::ICompressedBuffer* AllocateCompressedFrame(const char*, unsigned int, std::uint64_t, bool) override {
        return nullptr;
    }
    MFF::ICompositeBuffer* AllocateCompositeFrame(const char*, unsigned int, unsigned int, std::uint64_t, unsigned int,
                                                  unsigned int) override {
        return nullptr;
    }
    MFF::IPlanarBuffer* AllocatePlanarFrame(const char*, unsigned int, unsigned int, unsigned int, unsigned int,
                                            unsigned int, unsigned int, std::uint64_t, unsigned int,
                                            unsigned int) override {
        return nullptr;
    }
    MFF::IAudioBuffer* AllocateAudioCompressedFrame(const char*, unsigned int, std::uint64_t) override {
        return nullptr;
    }
    MFF::IAudioBuffer* AllocateAudioPcmFrame(const char*, unsigned int, std::uint64_t, unsigned int, unsigned int,
                                             unsigned int) override {
        return nullptr;
    }
    MFF::IAudioBuffer* AllocateAudioG7xxFrame(const char*, unsigned int, std::uint64_t, unsigned int,
                                              MFF::AudioEncoding) override {
        return nullptr;
    }
};

} // namespace Analytics
} // namespace QRN8
