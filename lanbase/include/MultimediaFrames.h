// The host's frame factory and the compressed frame buffers it hands out.
// Only the slots the core uses are declared here; the media frames add the rest.
#pragma once

#include <cstdint>

#include "Contract.h"

namespace QRN8 {
namespace MFF {

// A compressed frame buffer; its owner releases it with Destroy.
struct LANBASE_API ICompressedBuffer : IContract {
    virtual void Destroy() = 0;
};

struct LANBASE_API IMultimediaFrameFactory : IContract {
    // A new buffer owned by the caller, or null when it cannot be made.
    virtual ICompressedBuffer* AllocateCompressedFrame(const char* formatName, unsigned int size,
                                                       std::uint64_t timeStamp, bool keyFrame) = 0;
};

} // namespace MFF
} // namespace QRN8
