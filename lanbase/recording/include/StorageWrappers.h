// Adapters of the archive playback: the wrapper between a playback's frame
// source and the host's handler (it forwards, buffers, filters or drops frames
// by what the playback does, and hands buffered frames out one step at a time),
// and a completion wrapper that may change a result before the host sees it.
#pragma once

#include <list>
#include <set>
#include <string>

#include <boost/function.hpp>

#include "EventlessHandler.h"
#include "StorageContracts.h"

namespace QRN8 {
namespace Utility {

enum State { Idle = 0, PlayForward = 1, PlayBackward = 2, Buffering = 3, Seeking = 4, Stepping = 5 };

// No lock: its playback serialises every call and frame.
class LANBASE_API RecordingHandlerWrapper : public EventlessHandler<GDRV::IRecordingPlaybackHandler> {
public:
    // The handler is not owned and must be set while frames flow.
    explicit RecordingHandlerWrapper(GDRV::IRecordingPlaybackHandler* handler);
    ~RecordingHandlerWrapper() override;
    RecordingHandlerWrapper(const RecordingHandlerWrapper&) = delete;
    RecordingHandlerWrapper& operator=(const RecordingHandlerWrapper&) = delete;

    // The wrapper itself, as the frame source's handler.
    GDRV::IRecordingPlaybackHandler* get() { return this; }
    State getState() const { return state_; }
    State getPrevState() const { return prevState_; }
    std::size_t bufferedSize() const { return buffer_.size(); }

    void play(double speed);
    void seek();
    void step(int frames);
    void waitStepAction(bool wait);
    // Called once, at the first video frame while waiting for a step.
    void setVideoFrameHandler(boost::function<void()> handler);
    // One buffered video frame (and one audio frame after it) to the host;
    // false when no video frame could be reported.
    bool reportFrame();

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void MultimediaFrameReceived(IContract* sender, const char* trackId, MFF::IMultimediaBuffer* frame) override;
    void EndOfStream(long code) override;
    void Torndown() override;

private:
    void setState(State state);
    void clearVideoFrameHandler() { videoFrameHandler_.clear(); }
    bool reportOneFrame(const std::set<MFF::BufferTypes>& types);
    void clearBuffer();
    void forward(IContract* sender, const char* trackId, MFF::IMultimediaBuffer* frame);

    GDRV::IRecordingPlaybackHandler* handler_;
    IContract* sender_ = nullptr;
    std::string trackId_;
    std::list<MFF::IMultimediaBuffer*> buffer_;
    State state_ = Idle;
    State prevState_ = Idle;
    bool waitingForStep_ = false;
    boost::function<void()> videoFrameHandler_;
    bool videoFrameSeen_ = false;
    bool keyFrameReached_ = false;
};

// Finished runs the action (which may change the code) and then reaches the
// wrapped handler once; later calls reach nobody.
class LANBASE_API AsyncActionWrapper : public IAsyncActionHandler {
public:
    explicit AsyncActionWrapper(IAsyncActionHandler* handler) : handler_(handler) {}
    AsyncActionWrapper(const AsyncActionWrapper&) = default;
    AsyncActionWrapper(AsyncActionWrapper&&) = default;
    AsyncActionWrapper& operator=(const AsyncActionWrapper&) = default;
    AsyncActionWrapper& operator=(AsyncActionWrapper&&) = default;

    void setActionHandler(boost::function<void(long&)> action) { action_ = std::move(action); }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Finished(IContract* source, long code) override;

private:
    IAsyncActionHandler* handler_;
    boost::function<void(long&)> action_;
};

} // namespace Utility
} // namespace QRN8
