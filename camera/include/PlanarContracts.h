// A raw planar video buffer of the framework: three planes with their sizes and
// strides. Slot order is part of the host/module contract.
#pragma once

#include <cstdint>

#include "TargetContracts.h"

namespace QRN8 {
namespace MFF {

struct LANBASE_API IPlanarBuffer : IMultimediaBuffer {
    virtual std::uint8_t* GetPlane0() = 0;
    virtual std::uint8_t* GetPlane1() = 0;
    virtual std::uint8_t* GetPlane2() = 0;
    virtual std::uint32_t GetPlaneSize0() = 0;
    virtual std::uint32_t GetPlaneSize1() = 0;
    virtual std::uint32_t GetPlaneSize2() = 0;
    virtual std::uint32_t GetStride0() = 0;
    virtual std::uint32_t GetStride1() = 0;
    virtual std::uint32_t GetStride2() = 0;
    virtual std::uint32_t GetWidth() = 0;
    virtual std::uint32_t GetHeight() = 0;
};

} // namespace MFF
} // namespace QRN8
