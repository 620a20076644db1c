#include "onvif/VideoAnalytics/VideoAnalytics.h"

#include <boost/signals2/signal.hpp>

#include "AnalyticsContracts.h"
#include "Contract.h"
#include "DriverModule.h"
#include "HandlerHolder.h"
#include "LoggerHelper.h"
#include "TimeStamp.h"
#include "onvif/BaseEventSource.h"
#include "onvif/DeviceBase.h"
#include "onvif/ModuleHost.h"

namespace OnvifUtil {

namespace {

const char* const CONSTRUCTOR = "OnvifUtil::VideoAnalytics::VideoAnalytics";

int intProperty(const QRN8::GDRV::PropertyMap& properties, const char* name) {
    const auto found = properties.find(name);
    if (found == properties.end())
        return 0;
    const auto* value = boost::any_cast<QRN8::GDRV::PropertyInt>(&found->second);
    return value ? value->value : 0;
}

} // namespace

VideoAnalytics::VideoAnalytics(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned int channel,
                               const char* detectorId, CommonDevice* device)
    : VideoAnalyticsBase(handler, channel, detectorId, device) {
    if (const QRN8::GDRV::DetectorInfo* detector = detectorInfo()) {
        moduleName = detector->name;
        filterEvent = detector->properties.count("filterEvent") != 0;
        detectorEvents.insert(detector->events.begin(), detector->events.end());
        if (!detector->visualElements.empty())
            ruleName = detector->visualElements.begin()->first;
        cells = intProperty(detector->properties, "cells");
        rows = intProperty(detector->properties, "rows");
    }
    QRN8::GDRV::IModuleSettings* host = moduleHost();
    auto* provider = host ? QRN8::queryContract<QRN8::PLUGIN::IServiceProvider>(host) : nullptr;
    if (!provider) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, CONSTRUCTOR) << "OnvifUtil"
                                                                  << ": failed to obtain IServiceProvider";
        return;
    }
    auto* targets = static_cast<QRN8::Analytics::ITargetEnumeratorFactory*>(
        provider->GetService(QRN8::contractKey<QRN8::Analytics::ITargetEnumeratorFactory>()));
    if (!targets) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_INFO, CONSTRUCTOR) << "OnvifUtil"
                                                                 << ": failed to obtain ITargetEnumeratorFactory";
        return;
    }
    targetsListManual.reset(new QRN8::Utility::Detector::TargetsListManual(targets));
    targetsList.reset(new QRN8::Utility::Detector::TargetsList(targets));
}

VideoAnalytics::~VideoAnalytics() {
    // Posted work and the signal slots hold this object: the last of them runs before it goes. A channel still
    // subscribed stops there, and its Stopped reaches the host before Destroy returns, never after.
    finishOnWorkers([this](BaseEventSource& source) {
        if (subscribed_ == &source)
            stopOnWorker(true);
    });
}

const QRN8::GDRV::DetectorInfo* VideoAnalytics::detectorInfo() const {
    const QRN8::GDRV::DriverInfo* driver = device().driverInfo();
    if (!driver)
        return nullptr;
    const auto found = driver->detectors.find(detectorId());
    return found == driver->detectors.end() ? nullptr : &found->second;
}

void VideoAnalytics::prepareStart() {
    // Held only while subscribing: a reference this job kept through Started could be the source's last once the
    // host destroyed the channel there and the device from its own thread, and the source would end on its worker
    // after the host moved on.
    if (!subscribe(eventSource()))
        return;
    QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, "OnvifUtil::VideoAnalytics::prepareStart")
        << "OnvifUtil"
        << " Video Analytics Started channel = " << channel() << " detector_id = " << detectorId();
    // Last: the host may destroy the channel from its Started.
    if (handler())
        handler()->Started(static_cast<QRN8::GDRV::IVideoAnalytics*>(this));
}

bool VideoAnalytics::subscribe(const std::shared_ptr<BaseEventSource>& source) {
    if (!source)
        return false;
    // Every record passes the gate of the Start this runs for (or of a later one): Stop closes it.
    delivering_ = recordGate();
    const std::shared_ptr<QRN8::Utility::SinkGate> gate = delivering_;
    notificationConnection = source->notificationSignal.connect(
        [this, gate](const wsnt__NotificationMessageHolderType& message, SoapWrapper& wrapper) {
            gate->pass([&] { parseEvent(message, wrapper); });
        });
    analyticsConnection = source->videoAnalyticsSignal.connect(
        [this, gate](const tt__VideoAnalyticsStream* stream, SoapWrapper& wrapper) {
            gate->pass([&] { processAnalytics(stream, wrapper); });
        });
    errorConnection = source->errorSignal.connect([this, gate](long code) { gate->pass([&] { onSignalLost(code); }); });
    subscribed_ = source.get();
    source->start();
    return true;
}

void VideoAnalytics::unsubscribe() {
    if (!notificationConnection.connected() || !subscribed_)
        return;
    subscribed_->stop();
    notificationConnection.disconnect();
    analyticsConnection.disconnect();
    errorConnection.disconnect();
    subscribed_ = nullptr;
}

void VideoAnalytics::prepareStop() {
    stopOnWorker(false);
}

void VideoAnalytics::lastRecords() {
    resetTargets();
}

void VideoAnalytics::endReports() {
    reports_.close();
}

void VideoAnalytics::stopOnWorker(bool synchronousReport) {
    unsubscribe();
    // After a Stop its gate is closed: Stop gave the last records itself.
    if (delivering_)
        delivering_->pass([this] { resetTargets(); });
    delivering_.reset();
    QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, "OnvifUtil::VideoAnalytics::prepareStop")
        << "OnvifUtil"
        << " Video Analytics Stopped channel = " << channel() << " detedtor_id = " << detectorId();
    if (synchronousReport)
        QRN8::Utility::reportStopped(handler(), static_cast<QRN8::GDRV::IVideoAnalytics*>(this), true);
    else
        reports_.postStopped(handler(), static_cast<QRN8::GDRV::IVideoAnalytics*>(this));
}

void VideoAnalytics::raiseTargetList(QRN8::Analytics::ITargetEnumerator* targets, std::uint64_t time) {
    QRN8::Utility::Detector::EventRaiserPtr raiser = factory().RaisePeriodicalEvent("TargetList", time, "");
    if (!raiser) {
        targets->Destroy();
        return;
    }
    // The event owns the list from here; releasing the raiser commits it.
    raiser->set("TargetList", static_cast<QRN8::MFF::IMultimediaBuffer*>(targets));
}

void VideoAnalytics::resetTargets() {
    if (targetsListManual)
        if (QRN8::Analytics::ITargetEnumerator* targets = targetsListManual->reset())
            raiseTargetList(targets, QRN8::Utility::timeStamp());
    factory().reset();
}

void VideoAnalytics::onSignalLost(long code) {
    if (signalLostReported)
        return;
    signalLostReported = true;
    resetTargets();
    if (handler())
        handler()->SignalLost(static_cast<QRN8::GDRV::IVideoAnalytics*>(this), code);
}

} // namespace OnvifUtil
