// Cuts the vendor stream of one real-play or playback session into frames with
// the stream analyser: each video packet goes out once, framed with a 10-byte
// prefix (and, for a key packet, the stream header). Not locked: the owner
// feeds it from one SDK callback thread, on which the callbacks run.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "AnalyzeData.h"

namespace QRN8 {
struct ILogger;
}

namespace HikvisionNvr {

class HikH264FrameAnalyzer {
public:
    // (packet type, framed data, framed size, key); the data lives for the call only.
    using FrameCallback = std::function<void(int, const unsigned char*, unsigned, bool)>;
    using PacketCallback = std::function<void(const _PACKET_INFO_EX&)>;

    static const unsigned int ANALYSIS_BUFFER = 0x200000;

    explicit HikH264FrameAnalyzer(QRN8::ILogger* logger = nullptr) : logger_(logger) {}
    ~HikH264FrameAnalyzer() { release(); }
    HikH264FrameAnalyzer(const HikH264FrameAnalyzer&) = delete;
    HikH264FrameAnalyzer& operator=(const HikH264FrameAnalyzer&) = delete;

    void setLogger(QRN8::ILogger* logger) { logger_ = logger; }
    void setFrameCallback(FrameCallback callback) { frameCallback_ = std::move(callback); }
    void setPacketCallback(PacketCallback callback) { packetCallback_ = std::move(callback); }

    void updateSysHeader(const unsigned char* data, unsigned size);
    void inputData(const unsigned char* data, unsigned size);
    void release();

    bool hasHandle() const { return handle_ != nullptr; }

private:
    QRN8::ILogger* logger_;
    void* handle_ = nullptr;
    std::vector<unsigned char> header_;
    std::vector<unsigned char> framed_;
    FrameCallback frameCallback_;
    PacketCallback packetCallback_;
};

} // namespace HikvisionNvr
