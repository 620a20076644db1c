// Media2 service.

class _ns2__GetServiceCapabilities
{
  public:
};

class ns2__ProfileCapabilities
{
  public:
  @ int* MaximumNumberOfProfiles 0;
  @ tt__StringAttrList* ConfigurationsSupported 0;
};

class ns2__StreamingCapabilities
{
  public:
  @ bool* RTSPStreaming 0;
  @ bool* RTPMulticast 0;
  @ bool* RTP_USCORERTSP_USCORETCP 0;
  @ bool* NonAggregateControl 0;
  @ xsd__anyURI* RTSPWebSocketUri 0;
  @ bool* AutoStartMulticast 0;
  @ bool* SecureRTSPStreaming 0;
};

class ns2__TTSCapabilities
{
  public:
  @ int* MaxContentLength 0;
  @ tt__StringAttrList* TTSLanguage 0;
  @ tt__StringAttrList* TTSVoiceType 0;
};

class ns2__AudioClipCapabilities
{
  public:
    ns2__TTSCapabilities* TTSCapabilities 0;
  @ int* MaxAudioClipLimit 0;
  @ float* MaxAudioClipSize 0;
  @ tt__StringAttrList* SupportedAudioClipFormat 0;
};

class ns2__MulticastAudioDecoderCapabilities
{
  public:
  @ bool* MulticastAudioDecoder 0;
  @ bool* SRTP 0;
  @ bool* IPv6 0;
};

class ns2__Capabilities2
{
  public:
    ns2__ProfileCapabilities* ProfileCapabilities 1;
    ns2__StreamingCapabilities* StreamingCapabilities 1;
    ns2__AudioClipCapabilities* AudioClipCapabilities 0;
    ns2__MulticastAudioDecoderCapabilities* MulticastAudioDecoderCapabilities 0;
  @ bool* SnapshotUri 0;
  @ bool* Rotation 0;
  @ bool* VideoSourceMode 0;
  @ bool* OSD 0;
  @ bool* TemporaryOSDText 0;
  @ bool* Mask 0;
  @ bool* SourceMask 0;
  @ int* WebRTC 0;
  @ tt__StringList* WebRTC_USCOREcodecs 0;
};

class _ns2__GetServiceCapabilitiesResponse
{
  public:
    ns2__Capabilities2* Capabilities 1;
};

class ns2__ConfigurationRef
{
  public:
    std::string Type 1;
    tt__ReferenceToken* Token 0;
};

class _ns2__CreateProfile
{
  public:
    tt__Name Name 1;
    std::vector<ns2__ConfigurationRef*> Configuration 0;
};

class _ns2__CreateProfileResponse
{
  public:
    tt__ReferenceToken Token 1;
};

class _ns2__GetProfiles
{
  public:
    tt__ReferenceToken* Token 0;
    std::vector<std::string> Type 0;
};

class ns2__ReceiverConfiguration : public tt__ReceiverConfiguration
{
  public:
  @ tt__ReferenceToken* token 0;
};

class ns2__ConfigurationSet
{
  public:
    tt__VideoSourceConfiguration* VideoSource 0;
    tt__AudioSourceConfiguration* AudioSource 0;
    tt__VideoEncoder2Configuration* VideoEncoder 0;
    tt__AudioEncoder2Configuration* AudioEncoder 0;
    tt__VideoAnalyticsConfiguration* Analytics 0;
    tt__PTZConfiguration* PTZ 0;
    tt__MetadataConfiguration* Metadata 0;
    tt__AudioOutputConfiguration* AudioOutput 0;
    tt__AudioDecoderConfiguration* AudioDecoder 0;
    ns2__ReceiverConfiguration* Receiver 0;
};

class ns2__MediaProfile
{
  public:
    tt__Name Name 1;
    ns2__ConfigurationSet* Configurations 0;
  @ tt__ReferenceToken token 1;
  @ bool* fixed 0;
};

class _ns2__GetProfilesResponse
{
  public:
    std::vector<ns2__MediaProfile*> Profiles 0;
};

class _ns2__AddConfiguration
{
  public:
    tt__ReferenceToken ProfileToken 1;
    tt__Name* Name 0;
    std::vector<ns2__ConfigurationRef*> Configuration 0;
};

class _ns2__AddConfigurationResponse
{
  public:
};

class _ns2__RemoveConfiguration
{
  public:
    tt__ReferenceToken ProfileToken 1;
    std::vector<ns2__ConfigurationRef*> Configuration 1;
};

class _ns2__RemoveConfigurationResponse
{
  public:
};

class _ns2__DeleteProfile
{
  public:
    tt__ReferenceToken Token 1;
};

class _ns2__DeleteProfileResponse
{
  public:
};

class ns2__GetConfiguration
{
  public:
    tt__ReferenceToken* ConfigurationToken 0;
    tt__ReferenceToken* ProfileToken 0;
};

class _ns2__GetVideoSourceConfigurationsResponse
{
  public:
    std::vector<tt__VideoSourceConfiguration*> Configurations 0;
};

class _ns2__GetVideoEncoderConfigurationsResponse
{
  public:
    std::vector<tt__VideoEncoder2Configuration*> Configurations 0;
};

class _ns2__GetAudioSourceConfigurationsResponse
{
  public:
    std::vector<tt__AudioSourceConfiguration*> Configurations 0;
};

class _ns2__GetAudioEncoderConfigurationsResponse
{
  public:
    std::vector<tt__AudioEncoder2Configuration*> Configurations 0;
};

class _ns2__GetAnalyticsConfigurationsResponse
{
  public:
    std::vector<tt__VideoAnalyticsConfiguration*> Configurations 0;
};

class _ns2__GetMetadataConfigurationsResponse
{
  public:
    std::vector<tt__MetadataConfiguration*> Configurations 0;
};

class _ns2__GetAudioOutputConfigurationsResponse
{
  public:
    std::vector<tt__AudioOutputConfiguration*> Configurations 0;
};

class _ns2__GetAudioDecoderConfigurationsResponse
{
  public:
    std::vector<tt__AudioDecoderConfiguration*> Configurations 0;
};

class _ns2__SetVideoSourceConfiguration
{
  public:
    tt__VideoSourceConfiguration* Configuration 1;
};

class ns2__SetConfigurationResponse
{
  public:
};

class _ns2__SetVideoEncoderConfiguration
{
  public:
    tt__VideoEncoder2Configuration* Configuration 1;
};

class _ns2__SetAudioSourceConfiguration
{
  public:
    tt__AudioSourceConfiguration* Configuration 1;
};

class _ns2__SetAudioEncoderConfiguration
{
  public:
    tt__AudioEncoder2Configuration* Configuration 1;
};

class _ns2__SetMetadataConfiguration
{
  public:
    tt__MetadataConfiguration* Configuration 1;
};

class _ns2__SetAudioOutputConfiguration
{
  public:
    tt__AudioOutputConfiguration* Configuration 1;
};

class _ns2__SetAudioDecoderConfiguration
{
  public:
    tt__AudioDecoderConfiguration* Configuration 1;
};

class _ns2__GetVideoSourceConfigurationOptionsResponse
{
  public:
    tt__VideoSourceConfigurationOptions* Options 1;
};

class _ns2__GetVideoEncoderConfigurationOptionsResponse
{
  public:
    std::vector<tt__VideoEncoder2ConfigurationOptions*> Options 1;
};

class _ns2__GetAudioSourceConfigurationOptionsResponse
{
  public:
    tt__AudioSourceConfigurationOptions* Options 1;
};

class _ns2__GetAudioEncoderConfigurationOptionsResponse
{
  public:
    std::vector<tt__AudioEncoder2ConfigurationOptions*> Options 1;
};

class _ns2__GetMetadataConfigurationOptionsResponse
{
  public:
    tt__MetadataConfigurationOptions* Options 1;
};

class _ns2__GetAudioOutputConfigurationOptionsResponse
{
  public:
    tt__AudioOutputConfigurationOptions* Options 1;
};

class _ns2__GetAudioDecoderConfigurationOptionsResponse
{
  public:
    std::vector<tt__AudioEncoder2ConfigurationOptions*> Options 1;
};

class _ns2__GetVideoEncoderInstances
{
  public:
    tt__ReferenceToken ConfigurationToken 1;
};

class ns2__EncoderInstance
{
  public:
    std::string Encoding 1;
    int Number 1;
};

class ns2__EncoderInstanceInfo
{
  public:
    std::vector<ns2__EncoderInstance*> Codec 0;
    int Total 1;
};

class _ns2__GetVideoEncoderInstancesResponse
{
  public:
    ns2__EncoderInstanceInfo* Info 1;
};

class _ns2__GetStreamUri
{
  public:
    std::string Protocol 1;
    tt__ReferenceToken ProfileToken 1;
};

class _ns2__GetStreamUriResponse
{
  public:
    xsd__anyURI Uri 1;
};

class ns2__StartStopMulticastStreaming
{
  public:
    tt__ReferenceToken ProfileToken 1;
};

class _ns2__SetSynchronizationPoint
{
  public:
    tt__ReferenceToken ProfileToken 1;
};

class _ns2__SetSynchronizationPointResponse
{
  public:
};

class _ns2__GetSnapshotUri
{
  public:
    tt__ReferenceToken ProfileToken 1;
};

class _ns2__GetSnapshotUriResponse
{
  public:
    xsd__anyURI Uri 1;
};

class _ns2__GetVideoSourceModes
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
};

class ns2__VideoSourceMode
{
  public:
    float MaxFramerate 1;
    tt__VideoResolution* MaxResolution 1;
    tt__StringList Encodings 1;
    bool Reboot 1;
    tt__Description* Description 0;
  @ tt__ReferenceToken token 1;
  @ bool* Enabled 0;
};

class _ns2__GetVideoSourceModesResponse
{
  public:
    std::vector<ns2__VideoSourceMode*> VideoSourceModes 1;
};

class _ns2__SetVideoSourceMode
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
    tt__ReferenceToken VideoSourceModeToken 1;
};

class _ns2__SetVideoSourceModeResponse
{
  public:
    bool Reboot 1;
};

class _ns2__GetOSDs
{
  public:
    tt__ReferenceToken* OSDToken 0;
    tt__ReferenceToken* ConfigurationToken 0;
};

class _ns2__GetOSDsResponse
{
  public:
    std::vector<tt__OSDConfiguration*> OSDs 0;
};

class _ns2__GetOSDOptions
{
  public:
    tt__ReferenceToken ConfigurationToken 1;
};

class _ns2__GetOSDOptionsResponse
{
  public:
    tt__OSDConfigurationOptions* OSDOptions 1;
};

class _ns2__SetOSD
{
  public:
    tt__OSDConfiguration* OSD 1;
};

class _ns2__CreateOSD
{
  public:
    tt__OSDConfiguration* OSD 1;
};

class _ns2__CreateOSDResponse
{
  public:
    tt__ReferenceToken OSDToken 1;
};

class _ns2__DeleteOSD
{
  public:
    tt__ReferenceToken OSDToken 1;
};

class _ns2__GetMasks
{
  public:
    tt__ReferenceToken* Token 0;
    tt__ReferenceToken* ConfigurationToken 0;
};

class ns2__Mask
{
  public:
    tt__ReferenceToken ConfigurationToken 1;
    tt__Polygon* Polygon 1;
    std::string Type 1;
    tt__Color* Color 0;
    bool Enabled 1;
  @ tt__ReferenceToken* token 0;
};

class _ns2__GetMasksResponse
{
  public:
    std::vector<ns2__Mask*> Masks 0;
};

class _ns2__GetMaskOptions
{
  public:
    tt__ReferenceToken ConfigurationToken 1;
};

class ns2__MaskOptions
{
  public:
    int MaxMasks 1;
    int MaxPoints 1;
    std::vector<std::string> Types 1;
    tt__ColorOptions* Color 1;
  @ bool* RectangleOnly 0;
  @ bool* SingleColorOnly 0;
};

class _ns2__GetMaskOptionsResponse
{
  public:
    ns2__MaskOptions* Options 1;
};

class _ns2__SetMask
{
  public:
    ns2__Mask* Mask 1;
};

class _ns2__CreateMask
{
  public:
    ns2__Mask* Mask 1;
};

class _ns2__CreateMaskResponse
{
  public:
    tt__ReferenceToken Token 1;
};

class _ns2__DeleteMask
{
  public:
    tt__ReferenceToken Token 1;
};

//gsoap ns2 service name: Media2Binding
//gsoap ns2 service namespace: http://www.onvif.org/ver20/media/wsdl
//gsoap ns2 service style: document
//gsoap ns2 service encoding: literal
//gsoap ns2 schema namespace: http://www.onvif.org/ver20/media/wsdl
//gsoap ns2 schema elementForm: qualified
//gsoap ns2 schema attributeForm: unqualified

//gsoap ns2 service method-action: GetServiceCapabilities http://www.onvif.org/ver20/media/wsdl/GetServiceCapabilities
int __ns2__GetServiceCapabilities(_ns2__GetServiceCapabilities *ns2__GetServiceCapabilities, _ns2__GetServiceCapabilitiesResponse &ns2__GetServiceCapabilitiesResponse);
//gsoap ns2 service method-action: CreateProfile http://www.onvif.org/ver20/media/wsdl/CreateProfile
int __ns2__CreateProfile(_ns2__CreateProfile *ns2__CreateProfile, _ns2__CreateProfileResponse &ns2__CreateProfileResponse);
//gsoap ns2 service method-action: GetProfiles http://www.onvif.org/ver20/media/wsdl/GetProfiles
int __ns2__GetProfiles(_ns2__GetProfiles *ns2__GetProfiles, _ns2__GetProfilesResponse &ns2__GetProfilesResponse);
//gsoap ns2 service method-action: AddConfiguration http://www.onvif.org/ver20/media/wsdl/AddConfiguration
int __ns2__AddConfiguration(_ns2__AddConfiguration *ns2__AddConfiguration, _ns2__AddConfigurationResponse &ns2__AddConfigurationResponse);
//gsoap ns2 service method-action: RemoveConfiguration http://www.onvif.org/ver20/media/wsdl/RemoveConfiguration
int __ns2__RemoveConfiguration(_ns2__RemoveConfiguration *ns2__RemoveConfiguration, _ns2__RemoveConfigurationResponse &ns2__RemoveConfigurationResponse);
//gsoap ns2 service method-action: DeleteProfile http://www.onvif.org/ver20/media/wsdl/DeleteProfile
int __ns2__DeleteProfile(_ns2__DeleteProfile *ns2__DeleteProfile, _ns2__DeleteProfileResponse &ns2__DeleteProfileResponse);
//gsoap ns2 service method-action: GetVideoSourceConfigurations http://www.onvif.org/ver20/media/wsdl/GetVideoSourceConfigurations
int __ns2__GetVideoSourceConfigurations(ns2__GetConfiguration *ns2__GetVideoSourceConfigurations, _ns2__GetVideoSourceConfigurationsResponse &ns2__GetVideoSourceConfigurationsResponse);
//gsoap ns2 service method-action: GetVideoEncoderConfigurations http://www.onvif.org/ver20/media/wsdl/GetVideoEncoderConfigurations
int __ns2__GetVideoEncoderConfigurations(ns2__GetConfiguration *ns2__GetVideoEncoderConfigurations, _ns2__GetVideoEncoderConfigurationsResponse &ns2__GetVideoEncoderConfigurationsResponse);
//gsoap ns2 service method-action: GetAudioSourceConfigurations http://www.onvif.org/ver20/media/wsdl/GetAudioSourceConfigurations/
int __ns2__GetAudioSourceConfigurations(ns2__GetConfiguration *ns2__GetAudioSourceConfigurations, _ns2__GetAudioSourceConfigurationsResponse &ns2__GetAudioSourceConfigurationsResponse);
//gsoap ns2 service method-action: GetAudioEncoderConfigurations http://www.onvif.org/ver20/media/wsdl/GetAudioEncoderConfigurations
int __ns2__GetAudioEncoderConfigurations(ns2__GetConfiguration *ns2__GetAudioEncoderConfigurations, _ns2__GetAudioEncoderConfigurationsResponse &ns2__GetAudioEncoderConfigurationsResponse);
//gsoap ns2 service method-action: GetAnalyticsConfigurations http://www.onvif.org/ver20/media/wsdl/GetAnalyticsConfigurations
int __ns2__GetAnalyticsConfigurations(ns2__GetConfiguration *ns2__GetAnalyticsConfigurations, _ns2__GetAnalyticsConfigurationsResponse &ns2__GetAnalyticsConfigurationsResponse);
//gsoap ns2 service method-action: GetMetadataConfigurations http://www.onvif.org/ver20/media/wsdl/GetMetadataConfigurations
int __ns2__GetMetadataConfigurations(ns2__GetConfiguration *ns2__GetMetadataConfigurations, _ns2__GetMetadataConfigurationsResponse &ns2__GetMetadataConfigurationsResponse);
//gsoap ns2 service method-action: GetAudioOutputConfigurations http://www.onvif.org/ver20/media/wsdl/GetAudioOutputConfigurations
int __ns2__GetAudioOutputConfigurations(ns2__GetConfiguration *ns2__GetAudioOutputConfigurations, _ns2__GetAudioOutputConfigurationsResponse &ns2__GetAudioOutputConfigurationsResponse);
//gsoap ns2 service method-action: GetAudioDecoderConfigurations http://www.onvif.org/ver20/media/wsdl/GetAudioDecoderConfigurations
int __ns2__GetAudioDecoderConfigurations(ns2__GetConfiguration *ns2__GetAudioDecoderConfigurations, _ns2__GetAudioDecoderConfigurationsResponse &ns2__GetAudioDecoderConfigurationsResponse);
//gsoap ns2 service method-action: SetVideoSourceConfiguration http://www.onvif.org/ver20/media/wsdl/SetVideoSourceConfiguration
int __ns2__SetVideoSourceConfiguration(_ns2__SetVideoSourceConfiguration *ns2__SetVideoSourceConfiguration, ns2__SetConfigurationResponse &ns2__SetVideoSourceConfigurationResponse);
//gsoap ns2 service method-action: SetVideoEncoderConfiguration http://www.onvif.org/ver20/media/wsdl/SetVideoEncoderConfiguration
int __ns2__SetVideoEncoderConfiguration(_ns2__SetVideoEncoderConfiguration *ns2__SetVideoEncoderConfiguration, ns2__SetConfigurationResponse &ns2__SetVideoEncoderConfigurationResponse);
//gsoap ns2 service method-action: SetAudioSourceConfiguration http://www.onvif.org/ver20/media/wsdl/SetAudioSourceConfiguration
int __ns2__SetAudioSourceConfiguration(_ns2__SetAudioSourceConfiguration *ns2__SetAudioSourceConfiguration, ns2__SetConfigurationResponse &ns2__SetAudioSourceConfigurationResponse);
//gsoap ns2 service method-action: SetAudioEncoderConfiguration http://www.onvif.org/ver20/media/wsdl/SetAudioEncoderConfiguration
int __ns2__SetAudioEncoderConfiguration(_ns2__SetAudioEncoderConfiguration *ns2__SetAudioEncoderConfiguration, ns2__SetConfigurationResponse &ns2__SetAudioEncoderConfigurationResponse);
//gsoap ns2 service method-action: SetMetadataConfiguration http://www.onvif.org/ver20/media/wsdl/SetMetadataConfiguration
int __ns2__SetMetadataConfiguration(_ns2__SetMetadataConfiguration *ns2__SetMetadataConfiguration, ns2__SetConfigurationResponse &ns2__SetMetadataConfigurationResponse);
//gsoap ns2 service method-action: SetAudioOutputConfiguration http://www.onvif.org/ver20/media/wsdl/SetAudioOutputConfiguration
int __ns2__SetAudioOutputConfiguration(_ns2__SetAudioOutputConfiguration *ns2__SetAudioOutputConfiguration, ns2__SetConfigurationResponse &ns2__SetAudioOutputConfigurationResponse);
//gsoap ns2 service method-action: SetAudioDecoderConfiguration http://www.onvif.org/ver20/media/wsdl/SetAudioDecoderConfiguration
int __ns2__SetAudioDecoderConfiguration(_ns2__SetAudioDecoderConfiguration *ns2__SetAudioDecoderConfiguration, ns2__SetConfigurationResponse &ns2__SetAudioDecoderConfigurationResponse);
//gsoap ns2 service method-action: GetVideoSourceConfigurationOptions http://www.onvif.org/ver20/media/wsdl/GetVideoSourceConfigurationOptions/
int __ns2__GetVideoSourceConfigurationOptions(ns2__GetConfiguration *ns2__GetVideoSourceConfigurationOptions, _ns2__GetVideoSourceConfigurationOptionsResponse &ns2__GetVideoSourceConfigurationOptionsResponse);
//gsoap ns2 service method-action: GetVideoEncoderConfigurationOptions http://www.onvif.org/ver20/media/wsdl/GetVideoEncoderConfigurationOptions
int __ns2__GetVideoEncoderConfigurationOptions(ns2__GetConfiguration *ns2__GetVideoEncoderConfigurationOptions, _ns2__GetVideoEncoderConfigurationOptionsResponse &ns2__GetVideoEncoderConfigurationOptionsResponse);
//gsoap ns2 service method-action: GetAudioSourceConfigurationOptions http://www.onvif.org/ver20/media/wsdl/GetAudioSourceConfigurationOptions
int __ns2__GetAudioSourceConfigurationOptions(ns2__GetConfiguration *ns2__GetAudioSourceConfigurationOptions, _ns2__GetAudioSourceConfigurationOptionsResponse &ns2__GetAudioSourceConfigurationOptionsResponse);
//gsoap ns2 service method-action: GetAudioEncoderConfigurationOptions http://www.onvif.org/ver20/media/wsdl/GetAudioEncoderConfigurationOptions
int __ns2__GetAudioEncoderConfigurationOptions(ns2__GetConfiguration *ns2__GetAudioEncoderConfigurationOptions, _ns2__GetAudioEncoderConfigurationOptionsResponse &ns2__GetAudioEncoderConfigurationOptionsResponse);
//gsoap ns2 service method-action: GetMetadataConfigurationOptions http://www.onvif.org/ver20/media/wsdl/GetMetadataConfigurationOptions
int __ns2__GetMetadataConfigurationOptions(ns2__GetConfiguration *ns2__GetMetadataConfigurationOptions, _ns2__GetMetadataConfigurationOptionsResponse &ns2__GetMetadataConfigurationOptionsResponse);
//gsoap ns2 service method-action: GetAudioOutputConfigurationOptions http://www.onvif.org/ver20/media/wsdl/GetAudioOutputConfigurationOptions
int __ns2__GetAudioOutputConfigurationOptions(ns2__GetConfiguration *ns2__GetAudioOutputConfigurationOptions, _ns2__GetAudioOutputConfigurationOptionsResponse &ns2__GetAudioOutputConfigurationOptionsResponse);
//gsoap ns2 service method-action: GetAudioDecoderConfigurationOptions http://www.onvif.org/ver20/media/wsdl/GetAudioDecoderConfigurationOptions
int __ns2__GetAudioDecoderConfigurationOptions(ns2__GetConfiguration *ns2__GetAudioDecoderConfigurationOptions, _ns2__GetAudioDecoderConfigurationOptionsResponse &ns2__GetAudioDecoderConfigurationOptionsResponse);
//gsoap ns2 service method-action: GetVideoEncoderInstances http://www.onvif.org/ver20/media/wsdl/GetVideoEncoderInstances
int __ns2__GetVideoEncoderInstances(_ns2__GetVideoEncoderInstances *ns2__GetVideoEncoderInstances, _ns2__GetVideoEncoderInstancesResponse &ns2__GetVideoEncoderInstancesResponse);
//gsoap ns2 service method-action: GetStreamUri http://www.onvif.org/ver20/media/wsdl/GetStreamUri
int __ns2__GetStreamUri(_ns2__GetStreamUri *ns2__GetStreamUri, _ns2__GetStreamUriResponse &ns2__GetStreamUriResponse);
//gsoap ns2 service method-action: StartMulticastStreaming http://www.onvif.org/ver20/media/wsdl/StartMulticastStreaming
int __ns2__StartMulticastStreaming(ns2__StartStopMulticastStreaming *ns2__StartMulticastStreaming, ns2__SetConfigurationResponse &ns2__StartMulticastStreamingResponse);
//gsoap ns2 service method-action: StopMulticastStreaming http://www.onvif.org/ver20/media/wsdl/StopMulticastStreaming
int __ns2__StopMulticastStreaming(ns2__StartStopMulticastStreaming *ns2__StopMulticastStreaming, ns2__SetConfigurationResponse &ns2__StopMulticastStreamingResponse);
//gsoap ns2 service method-action: SetSynchronizationPoint http://www.onvif.org/ver20/media/wsdl/SetSynchronizationPoint
int __ns2__SetSynchronizationPoint(_ns2__SetSynchronizationPoint *ns2__SetSynchronizationPoint, _ns2__SetSynchronizationPointResponse &ns2__SetSynchronizationPointResponse);
//gsoap ns2 service method-action: GetSnapshotUri http://www.onvif.org/ver20/media/wsdl/GetSnapshotUri
int __ns2__GetSnapshotUri(_ns2__GetSnapshotUri *ns2__GetSnapshotUri, _ns2__GetSnapshotUriResponse &ns2__GetSnapshotUriResponse);
//gsoap ns2 service method-action: GetVideoSourceModes http://www.onvif.org/ver20/media/wsdl/GetVideoSourceModes
int __ns2__GetVideoSourceModes(_ns2__GetVideoSourceModes *ns2__GetVideoSourceModes, _ns2__GetVideoSourceModesResponse &ns2__GetVideoSourceModesResponse);
//gsoap ns2 service method-action: SetVideoSourceMode http://www.onvif.org/ver20/media/wsdl/SetVideoSourceMode
int __ns2__SetVideoSourceMode(_ns2__SetVideoSourceMode *ns2__SetVideoSourceMode, _ns2__SetVideoSourceModeResponse &ns2__SetVideoSourceModeResponse);
//gsoap ns2 service method-action: GetOSDs http://www.onvif.org/ver20/media/wsdl/GetOSDs
int __ns2__GetOSDs(_ns2__GetOSDs *ns2__GetOSDs, _ns2__GetOSDsResponse &ns2__GetOSDsResponse);
//gsoap ns2 service method-action: GetOSDOptions http://www.onvif.org/ver20/media/wsdl/GetOSDOptions
int __ns2__GetOSDOptions(_ns2__GetOSDOptions *ns2__GetOSDOptions, _ns2__GetOSDOptionsResponse &ns2__GetOSDOptionsResponse);
//gsoap ns2 service method-action: SetOSD http://www.onvif.org/ver20/media/wsdl/SetOSD
int __ns2__SetOSD(_ns2__SetOSD *ns2__SetOSD, ns2__SetConfigurationResponse &ns2__SetOSDResponse);
//gsoap ns2 service method-action: CreateOSD http://www.onvif.org/ver20/media/wsdl/CreateOSD
int __ns2__CreateOSD(_ns2__CreateOSD *ns2__CreateOSD, _ns2__CreateOSDResponse &ns2__CreateOSDResponse);
//gsoap ns2 service method-action: DeleteOSD http://www.onvif.org/ver20/media/wsdl/DeleteOSD
int __ns2__DeleteOSD(_ns2__DeleteOSD *ns2__DeleteOSD, ns2__SetConfigurationResponse &ns2__DeleteOSDResponse);
//gsoap ns2 service method-action: GetMasks http://www.onvif.org/ver20/media/wsdl/GetMasks
int __ns2__GetMasks(_ns2__GetMasks *ns2__GetMasks, _ns2__GetMasksResponse &ns2__GetMasksResponse);
//gsoap ns2 service method-action: GetMaskOptions http://www.onvif.org/ver20/media/wsdl/GetMaskOptions
int __ns2__GetMaskOptions(_ns2__GetMaskOptions *ns2__GetMaskOptions, _ns2__GetMaskOptionsResponse &ns2__GetMaskOptionsResponse);
//gsoap ns2 service method-action: SetMask http://www.onvif.org/ver20/media/wsdl/SetMask
int __ns2__SetMask(_ns2__SetMask *ns2__SetMask, ns2__SetConfigurationResponse &ns2__SetMaskResponse);
//gsoap ns2 service method-action: CreateMask http://www.onvif.org/ver20/media/wsdl/CreateMask
int __ns2__CreateMask(_ns2__CreateMask *ns2__CreateMask, _ns2__CreateMaskResponse &ns2__CreateMaskResponse);
//gsoap ns2 service method-action: DeleteMask http://www.onvif.org/ver20/media/wsdl/DeleteMask
int __ns2__DeleteMask(_ns2__DeleteMask *ns2__DeleteMask, ns2__SetConfigurationResponse &ns2__DeleteMaskResponse);
