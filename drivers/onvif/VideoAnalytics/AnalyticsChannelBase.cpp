#include "onvif/VideoAnalytics/AnalyticsChannelBase.h"

#include <algorithm>
#include <future>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "DriverInfo.h"
#include "LoggerHelper.h"
#include "onvif/BaseEventSource.h"
#include "onvif/DeviceBase.h"
#include "onvif/gSoap/DigestSession.h"

namespace OnvifUtil {

VideoAnalyticsBase::VideoAnalyticsBase(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned int channel,
                                       const char* detectorId, CommonDevice* device)
    : QRN8::Utility::VideoAnalyticsBase(handler, channel, detectorId, device, nullptr), device_(device),
      records_(std::make_shared<QRN8::Utility::SinkGate>()), calls_(std::make_shared<CallGroup>()) {
    records_->close();
    const QRN8::GDRV::DriverInfo* driver = device->driverInfo();
    if (!driver || !detectorId)
        return;
    const auto found = driver->detectors.find(detectorId);
    if (found != driver->detectors.end())
        params().addPropertySet(found->second.properties);
}

VideoAnalyticsBase::~VideoAnalyticsBase() = default;

std::shared_ptr<BaseEventSource> VideoAnalyticsBase::eventSource() const {
    std::lock_guard<std::mutex> guard(sourceLock_);
    return eventSource_;
}

std::shared_ptr<QRN8::Utility::SinkGate> VideoAnalyticsBase::recordGate() const {
    std::lock_guard<std::mutex> guard(sourceLock_);
    return records_;
}

void VideoAnalyticsBase::Start() {
    QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, "OnvifUtil::VideoAnalyticsBase::Start")
        << "OnvifUtil"
        << " Starting Video Analytics channel = " << channel() << " detector_id = " << detectorId();
    // A Stop racing this Start must find the source kept and post behind prepareStart. The lock is held here, not
    // through the channel: the posted start may report Started, and the host destroy the channel, before it is let go.
    const std::shared_ptr<std::mutex> commandLock = commandLock_;
    std::lock_guard<std::mutex> commands(*commandLock);
    int expected = 1;
    if (!stopped_.compare_exchange_strong(expected, 0))
        return;
    std::shared_ptr<BaseEventSource> source = device_->eventSource(static_cast<int>(channel()));
    {
        std::lock_guard<std::mutex> guard(sourceLock_);
        eventSource_ = source;
        records_ = std::make_shared<QRN8::Utility::SinkGate>();
    }
    post(source, [this] { prepareStart(); });
}

void VideoAnalyticsBase::Stop() {
    QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, "OnvifUtil::VideoAnalyticsBase::Stop")
        << "OnvifUtil"
        << " Stopping Video Analytics channel = " << channel() << " detedtor_id = " << detectorId();
    // No record of this start reaches the host after Stop returns. The gate is closed outside the command lock: a
    // record in progress may call Stop or Start from its handler, and the gate waits for that record. The last records
    // go with the close, here or in the posted stop, whichever takes the gate first; the other finds it closed, and
    // the stop's next start runs behind both.
    std::shared_ptr<QRN8::Utility::SinkGate> records;
    {
        const std::shared_ptr<std::mutex> commandLock = commandLock_;
        std::lock_guard<std::mutex> commands(*commandLock);
        records = recordGate();
        int expected = 0;
        if (stopped_.compare_exchange_strong(expected, 1))
            post(eventSource(), [this, records] {
                const bool destroyed = closeRecords(this, *records);
                prepareStop();
                if (destroyed)
                    QRN8::Utility::VideoAnalyticsBase::Destroy();
            });
    }
    // A Stop meeting another one in progress waits for the same close (at once when it is the record's own thread).
    // Once closed, this touches nothing of the channel: the posted stop's Stopped may have had it destroyed.
    if (closeRecords(this, *records))
        QRN8::Utility::VideoAnalyticsBase::Destroy();
}

bool VideoAnalyticsBase::closeRecords(VideoAnalyticsBase* channel, QRN8::Utility::SinkGate& records) {
    auto closing = std::make_shared<Closing>();
    closing->on = std::this_thread::get_id();
    records.pass([&] {
        {
            std::lock_guard<std::mutex> guard(channel->sourceLock_);
            channel->closing_ = closing;
        }
        channel->lastRecords();
        // Still here: a Destroy from inside them left the channel to this caller.
        {
            std::lock_guard<std::mutex> guard(channel->sourceLock_);
            channel->closing_.reset();
        }
        records.close();
    });
    return closing->destroyed;
}

void VideoAnalyticsBase::Destroy() {
    std::shared_ptr<Closing> closing;
    {
        std::lock_guard<std::mutex> guard(sourceLock_);
        closing = closing_;
    }
    // Deleted now, the channel would be gone under the records still being given, and its destruction would wait for
    // its worker, which waits for their gate.
    if (closing && closing->on == std::this_thread::get_id()) {
        closing->destroyed = true;
        factory().detach();
        recordGate()->close();
        endReports();
        return;
    }
    QRN8::Utility::VideoAnalyticsBase::Destroy();
}

void VideoAnalyticsBase::ApplySettings(QRN8::IAsyncActionHandler* handler) {
    QRN8::Utility::SimpleAdjuster::ApplySettings(handler);
    std::shared_ptr<BaseEventSource> source = eventSource();
    if (!source)
        source = device_->eventSource(static_cast<int>(channel()));
    post(source, [this] { applySettings(); });
}

void VideoAnalyticsBase::post(const std::shared_ptr<BaseEventSource>& source, std::function<void()> step) {
    if (!source)
        return;
    {
        std::lock_guard<std::mutex> guard(sourceLock_);
        if (std::find(used_.begin(), used_.end(), source) == used_.end())
            used_.push_back(source);
    }
    boost::asio::post(source->ioContext(), [step = std::move(step), calls = calls_] {
        const CallGroup::Scope scope(calls);
        step();
    });
}

void VideoAnalyticsBase::finishOnWorkers(const std::function<void(BaseEventSource&)>& work) {
    std::vector<std::shared_ptr<BaseEventSource>> used;
    {
        std::lock_guard<std::mutex> guard(sourceLock_);
        used.swap(used_);
    }
    for (const std::shared_ptr<BaseEventSource>& source : used) {
        if (source->onWorker()) {
            work(*source);
            continue;
        }
        std::packaged_task<void()> task([&work, &source] { work(*source); });
        std::future<void> done = task.get_future();
        boost::asio::post(source->ioContext(), [&task, calls = calls_] {
            const CallGroup::Scope scope(calls);
            task();
        });
        if (done.wait_for(LEAVING_GRACE) != std::future_status::ready) {
            calls_->abort();
            source->cutCalls();
            done.wait();
        }
    }
}

} // namespace OnvifUtil
