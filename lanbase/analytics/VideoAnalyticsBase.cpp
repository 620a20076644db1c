#include "VideoAnalyticsBase.h"

#include <boost/format.hpp>

#include "DriverInfo.h"
#include "PropertyResults.h"

namespace QRN8 {
namespace Utility {

namespace {

const char* const DETECTORS_GROUP_PROPERTY = "detectorsGroup";

std::string readDetectorsGroup(const GDRV::DriverInfo* driverInfo, const std::string& detectorId) {
    if (driverInfo == nullptr)
        return std::string();
    auto detector = driverInfo->detectors.find(detectorId);
    if (detector == driverInfo->detectors.end())
        return std::string();
    auto property = detector->second.properties.find(DETECTORS_GROUP_PROPERTY);
    if (property == detector->second.properties.end())
        return std::string();
    const auto* text = boost::any_cast<GDRV::PropertyString>(&property->second);
    return text ? text->value : std::string();
}

} // namespace

VideoAnalyticsBase::VideoAnalyticsBase(GDRV::IVideoAnalyticsHandler* handler, unsigned int channel,
                                       const char* detectorId, LoggerOwner* parent, const GDRV::DriverInfo* driverInfo)
    : LoggerOwner(parent, (boost::format("va %1%, %2%") % channel % (detectorId ? detectorId : "")).str()),
      handler_(handler), channel_(channel), detectorId_(detectorId ? detectorId : ""),
      detectorsGroup_(readDetectorsGroup(driverInfo, detectorId_)) {
    factory_.reset(new Detector::EventFactory(static_cast<GDRV::IVideoAnalytics*>(this),
                                              static_cast<Analytics::IEventFactory*>(handler_), logger()));
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, "QRN8::Utility::VideoAnalyticsBase::VideoAnalyticsBase")
        << " Created, handler=" << static_cast<const void*>(handler_)
        << ", parent=" << static_cast<const void*>(parent);
}

VideoAnalyticsBase::~VideoAnalyticsBase() = default;

const void* VideoAnalyticsBase::QueryConstContract(const char* typeName) const {
    return answerContracts<
        ContractsAs<GDRV::IVideoAnalytics, GDRV::IVideoAnalytics, IContract>,
        ContractsAs<Analytics::IVisualAsyncAdjuster, Analytics::IVisualAsyncAdjuster, IAsyncAdjuster>>(this, typeName);
}

void VideoAnalyticsBase::Destroy() {
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, "QRN8::Utility::VideoAnalyticsBase::Destroy") << " Destroy";
    delete this;
}

long VideoAnalyticsBase::SetValue(const char* name, const char* value) {
    return SimpleAdjuster::SetValue(name, value);
}

long VideoAnalyticsBase::SetValue(const char* name, double value) {
    return params().setValue(name, boost::any(value));
}

long VideoAnalyticsBase::SetValue(const char* name, int value) {
    return params().setValue(name, boost::any(value));
}

long VideoAnalyticsBase::SetValue(const char* name, bool value) {
    return params().setValue(name, boost::any(value));
}

long VideoAnalyticsBase::SetRectangleArray(const char*, IRectangleEnumerator*) {
    return RESULT_NO_PROPERTY;
}

long VideoAnalyticsBase::SetMask(const char*, IMask*) {
    return RESULT_NO_PROPERTY;
}

long VideoAnalyticsBase::SetPolylineArray(const char*, IPolylineEnumerator*) {
    return RESULT_NO_PROPERTY;
}

long VideoAnalyticsBase::checkAreaName(const std::set<std::string>& allowed, const std::string& name,
                                       const GDRV::DriverInfo& driverInfo, const PropertyMap*& properties,
                                       bool visual) const {
    const char* const function = "QRN8::Utility::VideoAnalyticsBase::checkAreaName";
    properties = nullptr;
    if (allowed.count(name) == 0)
        return RESULT_NO_PROPERTY;
    auto detector = driverInfo.detectors.find(detectorId_);
    if (detector == driverInfo.detectors.end()) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, function) << " Detector not found in repository.";
        return RESULT_GENERAL;
    }
    auto element = detector->second.visualElements.find(name);
    if (element == detector->second.visualElements.end()) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, function) << " Visual element '" << name << "' not found in repository.";
        return RESULT_GENERAL;
    }
    properties = visual ? &element->second.properties : &detector->second.properties;
    return RESULT_OK;
}

unsigned int VideoAnalyticsBase::getWindowsMaxCountOrDefaultValue(const GDRV::DriverInfo& driverInfo,
                                                                  const std::string& name,
                                                                  unsigned int fallback) const {
    const char* const function = "QRN8::Utility::VideoAnalyticsBase::getWindowsMaxCountOrDefaultValue";
    auto detector = driverInfo.detectors.find(detectorId_);
    if (detector == driverInfo.detectors.end()) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, function) << " Detector '" << detectorId_ << "' not found in repository";
        return fallback;
    }
    auto element = detector->second.visualElements.find(name);
    if (element == detector->second.visualElements.end()) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, function) << " Visual element '" << name << "' not found in repository";
        return fallback;
    }
    try {
        const GDRV::Rectangles& rectangles = boost::get<GDRV::Rectangles>(element->second.geometry);
        return rectangles.maxCount ? *rectangles.maxCount : fallback;
    } catch (const boost::bad_get& error) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, function) << " boost::bad_get: " << error.what();
        return fallback;
    }
}

} // namespace Utility
} // namespace QRN8
