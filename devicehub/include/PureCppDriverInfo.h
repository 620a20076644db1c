// A read-only object model over one driver description that crosses module
// boundaries with plain values only. The root object is the only one a caller
// owns (released by Destroy); everything else it hands out is borrowed until
// then. Enumerator getters return the same object each time, reset; GetCurrent
// returns one view per enumerator, re-aimed at every move. One thread at a
// time per root object.
//
// Choices where a description says nothing: a missing default streaming,
// codec or visualisation gives a null view and a null id; a detector reached
// without a count (from the root, an engine, or a reference without maxCount)
// reads -1 from GetMaxCount.
#pragma once

#include "Contract.h"
#include "DriverInfo.h"
#include "SearchResults.h"

namespace QRN8 {

struct IPureCppDriverInfo {
    struct IPropertyBase;
    struct IOnlyProperties;
    struct IDeviceInfo;
    struct IModelInfo;
    struct IVideoSourceRef;
    struct IUnitRef;
    struct IUnitInfo;
    struct IOperation;
    struct IEvent;
    struct IVisualisationInfo;
    struct IDefaultVisualisation;
    struct IEventVisualisation;
    struct IVideoCodecInfo;
    struct ICodecInfo;
    struct IAudioStreamInfo;
    struct IVideoStreamingInfo;
    struct IPictureInfo;
    struct IResolution;
    struct IDetectorInfo;
    struct IDetectorEvent;
    struct IDetectorEngineInfo;
    struct IVisualElement;

    struct IStringEnumerator : GDRV::IBasicEnumerator {
        virtual const char* GetCurrent() const = 0;
    };
    struct IIntEnumerator : GDRV::IBasicEnumerator {
        virtual int GetCurrent() const = 0;
    };
    struct IDoubleEnumerator : GDRV::IBasicEnumerator {
        virtual double GetCurrent() const = 0;
    };
#define QRN8_DRIVER_INFO_ENUMERATOR(Name, Element)                                                                     \
    struct Name : GDRV::IBasicEnumerator {                                                                             \
        virtual Element* GetCurrent() const = 0;                                                                       \
    }
    QRN8_DRIVER_INFO_ENUMERATOR(IPropertiesEnumerator, IPropertyBase);
    QRN8_DRIVER_INFO_ENUMERATOR(IOnlyPropertiesEnumerator, IOnlyProperties);
    QRN8_DRIVER_INFO_ENUMERATOR(IDeviceInfoEnumerator, IDeviceInfo);
    QRN8_DRIVER_INFO_ENUMERATOR(IModelInfoEnumerator, IModelInfo);
    QRN8_DRIVER_INFO_ENUMERATOR(IVideoSourceRefEnumerator, IVideoSourceRef);
    QRN8_DRIVER_INFO_ENUMERATOR(IUnitInfoEnumerator, IUnitInfo);
    QRN8_DRIVER_INFO_ENUMERATOR(IOperationEnumerator, IOperation);
    QRN8_DRIVER_INFO_ENUMERATOR(IEventEnumerator, IEvent);
    QRN8_DRIVER_INFO_ENUMERATOR(IVisualisationInfoEnumerator, IVisualisationInfo);
    QRN8_DRIVER_INFO_ENUMERATOR(IEventVisualisationEnumerator, IEventVisualisation);
    QRN8_DRIVER_INFO_ENUMERATOR(IVideoCodecInfoEnumerator, IVideoCodecInfo);
    QRN8_DRIVER_INFO_ENUMERATOR(ICodecInfoEnumerator, ICodecInfo);
    QRN8_DRIVER_INFO_ENUMERATOR(IAudioStreamInfoEnumerator, IAudioStreamInfo);
    QRN8_DRIVER_INFO_ENUMERATOR(IVideoStreamingInfoEnumerator, IVideoStreamingInfo);
    QRN8_DRIVER_INFO_ENUMERATOR(IPictureInfoEnumerator, IPictureInfo);
    QRN8_DRIVER_INFO_ENUMERATOR(IResolutionEnumerator, IResolution);
    QRN8_DRIVER_INFO_ENUMERATOR(IDetectorInfoEnumerator, IDetectorInfo);
    QRN8_DRIVER_INFO_ENUMERATOR(IDetectorsEngineInfoEnumerator, IDetectorEngineInfo);
    QRN8_DRIVER_INFO_ENUMERATOR(IDetectorEventEnumerator, IDetectorEvent);
    QRN8_DRIVER_INFO_ENUMERATOR(IVisualElementEnumerator, IVisualElement);

    // Kinds of GetType, one per property record type, alphabetical.
    enum PropertyKind {
        KIND_OTHER = 0,
        KIND_BOOL,
        KIND_DIRECTORY_PATH,
        KIND_DOUBLE,
        KIND_DOUBLE_ENUM,
        KIND_DOUBLE_RANGE,
        KIND_EDITABLE_STRING,
        KIND_INT,
        KIND_INT_ENUM,
        KIND_INT_RANGE,
        KIND_MASK,
        KIND_POLYLINES,
        KIND_RECTANGLES,
        KIND_STRING,
        KIND_STRING_ANY,
        KIND_STRING_ENUM,
        KIND_STRING_LIST
    };

    struct IPropertyBase {
        virtual const char* GetId() const = 0;
        virtual const char* GetName() const = 0;
        virtual IStringEnumerator* GetValueNames() = 0;
        virtual IIntEnumerator* GetIntValues() = 0;
        virtual IDoubleEnumerator* GetDoubleValues() = 0;
        virtual IStringEnumerator* GetStringValues() = 0;
        virtual int GetIntValue(int fallback) const = 0;
        virtual const GDRV::IntRange* GetIntRange() const = 0;
        virtual const GDRV::DoubleRange* GetDoubleRange() const = 0;
        virtual double GetDoubleValue(double fallback) const = 0;
        virtual const char* GetStringValue() const = 0;
        virtual int GetIntDefault(int fallback) const = 0;
        virtual double GetDoubleDefault(double fallback) const = 0;
        virtual bool GetBoolValue(bool fallback) const = 0;
        virtual const char* GetStringDefault() const = 0;
        virtual int GetType() const = 0;
    };

    struct IOnlyProperties {
        virtual IPropertiesEnumerator* GetProperties() = 0;
    };

    struct IUnitRef {
        struct IEnumerator : GDRV::IBasicEnumerator {
            virtual IUnitRef* GetCurrent() const = 0;
        };
        virtual const char* GetId() const = 0;
        virtual int GetMaxCount() const = 0;
        virtual int GetDefaultCount() const = 0;
        virtual IEnumerator* GetUnitRefs() = 0;
    };

    struct IDeviceInfo {
        virtual const char* GetType() const = 0;
        virtual IModelInfoEnumerator* GetModels() = 0;
        virtual IPropertiesEnumerator* GetCredentials() = 0;
        virtual IVideoSourceRefEnumerator* GetVideoSources() = 0;
        virtual IOnlyPropertiesEnumerator* GetTelemetries() = 0;
        virtual IAudioStreamInfoEnumerator* GetAudioSources() = 0;
        virtual IAudioStreamInfoEnumerator* GetAudioDestinations() = 0;
        virtual IOnlyPropertiesEnumerator* GetAudioRedirections() = 0;
        virtual IOnlyPropertiesEnumerator* GetSerialPorts() = 0;
        virtual IOnlyPropertiesEnumerator* GetIODevices() = 0;
        virtual IPropertiesEnumerator* GetEmbeddedStorage() = 0;
        virtual IOnlyPropertiesEnumerator* GetTextEventSources() = 0;
        virtual IUnitRef::IEnumerator* GetUnits() = 0;
        virtual IPropertiesEnumerator* GetProperties() = 0;
    };

    struct IModelInfo {
        virtual const char* GetBrand() const = 0;
        virtual const char* GetName() const = 0;
        virtual IStringEnumerator* GetFirmwares() = 0;
        virtual bool IsObsolete() const = 0;
    };

    struct IVideoSourceRef {
        virtual const char* GetId() const = 0;
        virtual IVideoStreamingInfoEnumerator* GetVideoStreamings() = 0;
        virtual IVideoStreamingInfo* GetDefaultVideoStreaming() = 0;
        virtual IDetectorInfoEnumerator* GetDetectors() = 0;
    };

    struct IUnitInfo {
        virtual const char* GetId() const = 0;
        virtual const char* GetType() const = 0;
        virtual const char* GetName() const = 0;
        virtual const char* GetImage() const = 0;
        virtual const char* GetDefaultVisualisationId() const = 0;
        virtual IVisualisationInfo* GetDefaultVisualisation() = 0;
        virtual IPropertiesEnumerator* GetProperties() = 0;
        virtual IOperationEnumerator* GetOperations() = 0;
        virtual IEventEnumerator* GetEvents() = 0;
        virtual IVisualisationInfoEnumerator* GetVisualisations() = 0;
    };

    struct IOperation {
        virtual const char* GetId() const = 0;
        virtual const char* GetName() const = 0;
    };

    struct IEvent {
        virtual const char* GetId() const = 0;
        virtual const char* GetName() const = 0;
        virtual const char* GetType() const = 0;
    };

    struct IVisualisationInfo {
        virtual const char* GetId() const = 0;
        virtual const char* GetName() const = 0;
        virtual const char* GetType() const = 0;
        virtual IDefaultVisualisation* GetDefaultVisualisation() = 0;
        virtual IEventVisualisationEnumerator* GetEventVisualisations() = 0;
    };

    struct IDefaultVisualisation {
        virtual const char* GetImage() const = 0;
        virtual const char* GetColor() const = 0;
        virtual int GetWidth() const = 0;
        virtual const char* GetStyle() const = 0;
    };

    struct IEventVisualisation : IDefaultVisualisation {
        virtual const char* GetEvent() const = 0;
        virtual const char* GetProcessingType() const = 0;
    };

    struct IVideoCodecInfo {
        virtual const char* GetName() const = 0;
        virtual IPropertiesEnumerator* GetProperties() = 0;
    };

    struct ICodecInfo {
        virtual const char* GetName() const = 0;
        virtual IPropertiesEnumerator* GetProperties() = 0;
    };

    struct IAudioStreamInfo {
        virtual ICodecInfoEnumerator* GetCodecs() = 0;
        virtual ICodecInfo* GetDefaultCodec() = 0;
        virtual IPropertiesEnumerator* GetProperties() = 0;
    };

    struct IVideoStreamingInfo {
        virtual IVideoCodecInfoEnumerator* GetCodecs() = 0;
        virtual IVideoCodecInfo* GetDefaultCodec() = 0;
        virtual IPictureInfoEnumerator* GetPictures() = 0;
        virtual IPictureInfo* GetDefaultPicture() = 0;
        virtual IPropertiesEnumerator* GetProperties() = 0;
    };

    struct IPictureInfo {
        virtual IIntEnumerator* GetFpsValues() = 0;
        virtual int GetDefaultFps() const = 0;
        virtual const GDRV::IntRange* GetFpsRange() const = 0;
        virtual IResolutionEnumerator* GetResolutions() = 0;
        virtual IResolution* GetDefaultResolution() = 0;
    };

    struct IResolution {
        virtual const char* GetValue() const = 0;
        virtual const char* GetName() const = 0;
        virtual int GetWidth() const = 0;
        virtual int GetHeight() const = 0;
    };

    struct IDetectorInfo {
        virtual const char* GetId() const = 0;
        virtual const char* GetName() const = 0;
        virtual int GetMaxCount() const = 0;
        virtual IPropertiesEnumerator* GetProperties() = 0;
        virtual IVisualElementEnumerator* GetVisualElements() = 0;
        virtual IDetectorEventEnumerator* GetEvents() = 0;
    };

    struct IDetectorEvent {
        virtual const char* GetId() const = 0;
        virtual const char* GetName() const = 0;
        virtual IPropertiesEnumerator* GetProperties() = 0;
        virtual const char* GetType() const = 0;
    };

    struct IDetectorEngineInfo {
        virtual IDetectorInfoEnumerator* GetDetectors() = 0;
        virtual IPropertiesEnumerator* GetProperties() = 0;
        virtual IVisualElementEnumerator* GetVisualElements() = 0;
    };

    struct IVisualElement {
        virtual const char* GetName() = 0;
        virtual IPropertiesEnumerator* GetProperties() = 0;
        virtual const GDRV::Rectangles* GetRectangles() = 0;
        virtual const GDRV::Polylines* GetPolylines() = 0;
        virtual const GDRV::Mask* GetMask() = 0;
        virtual int GetGeometryType() const = 0;
    };

    struct IDriverInfo : IDestroyable {
        virtual const char* GetName() const = 0;
        virtual const char* GetVersion() = 0;
        virtual IOnlyPropertiesEnumerator* GetCredentials() = 0;
        virtual IVideoCodecInfoEnumerator* GetVideoCodecs() = 0;
        virtual IOnlyPropertiesEnumerator* GetVideoSources() = 0;
        virtual IVideoStreamingInfoEnumerator* GetVideoStreamings() = 0;
        virtual ICodecInfoEnumerator* GetAudioCodecs() = 0;
        virtual IAudioStreamInfoEnumerator* GetAudioSources() = 0;
        virtual IAudioStreamInfoEnumerator* GetAudioDestinations() = 0;
        virtual IOnlyPropertiesEnumerator* GetAudioRedirections() = 0;
        virtual IOnlyPropertiesEnumerator* GetSerialPorts() = 0;
        virtual IOnlyPropertiesEnumerator* GetTelemetries() = 0;
        virtual IOnlyPropertiesEnumerator* GetIODevices() = 0;
        virtual IOnlyPropertiesEnumerator* GetEmbeddedStorages() = 0;
        virtual IOnlyPropertiesEnumerator* GetTextEventSources() = 0;
        virtual IDetectorInfoEnumerator* GetDetectors() = 0;
        virtual IDeviceInfoEnumerator* GetDevices() = 0;
        virtual IDetectorsEngineInfoEnumerator* GetDetectorEngines() = 0;
        virtual IUnitInfoEnumerator* GetUnits() = 0;
        virtual IVisualisationInfoEnumerator* GetVisualisations() = 0;
    };
#undef QRN8_DRIVER_INFO_ENUMERATOR

    // The one factory slot: a description object over a repository file, also
    // when the file cannot be read (then logged, and mostly empty).
    virtual IDriverInfo* LoadDriverInfo(const char* repositoryPath) = 0;
};

} // namespace QRN8
