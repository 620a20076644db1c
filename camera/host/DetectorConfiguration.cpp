#include "host/DetectorConfiguration.h"

#include <boost/filesystem/operations.hpp>

#include <cctype>
#include <map>
#include <stdexcept>

#include "host/DetectorManager2.h"
#include "host/PluginFiles.h"
#include "host/VisualPrimitives.h"

namespace QRN8 {
namespace {

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A model path below the model folder: no ".." component may leave it.
bool climbsOut(const std::string& path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

std::int32_t applyNumber(Analytics::IVisualSyncAdjuster* adjuster, const std::string& name, const Json::Value& value) {
    // JsonCpp keeps reals and integers apart; its text form would read 1e+20 as 1.
    try {
        if (value.type() == Json::realValue)
            return adjuster->SetValue(name.c_str(), static_cast<double>(std::stof(value.asString())));
        return adjuster->SetValue(name.c_str(), static_cast<std::int32_t>(std::stoi(value.asString())));
    } catch (const std::out_of_range&) {
        // The conversion's own text ("stof") does not say which value of the entry it was.
        throw std::runtime_error("Value out of range for its type (parameter \"" + name + "\")");
    }
}

} // namespace

bool IsPlainFileStem(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

Analytics::IDetector* LoadVantaDetectorConfiguration(ILogger* logger, const std::string& name, const std::string& path,
                                                     const std::string& modelFolder, const Json::Value& parameters,
                                                     const Json::Value& visualElements,
                                                     PLUGIN::IServiceProvider* services,
                                                     Analytics::IEventFactory* events) {
    Analytics::IDetector* detector = nullptr;
    try {
        detector = DetectorManager2::CreateDetector(path, name, services, events);
    } catch (const std::exception& error) {
        std::string text = std::string("Detector wasn't loaded. Reason: ") + error.what();
        LogIn(logger, LOG_LEVEL_ERROR, "LoadVantaDetectorConfiguration", text);
        throw std::runtime_error(text);
    }
    if (!detector)
        throw std::runtime_error("Detector wasn't loaded. Reason: Wrong detector name?");
    try {
        auto* adjuster = queryContract<Analytics::IVisualSyncAdjuster>(detector);
        SetDetectorParams(logger, adjuster, modelFolder, parameters);
        SetDetectorVisualElements(logger, adjuster, visualElements);
    } catch (const std::exception& error) {
        std::string text = std::string("Error during detector v2 adjusting. Reason: ") + error.what();
        LogIn(logger, LOG_LEVEL_ERROR, "LoadVantaDetectorConfiguration", text);
        detector->Destroy();
        throw std::runtime_error(text);
    }
    return detector;
}

void SetDetectorParams(ILogger* logger, Analytics::IVisualSyncAdjuster* adjuster, const std::string& modelFolder,
                       const Json::Value& parameters) {
    if (parameters.isNull() || (parameters.isObject() && parameters.empty()))
        return;
    if (!adjuster)
        throw std::runtime_error("Detector has no settings");
    for (auto member = parameters.begin(); member != parameters.end(); ++member) {
        std::string name = member.name();
        const Json::Value& value = *member;
        if (logger && logger->GetLogLevel() <= LOG_LEVEL_DEBUG)
            LogIn(logger, LOG_LEVEL_DEBUG, "SetDetectorParams",
                  "Set param: name='" + name + "' value='" + value.asString());
        std::int32_t result;
        if (value.isString()) {
            std::string text = value.asString();
            if (endsWith(text, ".ann")) {
                if (climbsOut(text))
                    throw std::runtime_error("Invalid model path");
                text = modelFolder + text;
                boost::system::error_code error;
                if (!boost::filesystem::exists(boost::filesystem::symlink_status(text, error)))
                    throw std::runtime_error("Ann model not found");
            }
            result = adjuster->SetValue(name.c_str(), text.c_str());
        } else if (value.isBool()) {
            result = adjuster->SetValue(name.c_str(), value.asBool());
        } else if (value.isNumeric()) {
            result = applyNumber(adjuster, name, value);
        } else {
            if (logger && logger->GetLogLevel() <= LOG_LEVEL_WARNING)
                LogIn(logger, LOG_LEVEL_WARNING, "SetDetectorParams",
                      "Error during detector v2 adjusting. Unknown type: " +
                          std::to_string(static_cast<int>(value.type())));
            continue;
        }
        if (result != 0)
            throw std::runtime_error("Internal error during detector v2 adjusting, code: " + std::to_string(result) +
                                     " (parameter \"" + name + "\")");
    }
}

void SetDetectorVisualElements(ILogger* logger, Analytics::IVisualSyncAdjuster* adjuster,
                               const Json::Value& visualElements) {
    using namespace VisualPrimitives;
    if (visualElements.isNull() || (visualElements.isObject() && visualElements.empty()))
        return;
    std::int32_t counter = 0;
    std::map<std::string, std::shared_ptr<PolylineEnumerator>> polylines;
    std::map<std::string, std::shared_ptr<RectangleEnumerator>> rectangles;
    for (auto member = visualElements.begin(); member != visualElements.end(); ++member) {
        std::string name = member.name();
        if (!member->isArray()) {
            LogIn(logger, LOG_LEVEL_ERROR, "SetDetectorVisualElements",
                  "Error visual element " + name + " is not json array.");
            continue;
        }
        for (const Json::Value& item : *member) {
            std::string kind = item.get("type", "").asString();
            std::string text = item.get("value", "").asString();
            PropertyMap properties{{"id", std::to_string(counter)}, {"is_alive", true}};
            if (kind == "imagemask" || kind == "polyline" || kind == "rectangle") {
                if (!adjuster)
                    throw std::runtime_error("Detector has no settings");
            }
            if (kind == "imagemask") {
                auto mask = ParseMask(text, properties);
                adjuster->SetMask(name.c_str(), mask.get());
            } else if (kind == "polyline") {
                auto& list = polylines[name];
                if (!list)
                    list = std::make_shared<PolylineEnumerator>();
                list->add(ParsePolyline(text, properties));
            } else if (kind == "rectangle") {
                auto& list = rectangles[name];
                if (!list)
                    list = std::make_shared<RectangleEnumerator>();
                if (auto rectangle = ParseRectangle(text, properties))
                    list->add(rectangle);
            }
            ++counter;
        }
    }
    for (auto& entry : polylines)
        adjuster->SetPolylineArray(entry.first.c_str(), entry.second.get());
    for (auto& entry : rectangles)
        adjuster->SetRectangleArray(entry.first.c_str(), entry.second.get());
}

} // namespace QRN8
