// One detector's entry of the catalogue a driver gives its host, written from
// the detector's definition in the driver description.
#include <json/value.h>

#include "JsonHelpers.h"

namespace QRN8 {
namespace Utility {

namespace {

// The event kinds the event factory raises, by the repository's type names.
const char* eventKind(const std::string& type) {
    if (type == "DetectorOnePhaseEventType" || type == "DetectorPeriodicalEventType")
        return "onePhase";
    if (type == "DetectorTwoPhaseEventType")
        return "twoPhase";
    return nullptr;
}

struct GeometryWriter : boost::static_visitor<void> {
    explicit GeometryWriter(Json::Value& target) : element(target) {}
    Json::Value& element;

    void counts(std::uint32_t minimum, const boost::optional<std::uint32_t>& maximum) const {
        element["minCount"] = Json::UInt(minimum);
        if (maximum)
            element["maxCount"] = Json::UInt(*maximum);
    }
    void operator()(const GDRV::Rectangles& rectangles) const {
        element[JSON_TYPE] = "rectangles";
        counts(rectangles.minCount, rectangles.maxCount);
    }
    void operator()(const GDRV::Polylines& polylines) const {
        element[JSON_TYPE] = "polylines";
        counts(polylines.minCount, polylines.maxCount);
    }
    void operator()(const GDRV::Mask&) const { element[JSON_TYPE] = "mask"; }
};

} // namespace

std::string fillDetectorFromRepository(Json::Value& catalogue, const std::string& detectorId,
                                       const GDRV::DriverInfo& driverInfo, int maxCount) {
    auto found = driverInfo.detectors.find(detectorId);
    if (found == driverInfo.detectors.end())
        return "Cannot find detector '" + detectorId + "' description in repository";
    const GDRV::DetectorInfo& detector = found->second;
    Json::Value& items = catalogue["detectors"]["items"];
    Json::Value& entry = items[items.size()];
    entry[JSON_ID] = detector.name.empty() ? detectorId : detector.name;
    entry["maxCount"] = maxCount;

    for (const auto& property : detector.properties) {
        if (const auto* number = boost::any_cast<GDRV::PropertyInt>(&property.second)) {
            Json::Value& settings = entry[JSON_SETTINGS];
            fillIntSetting(settings[settings.size()], property.first, number->value);
        } else if (const auto* text = boost::any_cast<GDRV::PropertyString>(&property.second)) {
            Json::Value& settings = entry[JSON_SETTINGS];
            fillStringSetting(settings[settings.size()], property.first, text->value,
                              text->name.value_or(std::string()));
        }
    }
    for (const auto& event : detector.events) {
        Json::Value& events = entry["events"];
        Json::Value& item = events[events.size()];
        item[JSON_ID] = event.first;
        if (const char* kind = eventKind(event.second.type))
            item[JSON_TYPE] = kind;
    }
    for (const auto& visual : detector.visualElements) {
        Json::Value& elements = entry[JSON_VISUAL_ELEMENTS];
        Json::Value& item = elements[elements.size()];
        item[JSON_ID] = visual.first;
        boost::apply_visitor(GeometryWriter(item), visual.second.geometry);
    }
    return std::string();
}

} // namespace Utility
} // namespace QRN8
