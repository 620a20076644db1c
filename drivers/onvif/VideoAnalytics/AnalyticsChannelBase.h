// The base of the ONVIF detector channels: the detector's settings from the driver description, and Start, Stop
// and ApplySettings turned into work on the worker of the device's event source for the channel.
//
// Threading: Start, Stop and ApplySettings come from host threads and only post; applySettings, prepareStart and
// prepareStop run one at a time on the source's worker, which also raises the source's signals. The records of a
// start reach the host through that start's gate, which Stop closes before it returns.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "BufferSender.h"
#include "VideoAnalyticsBase.h"

namespace OnvifUtil {

class BaseEventSource;
class CallGroup;
class CommonDevice;

class VideoAnalyticsBase : public QRN8::Utility::VideoAnalyticsBase {
public:
    VideoAnalyticsBase(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned int channel, const char* detectorId,
                       CommonDevice* device);
    ~VideoAnalyticsBase() override;

    void Start() override;
    void Stop() override;
    void ApplySettings(QRN8::IAsyncActionHandler* handler) override;
    // From inside the last records that a Stop gives on this thread, the channel goes once they are over; until then
    // nothing more reaches the host.
    void Destroy() override;

protected:
    virtual void applySettings() = 0;
    virtual void prepareStart() = 0;
    virtual void prepareStop() = 0;
    // The last records of a start (ends of open events, the emptied target list), run by Stop under the start's
    // gate just before it closes; the worker's deliveries run under the same gate, one at a time with it.
    virtual void lastRecords() = 0;
    // Nothing reaches the host any more: the channel was destroyed from inside its last records.
    virtual void endReports() = 0;

    CommonDevice& device() const { return *device_; }
    // The source kept by the last Start; null before the first.
    std::shared_ptr<BaseEventSource> eventSource() const;
    // The gate of the last Start, for every delivery of its records to the host; closed before the first.
    std::shared_ptr<QRN8::Utility::SinkGate> recordGate() const;
    // Runs the work with each source this channel posted to, on that source's worker, and waits for it (inline
    // when called there), after all the work posted before; what has not run within LEAVING_GRACE has its SOAP
    // calls cut. The most derived destructor calls it, so that nothing posted outlives the channel.
    void finishOnWorkers(const std::function<void(BaseEventSource&)>& work);

private:
    // The last records in progress and the thread they run on; a Destroy from inside them is kept for after.
    struct Closing {
        std::thread::id on;
        bool destroyed = false;
    };

    void post(const std::shared_ptr<BaseEventSource>& source, std::function<void()> step);
    // The last records and the close of a start's gate, once: the first caller to take the gate runs them. True when
    // the host destroyed the channel from inside them: the caller deletes it once it touches nothing else of it.
    // Static, and the channel reached only while the gate is open: a host Stop that finds the gate closed by the
    // posted stop may run after that stop's Stopped had the channel destroyed.
    static bool closeRecords(VideoAnalyticsBase* channel, QRN8::Utility::SinkGate& records);

    CommonDevice* device_;
    std::atomic<int> stopped_{1};
    // Orders a Start and a Stop of two host threads with their posts; never held to wait.
    std::shared_ptr<std::mutex> commandLock_ = std::make_shared<std::mutex>();
    mutable std::mutex sourceLock_;
    std::shared_ptr<BaseEventSource> eventSource_;       // under sourceLock_
    std::shared_ptr<QRN8::Utility::SinkGate> records_;   // under sourceLock_
    std::vector<std::shared_ptr<BaseEventSource>> used_; // every source work went to, under sourceLock_
    std::shared_ptr<CallGroup> calls_;                   // the SOAP calls of the posted work
    std::shared_ptr<Closing> closing_;                   // under sourceLock_
};

} // namespace OnvifUtil
