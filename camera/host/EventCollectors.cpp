#include "host/EventCollectors.h"

#include <json/json.h>

#include <boost/algorithm/string.hpp>

#include <sstream>

#include "host/PluginFiles.h"
#include "host/Targets.h"

namespace {

std::vector<std::string> keyPoints() {
    std::string names = "nose;neck;rightShoulder;rightElbow;rightWrist;leftShoulder;leftElbow;leftWrist;rightHip;"
                        "rightKnee;rightAnkle;leftHip;leftKnee;leftAnkle;leftEye;rightEye;rightEar;leftEar;";
    boost::algorithm::trim_if(names, boost::algorithm::is_any_of(";"));
    std::vector<std::string> split;
    boost::algorithm::split(split, names, boost::algorithm::is_any_of(";"));
    return split;
}

// True when the target's text property "ObjectClass" is exactly "Face".
bool isFace(QRN8::Analytics::ITarget* target) {
    auto* properties = static_cast<const QRN8::IPropertiesGetter*>(
        target->QueryConstContract(QRN8::contractKey<QRN8::IPropertiesGetter>()));
    if (!properties)
        return false;
    std::vector<char> buffer(256);
    std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
    std::int32_t result = properties->GetValue("ObjectClass", buffer.data(), &size);
    if (result == QRN8::RESULT_BUFFER_TOO_SMALL) {
        buffer.resize(size);
        result = properties->GetValue("ObjectClass", buffer.data(), &size);
    }
    if (result != QRN8::RESULT_OK || size == 0)
        return false;
    return std::string(buffer.data(), size - 1) == "Face";
}

} // namespace

const void* BaseEventArgsAdjuster::QueryConstContract(const char* typeName) const {
    using namespace QRN8;
    if (isContractKey<IContract>(typeName) || isContractKey<ISyncAdjuster>(typeName) ||
        isContractKey<Analytics::IVisualSyncAdjuster>(typeName) ||
        isContractKey<Analytics::IEventArgsAdjuster>(typeName))
        return static_cast<const Analytics::IEventArgsAdjuster*>(this);
    return nullptr;
}

std::int32_t BaseEventArgsAdjuster::SetMultimediaBuffer(const char*, QRN8::MFF::IMultimediaBuffer* buffer) {
    if (!buffer) {
        GetLogger()->Log(QRN8::LOG_LEVEL_ERROR, "not a targetList");
        return QRN8::RESULT_INVALID_PARAMETERS;
    }
    auto* targets = QRN8::queryContract<QRN8::Analytics::ITargetEnumerator>(buffer);
    if (!targets) {
        GetLogger()->Log(QRN8::LOG_LEVEL_ERROR, "not a targetList");
        buffer->Destroy();
        return QRN8::RESULT_INVALID_PARAMETERS;
    }
    std::int32_t result = walk(targets);
    buffer->Destroy();
    return result;
}

std::int32_t BaseEventArgsAdjuster::walk(QRN8::Analytics::ITargetEnumerator* targets) {
    targets->Reset();
    while (targets->MoveNext()) {
        QRN8::Analytics::ITarget* target = targets->GetCurrent();
        if (!target) {
            GetLogger()->Log(QRN8::LOG_LEVEL_ERROR, " TEnumerator::GetCurrent() return 0.");
            return QRN8::RESULT_INVALID_PARAMETERS;
        }
        std::int32_t result = processTarget(target);
        if (result != QRN8::RESULT_OK)
            return result;
    }
    return QRN8::RESULT_OK;
}

std::int32_t AppDataArgsAdjuster::processTarget(QRN8::Analytics::ITarget* target) {
    QRN8::RectangleF rectangle;
    std::int32_t geometry = target->GetGeometry(&rectangle);
    if (geometry != QRN8::RESULT_OK) {
        LogIn(GetLogger(), QRN8::LOG_LEVEL_ERROR, "processTarget",
              eventName + " target->GetGeometry(...) return " + std::to_string(geometry) + ".");
        return QRN8::RESULT_INVALID_PARAMETERS;
    }
    QRN8::Analytics::ETargetState state;
    std::int32_t stateResult = target->GetState(&state);
    if (stateResult != QRN8::RESULT_OK) {
        LogIn(GetLogger(), QRN8::LOG_LEVEL_ERROR, "processTarget",
              eventName + " target->GetState(...) return " + std::to_string(stateResult) + ".");
        return QRN8::RESULT_INVALID_PARAMETERS;
    }
    std::uint32_t id = target->GetId();
    if (state == QRN8::Analytics::DISAPPEARED || state == QRN8::Analytics::REVOKED)
        return QRN8::RESULT_OK;
    std::int32_t result = setRectangle(id, rectangle);
    if (result != QRN8::RESULT_OK)
        return result;
    if (isFace(target))
        LogIn(GetLogger(), QRN8::LOG_LEVEL_ERROR, "processTarget", eventName + " face is not expected.");
    return QRN8::RESULT_OK;
}

std::int32_t AppDataArgsAdjuster::setRectangle(std::uint32_t id, const QRN8::RectangleF& r) {
    if (!QRN8::inUnitRange(r.x) || !QRN8::inUnitRange(r.y) || !QRN8::inUnitRange(r.width) ||
        !QRN8::inUnitRange(r.height)) {
        std::ostringstream text;
        text << eventName << " RectangleF has invalid value={" << r.x << ", " << r.y << ", " << r.width << ", "
             << r.height << "}";
        LogIn(GetLogger(), QRN8::LOG_LEVEL_ERROR, "setRectangle", text.str());
        return QRN8::RESULT_OUT_OF_RANGE;
    }
    Json::Value object(Json::objectValue);
    object["id"] = Json::UInt(id);
    for (double value : {r.x, r.y, r.width, r.height})
        object["rect"].append(value);
    objects.push_back(object);
    return QRN8::RESULT_OK;
}

BoneEventArgsAdjuster::BoneEventArgsAdjuster(std::string eventName, std::uint64_t timeStamp)
    : BaseEventArgsAdjuster(std::move(eventName), timeStamp), keyPointNames(keyPoints()) {}

std::int32_t BoneEventArgsAdjuster::processTarget(QRN8::Analytics::ITarget* target) {
    if (!target)
        return QRN8::RESULT_INVALID_PARAMETERS;
    std::int32_t width = 0, height = 0;
    if (target->GetValue("Width", &width) != QRN8::RESULT_OK || target->GetValue("Height", &height) != QRN8::RESULT_OK)
        return QRN8::RESULT_INVALID_PARAMETERS;
    Json::Value object(Json::objectValue);
    object["id"] = Json::UInt(target->GetId());
    object["height"] = height;
    object["width"] = width;
    bool any = false;
    for (const auto& name : keyPointNames) {
        double x = 0, y = 0;
        std::int32_t rx = target->GetValue((name + "_X").c_str(), &x);
        std::int32_t ry = target->GetValue((name + "_Y").c_str(), &y);
        if (rx == QRN8::RESULT_OK && ry == QRN8::RESULT_OK) {
            object[name].append(x);
            object[name].append(y);
            any = true;
        }
    }
    objects.push_back(object);
    return any ? QRN8::RESULT_OK : QRN8::RESULT_INVALID_PARAMETERS;
}

std::string WriteMetadata(const Json::Value& document) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["precision"] = 3;
    return Json::writeString(builder, document);
}
