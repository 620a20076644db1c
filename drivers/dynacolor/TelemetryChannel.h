// The PTZ channel of a Dynacolor device: every operation is one blocking GET
// of the vendor's PTZ scripts on the caller's thread, after the limits of the
// channel's telemetry description; presets, the auto pan ("tour") and cruise
// recording; centring on a point; absolute moves and the position query; one
// applied setting, "autoFocus", on the device thread.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "DeviceChannels.h"
#include "DriverInfo.h"
#include "Geometry.h"
#include "SimpleAdjuster.h"
#include "TelemetryBase.h"

namespace Dynacolor {

class Device;

class TelemetryChannel : public QRN8::Utility::TelemetryBase,
                         public QRN8::Utility::SimpleAdjuster,
                         public QRN8::GDRV::ITelemetryPointClick,
                         public QRN8::GDRV::IAbsoluteTelemetry {
public:
    // The description must hold the telemetry entry the device type lists at the index.
    TelemetryChannel(unsigned index, Device* device);
    ~TelemetryChannel() override;

    // The device type's telemetry entry at the index, null when the description lacks it.
    static const QRN8::GDRV::PropertyMap* descriptionOf(const Device& device, unsigned index);

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    long MoveContinuous(int panSpeed, int tiltSpeed) override;
    long MoveDiscrete(int panStep, unsigned int panSpeed, int tiltStep, unsigned int tiltSpeed) override;
    long ZoomContinuous(int speed) override;
    long ZoomDiscrete(int step, unsigned int speed) override;
    long FocusContinuous(int speed) override;
    long FocusDiscrete(int step, unsigned int speed) override;
    long FocusAuto() override;
    long IrisContinuous(int speed) override;
    long GoPreset(unsigned int preset, unsigned int speed) override;
    long PlayTour(unsigned int tour) override;
    long PlayCruise(unsigned int cruise) override;
    long StopCruise() override;

    long SetPreset(unsigned int preset) override;
    long ClearPreset(unsigned int preset) override;
    long StartFillTour(unsigned int tour) override;
    long SetPoint(unsigned int point, unsigned int, unsigned int, unsigned int speed) override;
    long StartMemorizeCruise(unsigned int cruise) override;
    long StopMemorizeCruise() override;

    long SetPointClickMode(unsigned int mode) override;
    long CenterOnPoint(const QRN8::PointF& point) override;

    long AbsoluteMoveEx(int pan, unsigned int, int tilt, unsigned int, int zoom, unsigned int, int) override;
    long GetPositionParams(int* pan, int* tilt, int* zoom, int* mask) override;

    void ApplySettings(QRN8::IAsyncActionHandler* handler) override;

private:
    long send(const std::string& path, int timeoutSeconds = 10) const;
    long refuse(const char* message) const;
    long presetCommand(const char* verb, const std::string& postfix, unsigned int index) const;
    void applySettings();

    // The channel as the device thread's apply steps and the replies reach it; the destructor detaches it.
    struct Life;
    std::shared_ptr<Life> life_;
    Device* device_;
    int panSpeed_;
    int tiltSpeed_;
    int panStepLimit_;
    int tiltStepLimit_;
    int zoomSpeed_;
    int zoomStep_;
    int focusSpeed_;
    int focusStep_;
    int irisSpeed_;
    int presetCount_;
    int presetSpeed_;
    int cruiseCount_;
    std::atomic<int> memorizingCruise_{-1};
    std::string presetUrlBase_;
    std::string presetUrlPostfix_;
    std::string goPresetUrlPostfix_;
    bool supportsDirectMove_;
    bool supportsDirectZoom_;
    int directPanMinPosition_, directPanMaxPosition_;
    int directTiltMinPosition_, directTiltMaxPosition_;
    int directZoomMinPosition_, directZoomMaxPosition_;
    std::atomic<unsigned> fillingTour_{0};
};

// The zoom, pan and tilt lines of a position reply, in that order and each ended by a line break; false when
// they do not stand there. Thrown on a value that is no decimal number.
bool parsePositionReply(const std::string& body, int& pan, int& tilt, int& zoom);

} // namespace Dynacolor
