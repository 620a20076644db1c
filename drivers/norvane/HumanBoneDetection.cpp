#include "norvane/HumanBoneDetection.h"

#include <locale>
#include <sstream>

#include <boost/property_tree/ptree.hpp>
#include <json/json.h>

#include "CodecHelpers.h"
#include "JsonHelpers.h"
#include "norvane/MetadataParser.h"

namespace Norvane {

const char* const POSE_KEY = "PoseDetector";

const std::vector<std::string> bodyPartNames = {
    "leftAnkle",    "nose",      "neck",      "rightShoulder", "rightElbow", "rightWrist",
    "leftShoulder", "leftElbow", "leftWrist", "rightHip",      "rightKnee",  "rightAnkle",
    "leftHip",      "leftKnee",  "leftEye",   "rightEye",      "rightEar",   "leftEar"};

namespace {

const std::string POSE_ENTRY = POSE_KEY;
const char* const POSE_MODE = "Movidius";
const char* const MODEL_FALLBACK = "poseEstimator_movidius.ann";
const char* const MODEL_PATH = "ANNPathToPoseDetectorNet";

struct KeyPoint {
    const std::string* name;
    double x;
    double y;
};

struct Pose {
    unsigned int id;
    int width;
    int height;
    std::vector<KeyPoint> points;
};

} // namespace

HumanBoneDetection::HumanBoneDetection(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned int channel,
                                       const char* detectorId, Device* device, QRN8::PLUGIN::IServiceProvider* provider)
    : DetectorBase(handler, channel, detectorId, device),
      TargetsListHolder(provider, factory(), "HumanBoneTargetList", getDetectorsGroup()) {}

const std::string& HumanBoneDetection::pluginName() const {
    return POSE_ENTRY;
}

void HumanBoneDetection::configureFromParams(Json::Value& document) {
    writeEntry(document, __PRETTY_FUNCTION__, [](const QRN8::Utility::ParametersContainer& p, Json::Value& document) {
        copyIntParam(p, document, POSE_ENTRY, "samplingInterval", "samplingInterval");
        copyStringParam(p, document, POSE_ENTRY, "mode", "mode");
        // The model the host sees as "filterANNModelFile" reaches the camera unless a path of its own is stored.
        if (p.getPersistentParam(MODEL_PATH).empty())
            document[POSE_ENTRY]["params"][MODEL_PATH] =
                QRN8::Utility::getPersistentStringParam(p, "filterANNModelFile", MODEL_FALLBACK);
        else
            copyStringParam(p, document, POSE_ENTRY, MODEL_PATH, MODEL_PATH);
    });
}

void HumanBoneDetection::doApplySettings(const std::shared_ptr<QRN8::Utility::BatchAnswer>& batch,
                                         const std::shared_ptr<VideoAnalyticSettingsAdapter>& adapter) {
    applyEntry(batch, adapter, "Norvane::HumanBoneDetection::doApplySettings");
}

void HumanBoneDetection::doAcquireDynamicParameters(QRN8::IDynamicParametersHandler* handler) {
    reportSettings(
        handler, __PRETTY_FUNCTION__,
        [](const NextSetting& next, const QRN8::Utility::ParametersContainer& p, QRN8::Utility::PropertySet& set) {
            using namespace QRN8::Utility;
            setStringEnumProperty(next(), set, "mode", POSE_MODE, {POSE_MODE}, true);
            setEditableStringProperty(next(), set, "filterANNModelFile",
                                      getPersistentStringParam(p, "filterANNModelFile", MODEL_FALLBACK), true);
            setIntRangeProperty(next(), set, "samplingInterval",
                                getPersistentParamOrDefault(p, "samplingInterval", 100), 30, 10000, true);
        });
}

void HumanBoneDetection::postRecord(boost::optional<const boost::property_tree::ptree&> objects,
                                    std::uint64_t timeStamp) {
    using boost::property_tree::ptree;
    if (!objects)
        return;
    std::vector<Pose> poses;
    for (const auto& child : *objects) {
        const ptree& object = child.second;
        Pose pose{};
        try {
            pose.id = childNumber<unsigned int>(object, "id");
        } catch (const boost::property_tree::ptree_error&) {
            continue;
        }
        // A missing or unreadable frame size or key point drops the whole record.
        pose.width = childNumber<int>(object, "width");
        pose.height = childNumber<int>(object, "height");
        for (const std::string& name : bodyPartNames) {
            const auto point = object.get_child_optional(ptree::path_type(name, '\0'));
            if (!point || point->size() != 2)
                continue;
            auto it = point->begin();
            const double x = readNumber<double>((it++)->second.data());
            const double y = readNumber<double>(it->second.data());
            pose.points.push_back(KeyPoint{&name, x, y});
        }
        poses.push_back(std::move(pose));
    }
    if (poses.empty())
        return;
    for (const Pose& pose : poses) {
        QRN8::Utility::Detector::TargetAdjuster target;
        target.setParam("Width", pose.width);
        target.setParam("Height", pose.height);
        for (const KeyPoint& point : pose.points) {
            target.setParam(*point.name + "_X", point.x);
            target.setParam(*point.name + "_Y", point.y);
            if (fullDebugLogging()) {
                std::ostringstream line;
                line.imbue(std::locale::classic());
                line << "Reported: nameBodyX: " << *point.name << "_X =" << point.x << ", nameBodyY: " << *point.name
                     << "_Y =" << point.y;
                trace(line.str());
            }
        }
        targetsList().addTarget(pose.id, target);
        if (fullDebugLogging()) {
            std::ostringstream line;
            line.imbue(std::locale::classic());
            line << "Reported: , objectID: " << pose.id << ", widthFrame: " << pose.width
                 << ", heightFrame: " << pose.height;
            trace(line.str());
        }
    }
    if (!targetsList().empty())
        raiseTargets(timeStamp, false);
}

} // namespace Norvane
