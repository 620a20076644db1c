#include "JsonHelpers.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <json/value.h>
#include <json/writer.h>

#include "CodePageApi.h"
#include "CodecHelpers.h"
#include "LoggerHelper.h"
#include "TargetsList.h"
#include "TimeStamp.h"

namespace QRN8 {
namespace Utility {

const char* const JSON_SCHEMA_VERSION = "schemaVersion";
int JSON_SCHEMA_VERSION_VALUE = 1;
const char* const JSON_SETTINGS = "settings";
const char* const JSON_VIDEOSTREAMING_SETTINGS = "videoStreamingSettings";
const char* const JSON_NAME = "name";
const char* const JSON_DISPLAY_NAME = "displayName";
const char* const JSON_TYPE = "type";
const char* const JSON_KEEP = "keep";
const char* const JSON_CURRENT = "current";
const char* const JSON_MINIMUM = "minimum";
const char* const JSON_MAXIMUM = "maximum";
const char* const JSON_ENUM = "enum";
const char* const JSON_ANCILLARY = "ancillary";
const char* const JSON_NAMES = "names";
const char* const JSON_RAY_DATA = "rayData";
const char* const JSON_RELAY_DATA = "relayData";
const char* const JSON_CHANNEL_CUSTOM_NAME = "channelCustomName";
const char* const JSON_ID = "id";
const char* const JSON_UNITREF = "unitRef";
const char* const JSON_BINARY_TYPE = "binary";
const char* const JSON_VISUAL_ELEMENTS = "visualElements";
const char* const JSON_VISUAL_ELEMENT_POINTS = "points";

namespace {

void head(Json::Value& setting, const std::string& name, const std::string& type) {
    setting[JSON_NAME] = name;
    setting[JSON_TYPE] = type;
}

GDRV::DoubleRange storedRange(double current, double minimum, double maximum) {
    GDRV::DoubleRange range;
    range.defaultValue = current;
    if (minimum == 0 && maximum == 0) {
        range.minimum = std::numeric_limits<double>::lowest();
        range.maximum = std::numeric_limits<double>::max();
    } else {
        range.minimum = std::min(current, minimum);
        range.maximum = std::max(current, maximum);
    }
    return range;
}

void insertDoubleRange(PropertyMap& properties, const std::string& name, double current, double minimum,
                       double maximum) {
    GDRV::PropertyDoubleRange record;
    record.name = name;
    record.range = storedRange(current, minimum, maximum);
    properties.insert(std::make_pair(name, boost::any(record)));
}

void insertBool(PropertyMap& properties, const std::string& name, bool current) {
    GDRV::PropertyBool record;
    record.name = name;
    record.value = current;
    properties.insert(std::make_pair(name, boost::any(record)));
}

} // namespace

void fillBoolSetting(Json::Value& setting, const std::string& name, bool current, bool keep) {
    head(setting, name, TypeExtractor<bool>::type);
    setting[JSON_KEEP] = keep;
    setting[JSON_CURRENT] = current;
}

void fillIntSetting(Json::Value& setting, const std::string& name, const int& current) {
    head(setting, name, TypeExtractor<int>::type);
    setting[JSON_CURRENT] = current;
}

void fillStringSetting(Json::Value& setting, const std::string& name, const std::string& current,
                       const std::string& displayName) {
    head(setting, name, TypeExtractor<std::string>::type);
    setting[JSON_DISPLAY_NAME] = displayName;
    setting[JSON_ANCILLARY] = true;
    setting[JSON_CURRENT] = current;
}

void fillEditableStringSetting(Json::Value& setting, const std::string& name, const std::string& current, bool keep) {
    head(setting, name, TypeExtractor<std::string>::type);
    setting[JSON_KEEP] = keep;
    setting[JSON_CURRENT] = current;
}

void fillIntRangeSetting(Json::Value& setting, const std::string& name, int current, int minimum, int maximum,
                         bool keep) {
    head(setting, name, TypeExtractor<int>::type);
    setting[JSON_KEEP] = keep;
    setting[JSON_CURRENT] = current;
    setting[JSON_MINIMUM] = minimum;
    setting[JSON_MAXIMUM] = maximum;
}

void fillDoubleRangeSetting(Json::Value& setting, const std::string& name, double current, double minimum,
                            double maximum, bool keep) {
    head(setting, name, TypeExtractor<double>::type);
    setting[JSON_KEEP] = keep;
    setting[JSON_CURRENT] = current;
    setting[JSON_MINIMUM] = minimum;
    setting[JSON_MAXIMUM] = maximum;
}

void fillIntEnumSetting(Json::Value& setting, const std::string& name, const int& current,
                        const std::vector<int>& values, bool keep) {
    head(setting, name, TypeExtractor<int>::type);
    setting[JSON_KEEP] = keep;
    setting[JSON_CURRENT] = current;
    Json::Value& list = setting[JSON_ENUM];
    for (int value : values)
        list.append(value);
}

void fillStringEnumSetting(Json::Value& setting, const std::string& name, const std::string& current,
                           const std::vector<std::string>& values, bool keep) {
    head(setting, name, TypeExtractor<std::string>::type);
    setting[JSON_KEEP] = keep;
    setting[JSON_CURRENT] = current;
    Json::Value& list = setting[JSON_ENUM];
    for (const std::string& value : values)
        list.append(value);
}

void setBoolProperty(Json::Value& setting, PropertyMap& properties, const std::string& name, bool current, bool keep) {
    insertBool(properties, name, current);
    fillBoolSetting(setting, name, current, keep);
}

void setEditableStringProperty(Json::Value& setting, PropertyMap& properties, const std::string& name,
                               const std::string& current, bool keep) {
    fillEditableStringSetting(setting, name, current, keep);
    GDRV::PropertyEditableString record;
    record.name = name;
    record.value = current;
    properties.insert(std::make_pair(name, boost::any(record)));
}

void setRangeProperty(Json::Value& setting, PropertyMap& properties, const std::string& name, float current,
                      float minimum, float maximum, bool keep) {
    setDoubleRangeProperty(setting, properties, name, current, minimum, maximum, keep);
}

void setDoubleRangeProperty(Json::Value& setting, PropertyMap& properties, const std::string& name, double current,
                            double minimum, double maximum, bool keep) {
    insertDoubleRange(properties, name, current, minimum, maximum);
    fillDoubleRangeSetting(setting, name, current, minimum, maximum, keep);
}

void addBoolProperty(PropertyMap& properties, const std::string& name, bool current) {
    insertBool(properties, name, current);
}

void addDoubleRangeProperty(PropertyMap& properties, const std::string& name, double current, double minimum,
                            double maximum) {
    insertDoubleRange(properties, name, current, minimum, maximum);
}

void propertiesToJson(const PropertyMap& properties, Json::Value& settings, KeepFunction isKeep) {
    for (const auto& entry : properties) {
        const std::string& name = entry.first;
        const boost::any& record = entry.second;
        const auto keep = [&] { return isKeep ? isKeep(name) : false; };
        if (const auto* p = boost::any_cast<GDRV::PropertyIntRange>(&record)) {
            fillIntRangeSetting(settings[settings.size()], name, p->range.defaultValue, p->range.minimum,
                                p->range.maximum, keep());
        } else if (const auto* p = boost::any_cast<GDRV::PropertyDoubleRange>(&record)) {
            fillDoubleRangeSetting(settings[settings.size()], name, p->range.defaultValue, p->range.minimum,
                                   p->range.maximum, keep());
        } else if (const auto* p = boost::any_cast<GDRV::PropertyStringEnum>(&record)) {
            fillStringEnumSetting(settings[settings.size()], name, p->defaultValue, p->values, keep());
        } else if (const auto* p = boost::any_cast<GDRV::PropertyIntEnum>(&record)) {
            fillIntEnumSetting(settings[settings.size()], name, p->defaultValue,
                               std::vector<int>(p->values.begin(), p->values.end()), keep());
        } else if (const auto* p = boost::any_cast<GDRV::PropertyBool>(&record)) {
            fillBoolSetting(settings[settings.size()], name, p->value, keep());
        } else if (const auto* p = boost::any_cast<GDRV::PropertyString>(&record)) {
            fillStringSetting(settings[settings.size()], name, p->value, p->name.value_or(std::string()));
        } else if (const auto* p = boost::any_cast<GDRV::PropertyEditableString>(&record)) {
            fillEditableStringSetting(settings[settings.size()], name, p->value.value_or(std::string()), false);
        }
    }
}

std::string writeJson(const Json::Value& document) {
    return Json::writeString(Json::StreamWriterBuilder(), document);
}

void reportJsonSettings(IDynamicParametersHandler* handler, IContract* source, Json::Value& document) {
    reportAcquiredParameters(handler, source, document);
}

void reportAcquiredParameters(IDynamicParametersHandler* handler, IContract* source, const Json::Value& document) {
    const std::string text = writeJson(document);
    if (handler)
        handler->Finished(source, text.c_str(), static_cast<unsigned int>(text.size()));
}

void reportSettingsChanged(GDRV::IAsyncDeviceChannelHandler* handler, IContract* source, Json::Value& document) {
    ISettingsChangedHandler* changed = queryContract<ISettingsChangedHandler>(handler);
    if (changed == nullptr)
        return;
    const std::string text = writeJson(document);
    changed->SettingsChanged(source, text.c_str(), static_cast<unsigned int>(text.size()));
}

void reportSettingsChanged(GDRV::IAsyncDeviceChannelHandler* handler, IContract* source, const std::string& text) {
    if (ISettingsChangedHandler* changed = queryContract<ISettingsChangedHandler>(handler))
        changed->SettingsChanged(source, text.c_str(), static_cast<unsigned int>(text.size()));
}

void addFaceTemperatureEvent(Detector::TargetsListHolder& holder, ILogger* logger, unsigned int id,
                             const RectangleF& rect, double temperature, std::uint64_t timeStamp,
                             Analytics::ETemperatureUnit unit, Analytics::EGender gender, int age,
                             const std::string& race, const std::string& glasses, const std::string& beard,
                             const std::string& mask, const std::string& faceExpression, const std::string& faceImage,
                             const std::string& fullImage) {
    static const std::string format = "%Y%m%dT%H%M%S.%f";
    Json::Value rectangle(Json::arrayValue);
    rectangle.append(rect.x);
    rectangle.append(rect.y);
    rectangle.append(rect.width);
    rectangle.append(rect.height);

    Json::Value hypothesis(Json::objectValue);
    hypothesis["Age"] = age;
    hypothesis["Gender"] = static_cast<int>(gender);
    const auto optional = [&](const char* key, const std::string& value) {
        if (!value.empty())
            hypothesis[key] = value;
    };
    optional("Race", race);
    optional("Glasses", glasses);
    optional("Beard", beard);
    optional("Mask", mask);
    optional("FaceExpression", faceExpression);
    hypothesis["TemperatureValue"] = temperature;
    hypothesis["TemperatureUnit"] = static_cast<int>(unit);
    hypothesis["Rectangle"] = rectangle;
    hypothesis["BestTime"] = toDeviceTime(timeStamp, format);
    optional("FaceImage", faceImage);
    optional("FullImage", fullImage);

    Json::Value document(Json::objectValue);
    document["Id"] = id;
    document["EventClass"] = "FaceEvent";
    document["Hypotheses"].append(hypothesis);
    document["BeginTime"] = toDeviceTime(timeStamp - 1000, format);
    document["EndTime"] = toDeviceTime(timeStamp + 1000, format);

    Detector::TargetAdjuster target;
    target.setArea(rect, false);
    target.setParam("TemperatureValue", temperature);
    target.setParam("TemperatureUnit", static_cast<int>(unit));
    target.setParam("json", writeJson(document));
    holder.targetsList().addTarget(id, target);

    QRN8_LOG_AS(logger, LOG_LEVEL_DEBUG, "QRN8::Utility::addFaceTemperatureEvent")
        << " reporting face temp:"
        << " id=" << id << " ts=" << timestampToString(timeStamp) << " rect="
        << "{l=" << rect.x << ",t=" << rect.y << ", w=:" << rect.width << ", h=" << rect.height << "}"
        << " temp=" << temperature << " faceImg=" << faceImage.size() << " fullImg=" << fullImage.size();
}

std::wstring MultiByteToWide(const std::string& text, unsigned int codePage) {
    if (text.empty())
        return std::wstring();
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (needed <= 0)
        return std::wstring();
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), length, &out[0], needed);
    return out;
}

std::string WideToMultiByte(const std::wstring& text, unsigned int codePage) {
    if (text.empty())
        return std::string();
    const int length = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return std::string();
    std::string out(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), length, &out[0], needed, nullptr, nullptr);
    return out;
}

std::string ToUtf8(const std::string& text) {
    return WideToMultiByte(MultiByteToWide(text, CP_ACP), CP_UTF8);
}

std::string FromUtf8(const std::string& text) {
    return WideToMultiByte(MultiByteToWide(text, CP_UTF8), CP_ACP);
}

} // namespace Utility
} // namespace QRN8
