// The driver description read from a driver repository file (.rep): the
// driver's name and version, one map per kind of definition keyed by the
// definition's id, and the list of device types. Every module that shares the
// record must agree on member order and types, so neither changes lightly.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/optional.hpp>
#include <boost/variant.hpp>

#include "LanbaseExport.h"

namespace QRN8 {
namespace GDRV {

// The namespace every element of a repository file stands in, and the
// namespace to pass to RepoLoader::setValidateBySchema.
LANBASE_API extern const char* const TYPES_NAMESPACE_URI;

// A driver version packed as major << 16 | minor << 8 | build; 0 means none.
struct LANBASE_API Version {
    std::uint32_t value = 0;

    Version() = default;
    explicit Version(std::uint32_t packed) : value(packed) {}

    // "1.2.3"; the empty text for 0.
    std::string toString() const;
    // Two or three decimal components of at most 255 each; on failure the
    // value becomes 0 and the result is false.
    bool parse(const std::string& text);

    bool operator==(const Version& other) const { return value == other.value; }
    bool operator!=(const Version& other) const { return value != other.value; }
};

// Property id -> one property record held by value.
using PropertyMap = std::map<std::string, boost::any>;

// The leading members of every property record.
struct PropertyHeader {
    boost::optional<std::string> name; // display name, the element's name attribute
    bool flag = false;                 // set by no code of the reader
    boost::optional<std::string> note; // set by no code of the reader
};
using PropertyBase = PropertyHeader;

struct IntRange {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t defaultValue = 0;
};

struct DoubleRange {
    double minimum = 0.0;
    double maximum = 0.0;
    double defaultValue = 0.0;
};

struct PropertyIntRange : PropertyHeader {
    IntRange range;
};

struct PropertyDoubleRange : PropertyHeader {
    DoubleRange range;
};

struct PropertyIntEnum : PropertyHeader {
    std::vector<std::int32_t> values;
    std::vector<boost::optional<std::string>> names; // one per value
    std::int32_t defaultValue = 0;
};

struct PropertyDoubleEnum : PropertyHeader {
    std::vector<double> values;
    std::vector<boost::optional<std::string>> names;
    double defaultValue = 0.0;
};

struct PropertyStringEnum : PropertyHeader {
    std::vector<std::string> values;
    std::vector<boost::optional<std::string>> names;
    std::string defaultValue;
};

struct PropertyInt : PropertyHeader {
    std::int32_t value = 0;
};

struct PropertyDouble : PropertyHeader {
    double value = 0.0;
};

struct PropertyString : PropertyHeader {
    std::string value;
};

struct PropertyStringList : PropertyHeader {
    boost::optional<std::string> value; // one text, not split
};

struct PropertyEditableString : PropertyHeader {
    boost::optional<std::string> value;
};

// Made for both "PropertyFilePathType" and "PropertyDirectoryPathType".
struct PropertyDirectoryPathType : PropertyHeader {
    boost::optional<std::string> value;
};

struct PropertyStringAny : PropertyHeader {};

struct PropertyBool : PropertyHeader {
    bool value = false;
};

// Geometry a user draws for a detector, or the value of a geometry property.
struct Rectangles {
    std::uint32_t minCount = 0;
    boost::optional<std::uint32_t> maxCount; // absent: no limit given
};

// Values of Polylines::type.
enum PolylineType : std::int32_t {
    POLYLINE_UNKNOWN = 0,
    POLYLINE_OPEN = 1,   // "polyline"
    POLYLINE_CLOSED = 2, // "closedPolyline"
    POLYLINE_POLYGON = 3 // "polygon"
};

struct Polylines {
    std::uint32_t minCount = 0;
    boost::optional<std::uint32_t> maxCount;
    bool requiresNormal = false;
    std::int32_t type = POLYLINE_OPEN;
};

struct Mask {
    bool required = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

using Geometry = boost::variant<Rectangles, Polylines, Mask>;

struct PropertyRectangles : PropertyHeader {
    Rectangles geometry;
};

struct PropertyPolylines : PropertyHeader {
    Polylines geometry;
};

struct PropertyMask : PropertyHeader {
    Mask geometry;
};

struct VisualElement {
    boost::optional<std::string> name;
    PropertyMap properties;
    Geometry geometry; // the last geometry child read; Rectangles by default
};

// The definitions that hold nothing but properties; distinct types so that
// each kind has a map type of its own.
struct CredentialsInfo {
    PropertyMap properties;
};
struct VideoSourceInfo {
    PropertyMap properties;
};
struct AudioRedirectionInfo {
    PropertyMap properties;
};
struct SerialPortInfo {
    PropertyMap properties;
};
struct TelemetryInfo {
    PropertyMap properties;
};
struct IODeviceInfo {
    PropertyMap properties;
};
struct EmbeddedStorageInfo {
    PropertyMap properties;
};
struct TextEventSourceInfo {
    PropertyMap properties;
};

// An audio codec.
struct CodecInfo {
    std::string name;
    PropertyMap properties;
};

struct VideoCodecInfo {
    std::string name;
    PropertyMap properties;
};

struct ResolutionInfo {
    std::string value; // the element's text; a picture's default names one of these
    std::string name;
    std::int32_t width = 0;
    std::int32_t height = 0;
};
using Resolution = ResolutionInfo;

// The pictures of one TV standard.
struct PictureInfo {
    std::vector<std::int32_t> fps;
    std::int32_t defaultFps = 0;
    IntRange fpsRange;
    std::vector<ResolutionInfo> resolutions;
    std::string defaultResolution;
};

struct VideoStreamingInfo {
    std::vector<std::string> codecs; // videoCodecRef ids
    std::string defaultCodec;
    std::map<std::string, PictureInfo> pictures; // by TV standard; "" without tvStandard
    std::string defaultTvStandard;
    PropertyMap properties;
};

// An audio source or destination.
struct AudioStreamInfo {
    std::vector<std::string> codecs; // audioCodecRef ids
    std::string defaultCodec;
    PropertyMap properties;
};

struct DetectorEvent {
    std::string id;
    std::string name;
    PropertyMap properties;
    std::string type; // the xsi:type text, verbatim
};

struct DetectorInfo {
    std::string id;
    std::string name;
    PropertyMap properties;
    std::map<std::string, VisualElement> visualElements;
    std::map<std::string, DetectorEvent> events;
};

struct DetectorEngineInfo {
    std::vector<std::string> detectorRefs; // file order, duplicates kept
    PropertyMap properties;
    std::map<std::string, VisualElement> visualElements;
};

struct ModelInfo {
    std::string brand;
    std::string name;
    std::vector<std::string> firmwares;
    bool obsolete = false;
};

struct VideoSourceRef {
    std::string id;
    std::vector<std::string> streamings;
    std::string defaultStreaming;
    std::vector<std::string> detectors;
    std::vector<boost::optional<std::uint32_t>> detectorMaxCounts; // parallel to detectors
};

struct UnitRef {
    std::string id;
    std::int32_t maxCount = 2147483647; // an absent or zero maxCount means no limit
    std::int32_t defCount = 0;
    std::vector<UnitRef> children;
};

// One device type.
struct DeviceInfo {
    std::string type = "ipDevice";
    std::vector<ModelInfo> models;
    std::string credentials;
    std::vector<VideoSourceRef> videoSources;
    std::vector<std::string> telemetries;
    std::vector<std::string> audioSources;
    std::vector<std::string> audioDestinations;
    std::vector<std::string> audioRedirections;
    std::vector<std::string> serialPorts;
    std::vector<std::string> ioDevices;
    std::string embeddedStorage;
    std::vector<std::string> textEventSources;
    std::vector<UnitRef> units;
    PropertyMap properties;
};

struct Operation {
    std::string id;
    std::string name;
};

struct UnitEvent {
    std::string id;
    std::string name;
    std::string type; // the xsi:type text, verbatim
};

struct UnitInfo {
    std::string id;
    std::string type;
    std::string name;
    std::string image;
    PropertyMap properties;
    std::map<std::string, Operation> operations;
    std::map<std::string, UnitEvent> events;
    std::vector<std::string> visualisationRefs;
    std::string defaultVisualisationRef;
};

struct DefaultVisualisation {
    std::string image;
    std::string color;
    std::uint32_t width = 0;
    std::string style;
};

struct EventVisualisation : DefaultVisualisation {
    std::string event;
    std::string processingType;
};

struct VisualisationInfo {
    std::string id;
    std::string name;
    std::string type; // "image" or "polyline" select the style attributes
    DefaultVisualisation defaultVisualisation;
    std::map<std::string, EventVisualisation> eventVisualisations; // by event
};

struct DriverInfo {
    std::string name;
    Version version;
    std::map<std::string, CredentialsInfo> credentials;
    std::map<std::string, VideoCodecInfo> videoCodecs;
    std::map<std::string, VideoSourceInfo> videoSources;
    std::map<std::string, VideoStreamingInfo> videoStreamings;
    std::map<std::string, CodecInfo> audioCodecs;
    std::map<std::string, AudioStreamInfo> audioSources;
    std::map<std::string, AudioStreamInfo> audioDestinations;
    std::map<std::string, AudioRedirectionInfo> audioRedirections;
    std::map<std::string, SerialPortInfo> serialPorts;
    std::map<std::string, TelemetryInfo> telemetries;
    std::map<std::string, IODeviceInfo> ioDevices;
    std::map<std::string, EmbeddedStorageInfo> embeddedStorages;
    std::map<std::string, TextEventSourceInfo> textEventSources;
    std::map<std::string, DetectorInfo> detectors;
    std::vector<DeviceInfo> devices; // document order; stands between detectors and engines
    std::map<std::string, DetectorEngineInfo> detectorEngines;
    std::map<std::string, UnitInfo> units;
    std::map<std::string, VisualisationInfo> visualisations;
};

} // namespace GDRV
} // namespace QRN8
