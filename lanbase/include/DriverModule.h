// The driver plug-in interface: what a driver module offers its host (module,
// device, search, autodetect) and the host's handlers and settings it gets.
// Slot order is part of the contract between modules.
#pragma once

#include "AsyncHandlers.h"
#include "DeviceChannels.h"
#include "DeviceContracts.h"
#include "ILogger.h"

namespace QRN8 {

namespace MFF {
struct IMultimediaFrameFactory;
} // namespace MFF

namespace PLUGIN {

// Host services by interface type name; null when the host has none.
struct LANBASE_API IServiceProvider : IContract {
    virtual void* GetService(const char* typeName) = 0;
};

} // namespace PLUGIN

namespace GDRV {

// Search-result records, defined with the discovery support.
struct IDeviceSearchResult;
struct IIpDeviceSearchResult;

// The host's settings, lent to a plug-in for as long as it is loaded. Asked for
// PLUGIN::IServiceProvider it gives the host's services.
struct LANBASE_API IModuleSettings : IContract {
    virtual ILogger* GetLogger() = 0;
};

// The host's handler of one device; the source is the device.
struct LANBASE_API IDeviceHandler : IEventHandler {
    enum State { STATE_ANSWERING = 2, STATE_NOT_ANSWERING = 4 };

    virtual void Connected(IContract* source) = 0;
    virtual void StateChanged(IContract* source, int state) = 0;
    virtual void Disconnected(IContract* source) = 0;
};

// A device. Connect returns at once; the outcome reaches the handler. The host
// calls Disconnect before Destroy and destroys every channel before the
// device. Each creator returns the new channel (released by its Destroy) or
// null when the device has no such channel.
struct LANBASE_API IDevice : IContract {
    virtual void Connect(const char* connectionString) = 0;
    virtual void Disconnect() = 0;
    virtual void Destroy() = 0;
    virtual IVideoSource* CreateVideoSource(IVideoSourceHandler* handler, unsigned int videoSource, unsigned int stream,
                                            MFF::IMultimediaFrameFactory* factory) = 0;
    virtual IAudioSource* CreateAudioSource(IAudioSourceHandler* handler, unsigned int index,
                                            MFF::IMultimediaFrameFactory* factory) = 0;
    virtual IAudioDestination* CreateAudioDestination(IAudioDestinationHandler* handler, unsigned int index) = 0;
    virtual IIODevice* CreateIODevice(IIODeviceHandler* handler, unsigned int index) = 0;
    virtual ITelemetry* CreateTelemetry(unsigned int index) = 0;
    virtual ISerialPort* CreateSerialPort(ISerialPortHandler* handler, unsigned int index) = 0;
    virtual IVideoAnalytics* CreateVideoAnalytics(IVideoAnalyticsHandler* handler, unsigned int videoSource,
                                                  const char* detectorId) = 0;
    virtual IDeviceChannel* CreateTextEventSource(IAsyncDeviceChannelHandler* handler, unsigned int index) = 0;
    virtual IUnit* CreateUnit(IAsyncDeviceChannelHandler* handler, IUnit* parent, const char* type, const char* id) = 0;
};

// A result passed to DeviceFound is lent for the duration of the call.
struct LANBASE_API IDeviceSearchHandler : IEventHandler {
    virtual void DeviceFound(IContract* source, IDeviceSearchResult* result) = 0;
    virtual void SearchFinished(IContract* source) = 0;
};

struct LANBASE_API IDeviceSearch : IContract {
    virtual unsigned int GetAlgorithmId() const = 0;
    virtual unsigned int GetVersion() const = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual void Destroy() = 0;
};

// Operations on found devices that need no connection, offered by a running
// search through QueryContract. Each is answered once through its handler.
struct LANBASE_API IDeviceSearchEx : IContract {
    virtual void UpdateDeviceParams(const char* user, const char* password, IIpDeviceSearchResult* device,
                                    IAsyncActionHandler* handler) = 0;
    virtual void ActivateDevice(const char* user, const char* password, IIpDeviceSearchResult* device,
                                IAsyncActionHandler* handler) = 0;
    virtual void ResetPassword(const char* user, const char* newPassword, const char* keyFilePath,
                               IIpDeviceSearchResult* device, IAsyncActionHandler* handler) = 0;
    virtual void GetDeviceConfig(const char* user, const char* password, int kind, IIpDeviceSearchResult* device,
                                 IGetDeviceConfigHandler* handler) = 0;
};

struct LANBASE_API IAutodetectHandler : IEventHandler {
    virtual void Autodetected(IContract* source, IDeviceSearchResult* result) = 0;
};

// Probes one address; brand may be null.
struct LANBASE_API IAutodetect : IContract {
    virtual void Start(const char* address, const char* brand) = 0;
    virtual void Stop() = 0;
    virtual void Destroy() = 0;
};

// A plug-in's module object. Every object it creates belongs to the caller.
struct LANBASE_API IModule : IContract {
    virtual IAutodetect* CreateAutodetect(IAutodetectHandler* handler) = 0;
    virtual IDeviceSearch* CreateDeviceSearch(IDeviceSearchHandler* handler) = 0;
    virtual IDevice* CreateDevice(IDeviceHandler* handler, const char* brand, const char* model,
                                  const char* firmware) = 0;
};

// The three exports of a plug-in, resolved by name.
typedef bool (*InitModuleFunction)(IModuleSettings* settings, const char* folder);
typedef IModule* (*GetModuleFunction)();
typedef void (*FiniModuleFunction)();

} // namespace GDRV
} // namespace QRN8

// Marks a plug-in's initModule, getModule and finiModule for export by name.
#define ORLAN_DRIVER_EXPORT extern "C" __attribute__((visibility("default")))
