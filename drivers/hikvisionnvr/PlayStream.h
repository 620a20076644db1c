// One running playback of a recorder channel from a start time on: the SDK's
// playback by time, whose program stream the stream analyser cuts into frames
// with their recording times; the frames are handed on one per frame interval,
// each stamped with its time, to the program-stream demultiplexer that feeds the
// output chain (an H.264 sender to the host).
//
// Threading: the SDK's data callback (with the analysis inside it) runs on the
// stand-in's thread; pacing, demultiplexing and delivery run on the stream's own
// thread; control, construction and destruction come from the device thread. The
// recursive main lock serialises the analysis input, the queues, the flags, the
// output chain and the queue handler. NET_DVR_StopPlayBack runs with the main
// lock released: it waits for the data callback, which may be waiting for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <boost/thread/recursive_mutex.hpp>

#include "DynamicStreamFilter.h"

struct _PACKET_INFO_EX;

namespace QRN8 {
namespace Utility {
class MPEGPSFilter;
}
} // namespace QRN8

namespace HikvisionNvr {

class HikH264FrameAnalyzer;

class PlayStream {
public:
    // start: recorder local time in ms (the seek time plus the offset); offset: recorder time minus UTC, in ms.
    // Throws std::runtime_error when the playback cannot be opened.
    PlayStream(long loginId, int channel, std::uint64_t start, std::int32_t offset,
               std::shared_ptr<QRN8::Utility::MPEGPSFilter> demultiplexer);
    ~PlayStream();
    PlayStream(const PlayStream&) = delete;
    PlayStream& operator=(const PlayStream&) = delete;

    // Play (1), stop (2), pause (3) and the speed steps (5, 6, 7); always true.
    bool control(std::uint32_t command);
    // The teardown's stop: no data handed on any more, then the SDK's stop command.
    void stop();

    // Runs the job on the stream's thread under the main lock: the set-up of the output chain.
    void postSetup(std::function<void(QRN8::Utility::DynamicStreamFilter& chain)> setup);

    int handle() const { return handle_; }
    // True on the thread of a stream, where its frames reach the host: no stream ends there.
    static bool onStreamThread();
    // The wait before the next frame; 700 ms until a packet gives the frame rate.
    std::chrono::microseconds frameInterval() const;

private:
    struct Loop;

    static void onData(int handle, unsigned int type, unsigned char* data, unsigned int size, void* user);
    void onFrame(int type, const unsigned char* data, unsigned size, bool key);
    void onPacket(const _PACKET_INFO_EX& packet);
    void handleQueue();
    void armQueue(std::chrono::microseconds wait, bool fromLastExpiry);
    void setStopping(bool on);

    std::unique_ptr<Loop> loop_;
    boost::recursive_mutex stampLock_;
    std::deque<std::vector<unsigned char>> frames_;
    std::deque<std::uint64_t> stamps_;
    int handle_ = -1;
    std::unique_ptr<HikH264FrameAnalyzer> analysis_;
    QRN8::Utility::DynamicStreamFilter chain_;
    std::shared_ptr<QRN8::Utility::MPEGPSFilter> demultiplexer_;
    int stopping_ = 0;
    bool paused_ = false;
    mutable boost::recursive_mutex mainLock_;
    std::uint32_t lastFrameRate_ = 0;
    std::chrono::microseconds frameInterval_;
    std::int32_t offset_;
};

} // namespace HikvisionNvr
