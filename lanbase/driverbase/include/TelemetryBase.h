// Default PTZ channel: every telemetry operation answers "Command is
// unsupported" (8). Defined inline so every driver compiles its own copy.
#pragma once

#include "DeviceChannels.h"
#include "ErrorCodes.h"

namespace QRN8 {
namespace Utility {

// A driver's channel derives from this class and overrides the operations its device can carry
// out. Whatever it leaves alone keeps answering 8, so a host gets a definite code and needs no
// special case for a missing feature.
class TelemetryBase : public GDRV::ITelemetry {
public:
    explicit TelemetryBase(unsigned int channel) : channel_(channel) {}
    ~TelemetryBase() override = default;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        // The first list is grouped under ITelemetry, the direct base of this class; the lookup
        // goes by contract name and starts from this object.
        return answerContracts<ContractsAs<GDRV::ITelemetry, IContract, GDRV::IDeviceChannel, GDRV::ITelemetry>,
                               GDRV::ITelemetryAdjuster>(this, typeName);
    }

    // The channel must have been created with new, and no pointer to it may be used after this
    // call. The virtual destructor makes the delete run the derived channel's cleanup too.
    void Destroy() override { delete this; }
    unsigned int GetChannelId() override { return channel_; }

    // The arguments are ignored here, so an out-of-range speed is answered with 8 just like a
    // valid one.
    long MoveContinuous(int, int) override { return ERR_UNSUPPORTED; }
    long MoveDiscrete(int, unsigned int, int, unsigned int) override { return ERR_UNSUPPORTED; }
    long MoveDirect(int, int, unsigned int) override { return ERR_UNSUPPORTED; }
    long ZoomContinuous(int) override { return ERR_UNSUPPORTED; }
    long ZoomDiscrete(int, unsigned int) override { return ERR_UNSUPPORTED; }
    long ZoomDirect(int, unsigned int) override { return ERR_UNSUPPORTED; }
    long FocusContinuous(int) override { return ERR_UNSUPPORTED; }
    long FocusDiscrete(int, unsigned int) override { return ERR_UNSUPPORTED; }
    long FocusDirect(int, unsigned int) override { return ERR_UNSUPPORTED; }
    long FocusAuto() override { return ERR_UNSUPPORTED; }
    long IrisContinuous(int) override { return ERR_UNSUPPORTED; }
    long IrisDiscrete(int, unsigned int) override { return ERR_UNSUPPORTED; }
    long IrisDirect(int, unsigned int) override { return ERR_UNSUPPORTED; }
    long IrisAuto() override { return ERR_UNSUPPORTED; }
    long GoPreset(unsigned int, unsigned int) override { return ERR_UNSUPPORTED; }
    long PlayTour(unsigned int) override { return ERR_UNSUPPORTED; }
    long StopTour() override { return ERR_UNSUPPORTED; }
    long PlayCruise(unsigned int) override { return ERR_UNSUPPORTED; }
    long StopCruise() override { return ERR_UNSUPPORTED; }

    long SetPreset(unsigned int) override { return ERR_UNSUPPORTED; }
    long ClearPreset(unsigned int) override { return ERR_UNSUPPORTED; }
    long StartFillTour(unsigned int) override { return ERR_UNSUPPORTED; }
    long SetPoint(unsigned int, unsigned int, unsigned int, unsigned int) override { return ERR_UNSUPPORTED; }
    // This one returns nothing, so the code can only reach the host through the handler. The
    // answer comes before the call returns, and a null handler ends the request silently.
    void RequestTours(IAsyncActionHandler* handler) override {
        if (handler)
            handler->Finished(static_cast<GDRV::IDeviceChannel*>(this), ERR_UNSUPPORTED);
    }
    long StartMemorizeCruise(unsigned int) override { return ERR_UNSUPPORTED; }
    long StopMemorizeCruise() override { return ERR_UNSUPPORTED; }

private:
    unsigned int channel_;
};

} // namespace Utility
} // namespace QRN8
