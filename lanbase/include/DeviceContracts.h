// Device contracts beside IDevice: device control, application management,
// users, storage and the small providers a host asks a device for by type
// name, with the handlers and records of their requests. Slot order is part of
// the contract between modules.
#pragma once

#include "AsyncHandlers.h"

namespace QRN8 {

namespace MFF {
struct IMultimediaFrameFactory;
} // namespace MFF

namespace GDRV {

// Records and enumerators of other subsystems, passed here by pointer only.
struct INetworkParamsInfo;
struct IUsersEnumerator;
struct IApplicationsEnumerator;
struct IRecordingSearch;
struct IRecordingSource;
struct IRecordingPlayback;
struct IRecordingPlaybackHandler;
struct IRecordingControl;
struct IRecordingDownload;
namespace Storage {
struct IRecordingInfo;
struct IRecordingInfoEnumerator;
struct ITrackIdEnumerator;
} // namespace Storage

// Records ------------------------------------------------------------------

struct LANBASE_API INTPServerInfo : IContract {
    virtual const char* GetAddress() const = 0;
    virtual int GetPort() const = 0;
};

struct LANBASE_API ISystemDateAndTimeInfo : IContract {
    virtual const char* GetDateTime() const = 0;
    virtual const char* GetTimeZone() const = 0;
    virtual bool IsDaylightSaving() const = 0;
    virtual int GetDateTimeType() const = 0;
};

struct LANBASE_API IUser : IContract {
    virtual const char* GetName() const = 0;
    virtual const char* GetPassword() const = 0;
    virtual int GetAccessLevel() const = 0;
};

// Data handlers: Failed (slot 3) or the answer (slot 4), exactly once. A
// record or text passed to DataReady is lent for the duration of the call.

struct LANBASE_API IGetNTPServerHandler : IEventHandler {
    virtual void DataReady(IContract* source, const INTPServerInfo& info) = 0;
};

struct LANBASE_API IGetNetworkParamsHandler : IEventHandler {
    virtual void DataReady(IContract* source, const INetworkParamsInfo& info) = 0;
};

struct LANBASE_API IGetSystemDateTimeHandler : IEventHandler {
    virtual void DataReady(IContract* source, const ISystemDateAndTimeInfo& info) = 0;
};

struct LANBASE_API IGetDeviceConfigHandler : IEventHandler {
    virtual void DataReady(IContract* source, const char* text) = 0;
};

struct LANBASE_API IGetUsersHandler : IEventHandler {
    virtual void DataReady(IContract* source, IUsersEnumerator* users) = 0;
};

struct LANBASE_API IGetApplicationsListHandler : IEventHandler {
    virtual void DataReady(IContract* source, IApplicationsEnumerator* applications) = 0;
};

struct LANBASE_API ICreateRecordingHandler : IEventHandler {
    virtual void DataReady(IContract* source, int value) = 0;
};

struct LANBASE_API IRecordingsInfoHandler : IEventHandler {
    virtual void DataReady(IContract* source, Storage::IRecordingInfoEnumerator* recordings) = 0;
};

struct LANBASE_API IRecordingsInfoHandler2 : IRecordingsInfoHandler {
    // The value the host gave when it made the request.
    virtual int GetRequestValue() = 0;
};

struct LANBASE_API ISingleRecordingInfoHandler : IEventHandler {
    virtual void DataReady(IContract* source, Storage::IRecordingInfo* recording) = 0;
};

// Not an event handler: the code comes with the answer.
struct LANBASE_API IDeviceSerialNumberHandler : IContract {
    virtual void SerialNumberReady(long code, const char* serialNumber) = 0;
};

// Device contracts ---------------------------------------------------------

// Reboot, defaults, firmware, time and network settings. Every request is
// answered once through its handler.
struct LANBASE_API IDeviceControl : IContract {
    virtual void Reboot(IAsyncActionHandler* handler) = 0;
    virtual void SoftwareDefault(IAsyncActionHandler* handler) = 0;
    virtual void FactoryDefault(IAsyncActionHandler* handler) = 0;
    virtual void FirmwareUpgrade(const char* firmwareFile, IAsyncActionHandler* handler) = 0;
    virtual void GetSystemDateTime(IGetSystemDateTimeHandler* handler) = 0;
    virtual void SetSystemDateTime(const ISystemDateAndTimeInfo& info, IAsyncActionHandler* handler) = 0;
    virtual void GetNTPServer(IGetNTPServerHandler* handler) = 0;
    virtual void SetNTPServer(const INTPServerInfo& info, IAsyncActionHandler* handler) = 0;
    virtual void GetNetworkParams(IGetNetworkParamsHandler* handler) = 0;
    virtual void SetNetworkParams(const INetworkParamsInfo& info, IAsyncActionHandler* handler) = 0;
};

// Applications running on the device; UploadApplication takes a JSON text
// describing the upload.
struct LANBASE_API IApplicationManagement : IContract {
    virtual void GetApplicationsList(IGetApplicationsListHandler* handler) = 0;
    virtual void UploadApplication(const char* uploadJson, IAsyncActionHandler* handler) = 0;
    virtual void RemoveApplication(const char* application, IAsyncActionHandler* handler) = 0;
    virtual void ConfigureApplication(const char* application, const char* configuration,
                                      IAsyncActionHandler* handler) = 0;
    virtual void StartApplication(const char* application, IAsyncActionHandler* handler) = 0;
    virtual void StopApplication(const char* application, IAsyncActionHandler* handler) = 0;
    virtual void RestartApplication(const char* application, IAsyncActionHandler* handler) = 0;
};

struct LANBASE_API IUsersControl : IContract {
    virtual void GetUsers(IGetUsersHandler* handler) = 0;
    virtual void AddUser(const IUser& user, IAsyncActionHandler* handler) = 0;
    virtual void UpdateUser(const IUser& user, IAsyncActionHandler* handler) = 0;
    virtual void RemoveUser(const char* name, IAsyncActionHandler* handler) = 0;
};

// Recordings kept on the device. The creators return null when unsupported.
struct LANBASE_API IStorageDevice : IContract {
    virtual void RequestRecordings(IRecordingsInfoHandler* handler) = 0;
    virtual void RequestRecordingInfo(const char* recordingId, ISingleRecordingInfoHandler* handler) = 0;
    virtual IRecordingSearch* CreateRecordingSearch(const char* recordingId) = 0;
    virtual IRecordingSource* CreateRecordingSource(const char* recordingId, MFF::IMultimediaFrameFactory* factory) = 0;
    virtual IRecordingPlayback* CreateRecordingPlayback(const char* recordingId, MFF::IMultimediaFrameFactory* factory,
                                                        Storage::ITrackIdEnumerator* tracks,
                                                        IRecordingPlaybackHandler* handler) = 0;
};

struct LANBASE_API IStorageControlDevice : IContract {
    virtual void CreateRecording(ICreateRecordingHandler* handler) = 0;
    virtual void DeleteRecording(const char* recordingId, IAsyncActionHandler* handler) = 0;
    virtual IRecordingControl* CreateRecordingControl(const char* recordingId) = 0;
};

struct LANBASE_API IStorageDownloadDevice : IContract {
    virtual IRecordingDownload* CreateRecordingDownload(const char* recordingId) = 0;
};

struct LANBASE_API IDeviceSerialNumberProvider : IContract {
    virtual void RequestSerialNumber(IDeviceSerialNumberHandler* handler) = 0;
};

struct LANBASE_API IAllowedConnectionsRequester : IContract {
    virtual int GetAllowedConnectionsCount() = 0;
};

} // namespace GDRV

namespace PersonsDB {

struct LANBASE_API IPersonsDBManager : IContract {
    virtual long Request(const char* text) = 0;
    // Names separated by ";".
    virtual const char* GetList() = 0;
};

} // namespace PersonsDB
} // namespace QRN8
