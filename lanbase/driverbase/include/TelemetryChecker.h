// PTZ limits of one telemetry definition and the checks a channel runs before
// it sends a command; a failed check logs an ERROR line and returns false.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "DriverInfo.h"
#include "ILogger.h"
#include "TelemetryBase.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API TelemetryChecker : public TelemetryBase {
public:
    // The definition named by references[channel] gives the limits; a missing
    // definition, index or integer property leaves a limit at 0.
    TelemetryChecker(unsigned int channel, const std::map<std::string, GDRV::TelemetryInfo>& telemetries,
                     const std::vector<std::string>& references, const char* prefix, ILogger* logger);
    TelemetryChecker(const TelemetryChecker& other);
    TelemetryChecker(TelemetryChecker&& other) noexcept;
    ~TelemetryChecker() override;

protected:
    bool checkMoveContinuous(int pan, int tilt) const;
    bool checkMoveDiscrete(int panStep, unsigned int panSpeed, int tiltStep, unsigned int tiltSpeed) const;
    bool checkMoveDirect(int pan, int tilt, unsigned int speed) const;
    bool checkZoomContinuous(int speed) const;
    bool checkZoomDiscrete(int step, unsigned int speed) const;
    bool checkZoomDirect(int position, unsigned int speed) const;
    bool checkFocusContinuous(int speed) const;
    bool checkFocusDiscrete(int step, unsigned int speed) const;
    bool checkIrisContinuous(int speed) const;
    bool checkIrisDiscrete(int step, unsigned int speed) const;
    bool checkGoPreset(unsigned int preset, unsigned int speed) const;
    bool checkPreset(unsigned int preset) const;
    // The arguments of IAbsoluteTelemetry::AbsoluteMoveEx; mask 4 pan, 2 tilt, 1 zoom.
    bool checkAbsoluteMove(int pan, unsigned int panSpeed, int tilt, unsigned int tiltSpeed, int zoom,
                           unsigned int zoomSpeed, int mask) const;

private:
    bool checkRange(int value, int minimum, int maximum, const char* name, bool singleValueAllowed = false) const;
    bool checkSymmetric(int value, int limit, const char* name) const;
    bool checkUnsigned(unsigned int value, int limit, const char* name) const;
    void fail(const std::string& text) const;

    std::string prefix_;
    ILogger* logger_;

    struct Continuous {
        int panSpeed, tiltSpeed, zoomSpeed, focusSpeed, irisSpeed;
    } continuous_;
    struct Absolute {
        int panSpeed, tiltSpeed, zoomSpeed, directPanMaxPosition, directPanMinPosition, directTiltMaxPosition,
            directTiltMinPosition, directZoomMaxPosition, directZoomMinPosition;
    } absolute_;
    struct Discrete {
        int panStep, panSpeed, tiltStep, tiltSpeed, zoomStep, zoomSpeed, focusStep, focusSpeed, irisStep, irisSpeed;
    } discrete_;
    struct Direct {
        int directPanMinPosition, directPanMaxPosition, directTiltMinPosition, directTiltMaxPosition,
            directZoomMinPosition, directZoomMaxPosition;
    } direct_;
    struct Presets {
        int presetCount, presetSpeed;
    } presets_;
};

} // namespace Utility
} // namespace QRN8
