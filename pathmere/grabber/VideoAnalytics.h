// The host-side object around one detector channel. It is also the host's
// event factory, raiser and argument adjuster for that detector: it accepts
// every event, publishes buffer arguments (target lists) as a signal and
// traces each event to the debugger output.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "AnalyticsContracts.h"
#include "DeviceChannels.h"
#include "DriverInfo.h"
#include "GrabberSupport.h"

namespace QRN8 {
namespace Grabber_3_0 {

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

    long SetValue(const char*, const char*) override { return 0; }
    long SetValue(const char*, double) override { return 0; }
    long SetValue(const char*, int) override { return 0; }
    long SetValue(const char*, bool) override { return 0; }
    long SetRectangleArray(const char*, IRectangleEnumerator*) override { return 0; }
    long SetMask(const char*, IMask*) override { return 0; }
    long SetPolylineArray(const char*, IPolylineEnumerator*) override { return 0; }
    long SetMultimediaBuffer(const char* name, MFF::IMultimediaBuffer* buffer) override;
    long SetTargetList(const char*, Analytics::ITargetEnumerator*) override { return 0; }

private:
    int videoSource_;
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
