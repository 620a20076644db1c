// The JSON documents drivers hand their hosts: settings with typed values and
// ranges (and the descriptors the parameters container validates with), the
// detector catalogue, the face and temperature event, the reports to the
// host's handlers, and the code-page conversions for texts that meet JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <json/forwards.h>

#include "AnalyticsContracts.h"
#include "AsyncHandlers.h"
#include "DriverInfo.h"
#include "ILogger.h"
#include "UploadParameters.h"

namespace QRN8 {
namespace Utility {

// Key names shared between drivers and hosts (the upload ones come with
// UploadParameters.h).
LANBASE_API extern const char* const JSON_SCHEMA_VERSION;
LANBASE_API extern int JSON_SCHEMA_VERSION_VALUE;
LANBASE_API extern const char* const JSON_SETTINGS;
LANBASE_API extern const char* const JSON_VIDEOSTREAMING_SETTINGS;
LANBASE_API extern const char* const JSON_NAME;
LANBASE_API extern const char* const JSON_DISPLAY_NAME;
LANBASE_API extern const char* const JSON_TYPE;
LANBASE_API extern const char* const JSON_KEEP;
LANBASE_API extern const char* const JSON_CURRENT;
LANBASE_API extern const char* const JSON_MINIMUM;
LANBASE_API extern const char* const JSON_MAXIMUM;
LANBASE_API extern const char* const JSON_ENUM;
LANBASE_API extern const char* const JSON_ANCILLARY;
LANBASE_API extern const char* const JSON_NAMES;
LANBASE_API extern const char* const JSON_RAY_DATA;
LANBASE_API extern const char* const JSON_RELAY_DATA;
LANBASE_API extern const char* const JSON_CHANNEL_CUSTOM_NAME;
LANBASE_API extern const char* const JSON_ID;
LANBASE_API extern const char* const JSON_UNITREF;
LANBASE_API extern const char* const JSON_BINARY_TYPE;
LANBASE_API extern const char* const JSON_VISUAL_ELEMENTS;
LANBASE_API extern const char* const JSON_VISUAL_ELEMENT_POINTS;

typedef GDRV::PropertyMap PropertyMap;
typedef boost::function<bool(const std::string&)> KeepFunction;

// Setting writers: fill the given object.
LANBASE_API void fillBoolSetting(Json::Value& setting, const std::string& name, bool current, bool keep);
LANBASE_API void fillIntSetting(Json::Value& setting, const std::string& name, const int& current);
LANBASE_API void fillStringSetting(Json::Value& setting, const std::string& name, const std::string& current,
                                   const std::string& displayName);
LANBASE_API void fillEditableStringSetting(Json::Value& setting, const std::string& name, const std::string& current,
                                           bool keep);
LANBASE_API void fillIntRangeSetting(Json::Value& setting, const std::string& name, int current, int minimum,
                                     int maximum, bool keep);
LANBASE_API void fillDoubleRangeSetting(Json::Value& setting, const std::string& name, double current, double minimum,
                                        double maximum, bool keep);
LANBASE_API void fillIntEnumSetting(Json::Value& setting, const std::string& name, const int& current,
                                    const std::vector<int>& values, bool keep);
LANBASE_API void fillStringEnumSetting(Json::Value& setting, const std::string& name, const std::string& current,
                                       const std::vector<std::string>& values, bool keep);

// A descriptor into the map (an entry already there stays) and its setting.
// The range forms store a range that holds the current value (every value
// when minimum and maximum are both 0) and write the bounds as passed.
LANBASE_API void setBoolProperty(Json::Value& setting, PropertyMap& properties, const std::string& name, bool current,
                                 bool keep);
LANBASE_API void setEditableStringProperty(Json::Value& setting, PropertyMap& properties, const std::string& name,
                                           const std::string& current, bool keep);
LANBASE_API void setRangeProperty(Json::Value& setting, PropertyMap& properties, const std::string& name, float current,
                                  float minimum, float maximum, bool keep);
LANBASE_API void setDoubleRangeProperty(Json::Value& setting, PropertyMap& properties, const std::string& name,
                                        double current, double minimum, double maximum, bool keep);
LANBASE_API void addBoolProperty(PropertyMap& properties, const std::string& name, bool current);
LANBASE_API void addDoubleRangeProperty(PropertyMap& properties, const std::string& name, double current,
                                        double minimum, double maximum);

// One setting per convertible record, appended to the array in name order.
LANBASE_API void propertiesToJson(const PropertyMap& properties, Json::Value& settings, KeepFunction isKeep);

// The document as JsonCpp's default stream writer writes it.
LANBASE_API std::string writeJson(const Json::Value& document);

// Nothing is sent to a null handler.
LANBASE_API void reportJsonSettings(IDynamicParametersHandler* handler, IContract* source, Json::Value& document);
LANBASE_API void reportAcquiredParameters(IDynamicParametersHandler* handler, IContract* source,
                                          const Json::Value& document);
// Through the handler's ISettingsChangedHandler, when it offers one.
LANBASE_API void reportSettingsChanged(GDRV::IAsyncDeviceChannelHandler* handler, IContract* source,
                                       Json::Value& document);
LANBASE_API void reportSettingsChanged(GDRV::IAsyncDeviceChannelHandler* handler, IContract* source,
                                       const std::string& text);

// Appends the detector's entry to catalogue["detectors"]["items"]; the empty
// text, or an error text (catalogue unchanged) for an unknown detector.
LANBASE_API std::string fillDetectorFromRepository(Json::Value& catalogue, const std::string& detectorId,
                                                   const GDRV::DriverInfo& driverInfo, int maxCount);

namespace Detector {
class TargetsListHolder;
} // namespace Detector

// Adds the face as a target of the holder's list, with its temperature and
// the face event document as "json"; raises nothing.
LANBASE_API void addFaceTemperatureEvent(Detector::TargetsListHolder& holder, ILogger* logger, unsigned int id,
                                         const RectangleF& rect, double temperature, std::uint64_t timeStamp,
                                         Analytics::ETemperatureUnit unit, Analytics::EGender gender, int age,
                                         const std::string& race, const std::string& glasses, const std::string& beard,
                                         const std::string& mask, const std::string& faceExpression,
                                         const std::string& faceImage, const std::string& fullImage);

// Code pages as numbered by Windows: 0 the system's ANSI page, 65001 UTF-8.
// An empty result for an empty input or an unknown page.
LANBASE_API std::wstring MultiByteToWide(const std::string& text, unsigned int codePage);
LANBASE_API std::string WideToMultiByte(const std::wstring& text, unsigned int codePage);
LANBASE_API std::string ToUtf8(const std::string& text);
LANBASE_API std::string FromUtf8(const std::string& text);

} // namespace Utility
} // namespace QRN8
