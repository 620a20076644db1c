#include "host/CameraHostAPI.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/VideoFrames.h"

namespace {

int send(std::uint32_t code, void* payload, std::uint32_t length, void* answer) {
    HostMessage request{code, length, reinterpret_cast<std::uintptr_t>(payload)};
    return ab_host_msg_send(&request, answer);
}

int sendWithBanner(const char* banner, std::uint32_t code, void* payload, std::uint32_t length) {
    std::printf("========= %s =========\n", banner);
    std::uint32_t answer = 0;
    return send(code, payload, length, &answer);
}

void put32(std::uint8_t* bytes, std::uint32_t value) {
    std::memcpy(bytes, &value, 4);
}

} // namespace

int CameraHost_StreamIn_Init() {
    StreamInParams params{};
    params.bytes[1] = 2;
    params.bytes[8] = 25;
    params.bytes[9] = 25;
    put32(params.bytes + 12, CAMERA_FRAME_WIDTH);
    put32(params.bytes + 16, CAMERA_FRAME_HEIGHT);
    params.bytes[36] = 5;
    put32(params.bytes + 40, 300);
    put32(params.bytes + 44, 300);
    return sendWithBanner("CameraHost_StreamIn_Init", CAMERA_MSG_STREAM_IN_INIT, &params, sizeof params);
}

int CameraHost_StreamIn_Deinit() {
    return sendWithBanner("CameraHost_StreamIn_Deinit", CAMERA_MSG_STREAM_IN_DEINIT, nullptr, 0);
}

int CameraHost_StreamOut_Init() {
    std::uint32_t value = 1;
    return sendWithBanner("CameraHost_StreamOut_Init", CAMERA_MSG_STREAM_OUT_INIT, &value, sizeof value);
}

int CameraHost_StreamOut_Stop() {
    return sendWithBanner("CameraHost_StreamOut_Stop", CAMERA_MSG_STREAM_OUT_STOP, nullptr, 0);
}

int CameraHost_StreamOut_SendMetadata(MetadataRecord* record) {
    std::uint32_t answer = 0;
    return send(CAMERA_MSG_STREAM_OUT_METADATA, record, sizeof *record, &answer);
}

int CameraHostAPI::StreamIn_FramePop(FramePopRecord* record) {
    std::uint8_t zeros[8] = {};
    return send(CAMERA_MSG_STREAM_IN_FRAME_POP, zeros, sizeof zeros, record);
}

extern "C" void CameraHostAPI_EventCallback(void* request, void* answer) {
    if (answer) {
        auto* words = static_cast<std::uint32_t*>(answer);
        words[0] = 0;
        words[2] = 0;
    }
    if (request)
        std::printf("The message is not handled\n");
}
