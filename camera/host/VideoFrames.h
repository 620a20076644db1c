// Camera frames as BGRP video frames, and the converter whose one real
// operation is the camera's hardware resize.
#pragma once

#include <cstdint>

#include "VideoConverter.h"
#include "VideoFrame.h"

// The size of every frame the camera's input stream delivers.
constexpr std::int32_t CAMERA_FRAME_WIDTH = 1280;
constexpr std::int32_t CAMERA_FRAME_HEIGHT = 720;

class BGRPVideoFrame : public QrnCv::IVideoFrame {
public:
    // Over camera frame memory, not owned; the second address word is unused.
    BGRPVideoFrame(unsigned char* pixels, std::uintptr_t secondWord, std::int32_t width, std::int32_t height,
                   std::uint64_t timeStamp);
    // Over a camera block made by a resize, stamped with the local time of now.
    BGRPVideoFrame(unsigned char* block, std::int32_t width, std::int32_t height);
    BGRPVideoFrame(const BGRPVideoFrame& source);
    BGRPVideoFrame& operator=(const BGRPVideoFrame&) = delete;
    ~BGRPVideoFrame() override;

    unsigned char* GetPlane(unsigned char plane) override;
    std::int32_t GetStride(unsigned char plane) override;
    std::int32_t GetSize(unsigned char plane) override;
    std::uint32_t GetWidth() override { return static_cast<std::uint32_t>(width); }
    std::uint32_t GetHeight() override { return static_cast<std::uint32_t>(height); }
    const QrnCv::SVideoFormatDescriptor* GetFormat() override { return &format; }
    std::int64_t GetTimeStamp() override { return static_cast<std::int64_t>(timeStamp); }
    boost::any GetRawFrame() override;
    QrnCv::SVideoPixel GetPixel(unsigned x, unsigned y) override;
    IVideoFrame* Crop(unsigned x, unsigned y, unsigned width, unsigned height) override;
    IVideoFrame* Clone() override;
    // Gives camera memory back once and nulls the field; a clone frees its copies.
    void Destroy() override;

    bool ownsCameraMemory = false;
    QrnCv::SVideoFormatDescriptor format;
    std::uintptr_t cameraMemory = 0;
    unsigned char* planes[3] = {};
    std::int32_t strides[3] = {};
    std::int32_t sizes[3] = {};
    std::uint8_t planeCount = 3;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint64_t timeStamp = 0;

private:
    bool ownsPlaneCopies = false;
    void layOut(unsigned char* base);
};

class AcceleratedVideoConverter : public QrnCv::IVideoConverter {
public:
    // Throws "Hardware resize failed" when the camera cannot scale the frame.
    QrnCv::IVideoFrame* Resize(int width, int height, QrnCv::IVideoFrame* frame) override;
    QrnCv::IVideoFrame* ChangeFormat(QrnCv::SVideoFormatDescriptor format, QrnCv::IVideoFrame* frame) override;
    QrnCv::IVideoFrame* Convert(int width, int height, QrnCv::SVideoFormatDescriptor format,
                                QrnCv::IVideoFrame* frame) override;
    QrnCv::IVideoFrame* Rectangulate(QrnCv::IVideoFrame* frame) override;
};
