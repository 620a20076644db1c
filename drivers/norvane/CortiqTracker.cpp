#include "norvane/CortiqTracker.h"

#include <sstream>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <json/json.h>

#include "CodecHelpers.h"
#include "JsonHelpers.h"
#include "norvane/MetadataParser.h"
#include "norvane/VideoAnalyticSettingsAdapter.h"

namespace Norvane {

const char* const TRACKER_KEY = "CortiqTracker";

namespace {

const std::string KEY = TRACKER_KEY;
const char* const MOVIDIUS = "Movidius";

} // namespace

CortiqTracker::CortiqTracker(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned int channel, const char* detectorId,
                             Device* device, QRN8::PLUGIN::IServiceProvider* provider)
    : DetectorBase(handler, channel, detectorId, device),
      TargetsListHolder(provider, factory(), "TargetList", getDetectorsGroup()) {}

const std::string& CortiqTracker::pluginName() const {
    return KEY;
}

void CortiqTracker::configureFromParams(Json::Value& document) {
    writeEntry(document, __PRETTY_FUNCTION__, [](const QRN8::Utility::ParametersContainer& p, Json::Value& document) {
        copyIntParam(p, document, KEY, "frameRate", "frameRate");
        copyDoubleParam(p, document, KEY, "threshold", "threshold");
        copyStringParam(p, document, KEY, "CameraPosition", "cameraPosition");
        copyStringParam(p, document, KEY, "mode", "mode");
        copyBoolParam(p, document, KEY, "filterEnable", "filterEnable");
        copyStringParam(p, document, KEY, "filterMode", "filterMode");
        copyStringParam(p, document, KEY, "ANNModelFile", "ANNModelFile");
        copyStringParam(p, document, KEY, "filterANNModelFile", "filterANNModelFile");
        copyDoubleParam(p, document, KEY, "trackRetentionTime", "trackRetentionTime");
        copyIntParam(p, document, KEY, "numOfFramesToAppear", "numOfFramesToAppear");
        copyBoolParam(p, document, KEY, "hideStillObjects", "hideStillObjects");
        copyBoolParam(p, document, KEY, "trackLongStillObjectsOnly", "trackLongStillObjectsOnly");
    });
}

void CortiqTracker::doApplySettings(const std::shared_ptr<QRN8::Utility::BatchAnswer>& batch,
                                    const std::shared_ptr<VideoAnalyticSettingsAdapter>& adapter) {
    applyEntry(batch, adapter, "Norvane::CortiqTracker::doApplySettings");
}

void CortiqTracker::doAcquireDynamicParameters(QRN8::IDynamicParametersHandler* handler) {
    reportSettings(
        handler, __PRETTY_FUNCTION__,
        [](const NextSetting& next, const QRN8::Utility::ParametersContainer& p, QRN8::Utility::PropertySet& set) {
            using namespace QRN8::Utility;
            setEditableStringProperty(next(), set, "ANNModelFile",
                                      getPersistentStringParam(p, "ANNModelFile", "ANNModelFile"), true);
            setStringEnumProperty(next(), set, "cameraPosition", getPersistentStringParam(p, "cameraPosition", "Wall"),
                                  {"Wall", "Ceiling"}, true);
            setEditableStringProperty(next(), set, "filterANNModelFile",
                                      getPersistentStringParam(p, "filterANNModelFile", ""), true);
            setBoolProperty(next(), set, "filterEnable", getPersistentParamOrDefault(p, "filterEnable", false), true);
            setStringEnumProperty(next(), set, "filterMode", MOVIDIUS, {MOVIDIUS}, true);
            setIntRangeProperty(next(), set, "frameRate", getPersistentParamOrDefault(p, "frameRate", 6), 2, 100, true);
            setStringEnumProperty(next(), set, "mode", MOVIDIUS, {MOVIDIUS}, true);
            setDoubleRangeProperty(next(), set, "threshold", getPersistentParamOrDefault(p, "threshold", 30.0), 0.05,
                                   100, true);
            setDoubleRangeProperty(next(), set, "trackRetentionTime",
                                   getPersistentParamOrDefault(p, "trackRetentionTime", 0.7), 0.3, 1000, true);
            setIntRangeProperty(next(), set, "numOfFramesToAppear",
                                getPersistentParamOrDefault(p, "numOfFramesToAppear", 6), 2, 100, true);
            setBoolProperty(next(), set, "hideStillObjects", getPersistentParamOrDefault(p, "hideStillObjects", false),
                            true);
            setBoolProperty(next(), set, "trackLongStillObjectsOnly",
                            getPersistentParamOrDefault(p, "trackLongStillObjectsOnly", false), true);
            setBoolProperty(next(), set, "fullDebugLogging", getPersistentParamOrDefault(p, "fullDebugLogging", false),
                            true);
        });
}

void CortiqTracker::postRecord(boost::optional<const boost::property_tree::ptree&> objects, std::uint64_t timeStamp) {
    if (!objects)
        return;
    struct Accepted {
        unsigned int id;
        QRN8::RectangleF rect;
    };
    std::vector<Accepted> accepted;
    for (const auto& child : *objects) {
        const boost::property_tree::ptree& object = child.second;
        Accepted item{};
        try {
            item.id = childNumber<unsigned int>(object, "id");
        } catch (const boost::property_tree::ptree_error&) {
            continue;
        }
        const auto rect = object.get_child_optional(boost::property_tree::ptree::path_type("rect", '\0'));
        if (!rect || rect->size() != 4)
            continue;
        // A rectangle member that is not a number drops the whole record.
        auto it = rect->begin();
        item.rect.x = readNumber<double>((it++)->second.data());
        item.rect.y = readNumber<double>((it++)->second.data());
        item.rect.width = readNumber<double>((it++)->second.data());
        item.rect.height = readNumber<double>(it->second.data());
        accepted.push_back(item);
    }
    if (accepted.empty())
        return;
    for (const Accepted& item : accepted) {
        QRN8::Utility::Detector::TargetAdjuster target;
        target.setArea(item.rect, true);
        targetsList().addTarget(item.id, target);
        if (fullDebugLogging()) {
            std::ostringstream line;
            line.imbue(std::locale::classic());
            line << "Reported: " << item.id << ", [" << item.rect.x << "," << item.rect.y << "," << item.rect.width
                 << "," << item.rect.height << "]";
            trace(line.str());
        }
    }
    raiseTargets(timeStamp, false);
}

} // namespace Norvane
