#include "host/VideoFrames.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <vector>

#include "CameraHostApi.h"

namespace {

const QrnCv::SVideoFormatDescriptor& bgrp() {
    return QrnCv::NVideoFormats::TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc();
}

// Milliseconds of the local wall-clock date and time, counted as if it were UTC.
std::uint64_t localMilliseconds() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return static_cast<std::uint64_t>(seconds + local.tm_gmtoff) * 1000 + static_cast<std::uint64_t>(milliseconds);
}

} // namespace

BGRPVideoFrame::BGRPVideoFrame(unsigned char* pixels, std::uintptr_t, std::int32_t width, std::int32_t height,
                               std::uint64_t timeStamp)
    : format(bgrp()), width(width), height(height), timeStamp(timeStamp) {
    layOut(pixels);
}

BGRPVideoFrame::BGRPVideoFrame(unsigned char* block, std::int32_t width, std::int32_t height)
    : format(bgrp()), cameraMemory(reinterpret_cast<std::uintptr_t>(block)), width(width), height(height),
      timeStamp(localMilliseconds()) {
    layOut(block);
}

BGRPVideoFrame::BGRPVideoFrame(const BGRPVideoFrame& source)
    : format(source.format), planeCount(source.planeCount), width(source.width), height(source.height),
      timeStamp(source.timeStamp) {
    for (int i = 0; i < 3; ++i) {
        planes[i] = source.planes[i];
        strides[i] = source.strides[i];
        sizes[i] = source.sizes[i];
    }
}

BGRPVideoFrame::~BGRPVideoFrame() {
    Destroy();
}

void BGRPVideoFrame::layOut(unsigned char* base) {
    std::size_t plane = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (int i = 0; i < 3; ++i) {
        planes[i] = base ? base + i * plane : nullptr;
        strides[i] = width;
        sizes[i] = static_cast<std::int32_t>(plane);
    }
}

unsigned char* BGRPVideoFrame::GetPlane(unsigned char plane) {
    return plane < planeCount ? planes[plane] : nullptr;
}

std::int32_t BGRPVideoFrame::GetStride(unsigned char plane) {
    return plane < planeCount ? strides[plane] : -1;
}

std::int32_t BGRPVideoFrame::GetSize(unsigned char plane) {
    return plane < planeCount ? sizes[plane] : -1;
}

boost::any BGRPVideoFrame::GetRawFrame() {
    return static_cast<unsigned char**>(planes);
}

QrnCv::SVideoPixel BGRPVideoFrame::GetPixel(unsigned x, unsigned y) {
    QrnCv::SVideoPixel pixel{};
    pixel.format = &format;
    for (int p = 0; p < 3; ++p) {
        std::size_t offset = (x >> format.planes[p].widthShift) +
                             static_cast<std::size_t>(strides[p]) * (y >> format.planes[p].heightShift);
        pixel.entries[p].component = format.planes[p].components[0];
        pixel.entries[p].value = planes[p][offset];
    }
    pixel.count = 3;
    return pixel;
}

QrnCv::IVideoFrame* BGRPVideoFrame::Crop(unsigned x, unsigned y, unsigned cropWidth, unsigned cropHeight) {
    auto* crop = new BGRPVideoFrame(*this);
    crop->width = static_cast<std::int32_t>(cropWidth);
    crop->height = static_cast<std::int32_t>(cropHeight);
    for (int p = 0; p < planeCount; ++p)
        crop->planes[p] = planes[p] + (x >> format.planes[p].widthShift) +
                          static_cast<std::size_t>(strides[p]) * (y >> format.planes[p].heightShift);
    return crop;
}

QrnCv::IVideoFrame* BGRPVideoFrame::Clone() {
    auto* clone = new BGRPVideoFrame(*this);
    for (int p = 0; p < planeCount; ++p) {
        clone->planes[p] = new unsigned char[static_cast<std::size_t>(sizes[p])]();
        // Row by row: a crop's plane starts inside its parent's, so its last size bytes would run past the
        // parent's end.
        const std::size_t stride = static_cast<std::size_t>(strides[p]);
        const std::size_t rowBytes = std::min<std::size_t>(static_cast<std::size_t>(width), stride);
        const std::size_t rows = stride ? std::min<std::size_t>(static_cast<std::size_t>(height),
                                                                static_cast<std::size_t>(sizes[p]) / stride)
                                        : 0;
        for (std::size_t row = 0; row < rows; ++row)
            std::memcpy(clone->planes[p] + row * stride, planes[p] + row * stride, rowBytes);
    }
    clone->ownsPlaneCopies = true;
    return clone;
}

void BGRPVideoFrame::Destroy() {
    if (ownsCameraMemory && cameraMemory != 0)
        ab_cv_api_response_memory_free(&cameraMemory);
    cameraMemory = 0;
    if (ownsPlaneCopies) {
        for (auto& plane : planes) {
            delete[] plane;
            plane = nullptr;
        }
        ownsPlaneCopies = false;
    }
}

QrnCv::IVideoFrame* AcceleratedVideoConverter::Resize(int width, int height, QrnCv::IVideoFrame* frame) {
    const QrnCv::SVideoFormatDescriptor* format = frame ? frame->GetFormat() : nullptr;
    bool threeBytePlanes = format && format->planeCount == 3;
    for (int p = 0; threeBytePlanes && p < 3; ++p)
        threeBytePlanes = format->planes[p].componentCount == 1 && format->planes[p].widthShift == 0 &&
                          format->planes[p].heightShift == 0;
    if (!threeBytePlanes)
        throw std::runtime_error("Hardware resize failed");
    std::int32_t sourceWidth = static_cast<std::int32_t>(frame->GetWidth());
    std::int32_t sourceHeight = static_cast<std::int32_t>(frame->GetHeight());
    std::size_t plane = static_cast<std::size_t>(sourceWidth) * static_cast<std::size_t>(sourceHeight);
    // The camera reads three planes back to back; a crop's planes are not, so
    // they are packed first.
    bool packed = true;
    for (int p = 0; p < 3; ++p)
        packed = packed && frame->GetStride(p) == sourceWidth && frame->GetPlane(p) == frame->GetPlane(0) + p * plane;
    std::vector<unsigned char> packedCopy;
    unsigned char* base = frame->GetPlane(0);
    if (!packed) {
        packedCopy.resize(3 * plane);
        for (int p = 0; p < 3; ++p)
            for (std::int32_t row = 0; row < sourceHeight; ++row)
                std::memcpy(packedCopy.data() + p * plane + static_cast<std::size_t>(row) * sourceWidth,
                            frame->GetPlane(p) + static_cast<std::size_t>(row) * frame->GetStride(p),
                            static_cast<std::size_t>(sourceWidth));
        base = packedCopy.data();
    }
    AbCvImage source{reinterpret_cast<std::uintptr_t>(base), sourceWidth, sourceHeight, AB_CV_FORMAT_PLANAR_BGR};
    AbCvSize target{width, height};
    AbCvImage result{};
    if (ab_cv_api_resize(&source, &result, &target) != 0 || result.pixels == 0)
        throw std::runtime_error("Hardware resize failed");
    auto* resized = new BGRPVideoFrame(reinterpret_cast<unsigned char*>(result.pixels), result.width, result.height);
    resized->ownsCameraMemory = true;
    return resized;
}

QrnCv::IVideoFrame* AcceleratedVideoConverter::ChangeFormat(QrnCv::SVideoFormatDescriptor, QrnCv::IVideoFrame* frame) {
    std::printf("---------------------------ChangeFormat\n");
    return frame;
}

QrnCv::IVideoFrame* AcceleratedVideoConverter::Convert(int, int, QrnCv::SVideoFormatDescriptor,
                                                       QrnCv::IVideoFrame* frame) {
    std::printf("---------------------------Convert\n");
    return frame;
}

QrnCv::IVideoFrame* AcceleratedVideoConverter::Rectangulate(QrnCv::IVideoFrame* frame) {
    std::printf("---------------------------Rectangulate\n");
    return frame;
}
