#include "CortiqTracker.h"

#include <sstream>
#include <vector>

#include <boost/property_tree/ptree.hpp>
#include <json/json.h>

#include "CodecHelpers.h"
#include "ErrorCodes.h"
#include "HttpMessages.h"
#include "JsonHelpers.h"
#include "MetadataParser.h"
#include "VideoAnalyticSettingsAdapter.h"

namespace Norvane {

const char* const TRACKER_KEY = "CortiqTracker";

namespace {

const std::string KEY = TRACKER_KEY;
const char* const MOVIDIUS = "Movidius";

std::string entryText(const Json::Value& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

} // namespace

CortiqTracker::CortiqTracker(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned int channel, const char* detectorId,
                             Device* device, QRN8::PLUGIN::IServiceProvider* provider)
    : DetectorBase(handler, channel, detectorId, device),
      TargetsListHolder(provider, factory(), "TargetList", getDetectorsGroup()) {}

const std::string& CortiqTracker::pluginName() const {
    return KEY;
}

void CortiqTracker::configureFromParams(Json::Value& document) {
    Json::Value& entry = document[KEY];
    entry["driver"] = KEY;
    entry["detector"] = KEY;
    entry["enabled"] = true;
    try {
        const QRN8::Utility::ParametersContainer& p = params();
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
        boost::lock_guard<boost::recursive_mutex> guard(regionLock());
        const std::string region = regionText();
        if (region.empty()) {
            document[KEY]["visualElements"] = Json::Value(Json::objectValue);
        } else {
            Json::Value& element = document[KEY]["visualElements"][REGION_OF_INTEREST];
            element = Json::Value(Json::objectValue);
            element["type"] = "polyline";
            element["value"] = region;
        }
    } catch (const std::exception& failure) {
        QRN8_LOG_ERROR(logger()) << " Failed to configure detector! Error: " << failure.what();
    }
}

void CortiqTracker::doApplySettings(const QRN8::Utility::ParameterBatch& batch,
                                    const std::shared_ptr<VideoAnalyticSettingsAdapter>& adapter) {
    const boost::shared_ptr<DetectorBase> self = shared_from_this();
    CortiqTracker* tracker = this;
    adapter->requestConfig(
        [self, tracker](int code, Json::Value& document) {
            if (code != 0) {
                QRN8_LOG_ERROR(tracker->logger()) << " Failed to get detector settings, ec-" << code;
                return;
            }
            // A version that does not read as an integer counts as a mismatch.
            if (!tracker->validatePluginVersion(document)) {
                QRN8_LOG_ERROR(tracker->logger())
                    << " Apply settings failed. Plugin version does not match KP version. Update required.";
                return;
            }
            // A stopped channel leaves "enabled" as the camera has it; a new entry gets false.
            const bool started = tracker->isStartedNow();
            const Json::Value before = document.get(KEY, Json::Value())["enabled"];
            tracker->configureFromParams(document);
            if (!started)
                document[KEY]["enabled"] = before.isBool() ? before.asBool() : false;
            QRN8_LOG_DEBUG(tracker->logger()) << " Sending settings to the device \n" << entryText(document[KEY]);
        },
        [self, tracker, batch](const boost::system::error_code& error, const std::vector<char>&,
                               const QRN8::http::HttpResponse& response, const std::string& request) {
            long code = QRN8::ERR_OK;
            if (error && error.category() != QRN8::http::get_http_category()) {
                QRN8_LOG_ERROR(tracker->logger())
                    << " HTTP request is finished with error: " << error.message() << ", request: " << request;
                code = QRN8::Utility::translateSystemError(error);
            } else if (error || !QRN8::http::isSuccessStatus(response.code())) {
                QRN8_LOG_ERROR(tracker->logger())
                    << " HTTP response has error: " << response.reason() << ", request: " << request;
                code = QRN8::http::translateResponseError(response);
            }
            if (batch->second)
                batch->second->Finished(static_cast<QRN8::GDRV::IVideoAnalytics*>(tracker), code);
        });
}

void CortiqTracker::doAcquireDynamicParameters(QRN8::IDynamicParametersHandler* handler) {
    using namespace QRN8::Utility;
    const ParametersContainer& p = params();
    PropertySet& set = catalogue();
    Json::Value document(Json::objectValue);
    document[JSON_SCHEMA_VERSION] = JSON_SCHEMA_VERSION_VALUE;
    Json::Value& settings = document[JSON_SETTINGS];
    settings = Json::Value(Json::arrayValue);
    auto next = [&settings]() -> Json::Value& { return settings.append(Json::Value(Json::objectValue)); };
    setEditableStringProperty(next(), set, "ANNModelFile", getPersistentStringParam(p, "ANNModelFile", "ANNModelFile"),
                              true);
    setStringEnumProperty(next(), set, "cameraPosition", getPersistentStringParam(p, "cameraPosition", "Wall"),
                          {"Wall", "Ceiling"}, true);
    setEditableStringProperty(next(), set, "filterANNModelFile", getPersistentStringParam(p, "filterANNModelFile", ""),
                              true);
    setBoolProperty(next(), set, "filterEnable", getPersistentParamOrDefault(p, "filterEnable", false), true);
    setStringEnumProperty(next(), set, "filterMode", MOVIDIUS, {MOVIDIUS}, true);
    setIntRangeProperty(next(), set, "frameRate", getPersistentParamOrDefault(p, "frameRate", 6), 2, 100, true);
    setStringEnumProperty(next(), set, "mode", MOVIDIUS, {MOVIDIUS}, true);
    setDoubleRangeProperty(next(), set, "threshold", getPersistentParamOrDefault(p, "threshold", 30.0), 0.05, 100,
                           true);
    setDoubleRangeProperty(next(), set, "trackRetentionTime", getPersistentParamOrDefault(p, "trackRetentionTime", 0.7),
                           0.3, 1000, true);
    setIntRangeProperty(next(), set, "numOfFramesToAppear", getPersistentParamOrDefault(p, "numOfFramesToAppear", 6), 2,
                        100, true);
    setBoolProperty(next(), set, "hideStillObjects", getPersistentParamOrDefault(p, "hideStillObjects", false), true);
    setBoolProperty(next(), set, "trackLongStillObjectsOnly",
                    getPersistentParamOrDefault(p, "trackLongStillObjectsOnly", false), true);
    setBoolProperty(next(), set, "fullDebugLogging", getPersistentParamOrDefault(p, "fullDebugLogging", false), true);
    QRN8_LOG_DEBUG(logger()) << " reporting dynamic settings:\n" << entryText(document);
    reportJsonSettings(handler, static_cast<QRN8::GDRV::IVideoAnalytics*>(this), document);
}

void CortiqTracker::postData(boost::optional<const boost::property_tree::ptree&> objects, std::uint64_t timeStamp) {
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
