// Ties a channel's parameters to the driver description: registers the
// property sets a device type, stream, codec or unit declares, builds the
// parameters the description implies ("codec", "resolution", "fps",
// "tvStandard", "blockConfiguration"), and reads the current codec, frame rate
// and text parameters with the description's defaults as fallback.
#pragma once

#include <map>
#include <string>

#include "DriverInfo.h"
#include "ParametersContainer.h"

namespace QRN8 {
namespace Utility {

// The "type" names of the value types in JSON settings descriptions.
template <class T> struct LANBASE_API TypeExtractor { static const std::string type; };
template <> const std::string TypeExtractor<int>::type;
template <> const std::string TypeExtractor<double>::type;
template <> const std::string TypeExtractor<std::string>::type;
template <> const std::string TypeExtractor<bool>::type;

// The artificial map belongs to the caller, is filled here and registered by
// pointer, so it must live as long as the container. Missing records and
// indexes outside the device type's lists leave the container unchanged.
LANBASE_API void videoSourceInitializeParams(ParametersContainer& params, unsigned int videoSource, unsigned int stream,
                                             const GDRV::DeviceInfo* deviceType, const GDRV::DriverInfo* driver,
                                             PropertySet* artificial);
LANBASE_API void audioSourceInitializeParams(ParametersContainer& params, unsigned int index,
                                             const GDRV::DeviceInfo* deviceType, const GDRV::DriverInfo* driver,
                                             PropertySet* artificial);
LANBASE_API void audioDestinationInitializeParams(ParametersContainer& params, unsigned int index,
                                                  const GDRV::DeviceInfo* deviceType, const GDRV::DriverInfo* driver,
                                                  PropertySet* artificial);
// Always declares "blockConfiguration" (false) in an artificial set.
LANBASE_API void unitInitializeParams(ParametersContainer& params, const std::string& unitId,
                                      const GDRV::DriverInfo* driver);

// Throws std::runtime_error "unknown streaming" when the streaming is not
// defined or has no pictures.
LANBASE_API const std::map<std::string, GDRV::PictureInfo>& getStreamingPictureParams(const GDRV::DriverInfo& driver,
                                                                                      const std::string& streamingId);
LANBASE_API int getPersistentParamOrDefaultValueForFps(const ParametersContainer& params,
                                                       const GDRV::DriverInfo& driver,
                                                       const GDRV::DeviceInfo& deviceType, int videoSource, int stream,
                                                       int fallback);

// The name of the video codec the persistent "codec" names.
LANBASE_API std::string getCodecName(const ParametersContainer& params, const GDRV::DriverInfo* driver,
                                     const std::string& fallback);
// Its device-side code: the codec's text property "value".
LANBASE_API std::string getCodecValue(const ParametersContainer& params, const GDRV::DriverInfo* driver,
                                      const std::string& fallback);
LANBASE_API std::string getCurrentCodecProperty(const std::string& property, const ParametersContainer& params,
                                                const std::map<std::string, GDRV::CodecInfo>& codecs,
                                                const std::string& fallback = std::string());
LANBASE_API std::string getCurrentCodecProperty(const std::string& property, const ParametersContainer& params,
                                                const std::map<std::string, GDRV::VideoCodecInfo>& codecs,
                                                const std::string& fallback = std::string());

LANBASE_API std::string getPropertyValue(const PropertySet& set, const std::string& name, const std::string& fallback);
LANBASE_API int getPropertyValue(const PropertySet& set, const std::string& name, int fallback);

// The persistent text (a value of another type throws boost::bad_any_cast),
// else the description's default, else the fallback.
LANBASE_API std::string getPersistentStringParam(const ParametersContainer& params, const char* name,
                                                 const char* fallback);
// The same for the other value types; the text form is getPersistentStringParam.
LANBASE_API int getPersistentParamOrDefault(const ParametersContainer& params, const char* name, int fallback);
LANBASE_API double getPersistentParamOrDefault(const ParametersContainer& params, const char* name, double fallback);
LANBASE_API bool getPersistentParamOrDefault(const ParametersContainer& params, const char* name, bool fallback);

} // namespace Utility
} // namespace QRN8
