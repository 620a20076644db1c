// The PTZ channel of one telemetry index of a recorder: continuous pan/tilt,
// zoom, focus and iris moves and presets through the SDK's PTZ calls, and the
// serial settings of the camera's PTZ decoder through its configuration calls.
//
// Threading: every SDK call runs on the device thread. A move or preset called
// there runs inline; from any other thread it waits for the device thread at
// most the PTZ wait (30 s), then answers the failure code (a disconnected
// device's thread does not run) and the late result is dropped. Jobs carry
// their arguments and the device, never the channel; the settings step holds a
// shared state that the destructor closes, so it never reaches a destroyed
// channel.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "SimpleAdjuster.h"
#include "TelemetryBase.h"

namespace HikvisionNvr {

class Device;

class TelemetryChannel : public QRN8::Utility::TelemetryBase, public QRN8::Utility::SimpleAdjuster {
public:
    TelemetryChannel(unsigned int index, Device* device, std::chrono::milliseconds wait = std::chrono::seconds(30));
    ~TelemetryChannel() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    long MoveContinuous(int pan, int tilt) override;
    long ZoomContinuous(int speed) override;
    long FocusContinuous(int speed) override;
    long IrisContinuous(int speed) override;
    long GoPreset(unsigned int preset, unsigned int speed) override;
    long SetPreset(unsigned int preset) override;
    long ClearPreset(unsigned int preset) override;

    void ApplySettings(QRN8::IAsyncActionHandler* handler) override;

private:
    struct Alive;

    long axisMove(int speed, int limit, unsigned int positive, unsigned int negative, const char* name);
    long execute(unsigned int command, unsigned int speed);
    long invokePresetCommand(unsigned int preset, unsigned int command);
    int sdkChannel() const;
    // Runs the job on the device thread and returns its code, or failure when the wait ends first.
    long runOnDeviceThread(std::function<long()> job, long failure);
    void doApplySettings();
    QRN8::IContract* source() { return static_cast<QRN8::GDRV::IDeviceChannel*>(this); }

    unsigned int index_;
    Device* device_;
    std::chrono::milliseconds wait_;
    int panLimit_ = 0;
    int tiltLimit_ = 0;
    int zoomLimit_ = 0;
    int focusLimit_ = 0;
    int irisLimit_ = 0;
    unsigned int presetCount_ = 0;
    std::atomic<unsigned int> lastCommand_{0};
    std::shared_ptr<Alive> alive_;
};

} // namespace HikvisionNvr
