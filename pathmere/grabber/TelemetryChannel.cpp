#include "grabber/TelemetryChannel.h"

namespace QRN8 {
namespace Grabber_3_0 {

TelemetryChannel::~TelemetryChannel() {
    channel_.reset();
}

template <class Contract, class Call> long TelemetryChannel::optional(long missing, Call&& call) {
    Contract* contract = queryContract<Contract>(static_cast<GDRV::IDeviceChannel*>(channel_.get()));
    return contract ? call(contract) : missing;
}

void TelemetryChannel::applySettings() {
    applySettingsOf(static_cast<GDRV::IDeviceChannel*>(channel_.get()), this);
}

long TelemetryChannel::moveContinuous(int panSpeed, int tiltSpeed) {
    return channel_ ? channel_->MoveContinuous(panSpeed, tiltSpeed) : ERR_UNSUPPORTED;
}

long TelemetryChannel::moveDiscrete(int panStep, unsigned int panSpeed, int tiltStep, unsigned int tiltSpeed) {
    return channel_ ? channel_->MoveDiscrete(panStep, panSpeed, tiltStep, tiltSpeed) : ERR_UNSUPPORTED;
}

long TelemetryChannel::moveDirect(int panPosition, int tiltPosition, unsigned int speed) {
    return channel_ ? channel_->MoveDirect(panPosition, tiltPosition, speed) : ERR_UNSUPPORTED;
}

long TelemetryChannel::zoomContinuous(int speed) {
    return channel_ ? channel_->ZoomContinuous(speed) : ERR_UNSUPPORTED;
}

long TelemetryChannel::zoomDiscrete(int step, unsigned int speed) {
    return channel_ ? channel_->ZoomDiscrete(step, speed) : ERR_UNSUPPORTED;
}

long TelemetryChannel::zoomDirect(int position, unsigned int speed) {
    return channel_ ? channel_->ZoomDirect(position, speed) : ERR_UNSUPPORTED;
}

long TelemetryChannel::focusContinuous(int speed) {
    return channel_ ? channel_->FocusContinuous(speed) : ERR_UNSUPPORTED;
}

long TelemetryChannel::focusDiscrete(int step, unsigned int speed) {
    return channel_ ? channel_->FocusDiscrete(step, speed) : ERR_UNSUPPORTED;
}

long TelemetryChannel::focusDirect(int position, unsigned int speed) {
    return channel_ ? channel_->FocusDirect(position, speed) : ERR_UNSUPPORTED;
}

long TelemetryChannel::focusAuto() {
    return channel_ ? channel_->FocusAuto() : ERR_UNSUPPORTED;
}

long TelemetryChannel::irisContinuous(int speed) {
    return channel_ ? channel_->IrisContinuous(speed) : ERR_UNSUPPORTED;
}

long TelemetryChannel::irisDiscrete(int step, unsigned int speed) {
    return channel_ ? channel_->IrisDiscrete(step, speed) : ERR_UNSUPPORTED;
}

long TelemetryChannel::irisDirect(int position, unsigned int speed) {
    return channel_ ? channel_->IrisDirect(position, speed) : ERR_UNSUPPORTED;
}

long TelemetryChannel::irisAuto() {
    return channel_ ? channel_->IrisAuto() : ERR_UNSUPPORTED;
}

long TelemetryChannel::goPreset(unsigned int preset, unsigned int speed) {
    return channel_ ? channel_->GoPreset(preset, speed) : ERR_UNSUPPORTED;
}

long TelemetryChannel::playTour(unsigned int tour) {
    return channel_ ? channel_->PlayTour(tour) : ERR_UNSUPPORTED;
}

long TelemetryChannel::stopTour() {
    return channel_ ? channel_->StopTour() : ERR_UNSUPPORTED;
}

long TelemetryChannel::playCruise(unsigned int cruise) {
    return channel_ ? channel_->PlayCruise(cruise) : ERR_UNSUPPORTED;
}

long TelemetryChannel::stopCruise() {
    return channel_ ? channel_->StopCruise() : ERR_UNSUPPORTED;
}

long TelemetryChannel::setPreset(unsigned int preset) {
    return channel_ ? channel_->SetPreset(preset) : ERR_UNSUPPORTED;
}

long TelemetryChannel::clearPreset(unsigned int preset) {
    return channel_ ? channel_->ClearPreset(preset) : ERR_UNSUPPORTED;
}

long TelemetryChannel::startFillTour(unsigned int tour) {
    return channel_ ? channel_->StartFillTour(tour) : ERR_UNSUPPORTED;
}

long TelemetryChannel::setPoint(unsigned int tour, unsigned int preset, unsigned int speed, unsigned int dwellTime) {
    return channel_ ? channel_->SetPoint(tour, preset, speed, dwellTime) : ERR_UNSUPPORTED;
}

void TelemetryChannel::requestTours(IAsyncActionHandler* handler) {
    if (channel_)
        channel_->RequestTours(handler);
}

long TelemetryChannel::absoluteMoveEx(int panPosition, unsigned int panSpeed, int tiltPosition, unsigned int tiltSpeed,
                                      int zoomPosition, unsigned int zoomSpeed, int mask) {
    return optional<GDRV::IAbsoluteTelemetry>(ERR_UNSUPPORTED, [&](GDRV::IAbsoluteTelemetry* contract) {
        return contract->AbsoluteMoveEx(panPosition, panSpeed, tiltPosition, tiltSpeed, zoomPosition, zoomSpeed, mask);
    });
}

long TelemetryChannel::getPositionParams(int* panPosition, int* tiltPosition, int* zoomPosition, int* mask) {
    return optional<GDRV::IAbsoluteTelemetry>(ERR_UNSUPPORTED, [&](GDRV::IAbsoluteTelemetry* contract) {
        return contract->GetPositionParams(panPosition, tiltPosition, zoomPosition, mask);
    });
}

long TelemetryChannel::setPointClickMode(unsigned int mode) {
    return optional<GDRV::ITelemetryPointClick>(
        ERR_UNSUPPORTED, [&](GDRV::ITelemetryPointClick* contract) { return contract->SetPointClickMode(mode); });
}

long TelemetryChannel::centerOnPoint(const PointF& point) {
    return optional<GDRV::ITelemetryPointClick>(
        ERR_UNSUPPORTED, [&](GDRV::ITelemetryPointClick* contract) { return contract->CenterOnPoint(point); });
}

long TelemetryChannel::setFocusMode(int mode) {
    return optional<GDRV::ITelemetry2>(ERR_UNSUPPORTED,
                                       [&](GDRV::ITelemetry2* contract) { return contract->SetFocusMode(mode); });
}

long TelemetryChannel::setIrisMode(int mode) {
    return optional<GDRV::ITelemetry2>(ERR_UNSUPPORTED,
                                       [&](GDRV::ITelemetry2* contract) { return contract->SetIrisMode(mode); });
}

long TelemetryChannel::getFocusMode() {
    return optional<GDRV::ITelemetry2>(0, [&](GDRV::ITelemetry2* contract) { return contract->GetFocusMode(); });
}

long TelemetryChannel::moveRelative(int panStep, int tiltStep) {
    return optional<GDRV::ITelemetry2>(
        ERR_UNSUPPORTED, [&](GDRV::ITelemetry2* contract) { return contract->MoveRelative(panStep, tiltStep); });
}

long TelemetryChannel::getIrisMode() {
    return optional<GDRV::ITelemetry2>(0, [&](GDRV::ITelemetry2* contract) { return contract->GetIrisMode(); });
}

long TelemetryChannel::setWiper(int state) {
    return optional<GDRV::ITelemetry2>(ERR_UNSUPPORTED,
                                       [&](GDRV::ITelemetry2* contract) { return contract->SetWiper(state); });
}

long TelemetryChannel::goHomePosition() {
    return optional<GDRV::IHomePosition>(ERR_UNSUPPORTED,
                                         [&](GDRV::IHomePosition* contract) { return contract->GoHomePosition(); });
}

long TelemetryChannel::setHomePosition() {
    return optional<GDRV::IHomePosition>(ERR_UNSUPPORTED,
                                         [&](GDRV::IHomePosition* contract) { return contract->SetHomePosition(); });
}

long TelemetryChannel::setToursHandler() {
    return optional<GDRV::INamedTourController>(
        ERR_UNSUPPORTED, [&](GDRV::INamedTourController* contract) { return contract->SetToursHandler(this); });
}

long TelemetryChannel::getToursCount() {
    return optional<GDRV::INamedTourController>(
        0, [&](GDRV::INamedTourController* contract) { return contract->GetToursCount(); });
}

long TelemetryChannel::startNamedTour(unsigned int tour) {
    return optional<GDRV::INamedTourController>(
        ERR_UNSUPPORTED, [&](GDRV::INamedTourController* contract) { return contract->StartNamedTour(tour); });
}

long TelemetryChannel::stopNamedTour(unsigned int tour) {
    return optional<GDRV::INamedTourController>(
        ERR_UNSUPPORTED, [&](GDRV::INamedTourController* contract) { return contract->StopNamedTour(tour); });
}

long TelemetryChannel::pauseNamedTour(unsigned int tour) {
    return optional<GDRV::INamedTourController>(
        ERR_UNSUPPORTED, [&](GDRV::INamedTourController* contract) { return contract->PauseNamedTour(tour); });
}

long TelemetryChannel::removeNamedTour(unsigned int tour) {
    return optional<GDRV::INamedTourController>(
        ERR_UNSUPPORTED, [&](GDRV::INamedTourController* contract) { return contract->RemoveNamedTour(tour); });
}

long TelemetryChannel::addTourPoint(unsigned int tour, unsigned int preset, unsigned int dwellTime) {
    return optional<GDRV::INamedTourController>(ERR_UNSUPPORTED, [&](GDRV::INamedTourController* contract) {
        return contract->AddTourPoint(tour, preset, dwellTime);
    });
}

long TelemetryChannel::clearNamedTour(unsigned int tour) {
    return optional<GDRV::INamedTourController>(
        ERR_UNSUPPORTED, [&](GDRV::INamedTourController* contract) { return contract->ClearNamedTour(tour); });
}

long TelemetryChannel::saveNamedTour(unsigned int tour) {
    return optional<GDRV::INamedTourController>(
        ERR_UNSUPPORTED, [&](GDRV::INamedTourController* contract) { return contract->SaveNamedTour(tour); });
}

long TelemetryChannel::requestNamedTours() {
    return optional<GDRV::INamedTourController>(
        ERR_UNSUPPORTED, [&](GDRV::INamedTourController* contract) { return contract->RequestTours(); });
}

const void* TelemetryChannel::QueryConstContract(const char* typeName) const {
    return answerContracts<IAsyncActionHandler, GDRV::IToursEventHandler>(this, typeName);
}

void TelemetryChannel::Finished(IContract*, long) {}

void TelemetryChannel::Failed(IContract*, long code) {
    guarded("TelemetryChannel::Failed", [&] { failed(code); });
}

void TelemetryChannel::ToursNotify(IContract*) {
    guarded("TelemetryChannel::ToursNotify", [&] { toursNotified(); });
}

void TelemetryChannel::ToursReport(IContract*, unsigned int first, unsigned int second) {
    guarded("TelemetryChannel::ToursReport", [&] { toursReported(first, second); });
}

} // namespace Grabber_3_0
} // namespace QRN8
