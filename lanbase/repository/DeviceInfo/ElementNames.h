// The element, attribute and type names of repository files, as the readers
// compare them.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

namespace QRN8 {
namespace GDRV {
namespace names {

inline constexpr XMLCh AUDIO_CODEC[] = u"audioCodec";
inline constexpr XMLCh AUDIO_CODEC_REF[] = u"audioCodecRef";
inline constexpr XMLCh AUDIO_DESTINATION[] = u"audioDestination";
inline constexpr XMLCh AUDIO_DESTINATION_REF[] = u"audioDestinationRef";
inline constexpr XMLCh AUDIO_REDIRECTION[] = u"audioRedirection";
inline constexpr XMLCh AUDIO_REDIRECTION_REF[] = u"audioRedirectionRef";
inline constexpr XMLCh AUDIO_SOURCE[] = u"audioSource";
inline constexpr XMLCh AUDIO_SOURCE_REF[] = u"audioSourceRef";
inline constexpr XMLCh BOOL_TYPE[] = u"PropertyBoolType";
inline constexpr XMLCh BRAND[] = u"brand";
inline constexpr XMLCh COLOR[] = u"color";
inline constexpr XMLCh CREDENTIALS[] = u"credentials";
inline constexpr XMLCh CREDENTIALS_REF[] = u"credentialsRef";
inline constexpr XMLCh DEFAULT[] = u"default";
inline constexpr XMLCh DEFAULT_VISUALISATION[] = u"defaultVisualisation";
inline constexpr XMLCh DEF_COUNT[] = u"defCount";
inline constexpr XMLCh DETECTOR[] = u"detector";
inline constexpr XMLCh DETECTOR_ENGINE[] = u"detectorEngine";
inline constexpr XMLCh DETECTOR_EVENT[] = u"detectorEvent";
inline constexpr XMLCh DETECTOR_REF[] = u"detectorRef";
inline constexpr XMLCh DEVICE[] = u"device";
inline constexpr XMLCh DIRECTORY_PATH_TYPE[] = u"PropertyDirectoryPathType";
inline constexpr XMLCh DOUBLE_ENUM_TYPE[] = u"PropertyDoubleEnumType";
inline constexpr XMLCh DOUBLE_RANGE_TYPE[] = u"PropertyDoubleRangeType";
inline constexpr XMLCh DRIVER[] = u"driver";
inline constexpr XMLCh EDITABLE_STRING_TYPE[] = u"PropertyEditableStringType";
inline constexpr XMLCh EMBEDDED_STORAGE[] = u"embeddedStorage";
inline constexpr XMLCh EMBEDDED_STORAGE_REF[] = u"embeddedStorageRef";
inline constexpr XMLCh EVENT[] = u"event";
inline constexpr XMLCh EVENT_VISUALISATION[] = u"eventVisualisation";
inline constexpr XMLCh FILE_PATH_TYPE[] = u"PropertyFilePathType";
inline constexpr XMLCh FIRMWARE[] = u"firmware";
inline constexpr XMLCh FPS[] = u"fps";
inline constexpr XMLCh FPS_RANGE_TAG[] = u"fpsRange";
inline constexpr XMLCh GEOMETRY_TYPE[] = u"PropertyGeometryElementType";
inline constexpr XMLCh HEIGHT[] = u"height";
inline constexpr XMLCh ID[] = u"id";
inline constexpr XMLCh IMAGE[] = u"image";
inline constexpr XMLCh INPUT[] = u"input";
inline constexpr XMLCh INT_ENUM_TYPE[] = u"PropertyIntEnumType";
inline constexpr XMLCh INT_RANGE_TYPE[] = u"PropertyIntRangeType";
inline constexpr XMLCh INT_TYPE[] = u"PropertyIntType";
inline constexpr XMLCh IO_DEVICE[] = u"ioDevice";
inline constexpr XMLCh IO_DEVICE_REF[] = u"ioDeviceRef";
inline constexpr XMLCh MASK[] = u"mask";
inline constexpr XMLCh MAX[] = u"max";
inline constexpr XMLCh MAX_COUNT[] = u"maxCount";
inline constexpr XMLCh MIN[] = u"min";
inline constexpr XMLCh MIN_COUNT[] = u"minCount";
inline constexpr XMLCh MODEL[] = u"model";
inline constexpr XMLCh NAME[] = u"name";
inline constexpr XMLCh OBSOLETE[] = u"obsolete";
inline constexpr XMLCh OPERATION[] = u"operation";
inline constexpr XMLCh POLYLINES[] = u"polylines";
inline constexpr XMLCh PROCESSING_TYPE[] = u"processingType";
inline constexpr XMLCh PROPERTY[] = u"property";
inline constexpr XMLCh RECTANGLES[] = u"rectangles";
inline constexpr XMLCh REPOSITORY[] = u"repository";
inline constexpr XMLCh REQUIRED[] = u"required";
inline constexpr XMLCh REQUIRES_NORMAL[] = u"requiresNormal";
inline constexpr XMLCh RESOLUTION[] = u"resolution";
inline constexpr XMLCh SERIAL_PORT[] = u"serialPort";
inline constexpr XMLCh SERIAL_PORT_REF[] = u"serialPortRef";
inline constexpr XMLCh STRING_ENUM_TYPE[] = u"PropertyStringEnumType";
inline constexpr XMLCh STRING_LIST_TYPE[] = u"PropertyStringListType";
inline constexpr XMLCh STRING_TYPE[] = u"PropertyStringType";
inline constexpr XMLCh STYLE[] = u"style";
inline constexpr XMLCh TELEMETRY[] = u"telemetry";
inline constexpr XMLCh TELEMETRY_REF[] = u"telemetryRef";
inline constexpr XMLCh TEXT_EVENT_SOURCE[] = u"textEventSource";
inline constexpr XMLCh TEXT_EVENT_SOURCE_REF[] = u"textEventSourceRef";
inline constexpr XMLCh TV_STANDARD[] = u"tvStandard";
inline constexpr XMLCh TYPE[] = u"type";
inline constexpr XMLCh UNIT[] = u"unit";
inline constexpr XMLCh UNIT_REF[] = u"unitRef";
inline constexpr XMLCh VALUE[] = u"value";
inline constexpr XMLCh VERSION[] = u"version";
inline constexpr XMLCh VIDEO_CODEC[] = u"videoCodec";
inline constexpr XMLCh VIDEO_CODEC_REF[] = u"videoCodecRef";
inline constexpr XMLCh VIDEO_SOURCE[] = u"videoSource";
inline constexpr XMLCh VIDEO_SOURCE_REF[] = u"videoSourceRef";
inline constexpr XMLCh VIDEO_STREAMING[] = u"videoStreaming";
inline constexpr XMLCh VIDEO_STREAMING_REF[] = u"videoStreamingRef";
inline constexpr XMLCh VISUALISATION[] = u"visualisation";
inline constexpr XMLCh VISUALISATION_REF[] = u"visualisationRef";
inline constexpr XMLCh VISUAL_ELEMENT[] = u"visualElement";
inline constexpr XMLCh WIDTH[] = u"width";

} // namespace names
} // namespace GDRV
} // namespace QRN8
