#include "hikvisionnvr/HikH264FrameAnalyzer.h"

#include <cstring>

#include "LoggerHelper.h"

namespace HikvisionNvr {

namespace {

const std::size_t PREFIX = 10;

void put16(unsigned char* at, unsigned value) {
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

} // namespace

void HikH264FrameAnalyzer::updateSysHeader(const unsigned char* data, unsigned size) {
    if (!data || size == 0)
        return;
    release();
    header_.assign(data, data + size);
    handle_ = HIKANA_CreateStreamEx(ANALYSIS_BUFFER, header_.data(), static_cast<unsigned>(header_.size()));
    if (!handle_)
        QRN8_LOG_ERROR(logger_) << "HikH264 frame analyzer can't create handle.";
}

void HikH264FrameAnalyzer::inputData(const unsigned char* data, unsigned size) {
    if (!handle_)
        return;
    if (HIKANA_InputData(handle_, data, size) == 0) {
        QRN8_LOG_ERROR(logger_) << " HIKANA_InputData call failed.";
        release();
        return;
    }
    _PACKET_INFO_EX packet{};
    while (handle_ && HIKANA_GetOnePacketEx(handle_, &packet) == 0) {
        if (packet.packetType != HIKANA_PACKET_VIDEO_KEY && packet.packetType != HIKANA_PACKET_VIDEO_OTHER)
            continue;
        const bool key = packet.packetType == HIKANA_PACKET_VIDEO_KEY;
        const std::size_t headerSize = key ? header_.size() : 0;
        framed_.assign(PREFIX + headerSize + packet.packetSize, 0);
        put16(&framed_[4], packet.frameRate & 0xFFFF);
        put16(&framed_[6], packet.packetSize & 0xFFFF);
        put16(&framed_[8], static_cast<unsigned>(headerSize & 0xFFFF));
        if (headerSize)
            std::memcpy(&framed_[PREFIX], header_.data(), headerSize);
        if (packet.packetSize)
            std::memcpy(&framed_[PREFIX + headerSize], packet.packetBuffer, packet.packetSize);
        if (packetCallback_)
            packetCallback_(packet);
        if (frameCallback_)
            frameCallback_(packet.packetType, framed_.data(), static_cast<unsigned>(framed_.size()), key);
    }
}

void HikH264FrameAnalyzer::release() {
    header_.clear();
    if (handle_) {
        HIKANA_ClearBuffer(handle_);
        HIKANA_Destroy(handle_);
        handle_ = nullptr;
    }
}

} // namespace HikvisionNvr
