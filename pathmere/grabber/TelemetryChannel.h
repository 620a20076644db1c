// The host-side object around a device's PTZ channel: a thin forwarding layer
// that returns the driver's result codes unchanged, and the handler of tour
// events. Optional contracts are asked of the channel at every call; a missing
// one gives 8 (0 for the value queries).
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "DeviceChannels.h"
#include "DriverInfo.h"
#include "GrabberSupport.h"

namespace QRN8 {
namespace Grabber_3_0 {

class TelemetryChannel : public IAsyncActionHandler, public GDRV::IToursEventHandler {
public:
    explicit TelemetryChannel(const GDRV::TelemetryInfo& info) : info_(info) {}
    ~TelemetryChannel() override;
    TelemetryChannel(const TelemetryChannel&) = delete;
    TelemetryChannel& operator=(const TelemetryChannel&) = delete;

    boost::signals2::signal<void()> toursNotified;
    boost::signals2::signal<void(unsigned int, unsigned int)> toursReported;
    boost::signals2::signal<void(long)> failed;

    void setChannel(const boost::shared_ptr<GDRV::ITelemetry>& channel) { channel_ = channel; }
    const boost::shared_ptr<GDRV::ITelemetry>& channel() const { return channel_; }
    const GDRV::TelemetryInfo& getTelemetryInfo() const { return info_; }
    // The driver's answer is not published.
    void applySettings();

    long moveContinuous(int panSpeed, int tiltSpeed);
    long moveDiscrete(int panStep, unsigned int panSpeed, int tiltStep, unsigned int tiltSpeed);
    long moveDirect(int panPosition, int tiltPosition, unsigned int speed);
    long zoomContinuous(int speed);
    long zoomDiscrete(int step, unsigned int speed);
    long zoomDirect(int position, unsigned int speed);
    long focusContinuous(int speed);
    long focusDiscrete(int step, unsigned int speed);
    long focusDirect(int position, unsigned int speed);
    long focusAuto();
    long irisContinuous(int speed);
    long irisDiscrete(int step, unsigned int speed);
    long irisDirect(int position, unsigned int speed);
    long irisAuto();
    long goPreset(unsigned int preset, unsigned int speed);
    long playTour(unsigned int tour);
    long stopTour();
    long playCruise(unsigned int cruise);
    long stopCruise();
    long setPreset(unsigned int preset);
    long clearPreset(unsigned int preset);
    long startFillTour(unsigned int tour);
    long setPoint(unsigned int tour, unsigned int preset, unsigned int speed, unsigned int dwellTime);
    void requestTours(IAsyncActionHandler* handler);

    long absoluteMoveEx(int panPosition, unsigned int panSpeed, int tiltPosition, unsigned int tiltSpeed,
                        int zoomPosition, unsigned int zoomSpeed, int mask);
    long getPositionParams(int* panPosition, int* tiltPosition, int* zoomPosition, int* mask);
    long setPointClickMode(unsigned int mode);
    long centerOnPoint(const PointF& point);
    long setFocusMode(int mode);
    long setIrisMode(int mode);
    long getFocusMode();
    long moveRelative(int panStep, int tiltStep);
    long getIrisMode();
    long setWiper(int state);
    long goHomePosition();
    long setHomePosition();
    // Subscribes this object's tour handler.
    long setToursHandler();
    long getToursCount();
    long startNamedTour(unsigned int tour);
    long stopNamedTour(unsigned int tour);
    long pauseNamedTour(unsigned int tour);
    long removeNamedTour(unsigned int tour);
    long addTourPoint(unsigned int tour, unsigned int preset, unsigned int dwellTime);
    long clearNamedTour(unsigned int tour);
    long saveNamedTour(unsigned int tour);
    long requestNamedTours();

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    void Finished(IContract* source, long code) override;
    void Failed(IContract* source, long code) override;
    void ToursNotify(IContract* source) override;
    void ToursReport(IContract* source, unsigned int first, unsigned int second) override;

private:
    template <class Contract, class Call> long optional(long missing, Call&& call);

    GDRV::TelemetryInfo info_;
    boost::shared_ptr<GDRV::ITelemetry> channel_;
};

} // namespace Grabber_3_0
} // namespace QRN8
