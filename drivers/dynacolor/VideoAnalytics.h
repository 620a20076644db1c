// The camera's own motion detection: settings into the "Motion" parameter
// group (four values and ten windows on a 40 x 30 grid), the event E1 switched
// on at Start, and the motion metadata stream kept open while started, whose
// levels raise the two-phase event "motion".
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "AnalyticsContracts.h"
#include "DeviceChannels.h"
#include "LoggerHelper.h"
#include "SimpleAdjuster.h"
#include "StreamSource.h"
#include "VisualElements.h"
#include "dynacolor/SourceSupport.h"

namespace QRN8 {
namespace http {
class ICancellation;
} // namespace http
namespace Utility {
namespace Detector {
class EventFactory;
} // namespace Detector
} // namespace Utility
} // namespace QRN8

namespace Dynacolor {

class Device;
class MetadataReader;

struct MotionTiming {
    std::chrono::milliseconds reconnect{3000};
    std::chrono::milliseconds step{10000};
};

class VideoAnalytics : public QRN8::Utility::StreamSource<QRN8::GDRV::IVideoAnalytics, VideoAnalytics, Device>,
                       public QRN8::Analytics::IVisualAsyncAdjuster,
                       public QRN8::Utility::SimpleAdjuster,
                       public QRN8::LoggerOwner {
public:
    VideoAnalytics(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned channel, const char* detectorId,
                   Device* device, MotionTiming timing = MotionTiming());
    ~VideoAnalytics() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    long SetValue(const char* name, const char* value) override;
    long SetValue(const char* name, double value) override;
    long SetValue(const char* name, int value) override;
    long SetValue(const char* name, bool value) override;
    void ApplySettings(QRN8::IAsyncActionHandler* handler) override;
    long SetRectangleArray(const char* name, QRN8::IRectangleEnumerator* rectangles) override;
    long SetMask(const char* name, QRN8::IMask* mask) override;
    long SetPolylineArray(const char* name, QRN8::IPolylineEnumerator* polylines) override;

    // The hooks of the channel template.
    void prepareStart();
    void connect();
    void prepareStop();

    // The update path of the motion parameters, after the windows when the host set them since the last path was
    // built (taking them): a parameter the host did not set takes the camera's value (by its field name,
    // "Motion.Sensitivity"), else the description's default; throws when a stored value is no int or a parameter
    // has none of these.
    std::string buildUpdatePath();
    // tookWindows, when given, tells whether the path carries the windows.
    std::string buildUpdatePath(const std::map<std::string, int>& camera, bool* tookWindows = nullptr);

private:
    void handleStreamResult(const boost::system::error_code& error);
    void applySettings();
    bool hasAllMotionValues() const;
    void sendUpdate(const BatchAnswers::Ticket& ticket, const std::map<std::string, int>& camera,
                    const std::shared_ptr<StoredBatch>& before);
    // What a batch the camera did not take had changed: the stored values as they were, the windows waiting again
    // unless the host set new ones meanwhile.
    void undoFailed(const StoredBatch& before, bool windows);

    MotionTiming timing_;
    std::unique_ptr<MetadataReader> reader_;
    boost::shared_ptr<QRN8::Utility::Detector::EventFactory> eventFactory_;
    std::string detectorId_;
    Device* device_;
    std::mutex windowsLock_;
    std::vector<QRN8::Utility::Rectangle> windows_;
    bool windowsSet_ = false; // by the host since the last update built, under windowsLock_
    std::mutex settingsLock_;
    bool takingSettings_ = false; // between prepareStart and prepareStop, under settingsLock_
    std::uint64_t bytesAtOpen_ = 0;
    boost::shared_ptr<QRN8::http::ICancellation> enableRequest_;
    // The batch whose list read or update is in flight; the stop cuts it (9) and its request.
    std::shared_ptr<BatchAnswers> answers_ = std::make_shared<BatchAnswers>();
};

} // namespace Dynacolor
