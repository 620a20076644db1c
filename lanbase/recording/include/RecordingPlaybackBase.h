// The driver-independent half of an archive playback. Play, pause, seek, step
// and teardown are queued and run strictly one after another on the I/O context
// given at construction; a derived class does the device work in four hooks.
//
// Step contract: every hook runs on the worker thread (the thread that runs the
// context), never under the queue lock, and calls its done(code) exactly once on
// that thread, 0 for success or a framework result code. The base has stored the
// operation's parameter before the call: playSpeed() for doPlay (0 pauses; in the
// Restore state playing starts from seekTime()), seekTime() for doSeek,
// stepDirection() for doStep.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LoggerHelper.h"
#include "StorageContracts.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace Utility {

// The delays of an archive playback; tests shorten them.
struct PlaybackPeriods {
    // From a broken session to the restore play.
    std::chrono::milliseconds restoreDelay{3000};
    // How long a step plays to collect frames.
    std::chrono::milliseconds stepCollection{10000};
};

// Speeds in titles and on the wire: fixed, six decimals, never the host's locale.
LANBASE_API std::string speedText(double speed);

class LANBASE_API RecordingPlaybackBase : public GDRV::IRecordingPlayback, public LoggerOwner {
public:
    enum EState { InitState = 0, SeekDone = 1, Playing = 2, Paused = 3, Restore = 4, Terminated = 5 };

    typedef std::function<void(long)> Done;

    struct OperationData {
        std::string title;
        IAsyncActionHandler* handler;
        EState state;
        std::function<void(const Done&)> action;
    };

    RecordingPlaybackBase(const std::string& recordingId, LoggerOwner* parent, boost::asio::io_context& service,
                          MFF::IMultimediaFrameFactory* factory, GDRV::Storage::ITrackIdEnumerator& tracks,
                          GDRV::IRecordingPlaybackHandler* handler, const PlaybackPeriods& periods = PlaybackPeriods());
    ~RecordingPlaybackBase() override;
    RecordingPlaybackBase(const RecordingPlaybackBase&) = delete;
    RecordingPlaybackBase& operator=(const RecordingPlaybackBase&) = delete;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    // Waits for the queue to drain unless called on the worker thread or before
    // any operation ran; jobs still posted then find the object gone and return.
    void Destroy() override;
    void Teardown() override;
    void Play(double speed, IAsyncActionHandler* handler) override;
    void Seek(std::uint64_t time, IAsyncActionHandler* handler) override;
    void Step(int frames, IAsyncActionHandler* handler) override;

protected:
    virtual void doPlay(const Done& done) = 0;
    virtual void doSeek(const Done& done) = 0;
    virtual void doStep(const Done& done) = 0;
    virtual void doTeardown(const Done& done) = 0;

    EState state() const;
    bool isInitState() const { return state() == InitState; }
    bool isSeekDone() const { return state() == SeekDone; }
    bool isPlaying() const { return state() == Playing; }
    bool isPaused() const { return state() == Paused; }
    bool isRestore() const { return state() == Restore; }
    bool isTerminated() const { return state() == Terminated; }
    // True when the state already was Terminated.
    bool setTerminated();
    bool isMediaRequested(const std::string& trackId) const;

    MFF::IMultimediaFrameFactory* factory() const { return factory_; }
    GDRV::IRecordingPlaybackHandler* mediaHandler() const { return mediaHandler_; }
    boost::asio::io_context& service() const { return service_; }
    const std::string& recordingId() const { return recordingId_; }
    double playSpeed() const { return playSpeed_; }
    void setPlaySpeed(double speed) { playSpeed_ = speed; }
    std::uint64_t seekTime() const { return seekTime_; }
    void setSeekTime(std::uint64_t time) { seekTime_ = time; }
    int stepDirection() const { return stepDirection_; }
    const PlaybackPeriods& periods() const { return periods_; }

    // The session broke (error != 0) or a new fragment plays from time (0).
    void restorePlayback(long error, std::uint64_t time);

    // Playback ends here: SeekDone, and the media handler hears EndOfStream(code).
    void reportEndOfStream(long code);

    // True while the object lives; callbacks of the RTSP client and timers may
    // arrive after Destroy and test it first.
    std::function<bool()> lifeToken() const;

private:
    struct Shared;

    void addOperation(const std::string& title, IAsyncActionHandler* handler, EState state,
                      std::function<void(const Done&)> action);
    void startOperation();
    void startTeardownOperation();
    void complete(IAsyncActionHandler* handler, const std::string& title, EState target, long code);
    void completeTeardown(long code);
    void playAction(double speed, const Done& done);
    void addRestorePlaybackOperations(std::uint64_t time);
    void cancelScheduledReconnect();

    std::string recordingId_;
    MFF::IMultimediaFrameFactory* factory_;
    GDRV::IRecordingPlaybackHandler* mediaHandler_;
    boost::asio::io_context& service_;
    std::vector<std::string> trackIds_;
    std::uint64_t seekTime_ = 0;
    double playSpeed_ = 0;
    int stepDirection_ = 0;
    PlaybackPeriods periods_;
    // Queue, state, worker id and the restore timer: held by every posted job.
    std::shared_ptr<Shared> shared_;
};

} // namespace Utility
} // namespace QRN8
