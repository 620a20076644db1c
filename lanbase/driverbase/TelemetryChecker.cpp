#include "TelemetryChecker.h"

#include "LoggerHelper.h"

namespace QRN8 {
namespace Utility {

namespace {

const char* const CHECK_FUNCTION = "QRN8::Utility::TelemetryChecker::checkParam";

int limitOf(const GDRV::PropertyMap* properties, const char* name) {
    if (properties == nullptr)
        return 0;
    auto found = properties->find(name);
    if (found == properties->end())
        return 0;
    const GDRV::PropertyInt* value = boost::any_cast<GDRV::PropertyInt>(&found->second);
    return value ? value->value : 0;
}

} // namespace

TelemetryChecker::TelemetryChecker(unsigned int channel, const std::map<std::string, GDRV::TelemetryInfo>& telemetries,
                                   const std::vector<std::string>& references, const char* prefix, ILogger* logger)
    : TelemetryBase(channel), prefix_(prefix ? prefix : ""), logger_(logger) {
    const GDRV::PropertyMap* p = nullptr;
    // An index beyond the device type's list is a missing definition.
    if (channel < references.size()) {
        auto found = telemetries.find(references[channel]);
        if (found != telemetries.end())
            p = &found->second.properties;
    }
    continuous_ = {limitOf(p, "panSpeed"), limitOf(p, "tiltSpeed"), limitOf(p, "zoomSpeed"), limitOf(p, "focusSpeed"),
                   limitOf(p, "irisSpeed")};
    absolute_ = {limitOf(p, "panSpeed"),
                 limitOf(p, "tiltSpeed"),
                 limitOf(p, "zoomSpeed"),
                 limitOf(p, "directPanMaxPosition"),
                 limitOf(p, "directPanMinPosition"),
                 limitOf(p, "directTiltMaxPosition"),
                 limitOf(p, "directTiltMinPosition"),
                 limitOf(p, "directZoomMaxPosition"),
                 limitOf(p, "directZoomMinPosition")};
    discrete_ = {limitOf(p, "panStep"),  limitOf(p, "panSpeed"),  limitOf(p, "tiltStep"),  limitOf(p, "tiltSpeed"),
                 limitOf(p, "zoomStep"), limitOf(p, "zoomSpeed"), limitOf(p, "focusStep"), limitOf(p, "focusSpeed"),
                 limitOf(p, "irisStep"), limitOf(p, "irisSpeed")};
    direct_ = {limitOf(p, "directPanMinPosition"),  limitOf(p, "directPanMaxPosition"),
               limitOf(p, "directTiltMinPosition"), limitOf(p, "directTiltMaxPosition"),
               limitOf(p, "directZoomMinPosition"), limitOf(p, "directZoomMaxPosition")};
    presets_ = {limitOf(p, "presetCount"), limitOf(p, "presetSpeed")};
}

TelemetryChecker::TelemetryChecker(const TelemetryChecker& other) = default;
TelemetryChecker::TelemetryChecker(TelemetryChecker&& other) noexcept = default;
TelemetryChecker::~TelemetryChecker() = default;

void TelemetryChecker::fail(const std::string& text) const {
    QRN8_LOG_AS(logger_, LOG_LEVEL_ERROR, CHECK_FUNCTION) << prefix_ << " error: " << text;
}

bool TelemetryChecker::checkRange(int value, int minimum, int maximum, const char* name,
                                  bool singleValueAllowed) const {
    if (singleValueAllowed ? minimum > maximum : minimum >= maximum) {
        fail("max(" + std::to_string(maximum) + ") and min(" + std::to_string(minimum) + ") values for " + name +
             " are incorrect in rep file.");
        return false;
    }
    if (minimum <= value && value <= maximum)
        return true;
    fail(std::string(name) + "(" + std::to_string(value) + ") out of range [" + std::to_string(minimum) + "," +
         std::to_string(maximum) + "]");
    return false;
}

bool TelemetryChecker::checkSymmetric(int value, int limit, const char* name) const {
    if (limit == 0) {
        fail(std::string(name) + " parameter is not defined in rep file");
        return false;
    }
    const long long l = limit;
    if (-l <= value && value <= l)
        return true;
    const std::string shown = std::to_string(static_cast<unsigned int>(limit));
    fail(std::string(name) + "(" + std::to_string(value) + ") out of range [-" + shown + "," + shown + "]");
    return false;
}

bool TelemetryChecker::checkUnsigned(unsigned int value, int limit, const char* name) const {
    if (limit == 0) {
        fail(std::string(name) + " parameter is not defined in rep file");
        return false;
    }
    if (value <= static_cast<unsigned int>(limit))
        return true;
    fail(std::string(name) + "(" + std::to_string(value) + ") out of range [0," +
         std::to_string(static_cast<unsigned int>(limit)) + "]");
    return false;
}

bool TelemetryChecker::checkMoveContinuous(int pan, int tilt) const {
    return checkSymmetric(pan, continuous_.panSpeed, "pan speed") &&
           checkSymmetric(tilt, continuous_.tiltSpeed, "tilt speed");
}

bool TelemetryChecker::checkMoveDiscrete(int panStep, unsigned int panSpeed, int tiltStep,
                                         unsigned int tiltSpeed) const {
    return checkSymmetric(panStep, discrete_.panStep, "pan step") &&
           checkUnsigned(panSpeed, discrete_.panSpeed, "pan speed") &&
           checkSymmetric(tiltStep, discrete_.tiltStep, "tilt step") &&
           checkUnsigned(tiltSpeed, discrete_.tiltSpeed, "tilt speed");
}

bool TelemetryChecker::checkMoveDirect(int pan, int tilt, unsigned int) const {
    return checkRange(pan, direct_.directPanMinPosition, direct_.directPanMaxPosition, "pan position") &&
           checkRange(tilt, direct_.directTiltMinPosition, direct_.directTiltMaxPosition, "tilt position");
}

bool TelemetryChecker::checkZoomContinuous(int speed) const {
    return checkSymmetric(speed, continuous_.zoomSpeed, "zoom speed");
}

bool TelemetryChecker::checkZoomDiscrete(int step, unsigned int speed) const {
    return checkSymmetric(step, discrete_.zoomStep, "zoom step") &&
           checkUnsigned(speed, discrete_.zoomSpeed, "zoom speed");
}

bool TelemetryChecker::checkZoomDirect(int position, unsigned int) const {
    return checkRange(position, direct_.directZoomMinPosition, direct_.directZoomMaxPosition, "zoom position");
}

bool TelemetryChecker::checkFocusContinuous(int speed) const {
    return checkSymmetric(speed, continuous_.focusSpeed, "focus speed");
}

bool TelemetryChecker::checkFocusDiscrete(int step, unsigned int speed) const {
    return checkSymmetric(step, discrete_.focusStep, "focus step") &&
           checkUnsigned(speed, discrete_.focusSpeed, "focus speed");
}

bool TelemetryChecker::checkIrisContinuous(int speed) const {
    return checkSymmetric(speed, continuous_.irisSpeed, "iris speed");
}

bool TelemetryChecker::checkIrisDiscrete(int step, unsigned int speed) const {
    return checkSymmetric(step, discrete_.irisStep, "iris step") &&
           checkUnsigned(speed, discrete_.irisSpeed, "iris speed");
}

bool TelemetryChecker::checkPreset(unsigned int preset) const {
    // A device with a single preset has the range from 0 to 0.
    return checkRange(static_cast<int>(preset), 0, presets_.presetCount - 1, "preset number", true);
}

bool TelemetryChecker::checkGoPreset(unsigned int preset, unsigned int speed) const {
    return checkPreset(preset) && checkUnsigned(speed, presets_.presetSpeed, "preset speed");
}

bool TelemetryChecker::checkAbsoluteMove(int pan, unsigned int panSpeed, int tilt, unsigned int tiltSpeed, int zoom,
                                         unsigned int zoomSpeed, int mask) const {
    if ((mask & 4) &&
        !(checkRange(pan, absolute_.directPanMinPosition, absolute_.directPanMaxPosition, "pan position") &&
          checkUnsigned(panSpeed, absolute_.panSpeed, "pan speed")))
        return false;
    if ((mask & 2) &&
        !(checkRange(tilt, absolute_.directTiltMinPosition, absolute_.directTiltMaxPosition, "tilt position") &&
          checkUnsigned(tiltSpeed, absolute_.tiltSpeed, "tilt speed")))
        return false;
    if ((mask & 1) &&
        !(checkRange(zoom, absolute_.directZoomMinPosition, absolute_.directZoomMaxPosition, "zoom position") &&
          checkUnsigned(zoomSpeed, absolute_.zoomSpeed, "zoom speed")))
        return false;
    return true;
}

} // namespace Utility
} // namespace QRN8
