// Stand-in of the vendor's stream analyser: cuts an MPEG program stream, as the
// SDK stand-in's real play and playback deliver it, into one packet per video
// frame. The stream header is the program-stream bytes before the first video
// PES; the stream data is everything after it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Packet types.
enum {
    HIKANA_PACKET_VIDEO_KEY = 1,   // a frame with an IDR slice
    HIKANA_PACKET_VIDEO_OTHER = 3, // any other frame
};

// Filled by HIKANA_GetOnePacketEx; only the members named are set.
#pragma pack(push, 4)
struct _PACKET_INFO_EX {
    unsigned char reserved1[12];
    std::int32_t year; // recorder time of the frame: the world's origin plus its PTS
    std::int32_t month;
    std::int32_t day;
    std::int32_t hour;
    std::int32_t minute;
    std::int32_t second;
    std::int32_t millisecond;
    unsigned char reserved2[4];
    std::uint32_t frameRate; // frames per second, from the PTS step
    unsigned char reserved3[8];
    std::int32_t packetType;
    std::uint32_t packetSize;
    unsigned char* packetBuffer; // valid until the next call on the handle
    unsigned char reserved4[116 - 64 - sizeof(unsigned char*)];
};
#pragma pack(pop)
static_assert(offsetof(_PACKET_INFO_EX, year) == 12, "year at 12");
static_assert(offsetof(_PACKET_INFO_EX, month) == 16, "month at 16");
static_assert(offsetof(_PACKET_INFO_EX, day) == 20, "day at 20");
static_assert(offsetof(_PACKET_INFO_EX, hour) == 24, "hour at 24");
static_assert(offsetof(_PACKET_INFO_EX, minute) == 28, "minute at 28");
static_assert(offsetof(_PACKET_INFO_EX, second) == 32, "second at 32");
static_assert(offsetof(_PACKET_INFO_EX, millisecond) == 36, "milliseconds at 36");
static_assert(offsetof(_PACKET_INFO_EX, frameRate) == 44, "frame rate at 44");
static_assert(offsetof(_PACKET_INFO_EX, packetType) == 56, "packet type at 56");
static_assert(offsetof(_PACKET_INFO_EX, packetSize) == 60, "payload size at 60");
static_assert(offsetof(_PACKET_INFO_EX, packetBuffer) == 64, "payload pointer at 64");
static_assert(sizeof(_PACKET_INFO_EX) == 116, "packet information is 116 bytes");

// A handle, or null when the header is not the start of a program stream.
// bufferSize bounds the bytes held between packets.
void* HIKANA_CreateStreamEx(unsigned int bufferSize, const unsigned char* header, unsigned int headerSize);
// Nonzero when the data was taken; 0 for a null handle, data that is no program
// stream, or more pending bytes than the buffer size. After a 0 the handle
// takes no more data until HIKANA_ClearBuffer.
int HIKANA_InputData(void* handle, const unsigned char* data, unsigned int size);
// 0 while it fills the record with a packet; nonzero when none is ready.
int HIKANA_GetOnePacketEx(void* handle, _PACKET_INFO_EX* packet);
// Drops the pending data and packets.
int HIKANA_ClearBuffer(void* handle);
int HIKANA_Destroy(void* handle);

} // extern "C"
