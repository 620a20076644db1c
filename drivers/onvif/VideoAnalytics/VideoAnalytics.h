// The detector channel of the generic ONVIF driver: it writes the host's detector settings and cell grid into the
// camera's analytics modules and rules, and turns what the device's event source delivers (notifications, object
// frames) into detector events and target lists.
//
// Threading: everything but SetRectangleArray and the host calls of the base runs on the event source's worker;
// rectanglesMutex guards the rectangles between the host's thread and the rule update.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>
#include <boost/thread/once.hpp>

#include "DriverInfo.h"
#include "ReportGuard.h"
#include "TargetsList.h"
#include "VisualElements.h"
#include "onvif/VideoAnalytics/AnalyticsChannelBase.h"

class SoapWrapper;
class _tt__Message;
class tt__Frame;
class tt__VideoAnalyticsStream;
class wsnt__NotificationMessageHolderType;

namespace OnvifUtil {

// One choice of an analytics stream: a frame, or an extension the channel does not read.
struct AnalyticsElement {
    const tt__Frame* frame = nullptr;
    bool extension = false;
};

class VideoAnalytics : public VideoAnalyticsBase {
public:
    // Never fails: a detector the description lacks, or a host without a target-enumerator factory, leaves the
    // dependent members empty.
    VideoAnalytics(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned int channel, const char* detectorId,
                   CommonDevice* device);
    // Still subscribed: stops on the source's worker first (Stopped reported there) and waits for it.
    ~VideoAnalytics() override;

    // 0 accepted (also for an element that is not the rule's), 1 detector or element unknown, 5 null element id.
    long SetRectangleArray(const char* elementId, QRN8::IRectangleEnumerator* rectangles) override;

    virtual void processAnalytics(const tt__VideoAnalyticsStream* stream, SoapWrapper& wrapper);
    virtual void parseAnalytics(const AnalyticsElement& element, SoapWrapper& wrapper);
    void parseEvent(const wsnt__NotificationMessageHolderType& message, SoapWrapper& wrapper);

    // The cell-motion mask of the rectangles over a grid of cells columns and rows, PackBits-compressed.
    static std::string encodeActiveCells(int cells, int rows, const std::vector<QRN8::Utility::Rectangle>& rectangles);

protected:
    void applySettings() override;
    void prepareStart() override;
    void prepareStop() override;
    void lastRecords() override;
    void endReports() override;

private:
    void onSignalLost(long code);
    void resetTargets();
    // prepareStart's connections to the source and its start; false without a source.
    bool subscribe(const std::shared_ptr<BaseEventSource>& source);
    void unsubscribe();
    // prepareStop's steps; Stopped goes through the process-wide service unless synchronousReport.
    void stopOnWorker(bool synchronousReport);

    void getSupportedByDetectorParams();
    int applyAnalyticsSettings(const QRN8::Utility::ParameterMap& batch);
    int applyRuleSettings();
    std::string videoSourceToken() const;

    void reportMessageByTopic(const std::string& topic, const _tt__Message& message, SoapWrapper& wrapper);
    void reportEventWithTTMessagePayload(const std::string& topic, const _tt__Message& message, SoapWrapper& wrapper,
                                         const std::string& itemNames);
    void reportMagicBoxObjectList(const std::string& topic, const _tt__Message& message);
    void reportAxisObjectList(const std::string& topic, const _tt__Message& message, SoapWrapper& wrapper);
    void raiseTargetList(QRN8::Analytics::ITargetEnumerator* targets, std::uint64_t time);
    const QRN8::GDRV::DetectorInfo* detectorInfo() const;

    boost::signals2::connection notificationConnection;
    boost::signals2::connection analyticsConnection;
    boost::signals2::connection errorConnection;
    std::unique_ptr<QRN8::Utility::Detector::TargetsListManual> targetsListManual;
    std::unique_ptr<QRN8::Utility::Detector::TargetsList> targetsList;
    bool signalLostReported = false;
    std::string ruleType;
    std::string ruleName;
    std::string moduleType;
    std::string moduleName;
    boost::once_flag discoveryOnce = BOOST_ONCE_INIT;
    std::vector<std::string> supportedModuleParameters;
    std::vector<std::string> supportedRuleParameters;
    std::mutex rectanglesMutex;
    int cells = 0;
    int rows = 0;
    bool rectanglesChanged = false;
    std::vector<QRN8::Utility::Rectangle> rectangles;
    std::map<std::string, QRN8::GDRV::DetectorEvent> detectorEvents;
    bool filterEvent = false;
    BaseEventSource* subscribed_ = nullptr;               // the source prepareStart connected to; worker only
    std::shared_ptr<QRN8::Utility::SinkGate> delivering_; // the gate its slots deliver through; worker only
    // Its posted Stopped reaches the host only while the channel lives: Destroy may follow Stop at once.
    QRN8::Utility::ReportGuard reports_;
};

} // namespace OnvifUtil
