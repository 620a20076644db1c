// The camera's application host API (libabhost) and vision interface (libabcv),
// as the camera plug-in host calls them. Records keep the camera's field order;
// addresses are std::uintptr_t, so on x86-64 an address also covers the unread
// or zero word after it and the records keep their sizes.
#pragma once

#include <cstdint>

extern "C" {

struct HostMessage {
    std::uint32_t code;
    std::uint32_t length;
    std::uintptr_t payload;
};

struct StreamInParams {
    std::uint8_t bytes[56];
};

struct FramePopRecord {
    std::uint8_t unread[8];
    std::uint64_t timeStampMicroseconds;
    std::uintptr_t pixels;
#if UINTPTR_MAX == 0xFFFFFFFFu
    std::uint32_t secondAddress;
#endif
    std::uint8_t rest[24];
};

struct MetadataRecord {
    std::uint32_t length;
    std::uint32_t zero;
    std::uint64_t timeStampMicroseconds;
    std::uintptr_t text;
#if UINTPTR_MAX == 0xFFFFFFFFu
    std::uint32_t zero2;
#endif
};

static_assert(sizeof(FramePopRecord) == 48, "the frame-pop answer is 48 bytes");
static_assert(sizeof(MetadataRecord) == 24, "the metadata record is 24 bytes");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(HostMessage) == 12, "the request record is 12 bytes");
#endif

enum : std::uint32_t {
    CAMERA_MSG_STREAM_IN_INIT = 0x05020000,
    CAMERA_MSG_STREAM_IN_DEINIT = 0x05020001,
    CAMERA_MSG_STREAM_IN_FRAME_POP = 0x05020002,
    CAMERA_MSG_STREAM_OUT_INIT = 0x05020100,
    CAMERA_MSG_STREAM_OUT_STOP = 0x05020101,
    CAMERA_MSG_STREAM_OUT_METADATA = 0x05020110
};

// Each returns 0 on success.
int ab_host_init();
int ab_host_deinit();
int ab_host_msg_send(HostMessage* request, void* answer);

// Camera vision interface records (32-bit words on the camera).
struct AbCvImage {
    std::uintptr_t pixels;
    std::int32_t width;
    std::int32_t height;
    std::int32_t format;
};

struct AbCvSize {
    std::int32_t width;
    std::int32_t height;
};

// The one pixel format the camera resizes: three packed one-byte planes.
enum : std::int32_t { AB_CV_FORMAT_PLANAR_BGR = 16 };

int ab_cv_interface_init();
int ab_cv_interface_deinit();
// Fills result with a new camera block of target's size.
int ab_cv_api_resize(const AbCvImage* source, AbCvImage* result, const AbCvSize* target);
// Gives the block whose address *field holds back and nulls the field.
int ab_cv_api_response_memory_free(std::uintptr_t* field);

// Fake camera only: camera blocks not yet given back.
int ab_cv_fake_live_blocks();
// Fake camera only: appends one JSON object line to the record.
void ab_fake_record(const char* jsonLine);
}
