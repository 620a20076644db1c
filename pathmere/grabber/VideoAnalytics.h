// The host-side object around one detector channel. It is also the host's
// event factory, raiser and argument adjuster for that detector: it accepts
// every event, publishes buffer arguments (target lists) as a signal and
// traces each event to the debugger output.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "AnalyticsContracts.h"
#include "DeviceChannels.h"
#include "DriverInfo.h"
#include "GrabberSupport.h"

namespace QRN8 {
namespace Grabber_3_0 {

// One detector event as the driver raised it: its arguments as text (buffers
// as "buffer"), and whether it was committed or cancelled.
struct DetectorEvent {
    std::string name;
    unsigned int phase = 0; // 1 begin, 2 end, 3 momentary, 0 periodical
    std::uint64_t time = 0;
    std::map<std::string, std::string> arguments;
    bool committed = false;
};

class VideoAnalyticsGeneric : public GDRV::IVideoAnalyticsHandler,
                              public IAsyncActionHandler,
                              public Analytics::IDetectorEventRaiser,
                              public Analytics::IEventArgsAdjuster,
                              public IDynamicParametersHandler {
public:
    typedef boost::shared_ptr<MFF::IMultimediaBuffer> BufferPtr;

    explicit VideoAnalyticsGeneric(int videoSource);
    ~VideoAnalyticsGeneric() override;
    VideoAnalyticsGeneric(const VideoAnalyticsGeneric&) = delete;
    VideoAnalyticsGeneric& operator=(const VideoAnalyticsGeneric&) = delete;

    boost::signals2::signal<void(BufferPtr)> bufferReceived;
    // Once per event, when the driver commits or cancels it.
    boost::signals2::signal<void(const DetectorEvent&)> eventEnded;
    boost::signals2::signal<void()> started;
    boost::signals2::signal<void()> stopped;
    boost::signals2::signal<void()> signalLost;
    OneShotSignal<boost::system::error_code> actionFinished;
    OneShotSignal<boost::system::error_code, const char*, unsigned int> dynamicParametersReceived;

    void setChannel(const boost::shared_ptr<GDRV::IVideoAnalytics>& channel) { channel_ = channel; }
    const boost::shared_ptr<GDRV::IVideoAnalytics>& channel() const { return channel_; }
    int videoSource() const { return videoSource_; }

    // Start when not started, then wait (bounded) for Started or Failed.
    void start();
    // Stop when started, then wait (bounded) for Stopped.
    void stop();
    void applySettings();
    bool acquireDynamicParameters();
    bool isStarted() const { return running_.isSet(); }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    void Failed(IContract* source, long code) override;
    void Started(IContract* source) override;
    void Stopped(IContract* source) override;
    void SignalLost(IContract* source, long code) override;
    void Finished(IContract* source, long code) override;
    void Finished(IContract* source, const char* text, unsigned int length) override;

    Analytics::IDetectorEventRaiser* BeginOccasionalEventRaising(IContract* sender, const char* eventName,
                                                                 std::uint64_t timeStamp, unsigned int phase) override;
    Analytics::IDetectorEventRaiser* BeginPeriodicalEventRaising(IContract* sender, const char* eventName,
                                                                 std::uint64_t timeStamp) override;

    std::uint64_t GetTimestamp() override { return 0; }
    void Commit() override;
    void Cancel() override;
    Analytics::IEventArgsAdjuster* GetEventArgsAdjuster() override { return this; }

    long SetValue(const char* name, const char* value) override { return argument(name, value ? value : ""); }
    long SetValue(const char* name, double value) override { return argument(name, std::to_string(value)); }
    long SetValue(const char* name, int value) override { return argument(name, std::to_string(value)); }
    long SetValue(const char* name, bool value) override { return argument(name, value ? "true" : "false"); }
    long SetRectangleArray(const char* name, IRectangleEnumerator*) override { return argument(name, "rectangles"); }
    long SetMask(const char* name, IMask*) override { return argument(name, "mask"); }
    long SetPolylineArray(const char* name, IPolylineEnumerator*) override { return argument(name, "polylines"); }
    long SetMultimediaBuffer(const char* name, MFF::IMultimediaBuffer* buffer) override;
    long SetTargetList(const char*, Analytics::ITargetEnumerator*) override { return 0; }

private:
    // The driver raises one event at a time through this raiser; begin waits while another thread's is open.
    long argument(const char* name, const std::string& value);
    void begin(const char* name, unsigned int phase, std::uint64_t time);
    void end(bool committed);
    // A call of the thread whose event was dropped, while it has not ended it (under eventLock_).
    bool fromDroppedEvent() const;

    int videoSource_;
    std::mutex eventLock_;
    std::condition_variable eventFree_;
    bool eventOpen_ = false;
    std::thread::id eventThread_;   // the thread that began the open event
    std::thread::id droppedThread_; // the thread whose event was dropped after the wait limit, until it ends it
    DetectorEvent event_;
    boost::shared_ptr<GDRV::IVideoAnalytics> channel_;
    RunningFlag running_;
    bool startFailed_ = false; // guarded by running_'s mutex
};

class VideoAnalytics : public VideoAnalyticsGeneric {
public:
    explicit VideoAnalytics(const GDRV::DetectorInfo* info) : VideoAnalyticsGeneric(0), info_(info) {}
    const GDRV::DetectorInfo* getDetectorInfo() const { return info_; }

private:
    const GDRV::DetectorInfo* info_;
};

} // namespace Grabber_3_0
} // namespace QRN8
