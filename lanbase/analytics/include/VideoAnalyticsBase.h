// The base of a driver's detector channel: the contract lookup, the channel's
// identity (handler, channel, detector id, detectors group from the driver
// description), its logger and event factory, settings through the parameters
// container, the look-ups of geometry settings in the description, and
// licence-plate events. Start, Stop and ApplySettings are the driver's.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include <boost/any.hpp>

#include "AnalyticsContracts.h"
#include "DeviceChannels.h"
#include "EventRaising.h"
#include "LoggerDaemon.h"
#include "LoggerHelper.h"
#include "SimpleAdjuster.h"

namespace QRN8 {
namespace GDRV {
struct DriverInfo;
} // namespace GDRV

namespace Utility {

struct ANPREventData;

class LANBASE_API VideoAnalyticsBase : public GDRV::IVideoAnalytics,
                                       public Analytics::IVisualAsyncAdjuster,
                                       public SimpleAdjuster,
                                       public LoggerOwner,
                                       public LoggerDetail::LogCollapserMaker {
public:
    // The handler and the parent are required; the description may be null.
    VideoAnalyticsBase(GDRV::IVideoAnalyticsHandler* handler, unsigned int channel, const char* detectorId,
                       LoggerOwner* parent, const GDRV::DriverInfo* driverInfo);
    ~VideoAnalyticsBase() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Destroy() override;

    // Into the parameters container's pending set; its result unchanged.
    long SetValue(const char* name, const char* value) override;
    long SetValue(const char* name, double value) override;
    long SetValue(const char* name, int value) override;
    long SetValue(const char* name, bool value) override;
    void ApplySettings(IAsyncActionHandler* handler) override = 0;

    // 5 unless a detector that takes geometry overrides them.
    long SetRectangleArray(const char* name, IRectangleEnumerator* rectangles) override;
    long SetMask(const char* name, IMask* mask) override;
    long SetPolylineArray(const char* name, IPolylineEnumerator* polylines) override;

protected:
    typedef std::map<std::string, boost::any> PropertyMap;

    unsigned int channel() const { return channel_; }
    const std::string& detectorId() const { return detectorId_; }
    const std::string& getDetectorsGroup() const { return detectorsGroup_; }
    GDRV::IVideoAnalyticsHandler* handler() const { return handler_; }
    Detector::EventFactory& factory() { return *factory_; }

    // 0 with properties pointing into the description (the visual element's
    // when visual, else the detector's), 5 for a name not allowed, 1 when the
    // detector or element is missing.
    long checkAreaName(const std::set<std::string>& allowed, const std::string& name,
                       const GDRV::DriverInfo& driverInfo, const PropertyMap*& properties, bool visual) const;
    // The rectangles element's "maxCount", else the default.
    unsigned int getWindowsMaxCountOrDefaultValue(const GDRV::DriverInfo& driverInfo, const std::string& name,
                                                  unsigned int fallback) const;
    // A momentary event of class "ANPR" with the reading as "Json".
    Detector::EventRaiserPtr raiseAnprEvent(const ANPREventData& data, const std::string& name);

private:
    GDRV::IVideoAnalyticsHandler* handler_;
    unsigned int channel_;
    std::string detectorId_;
    std::string detectorsGroup_;
    std::unique_ptr<Detector::EventFactory> factory_;
};

} // namespace Utility
} // namespace QRN8
