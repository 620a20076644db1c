// The channels a driver device creates for its host, and the host's handlers
// they report to. Slot order is part of the contract between modules: add
// operations only at the end of an interface.
#pragma once

#include "AnalyticsBase.h"
#include "AsyncHandlers.h"

namespace QRN8 {

struct PointF;

namespace MFF {
struct IMultimediaBuffer;
struct IAudioBuffer;
} // namespace MFF

namespace GDRV {

// Handlers ----------------------------------------------------------------

// Frames passed to MultimediaFrameReceived belong to the handler from then on.
struct LANBASE_API IVideoSourceHandler : IAsyncDeviceChannelHandler {
    virtual void MultimediaFrameReceived(IContract* source, MFF::IMultimediaBuffer* buffer) = 0;
};

struct LANBASE_API IAudioSourceHandler : IAsyncDeviceChannelHandler {
    virtual void MultimediaFrameReceived(IContract* source, MFF::IMultimediaBuffer* buffer) = 0;
};

// CallStarted once the back-channel session is up after Call; CallEnded after
// a hang-up, requested or caused by a failed session.
struct LANBASE_API IAudioDestinationHandler : IEventHandler {
    virtual void CallStarted(IContract* source) = 0;
    virtual void CallEnded(IContract* source) = 0;
};

// A digital input ("ray") of the channel changed; state true is active.
struct LANBASE_API IIODeviceHandler : IAsyncDeviceChannelHandler {
    virtual void RayStateChanged(IContract* source, unsigned int ray, bool state) = 0;
};

// Found by a driver on its I/O handler by type name.
struct LANBASE_API IDigitalOutputHandler : IContract {
    virtual void OutputStateChanged(IContract* source, int relay, bool state) = 0;
};

struct LANBASE_API ISerialPortHandler : IAsyncDeviceChannelHandler {
    virtual void DataReceived(IContract* source, const unsigned char* data, unsigned int size) = 0;
};

// The analytics channel's handler also creates its events.
struct LANBASE_API IVideoAnalyticsHandler : IAsyncDeviceChannelHandler, Analytics::IEventFactory {
    // One lookup for both parts; declared here so calls are not ambiguous.
    void* QueryContract(const char* typeName) override = 0;
    const void* QueryConstContract(const char* typeName) const override = 0;
};

// Answered once: SnapshotTaken (the frame, possibly null, is the handler's from
// then on) or Failed.
struct LANBASE_API ISnapshotHandler : IEventHandler {
    virtual void SnapshotTaken(IContract* source, MFF::IMultimediaBuffer* frame) = 0;
};

// Channels ----------------------------------------------------------------

struct LANBASE_API IDeviceChannel : IContract {
    virtual void Destroy() = 0;
    virtual unsigned int GetChannelId() = 0;
};

// Start and Stop are answered later through the handler (Started, Stopped).
struct LANBASE_API IVideoSource : IDeviceChannel {
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void MakeSnapshot(ISnapshotHandler* handler) = 0;
    virtual void BlockConfiguration(bool block) = 0;
    virtual unsigned int GetStreamId() = 0;
};

struct LANBASE_API IAudioSource : IDeviceChannel {
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

// The channel takes ownership of a pushed frame.
struct LANBASE_API IAudioDestination : IDeviceChannel {
    virtual void Call() = 0;
    virtual void HangUp() = 0;
    virtual long PushAudioFrame(MFF::IAudioBuffer* frame) = 0;
};

struct LANBASE_API IIODevice : IDeviceChannel {
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void SetRelayStatus(IAsyncActionHandler* handler, unsigned int relay, bool state) = 0;
};

struct LANBASE_API ISerialPort : IDeviceChannel {
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual long Send(const unsigned char* data, unsigned int size) = 0;
};

// Presets, tours and cruises of a PTZ channel; every operation returns a
// framework result code (8 when unsupported).
struct LANBASE_API ITelemetryAdjuster : IContract {
    virtual long SetPreset(unsigned int preset) = 0;
    virtual long ClearPreset(unsigned int preset) = 0;
    virtual long StartFillTour(unsigned int tour) = 0;
    virtual long SetPoint(unsigned int tour, unsigned int preset, unsigned int speed, unsigned int dwellTime) = 0;
    // Answered once through the handler's slot 3.
    virtual void RequestTours(IAsyncActionHandler* handler) = 0;
    virtual long StartMemorizeCruise(unsigned int cruise) = 0;
    virtual long StopMemorizeCruise() = 0;
};

// The PTZ channel; created without a handler. The ITelemetryAdjuster part is a
// second interface sub-object.
struct LANBASE_API ITelemetry : IDeviceChannel, ITelemetryAdjuster {
    // One lookup for both parts; declared here so calls are not ambiguous.
    void* QueryContract(const char* typeName) override = 0;
    const void* QueryConstContract(const char* typeName) const override = 0;

    virtual long MoveContinuous(int panSpeed, int tiltSpeed) = 0;
    virtual long MoveDiscrete(int panStep, unsigned int panSpeed, int tiltStep, unsigned int tiltSpeed) = 0;
    virtual long MoveDirect(int panPosition, int tiltPosition, unsigned int speed) = 0;
    virtual long ZoomContinuous(int speed) = 0;
    virtual long ZoomDiscrete(int step, unsigned int speed) = 0;
    virtual long ZoomDirect(int position, unsigned int speed) = 0;
    virtual long FocusContinuous(int speed) = 0;
    virtual long FocusDiscrete(int step, unsigned int speed) = 0;
    virtual long FocusDirect(int position, unsigned int speed) = 0;
    virtual long FocusAuto() = 0;
    virtual long IrisContinuous(int speed) = 0;
    virtual long IrisDiscrete(int step, unsigned int speed) = 0;
    virtual long IrisDirect(int position, unsigned int speed) = 0;
    virtual long IrisAuto() = 0;
    virtual long GoPreset(unsigned int preset, unsigned int speed) = 0;
    virtual long PlayTour(unsigned int tour) = 0;
    virtual long StopTour() = 0;
    virtual long PlayCruise(unsigned int cruise) = 0;
    virtual long StopCruise() = 0;
};

// Asked of a telemetry channel by type name. mask bits: 4 pan, 2 tilt, 1 zoom.
struct LANBASE_API IAbsoluteTelemetry : IContract {
    virtual long AbsoluteMoveEx(int panPosition, unsigned int panSpeed, int tiltPosition, unsigned int tiltSpeed,
                                int zoomPosition, unsigned int zoomSpeed, int mask) = 0;
    virtual long GetPositionParams(int* panPosition, int* tiltPosition, int* zoomPosition, int* mask) = 0;
};

struct LANBASE_API ITelemetryPointClick : IContract {
    virtual long SetPointClickMode(unsigned int mode) = 0;
    virtual long CenterOnPoint(const PointF& point) = 0;
};

// Tour events of a named-tour controller; Failed (slot 3) comes from IEventHandler.
struct LANBASE_API IToursEventHandler : IEventHandler {
    virtual void ToursNotify(IContract* source) = 0;
    virtual void ToursReport(IContract* source, unsigned int first, unsigned int second) = 0;
};

// Further optional telemetry contracts, asked of a telemetry channel by type
// name. Every operation returns a framework result code, except the queries,
// which return their value (0 when there is none).
struct LANBASE_API ITelemetry2 : IContract {
    virtual long SetFocusMode(int mode) = 0;
    virtual long SetIrisMode(int mode) = 0;
    virtual long GetFocusMode() = 0;
    virtual long MoveRelative(int panStep, int tiltStep) = 0;
    virtual long GetIrisMode() = 0;
    virtual long SetWiper(int state) = 0;
};

struct LANBASE_API IHomePosition : IContract {
    virtual long GoHomePosition() = 0;
    virtual long SetHomePosition() = 0;
};

struct LANBASE_API INamedTourController : IContract {
    virtual long SetToursHandler(IToursEventHandler* handler) = 0;
    virtual long GetToursCount() = 0;
    virtual long ResetToursHandler() = 0;
    virtual long StartNamedTour(unsigned int tour) = 0;
    virtual long StopNamedTour(unsigned int tour) = 0;
    virtual long PauseNamedTour(unsigned int tour) = 0;
    virtual long RemoveNamedTour(unsigned int tour) = 0;
    virtual long AddTourPoint(unsigned int tour, unsigned int preset, unsigned int dwellTime) = 0;
    virtual long ClearNamedTour(unsigned int tour) = 0;
    virtual long SaveNamedTour(unsigned int tour) = 0;
    virtual long RequestTours() = 0;
};

// A detector channel of one video source.
struct LANBASE_API IVideoAnalytics : Analytics::IDetector {
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

// A generic sub-component of a device, defined by type in the driver
// description. Stop is answered later with Stopped or Failed.
struct LANBASE_API IUnit : IContract {
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Destroy() = 0;
    virtual const char* GetType() const = 0;
    virtual const char* GetId() const = 0;
    virtual const char* GetDefinitionType() const = 0;
};

// One named operation of a unit; it reports exactly once through Finished. An
// operation that also answers IDestroyable is destroyed by the host afterwards.
struct LANBASE_API IOperation : IContract {
    virtual void Execute(IAsyncActionHandler* handler) = 0;
};

// Null for an unknown operation name.
struct LANBASE_API IOperationProcessor : IContract {
    virtual IOperation* CreateOperation(const char* name) = 0;
};

} // namespace GDRV
} // namespace QRN8
