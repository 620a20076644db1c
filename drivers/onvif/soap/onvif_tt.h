// ONVIF schema types (tt) and the forward declarations of every record.

class _tds__GetServices;
class _tds__Service_Capabilities;
class tt__OnvifVersion;
class tds__Service;
class _tds__GetServicesResponse;
class _tds__GetServiceCapabilities;
class tds__NetworkCapabilities;
class tds__SecurityCapabilities;
class tds__SystemCapabilities;
class tds__MiscCapabilities;
class tds__DeviceServiceCapabilities;
class _tds__GetServiceCapabilitiesResponse;
class _tds__GetDeviceInformation;
class _tds__GetDeviceInformationResponse;
class tt__TimeZone;
class tt__Time;
class tt__Date;
class tt__DateTime;
class _tds__SetSystemDateAndTime;
class _tds__SetSystemDateAndTimeResponse;
class _tds__GetSystemDateAndTime;
class tt__SystemDateTime;
class _tds__GetSystemDateAndTimeResponse;
class _tds__SetSystemFactoryDefault;
class _tds__SetSystemFactoryDefaultResponse;
class tt__AttachmentData;
class _tds__UpgradeSystemFirmware;
class _tds__UpgradeSystemFirmwareResponse;
class _tds__SystemReboot;
class _tds__SystemRebootResponse;
class tt__BackupFile;
class _tds__RestoreSystem;
class _tds__RestoreSystemResponse;
class _tds__GetSystemBackup;
class _tds__GetSystemBackupResponse;
class _tds__GetSystemLog;
class tt__SystemLog;
class _tds__GetSystemLogResponse;
class _tds__GetSystemSupportInformation;
class tt__SupportInformation;
class _tds__GetSystemSupportInformationResponse;
class _tds__GetScopes;
class tt__Scope;
class _tds__GetScopesResponse;
class _tds__SetScopes;
class _tds__SetScopesResponse;
class _tds__AddScopes;
class _tds__AddScopesResponse;
class _tds__RemoveScopes;
class _tds__RemoveScopesResponse;
class _tds__GetDiscoveryMode;
class _tds__GetDiscoveryModeResponse;
class _tds__SetDiscoveryMode;
class _tds__SetDiscoveryModeResponse;
class _tds__GetRemoteDiscoveryMode;
class _tds__GetRemoteDiscoveryModeResponse;
class _tds__SetRemoteDiscoveryMode;
class _tds__SetRemoteDiscoveryModeResponse;
class _tds__GetDPAddresses;
class tt__NetworkHost;
class _tds__GetDPAddressesResponse;
class _tds__GetEndpointReference;
class _tds__GetEndpointReferenceResponse;
class _tds__GetRemoteUser;
class tt__RemoteUser;
class _tds__GetRemoteUserResponse;
class _tds__SetRemoteUser;
class _tds__SetRemoteUserResponse;
class _tds__GetUsers;
class tt__User;
class _tds__GetUsersResponse;
class _tds__CreateUsers;
class _tds__CreateUsersResponse;
class _tds__DeleteUsers;
class _tds__DeleteUsersResponse;
class _tds__SetUser;
class _tds__SetUserResponse;
class _tds__GetWsdlUrl;
class _tds__GetWsdlUrlResponse;
class _tds__GetCapabilities;
class tt__AnalyticsCapabilities;
class tt__NetworkCapabilities;
class tt__SystemCapabilities;
class tt__IOCapabilities;
class tt__SecurityCapabilities;
class tt__DeviceCapabilities;
class tt__EventCapabilities;
class tt__ImagingCapabilities;
class tt__RealTimeStreamingCapabilities;
class tt__MediaCapabilities;
class tt__PTZCapabilities;
class tt__DeviceIOCapabilities;
class tt__DisplayCapabilities;
class tt__RecordingCapabilities;
class tt__SearchCapabilities;
class tt__ReplayCapabilities;
class tt__ReceiverCapabilities;
class tt__AnalyticsDeviceCapabilities;
class tt__CapabilitiesExtension2;
class tt__CapabilitiesExtension;
class tt__Capabilities;
class _tds__GetCapabilitiesResponse;
class _tds__SetDPAddresses;
class _tds__SetDPAddressesResponse;
class _tds__GetHostname;
class tt__HostnameInformation;
class _tds__GetHostnameResponse;
class _tds__SetHostname;
class _tds__SetHostnameResponse;
class _tds__SetHostnameFromDHCP;
class _tds__SetHostnameFromDHCPResponse;
class _tds__GetDNS;
class tt__IPAddress;
class tt__DNSInformation;
class _tds__GetDNSResponse;
class _tds__SetDNS;
class _tds__SetDNSResponse;
class _tds__GetNTP;
class tt__NTPInformation;
class _tds__GetNTPResponse;
class _tds__SetNTP;
class _tds__SetNTPResponse;
class _tds__GetDynamicDNS;
class tt__DynamicDNSInformation;
class _tds__GetDynamicDNSResponse;
class _tds__SetDynamicDNS;
class _tds__SetDynamicDNSResponse;
class _tds__GetNetworkInterfaces;
class tt__DeviceEntity;
class tt__NetworkInterfaceInfo;
class tt__NetworkInterfaceConnectionSetting;
class tt__NetworkInterfaceLink;
class tt__PrefixedIPv4Address;
class tt__IPv4Configuration;
class tt__IPv4NetworkInterface;
class tt__PrefixedIPv6Address;
class tt__IPv6Configuration;
class tt__IPv6NetworkInterface;
class tt__NetworkInterface;
class _tds__GetNetworkInterfacesResponse;
class tt__IPv4NetworkInterfaceSetConfiguration;
class tt__IPv6NetworkInterfaceSetConfiguration;
class tt__NetworkInterfaceSetConfiguration;
class _tds__SetNetworkInterfaces;
class _tds__SetNetworkInterfacesResponse;
class _tds__GetNetworkProtocols;
class tt__NetworkProtocol;
class _tds__GetNetworkProtocolsResponse;
class _tds__SetNetworkProtocols;
class _tds__SetNetworkProtocolsResponse;
class _tds__GetNetworkDefaultGateway;
class tt__NetworkGateway;
class _tds__GetNetworkDefaultGatewayResponse;
class _tds__SetNetworkDefaultGateway;
class _tds__SetNetworkDefaultGatewayResponse;
class _tds__GetZeroConfiguration;
class tt__NetworkZeroConfiguration;
class _tds__GetZeroConfigurationResponse;
class _tds__SetZeroConfiguration;
class _tds__SetZeroConfigurationResponse;
class _tds__GetIPAddressFilter;
class tt__IPAddressFilter;
class _tds__GetIPAddressFilterResponse;
class _tds__SetIPAddressFilter;
class _tds__SetIPAddressFilterResponse;
class _tds__AddIPAddressFilter;
class _tds__AddIPAddressFilterResponse;
class _tds__RemoveIPAddressFilter;
class _tds__RemoveIPAddressFilterResponse;
class _tds__GetAccessPolicy;
class tt__BinaryData;
class _tds__GetAccessPolicyResponse;
class _tds__SetAccessPolicy;
class _tds__SetAccessPolicyResponse;
class _tds__CreateCertificate;
class tt__Certificate;
class _tds__CreateCertificateResponse;
class _tds__GetCertificates;
class _tds__GetCertificatesResponse;
class _tds__GetCertificatesStatus;
class tt__CertificateStatus;
class _tds__GetCertificatesStatusResponse;
class _tds__SetCertificatesStatus;
class _tds__SetCertificatesStatusResponse;
class _tds__DeleteCertificates;
class _tds__DeleteCertificatesResponse;
class _tds__GetPkcs10Request;
class _tds__GetPkcs10RequestResponse;
class _tds__LoadCertificates;
class _tds__LoadCertificatesResponse;
class _tds__GetClientCertificateMode;
class _tds__GetClientCertificateModeResponse;
class _tds__SetClientCertificateMode;
class _tds__SetClientCertificateModeResponse;
class _tds__GetRelayOutputs;
class tt__RelayOutputSettings;
class tt__RelayOutput;
class _tds__GetRelayOutputsResponse;
class _tds__SetRelayOutputSettings;
class _tds__SetRelayOutputSettingsResponse;
class _tds__SetRelayOutputState;
class _tds__SetRelayOutputStateResponse;
class _tds__SendAuxiliaryCommand;
class _tds__SendAuxiliaryCommandResponse;
class _tds__GetCACertificates;
class _tds__GetCACertificatesResponse;
class tt__CertificateWithPrivateKey;
class _tds__LoadCertificateWithPrivateKey;
class _tds__LoadCertificateWithPrivateKeyResponse;
class _tds__GetCertificateInformation;
class tt__CertificateUsage;
class tt__DateTimeRange;
class tt__CertificateInformation;
class _tds__GetCertificateInformationResponse;
class _tds__LoadCACertificates;
class _tds__LoadCACertificatesResponse;
class tt__TLSConfiguration;
class tt__EAPMethodConfiguration;
class tt__Dot1XConfiguration;
class _tds__CreateDot1XConfiguration;
class _tds__CreateDot1XConfigurationResponse;
class _tds__SetDot1XConfiguration;
class _tds__SetDot1XConfigurationResponse;
class _tds__GetDot1XConfiguration;
class _tds__GetDot1XConfigurationResponse;
class _tds__GetDot1XConfigurations;
class _tds__GetDot1XConfigurationsResponse;
class _tds__DeleteDot1XConfiguration;
class _tds__DeleteDot1XConfigurationResponse;
class _tds__GetDot11Capabilities;
class tt__Dot11Capabilities;
class _tds__GetDot11CapabilitiesResponse;
class _tds__GetDot11Status;
class tt__Dot11Status;
class _tds__GetDot11StatusResponse;
class _tds__ScanAvailableDot11Networks;
class tt__Dot11AvailableNetworks;
class _tds__ScanAvailableDot11NetworksResponse;
class _tds__GetSystemUris;
class tt__SystemLogUri;
class tt__SystemLogUriList;
class _tds__GetSystemUrisResponse_Extension;
class _tds__GetSystemUrisResponse;
class _tds__StartFirmwareUpgrade;
class _tds__StartFirmwareUpgradeResponse;
class _tds__StartSystemRestore;
class _tds__StartSystemRestoreResponse;
class _tds__GetStorageConfigurations;
class _tds__UserCredential_Extension;
class tds__UserCredential;
class _tds__StorageConfigurationData_Extension;
class _tds__StorageConfigurationData_ConfigurationRenewal;
class tds__StorageConfigurationData;
class tds__StorageConfiguration;
class _tds__GetStorageConfigurationsResponse;
class _tds__CreateStorageConfiguration;
class _tds__CreateStorageConfigurationResponse;
class _tds__GetStorageConfiguration;
class _tds__GetStorageConfigurationResponse;
class _tds__SetStorageConfiguration;
class _tds__SetStorageConfigurationResponse;
class _tds__DeleteStorageConfiguration;
class _tds__DeleteStorageConfigurationResponse;
class _tds__GetGeoLocation;
class tt__GeoLocation;
class tt__GeoOrientation;
class tt__LocalLocation;
class tt__LocalOrientation;
class tt__LocationEntity;
class _tds__GetGeoLocationResponse;
class _tds__SetGeoLocation;
class _tds__SetGeoLocationResponse;
class _tds__DeleteGeoLocation;
class _tds__DeleteGeoLocationResponse;
class _trt__GetServiceCapabilities;
class trt__ProfileCapabilities;
class trt__StreamingCapabilities;
class trt__Capabilities;
class _trt__GetServiceCapabilitiesResponse;
class _trt__GetVideoSources;
class tt__VideoResolution;
class tt__BacklightCompensation;
class tt__Rectangle;
class tt__Exposure;
class tt__FocusConfiguration;
class tt__WideDynamicRange;
class tt__WhiteBalance;
class tt__ImagingSettings;
class tt__VideoSource;
class _trt__GetVideoSourcesResponse;
class _trt__GetAudioSources;
class tt__AudioSource;
class _trt__GetAudioSourcesResponse;
class _trt__GetAudioOutputs;
class tt__AudioOutput;
class _trt__GetAudioOutputsResponse;
class _trt__CreateProfile;
class tt__ConfigurationEntity;
class tt__IntRectangle;
class tt__VideoSourceConfiguration;
class tt__AudioSourceConfiguration;
class tt__VideoRateControl;
class tt__Mpeg4Configuration;
class tt__H264Configuration;
class tt__MulticastConfiguration;
class tt__VideoEncoderConfiguration;
class tt__AudioEncoderConfiguration;
class _tt__ItemList_SimpleItem;
class _tt__ItemList_ElementItem;
class tt__ItemList;
class tt__Config;
class tt__AnalyticsEngineConfiguration;
class tt__RuleEngineConfiguration;
class tt__VideoAnalyticsConfiguration;
class tt__Vector2D;
class tt__Vector1D;
class tt__PTZSpeed;
class tt__FloatRange;
class tt__Space2DDescription;
class tt__PanTiltLimits;
class tt__Space1DDescription;
class tt__ZoomLimits;
class tt__PTZConfiguration;
class tt__PTZFilter;
class wsnt__FilterType;
class _tt__EventSubscription_SubscriptionPolicy;
class tt__EventSubscription;
class tt__SensorDataFilter;
class tt__MetadataConfiguration;
class tt__Profile;
class _trt__CreateProfileResponse;
class _trt__GetProfile;
class _trt__GetProfileResponse;
class _trt__GetProfiles;
class _trt__GetProfilesResponse;
class _trt__AddVideoEncoderConfiguration;
class _trt__AddVideoEncoderConfigurationResponse;
class _trt__AddVideoSourceConfiguration;
class _trt__AddVideoSourceConfigurationResponse;
class _trt__AddAudioEncoderConfiguration;
class _trt__AddAudioEncoderConfigurationResponse;
class _trt__AddAudioSourceConfiguration;
class _trt__AddAudioSourceConfigurationResponse;
class _trt__AddPTZConfiguration;
class _trt__AddPTZConfigurationResponse;
class _trt__AddVideoAnalyticsConfiguration;
class _trt__AddVideoAnalyticsConfigurationResponse;
class _trt__AddMetadataConfiguration;
class _trt__AddMetadataConfigurationResponse;
class _trt__AddAudioOutputConfiguration;
class _trt__AddAudioOutputConfigurationResponse;
class _trt__AddAudioDecoderConfiguration;
class _trt__AddAudioDecoderConfigurationResponse;
class _trt__RemoveVideoEncoderConfiguration;
class _trt__RemoveVideoEncoderConfigurationResponse;
class _trt__RemoveVideoSourceConfiguration;
class _trt__RemoveVideoSourceConfigurationResponse;
class _trt__RemoveAudioEncoderConfiguration;
class _trt__RemoveAudioEncoderConfigurationResponse;
class _trt__RemoveAudioSourceConfiguration;
class _trt__RemoveAudioSourceConfigurationResponse;
class _trt__RemovePTZConfiguration;
class _trt__RemovePTZConfigurationResponse;
class _trt__RemoveVideoAnalyticsConfiguration;
class _trt__RemoveVideoAnalyticsConfigurationResponse;
class _trt__RemoveMetadataConfiguration;
class _trt__RemoveMetadataConfigurationResponse;
class _trt__RemoveAudioOutputConfiguration;
class _trt__RemoveAudioOutputConfigurationResponse;
class _trt__RemoveAudioDecoderConfiguration;
class _trt__RemoveAudioDecoderConfigurationResponse;
class _trt__DeleteProfile;
class _trt__DeleteProfileResponse;
class _trt__GetVideoSourceConfigurations;
class _trt__GetVideoSourceConfigurationsResponse;
class _trt__GetVideoEncoderConfigurations;
class _trt__GetVideoEncoderConfigurationsResponse;
class _trt__GetAudioSourceConfigurations;
class _trt__GetAudioSourceConfigurationsResponse;
class _trt__GetAudioEncoderConfigurations;
class _trt__GetAudioEncoderConfigurationsResponse;
class _trt__GetVideoAnalyticsConfigurations;
class _trt__GetVideoAnalyticsConfigurationsResponse;
class _trt__GetMetadataConfigurations;
class _trt__GetMetadataConfigurationsResponse;
class _trt__GetAudioOutputConfigurations;
class tt__AudioOutputConfiguration;
class _trt__GetAudioOutputConfigurationsResponse;
class _trt__GetAudioDecoderConfigurations;
class tt__AudioDecoderConfiguration;
class _trt__GetAudioDecoderConfigurationsResponse;
class _trt__GetVideoSourceConfiguration;
class _trt__GetVideoSourceConfigurationResponse;
class _trt__GetVideoEncoderConfiguration;
class _trt__GetVideoEncoderConfigurationResponse;
class _trt__GetAudioSourceConfiguration;
class _trt__GetAudioSourceConfigurationResponse;
class _trt__GetAudioEncoderConfiguration;
class _trt__GetAudioEncoderConfigurationResponse;
class _trt__GetVideoAnalyticsConfiguration;
class _trt__GetVideoAnalyticsConfigurationResponse;
class _trt__GetMetadataConfiguration;
class _trt__GetMetadataConfigurationResponse;
class _trt__GetAudioOutputConfiguration;
class _trt__GetAudioOutputConfigurationResponse;
class _trt__GetAudioDecoderConfiguration;
class _trt__GetAudioDecoderConfigurationResponse;
class _trt__GetCompatibleVideoEncoderConfigurations;
class _trt__GetCompatibleVideoEncoderConfigurationsResponse;
class _trt__GetCompatibleVideoSourceConfigurations;
class _trt__GetCompatibleVideoSourceConfigurationsResponse;
class _trt__GetCompatibleAudioEncoderConfigurations;
class _trt__GetCompatibleAudioEncoderConfigurationsResponse;
class _trt__GetCompatibleAudioSourceConfigurations;
class _trt__GetCompatibleAudioSourceConfigurationsResponse;
class _trt__GetCompatibleVideoAnalyticsConfigurations;
class _trt__GetCompatibleVideoAnalyticsConfigurationsResponse;
class _trt__GetCompatibleMetadataConfigurations;
class _trt__GetCompatibleMetadataConfigurationsResponse;
class _trt__GetCompatibleAudioOutputConfigurations;
class _trt__GetCompatibleAudioOutputConfigurationsResponse;
class _trt__GetCompatibleAudioDecoderConfigurations;
class _trt__GetCompatibleAudioDecoderConfigurationsResponse;
class _trt__SetVideoSourceConfiguration;
class _trt__SetVideoSourceConfigurationResponse;
class _trt__SetVideoEncoderConfiguration;
class _trt__SetVideoEncoderConfigurationResponse;
class _trt__SetAudioSourceConfiguration;
class _trt__SetAudioSourceConfigurationResponse;
class _trt__SetAudioEncoderConfiguration;
class _trt__SetAudioEncoderConfigurationResponse;
class _trt__SetVideoAnalyticsConfiguration;
class _trt__SetVideoAnalyticsConfigurationResponse;
class _trt__SetMetadataConfiguration;
class _trt__SetMetadataConfigurationResponse;
class _trt__SetAudioOutputConfiguration;
class _trt__SetAudioOutputConfigurationResponse;
class _trt__SetAudioDecoderConfiguration;
class _trt__SetAudioDecoderConfigurationResponse;
class _trt__GetVideoSourceConfigurationOptions;
class tt__IntRange;
class tt__IntRectangleRange;
class tt__VideoSourceConfigurationOptions;
class _trt__GetVideoSourceConfigurationOptionsResponse;
class _trt__GetVideoEncoderConfigurationOptions;
class tt__JpegOptions;
class tt__Mpeg4Options;
class tt__H264Options;
class tt__VideoEncoderConfigurationOptions;
class _trt__GetVideoEncoderConfigurationOptionsResponse;
class _trt__GetAudioSourceConfigurationOptions;
class tt__AudioSourceConfigurationOptions;
class _trt__GetAudioSourceConfigurationOptionsResponse;
class _trt__GetAudioEncoderConfigurationOptions;
class tt__IntItems;
class tt__AudioEncoderConfigurationOption;
class tt__AudioEncoderConfigurationOptions;
class _trt__GetAudioEncoderConfigurationOptionsResponse;
class _trt__GetMetadataConfigurationOptions;
class tt__PTZStatusFilterOptions;
class tt__SensorDataFilterOptions;
class tt__MetadataConfigurationOptions;
class _trt__GetMetadataConfigurationOptionsResponse;
class _trt__GetAudioOutputConfigurationOptions;
class tt__FrequencyDecibelPair;
class tt__EQPreset;
class tt__AudioOutputConfigurationOptions;
class _trt__GetAudioOutputConfigurationOptionsResponse;
class _trt__GetAudioDecoderConfigurationOptions;
class tt__AACDecOptions;
class tt__G711DecOptions;
class tt__G726DecOptions;
class tt__AudioDecoderConfigurationOptions;
class _trt__GetAudioDecoderConfigurationOptionsResponse;
class _trt__GetGuaranteedNumberOfVideoEncoderInstances;
class _trt__GetGuaranteedNumberOfVideoEncoderInstancesResponse;
class _tt__Transport_Tunnel;
class tt__Transport;
class tt__StreamSetup;
class _trt__GetStreamUri;
class tt__MediaUri;
class _trt__GetStreamUriResponse;
class _trt__StartMulticastStreaming;
class _trt__StartMulticastStreamingResponse;
class _trt__StopMulticastStreaming;
class _trt__StopMulticastStreamingResponse;
class _trt__SetSynchronizationPoint;
class _trt__SetSynchronizationPointResponse;
class _trt__GetSnapshotUri;
class _trt__GetSnapshotUriResponse;
class _trt__GetVideoSourceModes;
class trt__VideoSourceMode;
class _trt__GetVideoSourceModesResponse;
class _trt__SetVideoSourceMode;
class _trt__SetVideoSourceModeResponse;
class _trt__GetOSDs;
class tt__OSDReference;
class tt__Vector;
class tt__OSDPosConfiguration;
class tt__Color;
class tt__OSDColor;
class tt__OSDTextConfiguration;
class tt__OSDImgConfiguration;
class tt__OSDConfiguration;
class _trt__GetOSDsResponse;
class _trt__GetOSD;
class _trt__GetOSDResponse;
class _trt__GetOSDOptions;
class tt__MaximumNumberOfOSDs;
class tt__ColorspaceRange;
class tt__ColorOptions;
class tt__OSDColorOptions;
class tt__OSDTextOptions;
class tt__OSDImgOptions;
class tt__OSDConfigurationOptions;
class _trt__GetOSDOptionsResponse;
class _trt__SetOSD;
class _trt__SetOSDResponse;
class _trt__CreateOSD;
class _trt__CreateOSDResponse;
class _trt__DeleteOSD;
class _trt__DeleteOSDResponse;
class _ns2__GetServiceCapabilities;
class ns2__ProfileCapabilities;
class ns2__StreamingCapabilities;
class ns2__TTSCapabilities;
class ns2__AudioClipCapabilities;
class ns2__MulticastAudioDecoderCapabilities;
class ns2__Capabilities2;
class _ns2__GetServiceCapabilitiesResponse;
class ns2__ConfigurationRef;
class _ns2__CreateProfile;
class _ns2__CreateProfileResponse;
class _ns2__GetProfiles;
class tt__VideoResolution2;
class tt__VideoRateControl2;
class tt__VideoEncoder2Configuration;
class tt__AudioEncoder2Configuration;
class tt__ReceiverConfiguration;
class ns2__ReceiverConfiguration;
class ns2__ConfigurationSet;
class ns2__MediaProfile;
class _ns2__GetProfilesResponse;
class _ns2__AddConfiguration;
class _ns2__AddConfigurationResponse;
class _ns2__RemoveConfiguration;
class _ns2__RemoveConfigurationResponse;
class _ns2__DeleteProfile;
class _ns2__DeleteProfileResponse;
class ns2__GetConfiguration;
class _ns2__GetVideoSourceConfigurationsResponse;
class _ns2__GetVideoEncoderConfigurationsResponse;
class _ns2__GetAudioSourceConfigurationsResponse;
class _ns2__GetAudioEncoderConfigurationsResponse;
class _ns2__GetAnalyticsConfigurationsResponse;
class _ns2__GetMetadataConfigurationsResponse;
class _ns2__GetAudioOutputConfigurationsResponse;
class _ns2__GetAudioDecoderConfigurationsResponse;
class _ns2__SetVideoSourceConfiguration;
class ns2__SetConfigurationResponse;
class _ns2__SetVideoEncoderConfiguration;
class _ns2__SetAudioSourceConfiguration;
class _ns2__SetAudioEncoderConfiguration;
class _ns2__SetMetadataConfiguration;
class _ns2__SetAudioOutputConfiguration;
class _ns2__SetAudioDecoderConfiguration;
class _ns2__GetVideoSourceConfigurationOptionsResponse;
class tt__VideoEncoder2ConfigurationOptions;
class _ns2__GetVideoEncoderConfigurationOptionsResponse;
class _ns2__GetAudioSourceConfigurationOptionsResponse;
class tt__AudioEncoder2ConfigurationOptions;
class _ns2__GetAudioEncoderConfigurationOptionsResponse;
class _ns2__GetMetadataConfigurationOptionsResponse;
class _ns2__GetAudioOutputConfigurationOptionsResponse;
class _ns2__GetAudioDecoderConfigurationOptionsResponse;
class _ns2__GetVideoEncoderInstances;
class ns2__EncoderInstance;
class ns2__EncoderInstanceInfo;
class _ns2__GetVideoEncoderInstancesResponse;
class _ns2__GetStreamUri;
class _ns2__GetStreamUriResponse;
class ns2__StartStopMulticastStreaming;
class _ns2__SetSynchronizationPoint;
class _ns2__SetSynchronizationPointResponse;
class _ns2__GetSnapshotUri;
class _ns2__GetSnapshotUriResponse;
class _ns2__GetVideoSourceModes;
class ns2__VideoSourceMode;
class _ns2__GetVideoSourceModesResponse;
class _ns2__SetVideoSourceMode;
class _ns2__SetVideoSourceModeResponse;
class _ns2__GetOSDs;
class _ns2__GetOSDsResponse;
class _ns2__GetOSDOptions;
class _ns2__GetOSDOptionsResponse;
class _ns2__SetOSD;
class _ns2__CreateOSD;
class _ns2__CreateOSDResponse;
class _ns2__DeleteOSD;
class _ns2__GetMasks;
class tt__Polygon;
class ns2__Mask;
class _ns2__GetMasksResponse;
class _ns2__GetMaskOptions;
class ns2__MaskOptions;
class _ns2__GetMaskOptionsResponse;
class _ns2__SetMask;
class _ns2__CreateMask;
class _ns2__CreateMaskResponse;
class _ns2__DeleteMask;
class _tmd__GetServiceCapabilities;
class tmd__Capabilities;
class _tmd__GetServiceCapabilitiesResponse;
class _tmd__GetRelayOutputOptions;
class tmd__RelayOutputOptions;
class _tmd__GetRelayOutputOptionsResponse;
class tmd__Get;
class tmd__GetResponse;
class _tmd__GetVideoOutputs;
class tt__PaneLayout;
class tt__Layout;
class tt__VideoOutput;
class _tmd__GetVideoOutputsResponse;
class _tmd__GetVideoSourceConfiguration;
class _tmd__GetVideoSourceConfigurationResponse;
class _tmd__GetVideoOutputConfiguration;
class tt__VideoOutputConfiguration;
class _tmd__GetVideoOutputConfigurationResponse;
class _tmd__GetAudioSourceConfiguration;
class _tmd__GetAudioSourceConfigurationResponse;
class _tmd__GetAudioOutputConfiguration;
class _tmd__GetAudioOutputConfigurationResponse;
class _tmd__SetVideoSourceConfiguration;
class _tmd__SetVideoSourceConfigurationResponse;
class _tmd__SetVideoOutputConfiguration;
class _tmd__SetVideoOutputConfigurationResponse;
class _tmd__SetAudioSourceConfiguration;
class _tmd__SetAudioSourceConfigurationResponse;
class _tmd__SetAudioOutputConfiguration;
class _tmd__SetAudioOutputConfigurationResponse;
class _tmd__GetVideoSourceConfigurationOptions;
class _tmd__GetVideoSourceConfigurationOptionsResponse;
class _tmd__GetVideoOutputConfigurationOptions;
class tt__VideoOutputConfigurationOptions;
class _tmd__GetVideoOutputConfigurationOptionsResponse;
class _tmd__GetAudioSourceConfigurationOptions;
class _tmd__GetAudioSourceConfigurationOptionsResponse;
class _tmd__GetAudioOutputConfigurationOptions;
class _tmd__GetAudioOutputConfigurationOptionsResponse;
class _tmd__SetRelayOutputSettings;
class _tmd__SetRelayOutputSettingsResponse;
class _tmd__GetDigitalInputs;
class tt__DigitalInput;
class _tmd__GetDigitalInputsResponse;
class _tmd__GetDigitalInputConfigurationOptions;
class tmd__DigitalInputConfigurationOptions;
class _tmd__GetDigitalInputConfigurationOptionsResponse;
class _tmd__SetDigitalInputConfigurations;
class _tmd__SetDigitalInputConfigurationsResponse;
class _tmd__GetSerialPorts;
class tmd__SerialPort;
class _tmd__GetSerialPortsResponse;
class _tmd__GetSerialPortConfiguration;
class tmd__SerialPortConfiguration;
class _tmd__GetSerialPortConfigurationResponse;
class _tmd__SetSerialPortConfiguration;
class _tmd__SetSerialPortConfigurationResponse;
class _tmd__GetSerialPortConfigurationOptions;
class tmd__ParityBitList;
class tt__FloatItems;
class tmd__SerialPortConfigurationOptions;
class _tmd__GetSerialPortConfigurationOptionsResponse;
class tmd__SerialData;
class _tmd__SendReceiveSerialCommand;
class _tmd__SendReceiveSerialCommandResponse;
class _timg2__GetServiceCapabilities;
class timg2__Capabilities;
class _timg2__GetServiceCapabilitiesResponse;
class _timg2__GetImagingSettings;
class tt__BacklightCompensation20;
class tt__Exposure20;
class tt__FocusConfiguration20;
class tt__WideDynamicRange20;
class tt__WhiteBalance20;
class tt__ImageStabilization;
class tt__IrCutFilterAutoAdjustment;
class tt__ToneCompensation;
class tt__Defogging;
class tt__NoiseReduction;
class tt__ImagingSettingsExtension204;
class tt__ImagingSettingsExtension203;
class tt__ImagingSettingsExtension202;
class tt__ImagingSettingsExtension20;
class tt__ImagingSettings20;
class _timg2__GetImagingSettingsResponse;
class _timg2__SetImagingSettings;
class _timg2__SetImagingSettingsResponse;
class _timg2__GetOptions;
class tt__BacklightCompensationOptions20;
class tt__ExposureOptions20;
class tt__FocusOptions20;
class tt__WideDynamicRangeOptions20;
class tt__WhiteBalanceOptions20;
class tt__ImagingOptions20;
class _timg2__GetOptionsResponse;
class tt__AbsoluteFocus;
class tt__RelativeFocus;
class tt__ContinuousFocus;
class tt__FocusMove;
class _timg2__Move;
class _timg2__MoveResponse;
class _timg2__Stop;
class _timg2__StopResponse;
class _timg2__GetStatus;
class tt__FocusStatus20;
class tt__ImagingStatus20;
class _timg2__GetStatusResponse;
class _timg2__GetMoveOptions;
class tt__AbsoluteFocusOptions;
class tt__RelativeFocusOptions20;
class tt__ContinuousFocusOptions;
class tt__MoveOptions20;
class _timg2__GetMoveOptionsResponse;
class _timg2__GetPresets;
class timg2__ImagingPreset;
class _timg2__GetPresetsResponse;
class _timg2__GetCurrentPreset;
class _timg2__GetCurrentPresetResponse;
class _timg2__SetCurrentPreset;
class _timg2__SetCurrentPresetResponse;
class _timg__GetImagingSettings;
class _timg__GetImagingSettingsResponse;
class _timg__SetImagingSettings;
class _timg__SetImagingSettingsResponse;
class _timg__GetOptions;
class _timg__GetOptionsResponse;
class _timg__Move;
class _timg__MoveResponse;
class _timg__GetMoveOptions;
class _timg__GetMoveOptionsResponse;
class _timg__GetStatus;
class _timg__GetStatusResponse;
class _timg__Stop;
class _timg__StopResponse;
class _tptz2__GetServiceCapabilities;
class tptz2__Capabilities;
class _tptz2__GetServiceCapabilitiesResponse;
class _tptz2__GetConfigurations;
class _tptz2__GetConfigurationsResponse;
class _tptz2__GetPresets;
class tt__PTZVector;
class tt__PTZPreset;
class _tptz2__GetPresetsResponse;
class _tptz2__SetPreset;
class _tptz2__SetPresetResponse;
class _tptz2__RemovePreset;
class _tptz2__RemovePresetResponse;
class _tptz2__GotoPreset;
class _tptz2__GotoPresetResponse;
class _tptz2__GetStatus;
class tt__PTZMoveStatus;
class tt__FieldOfView;
class tt__PTZStatus;
class _tptz2__GetStatusResponse;
class _tptz2__GetConfiguration;
class _tptz2__GetConfigurationResponse;
class _tptz2__GetNodes;
class tt__PTZSpaces;
class tt__PTZNode;
class _tptz2__GetNodesResponse;
class _tptz2__GetNode;
class _tptz2__GetNodeResponse;
class _tptz2__SetConfiguration;
class _tptz2__SetConfigurationResponse;
class _tptz2__GetConfigurationOptions;
class tt__DurationRange;
class tt__EFlipOptions;
class tt__ReverseOptions;
class tt__PTControlDirectionOptions;
class tt__PTZConfigurationOptions2;
class tt__PTZConfigurationOptions;
class _tptz2__GetConfigurationOptionsResponse;
class _tptz2__GotoHomePosition;
class _tptz2__GotoHomePositionResponse;
class _tptz2__SetHomePosition;
class _tptz2__SetHomePositionResponse;
class _tptz2__ContinuousMove;
class _tptz2__ContinuousMoveResponse;
class _tptz2__RelativeMove;
class _tptz2__RelativeMoveResponse;
class _tptz2__SendAuxiliaryCommand;
class _tptz2__SendAuxiliaryCommandResponse;
class _tptz2__AbsoluteMove;
class _tptz2__AbsoluteMoveResponse;
class _tptz2__GeoMove;
class _tptz2__GeoMoveResponse;
class _tptz2__Stop;
class _tptz2__StopResponse;
class _tptz2__GetPresetTours;
class tt__PTZPresetTourPresetDetail;
class tt__PTZPresetTourSpot;
class tt__PTZPresetTourStatus;
class tt__PTZPresetTourStartingCondition;
class tt__PresetTour;
class _tptz2__GetPresetToursResponse;
class _tptz2__GetPresetTour;
class _tptz2__GetPresetTourResponse;
class _tptz2__GetPresetTourOptions;
class tt__PTZPresetTourStartingConditionOptions;
class tt__PTZPresetTourPresetDetailOptions;
class tt__PTZPresetTourSpotOptions;
class tt__PTZPresetTourOptions;
class _tptz2__GetPresetTourOptionsResponse;
class _tptz2__CreatePresetTour;
class _tptz2__CreatePresetTourResponse;
class _tptz2__ModifyPresetTour;
class _tptz2__ModifyPresetTourResponse;
class _tptz2__OperatePresetTour;
class _tptz2__OperatePresetTourResponse;
class _tptz2__RemovePresetTour;
class _tptz2__RemovePresetTourResponse;
class _tptz2__GetCompatibleConfigurations;
class _tptz2__GetCompatibleConfigurationsResponse;
class _tptz__AbsoluteMove;
class _tptz__AbsoluteMoveResponse;
class _tptz__ContinuousMove;
class _tptz__ContinuousMoveResponse;
class _tptz__GetConfiguration;
class _tptz__GetConfigurationResponse;
class _tptz__GetConfigurationOptions;
class _tptz__GetConfigurationOptionsResponse;
class _tptz__GetConfigurations;
class _tptz__GetConfigurationsResponse;
class _tptz__GetNode;
class _tptz__GetNodeResponse;
class _tptz__GetNodes;
class _tptz__GetNodesResponse;
class _tptz__GetPresets;
class _tptz__GetPresetsResponse;
class _tptz__GetStatus;
class _tptz__GetStatusResponse;
class _tptz__GotoHomePosition;
class _tptz__GotoHomePositionResponse;
class _tptz__GotoPreset;
class _tptz__GotoPresetResponse;
class _tptz__RelativeMove;
class _tptz__RelativeMoveResponse;
class _tptz__RemovePreset;
class _tptz__RemovePresetResponse;
class _tptz__SendAuxiliaryCommand;
class _tptz__SendAuxiliaryCommandResponse;
class _tptz__SetConfiguration;
class _tptz__SetConfigurationResponse;
class _tptz__SetHomePosition;
class _tptz__SetHomePositionResponse;
class _tptz__SetPreset;
class _tptz__SetPresetResponse;
class _tptz__Stop;
class _tptz__StopResponse;
class _tev__GetServiceCapabilities;
class tev__Capabilities;
class _tev__GetServiceCapabilitiesResponse;
class _tev__CreatePullPointSubscription_SubscriptionPolicy;
class _tev__CreatePullPointSubscription;
class _tev__CreatePullPointSubscriptionResponse;
class _tev__GetEventProperties;
class _tev__GetEventPropertiesResponse;
class _tev__SetSynchronizationPoint;
class _tev__SetSynchronizationPointResponse;
class _tev__PullMessages;
class wsnt__TopicExpressionType;
class _wsnt__NotificationMessageHolderType_Message;
class wsnt__NotificationMessageHolderType;
class _tev__PullMessagesResponse;
class _tev__Seek;
class _tev__SeekResponse;
class _wsnt__Unsubscribe;
class _wsnt__UnsubscribeResponse;
class _wsnt__Renew;
class _wsnt__RenewResponse;
class _tae__GetSupportedAnalyticsModules;
class _tt__ItemListDescription_SimpleItemDescription;
class _tt__ItemListDescription_ElementItemDescription;
class tt__ItemListDescription;
class tt__MessageDescription;
class _tt__ConfigDescription_Messages;
class tt__ConfigDescription;
class tt__SupportedAnalyticsModules;
class _tae__GetSupportedAnalyticsModulesResponse;
class _tae__CreateAnalyticsModules;
class _tae__CreateAnalyticsModulesResponse;
class _tae__DeleteAnalyticsModules;
class _tae__DeleteAnalyticsModulesResponse;
class _tae__GetAnalyticsModules;
class _tae__GetAnalyticsModulesResponse;
class _tae__ModifyAnalyticsModules;
class _tae__ModifyAnalyticsModulesResponse;
class _tan__GetSupportedRules;
class tt__SupportedRules;
class _tan__GetSupportedRulesResponse;
class _tan__GetRules;
class _tan__GetRulesResponse;
class _tan__ModifyRules;
class _tan__ModifyRulesResponse;
class _tse__GetServiceCapabilities;
class tse__Capabilities;
class _tse__GetServiceCapabilitiesResponse;
class _tse__GetRecordingSummary;
class tt__RecordingSummary;
class _tse__GetRecordingSummaryResponse;
class _tse__GetRecordingInformation;
class tt__RecordingSourceInformation;
class tt__TrackInformation;
class tt__RecordingInformation;
class _tse__GetRecordingInformationResponse;
class _tse__GetMediaAttributes;
class tt__VideoAttributes;
class tt__AudioAttributes;
class tt__MetadataAttributes;
class tt__TrackAttributes;
class tt__MediaAttributes;
class _tse__GetMediaAttributesResponse;
class tt__SourceReference;
class tt__SearchScope;
class _tse__FindRecordings;
class _tse__FindRecordingsResponse;
class _tse__GetRecordingSearchResults;
class tt__FindRecordingResultList;
class _tse__GetRecordingSearchResultsResponse;
class tt__EventFilter;
class _tse__FindEvents;
class _tse__FindEventsResponse;
class _tse__GetEventSearchResults;
class tt__FindEventResult;
class tt__FindEventResultList;
class _tse__GetEventSearchResultsResponse;
class tt__PTZPositionFilter;
class tt__ReplayConfiguration;
class _tse__FindPTZPosition;
class _tse__FindPTZPositionResponse;
class _tse__GetPTZPositionSearchResults;
class tt__FindPTZPositionResult;
class tt__FindPTZPositionResultList;
class _tse__GetPTZPositionSearchResultsResponse;
class _tse__GetSearchState;
class _tse__GetSearchStateResponse;
class _tse__EndSearch;
class _tse__EndSearchResponse;
class tt__MetadataFilter;
class _tse__FindMetadata;
class _tse__FindMetadataResponse;
class _tse__GetMetadataSearchResults;
class tt__FindMetadataResult;
class tt__FindMetadataResultList;
class _tse__GetMetadataSearchResultsResponse;
class _trp__GetReplayUri;
class _trp__GetReplayUriResponse;
class tt__Transformation;
class tt__ObjectId;
class tt__ShapeDescriptor;
class tt__ColorCovariance;
class _tt__ColorDescriptor_ColorCluster;
class tt__ColorDescriptor;
class tt__ClassCandidate;
class tt__StringLikelihood;
class tt__ClassDescriptor;
class tt__VehicleInfo;
class tt__LicensePlateInfo;
class tt__BarcodeInfo;
class tt__SphericalCoordinate;
class tt__LabelInfo;
class tt__Appearance;
class _tt__Behaviour_Removed;
class _tt__Behaviour_Idle;
class tt__BehaviourExtension;
class tt__Behaviour;
class tt__Object;
class tt__Rename;
class tt__Split;
class tt__Merge;
class tt__ObjectTree;
class tt__AspectRatioTransformation;
class tt__Frame;
class tt__VideoAnalyticsStream;
class tt__PTZStream;
class tt__EventStream;
class tt__SensorData;
class tt__MetadataStream;
class _tt__Message;

#import "onvif_wsn.h"

typedef std::string tt__IntList;

typedef std::string tt__StringList;

typedef std::string tt__StringAttrList;

enum tt__SetDateTimeType
{
    tt__SetDateTimeType__Manual,
    tt__SetDateTimeType__NTP
};

enum tt__FactoryDefaultType
{
    tt__FactoryDefaultType__Hard,
    tt__FactoryDefaultType__Soft
};

enum tt__SystemLogType
{
    tt__SystemLogType__System,
    tt__SystemLogType__Access
};

enum tt__ScopeDefinition
{
    tt__ScopeDefinition__Fixed,
    tt__ScopeDefinition__Configurable
};

enum tt__DiscoveryMode
{
    tt__DiscoveryMode__Discoverable,
    tt__DiscoveryMode__NonDiscoverable
};

enum tt__NetworkHostType
{
    tt__NetworkHostType__IPv4,
    tt__NetworkHostType__IPv6,
    tt__NetworkHostType__DNS
};

typedef xsd__token tt__IPv4Address;

typedef xsd__token tt__IPv6Address;

typedef xsd__token tt__DNSName;

enum tt__UserLevel
{
    tt__UserLevel__Administrator,
    tt__UserLevel__Operator,
    tt__UserLevel__User,
    tt__UserLevel__Anonymous,
    tt__UserLevel__Extended
};

enum tt__CapabilityCategory
{
    tt__CapabilityCategory__All,
    tt__CapabilityCategory__Analytics,
    tt__CapabilityCategory__Device,
    tt__CapabilityCategory__Events,
    tt__CapabilityCategory__Imaging,
    tt__CapabilityCategory__Media,
    tt__CapabilityCategory__PTZ
};

enum tt__IPType
{
    tt__IPType__IPv4,
    tt__IPType__IPv6
};

enum tt__DynamicDNSType
{
    tt__DynamicDNSType__NoUpdate,
    tt__DynamicDNSType__ClientUpdates,
    tt__DynamicDNSType__ServerUpdates
};

typedef std::string tt__ReferenceToken;

typedef xsd__token tt__HwAddress;

enum tt__Duplex
{
    tt__Duplex__Full,
    tt__Duplex__Half
};

typedef int tt__IANA_IfTypes;

enum tt__IPv6DHCPConfiguration
{
    tt__IPv6DHCPConfiguration__Auto,
    tt__IPv6DHCPConfiguration__Stateful,
    tt__IPv6DHCPConfiguration__Stateless,
    tt__IPv6DHCPConfiguration__Off
};

enum tt__NetworkProtocolType
{
    tt__NetworkProtocolType__HTTP,
    tt__NetworkProtocolType__HTTPS,
    tt__NetworkProtocolType__RTSP
};

enum tt__IPAddressFilterType
{
    tt__IPAddressFilterType__Allow,
    tt__IPAddressFilterType__Deny
};

enum tt__RelayMode
{
    tt__RelayMode__Monostable,
    tt__RelayMode__Bistable
};

enum tt__RelayIdleState
{
    tt__RelayIdleState__closed,
    tt__RelayIdleState__open
};

enum tt__RelayLogicalState
{
    tt__RelayLogicalState__active,
    tt__RelayLogicalState__inactive
};

typedef std::string tt__AuxiliaryData;

typedef xsd__hexBinary tt__Dot11SSIDType;

enum tt__Dot11Cipher
{
    tt__Dot11Cipher__CCMP,
    tt__Dot11Cipher__TKIP,
    tt__Dot11Cipher__Any,
    tt__Dot11Cipher__Extended
};

enum tt__Dot11SignalStrength
{
    tt__Dot11SignalStrength__None,
    tt__Dot11SignalStrength__Very_USCOREx0020Bad,
    tt__Dot11SignalStrength__Bad,
    tt__Dot11SignalStrength__Good,
    tt__Dot11SignalStrength__Very_USCOREx0020Good,
    tt__Dot11SignalStrength__Extended
};

enum tt__Dot11AuthAndMangementSuite
{
    tt__Dot11AuthAndMangementSuite__None,
    tt__Dot11AuthAndMangementSuite__Dot1X,
    tt__Dot11AuthAndMangementSuite__PSK,
    tt__Dot11AuthAndMangementSuite__Extended
};

enum tt__BacklightCompensationMode
{
    tt__BacklightCompensationMode__OFF,
    tt__BacklightCompensationMode__ON
};

enum tt__ExposureMode
{
    tt__ExposureMode__AUTO,
    tt__ExposureMode__MANUAL
};

enum tt__ExposurePriority
{
    tt__ExposurePriority__LowNoise,
    tt__ExposurePriority__FrameRate
};

enum tt__AutoFocusMode
{
    tt__AutoFocusMode__AUTO,
    tt__AutoFocusMode__MANUAL
};

enum tt__IrCutFilterMode
{
    tt__IrCutFilterMode__ON,
    tt__IrCutFilterMode__OFF,
    tt__IrCutFilterMode__AUTO
};

enum tt__WideDynamicMode
{
    tt__WideDynamicMode__OFF,
    tt__WideDynamicMode__ON
};

enum tt__WhiteBalanceMode
{
    tt__WhiteBalanceMode__AUTO,
    tt__WhiteBalanceMode__MANUAL
};

typedef std::string tt__Name;

enum tt__VideoEncoding
{
    tt__VideoEncoding__JPEG,
    tt__VideoEncoding__MPEG4,
    tt__VideoEncoding__H264
};

enum tt__Mpeg4Profile
{
    tt__Mpeg4Profile__SP,
    tt__Mpeg4Profile__ASP
};

enum tt__H264Profile
{
    tt__H264Profile__Baseline,
    tt__H264Profile__Main,
    tt__H264Profile__Extended,
    tt__H264Profile__High
};

enum tt__AudioEncoding
{
    tt__AudioEncoding__G711,
    tt__AudioEncoding__G726,
    tt__AudioEncoding__AAC
};

enum tt__StreamType
{
    tt__StreamType__RTP_Unicast,
    tt__StreamType__RTP_Multicast
};

enum tt__TransportProtocol
{
    tt__TransportProtocol__UDP,
    tt__TransportProtocol__TCP,
    tt__TransportProtocol__RTSP,
    tt__TransportProtocol__HTTP
};

typedef std::string tt__Description;

enum tt__OSDType
{
    tt__OSDType__Text,
    tt__OSDType__Image,
    tt__OSDType__Extended
};

enum tt__ReceiverMode
{
    tt__ReceiverMode__AutoConnect,
    tt__ReceiverMode__AlwaysConnect,
    tt__ReceiverMode__NeverConnect,
    tt__ReceiverMode__Unknown
};

typedef std::string tt__FloatList;

enum tt__DigitalIdleState
{
    tt__DigitalIdleState__closed,
    tt__DigitalIdleState__open
};

enum tt__ImageStabilizationMode
{
    tt__ImageStabilizationMode__OFF,
    tt__ImageStabilizationMode__ON,
    tt__ImageStabilizationMode__AUTO,
    tt__ImageStabilizationMode__Extended
};

enum tt__MoveStatus
{
    tt__MoveStatus__IDLE,
    tt__MoveStatus__MOVING,
    tt__MoveStatus__UNKNOWN
};

enum tt__EFlipMode
{
    tt__EFlipMode__OFF,
    tt__EFlipMode__ON,
    tt__EFlipMode__Extended
};

enum tt__ReverseMode
{
    tt__ReverseMode__OFF,
    tt__ReverseMode__ON,
    tt__ReverseMode__AUTO,
    tt__ReverseMode__Extended
};

enum tt__PTZPresetTourState
{
    tt__PTZPresetTourState__Idle,
    tt__PTZPresetTourState__Touring,
    tt__PTZPresetTourState__Paused,
    tt__PTZPresetTourState__Extended
};

enum tt__PTZPresetTourDirection
{
    tt__PTZPresetTourDirection__Forward,
    tt__PTZPresetTourDirection__Backward,
    tt__PTZPresetTourDirection__Extended
};

enum tt__PTZPresetTourOperation
{
    tt__PTZPresetTourOperation__Start,
    tt__PTZPresetTourOperation__Stop,
    tt__PTZPresetTourOperation__Pause,
    tt__PTZPresetTourOperation__Extended
};

typedef tt__ReferenceToken tt__RecordingReference;

typedef tt__ReferenceToken tt__TrackReference;

enum tt__TrackType
{
    tt__TrackType__Video,
    tt__TrackType__Audio,
    tt__TrackType__Metadata,
    tt__TrackType__Extended
};

enum tt__RecordingStatus
{
    tt__RecordingStatus__Initiated,
    tt__RecordingStatus__Recording,
    tt__RecordingStatus__Stopped,
    tt__RecordingStatus__Removing,
    tt__RecordingStatus__Removed,
    tt__RecordingStatus__Unknown
};

typedef std::string tt__XPathExpression;

typedef tt__ReferenceToken tt__JobToken;

enum tt__SearchState
{
    tt__SearchState__Queued,
    tt__SearchState__Searching,
    tt__SearchState__Completed,
    tt__SearchState__Unknown
};

enum tt__ClassType
{
    tt__ClassType__Animal,
    tt__ClassType__Face,
    tt__ClassType__Human,
    tt__ClassType__Vehical,
    tt__ClassType__Other
};

enum tt__PropertyOperation
{
    tt__PropertyOperation__Initialized,
    tt__PropertyOperation__Deleted,
    tt__PropertyOperation__Changed
};

class tt__OnvifVersion
{
  public:
    int Major 1;
    int Minor 1;
};

class tt__TimeZone
{
  public:
    xsd__token TZ 1;
};

class tt__Time
{
  public:
    int Hour 1;
    int Minute 1;
    int Second 1;
};

class tt__Date
{
  public:
    int Year 1;
    int Month 1;
    int Day 1;
};

class tt__DateTime
{
  public:
    tt__Time* Time 1;
    tt__Date* Date 1;
};

class tt__SystemDateTime
{
  public:
    enum tt__SetDateTimeType DateTimeType 1;
    bool DaylightSavings 1;
    tt__TimeZone* TimeZone 0;
    tt__DateTime* UTCDateTime 0;
    tt__DateTime* LocalDateTime 0;
    xsd__anyType* Extension 0;
};

class tt__AttachmentData
{
  public:
};

class tt__BackupFile
{
  public:
    std::string Name 1;
    tt__AttachmentData* Data 1;
};

class tt__SystemLog
{
  public:
    tt__AttachmentData* Binary 0;
    std::string* String 0;
};

class tt__SupportInformation
{
  public:
    tt__AttachmentData* Binary 0;
    std::string* String 0;
};

class tt__Scope
{
  public:
    enum tt__ScopeDefinition ScopeDef 1;
    xsd__anyURI ScopeItem 1;
};

class tt__NetworkHost
{
  public:
    enum tt__NetworkHostType Type 1;
    tt__IPv4Address* IPv4Address 0;
    tt__IPv6Address* IPv6Address 0;
    tt__DNSName* DNSname 0;
    xsd__anyType* Extension 0;
};

class tt__RemoteUser
{
  public:
    std::string Username 1;
    std::string* Password 0;
    bool UseDerivedPassword 1;
};

class tt__User
{
  public:
    std::string Username 1;
    std::string* Password 0;
    enum tt__UserLevel UserLevel 1;
    xsd__anyType* Extension 0;
};

class tt__AnalyticsCapabilities
{
  public:
    xsd__anyURI XAddr 1;
    bool RuleSupport 1;
    bool AnalyticsModuleSupport 1;
};

class tt__NetworkCapabilities
{
  public:
    bool* IPFilter 0;
    bool* ZeroConfiguration 0;
    bool* IPVersion6 0;
    bool* DynDNS 0;
    xsd__anyType* Extension 0;
};

class tt__SystemCapabilities
{
  public:
    bool DiscoveryResolve 1;
    bool DiscoveryBye 1;
    bool RemoteDiscovery 1;
    bool SystemBackup 1;
    bool SystemLogging 1;
    bool FirmwareUpgrade 1;
    std::vector<tt__OnvifVersion*> SupportedVersions 1;
    xsd__anyType* Extension 0;
};

class tt__IOCapabilities
{
  public:
    int* InputConnectors 0;
    int* RelayOutputs 0;
    xsd__anyType* Extension 0;
};

class tt__SecurityCapabilities
{
  public:
    bool TLS1_x002e1 1;
    bool TLS1_x002e2 1;
    bool OnboardKeyGeneration 1;
    bool AccessPolicyConfig 1;
    bool X_x002e509Token 1;
    bool SAMLToken 1;
    bool KerberosToken 1;
    bool RELToken 1;
    xsd__anyType* Extension 0;
};

class tt__DeviceCapabilities
{
  public:
    xsd__anyURI XAddr 1;
    tt__NetworkCapabilities* Network 0;
    tt__SystemCapabilities* System 0;
    tt__IOCapabilities* IO 0;
    tt__SecurityCapabilities* Security 0;
    xsd__anyType* Extension 0;
};

class tt__EventCapabilities
{
  public:
    xsd__anyURI XAddr 1;
    bool WSSubscriptionPolicySupport 1;
    bool WSPullPointSupport 1;
    bool WSPausableSubscriptionManagerInterfaceSupport 1;
};

class tt__ImagingCapabilities
{
  public:
    xsd__anyURI XAddr 1;
};

class tt__RealTimeStreamingCapabilities
{
  public:
    bool* RTPMulticast 0;
    bool* RTP_USCORETCP 0;
    bool* RTP_USCORERTSP_USCORETCP 0;
    xsd__anyType* Extension 0;
};

class tt__MediaCapabilities
{
  public:
    xsd__anyURI XAddr 1;
    tt__RealTimeStreamingCapabilities* StreamingCapabilities 1;
    xsd__anyType* Extension 0;
};

class tt__PTZCapabilities
{
  public:
    xsd__anyURI XAddr 1;
};

class tt__DeviceIOCapabilities
{
  public:
    xsd__anyURI XAddr 1;
    int VideoSources 1;
    int VideoOutputs 1;
    int AudioSources 1;
    int AudioOutputs 1;
    int RelayOutputs 1;
};

class tt__DisplayCapabilities
{
  public:
    xsd__anyURI XAddr 1;
    bool FixedLayout 1;
};

class tt__RecordingCapabilities
{
  public:
    xsd__anyURI XAddr 1;
    bool ReceiverSource 1;
    bool MediaProfileSource 1;
    bool DynamicRecordings 1;
    bool DynamicTracks 1;
    int MaxStringLength 1;
};

class tt__SearchCapabilities
{
  public:
    xsd__anyURI XAddr 1;
    bool MetadataSearch 1;
    bool* NLSearch 0;
    bool* ImageSearch 0;
};

class tt__ReplayCapabilities
{
  public:
    xsd__anyURI XAddr 1;
};

class tt__ReceiverCapabilities
{
  public:
    xsd__anyURI XAddr 1;
    bool RTP_USCOREMulticast 1;
    bool RTP_USCORETCP 1;
    bool RTP_USCORERTSP_USCORETCP 1;
    int SupportedReceivers 1;
    int MaximumRTSPURILength 1;
};

class tt__AnalyticsDeviceCapabilities
{
  public:
    xsd__anyURI XAddr 1;
    bool* RuleSupport 0;
    xsd__anyType* Extension 0;
};

class tt__CapabilitiesExtension2
{
  public:
};

class tt__CapabilitiesExtension
{
  public:
    tt__DeviceIOCapabilities* DeviceIO 0;
    tt__DisplayCapabilities* Display 0;
    tt__RecordingCapabilities* Recording 0;
    tt__SearchCapabilities* Search 0;
    tt__ReplayCapabilities* Replay 0;
    tt__ReceiverCapabilities* Receiver 0;
    tt__AnalyticsDeviceCapabilities* AnalyticsDevice 0;
    tt__CapabilitiesExtension2* Extensions 0;
};

class tt__Capabilities
{
  public:
    tt__AnalyticsCapabilities* Analytics 0;
    tt__DeviceCapabilities* Device 0;
    tt__EventCapabilities* Events 0;
    tt__ImagingCapabilities* Imaging 0;
    tt__MediaCapabilities* Media 0;
    tt__PTZCapabilities* PTZ 0;
    tt__CapabilitiesExtension* Extension 0;
};

class tt__HostnameInformation
{
  public:
    bool FromDHCP 1;
    xsd__token* Name 0;
    xsd__anyType* Extension 0;
};

class tt__IPAddress
{
  public:
    enum tt__IPType Type 1;
    tt__IPv4Address* IPv4Address 0;
    tt__IPv6Address* IPv6Address 0;
};

class tt__DNSInformation
{
  public:
    bool FromDHCP 1;
    std::vector<xsd__token> SearchDomain 0;
    std::vector<tt__IPAddress*> DNSFromDHCP 0;
    std::vector<tt__IPAddress*> DNSManual 0;
    xsd__anyType* Extension 0;
};

class tt__NTPInformation
{
  public:
    bool FromDHCP 1;
    std::vector<tt__NetworkHost*> NTPFromDHCP 0;
    std::vector<tt__NetworkHost*> NTPManual 0;
    xsd__anyType* Extension 0;
};

class tt__DynamicDNSInformation
{
  public:
    enum tt__DynamicDNSType Type 1;
    tt__DNSName* Name 0;
    xsd__duration* TTL 0;
    xsd__anyType* Extension 0;
};

class tt__DeviceEntity
{
  public:
  @ tt__ReferenceToken token 1;
};

class tt__NetworkInterfaceInfo
{
  public:
    std::string* Name 0;
    tt__HwAddress HwAddress 1;
    int* MTU 0;
};

class tt__NetworkInterfaceConnectionSetting
{
  public:
    bool AutoNegotiation 1;
    int Speed 1;
    enum tt__Duplex Duplex 1;
};

class tt__NetworkInterfaceLink
{
  public:
    tt__NetworkInterfaceConnectionSetting* AdminSettings 1;
    tt__NetworkInterfaceConnectionSetting* OperSettings 1;
    tt__IANA_IfTypes InterfaceType 1;
};

class tt__PrefixedIPv4Address
{
  public:
    tt__IPv4Address Address 1;
    int PrefixLength 1;
};

class tt__IPv4Configuration
{
  public:
    std::vector<tt__PrefixedIPv4Address*> Manual 0;
    tt__PrefixedIPv4Address* LinkLocal 0;
    tt__PrefixedIPv4Address* FromDHCP 0;
    bool DHCP 1;
};

class tt__IPv4NetworkInterface
{
  public:
    bool Enabled 1;
    tt__IPv4Configuration* Config 1;
};

class tt__PrefixedIPv6Address
{
  public:
    tt__IPv6Address Address 1;
    int PrefixLength 1;
};

class tt__IPv6Configuration
{
  public:
    bool* AcceptRouterAdvert 0;
    enum tt__IPv6DHCPConfiguration DHCP 1;
    std::vector<tt__PrefixedIPv6Address*> Manual 0;
    std::vector<tt__PrefixedIPv6Address*> LinkLocal 0;
    std::vector<tt__PrefixedIPv6Address*> FromDHCP 0;
    std::vector<tt__PrefixedIPv6Address*> FromRA 0;
    xsd__anyType* Extension 0;
};

class tt__IPv6NetworkInterface
{
  public:
    bool Enabled 1;
    tt__IPv6Configuration* Config 0;
};

class tt__NetworkInterface : public tt__DeviceEntity
{
  public:
    bool Enabled 1;
    tt__NetworkInterfaceInfo* Info 0;
    tt__NetworkInterfaceLink* Link 0;
    tt__IPv4NetworkInterface* IPv4 0;
    tt__IPv6NetworkInterface* IPv6 0;
    xsd__anyType* Extension 0;
};

class tt__IPv4NetworkInterfaceSetConfiguration
{
  public:
    bool* Enabled 0;
    std::vector<tt__PrefixedIPv4Address*> Manual 0;
    bool* DHCP 0;
};

class tt__IPv6NetworkInterfaceSetConfiguration
{
  public:
    bool* Enabled 0;
    bool* AcceptRouterAdvert 0;
    std::vector<tt__PrefixedIPv6Address*> Manual 0;
    enum tt__IPv6DHCPConfiguration* DHCP 0;
};

class tt__NetworkInterfaceSetConfiguration
{
  public:
    bool* Enabled 0;
    tt__NetworkInterfaceConnectionSetting* Link 0;
    int* MTU 0;
    tt__IPv4NetworkInterfaceSetConfiguration* IPv4 0;
    tt__IPv6NetworkInterfaceSetConfiguration* IPv6 0;
    xsd__anyType* Extension 0;
};

class tt__NetworkProtocol
{
  public:
    enum tt__NetworkProtocolType Name 1;
    bool Enabled 1;
    std::vector<int> Port 1;
    xsd__anyType* Extension 0;
};

class tt__NetworkGateway
{
  public:
    std::vector<tt__IPv4Address> IPv4Address 0;
    std::vector<tt__IPv6Address> IPv6Address 0;
};

class tt__NetworkZeroConfiguration
{
  public:
    tt__ReferenceToken InterfaceToken 1;
    bool Enabled 1;
    std::vector<tt__IPv4Address> Addresses 0;
    xsd__anyType* Extension 0;
};

class tt__IPAddressFilter
{
  public:
    enum tt__IPAddressFilterType Type 1;
    std::vector<tt__PrefixedIPv4Address*> IPv4Address 0;
    std::vector<tt__PrefixedIPv6Address*> IPv6Address 0;
    xsd__anyType* Extension 0;
};

class tt__BinaryData
{
  public:
    xsd__base64Binary* Data 1;
};

class tt__Certificate
{
  public:
    xsd__token CertificateID 1;
    tt__BinaryData* Certificate 1;
};

class tt__CertificateStatus
{
  public:
    xsd__token CertificateID 1;
    bool Status 1;
};

class tt__RelayOutputSettings
{
  public:
    enum tt__RelayMode Mode 1;
    xsd__duration DelayTime 1;
    enum tt__RelayIdleState IdleState 1;
};

class tt__RelayOutput : public tt__DeviceEntity
{
  public:
    tt__RelayOutputSettings* Properties 1;
};

class tt__CertificateWithPrivateKey
{
  public:
    xsd__token* CertificateID 0;
    tt__BinaryData* Certificate 1;
    tt__BinaryData* PrivateKey 1;
};

class tt__CertificateUsage
{
  public:
    std::string __item;
  @ bool Critical 1;
};

class tt__DateTimeRange
{
  public:
    xsd__dateTime From 1;
    xsd__dateTime Until 1;
};

class tt__CertificateInformation
{
  public:
    xsd__token CertificateID 1;
    std::string* IssuerDN 0;
    std::string* SubjectDN 0;
    tt__CertificateUsage* KeyUsage 0;
    tt__CertificateUsage* ExtendedKeyUsage 0;
    int* KeyLength 0;
    std::string* Version 0;
    std::string* SerialNum 0;
    std::string* SignatureAlgorithm 0;
    tt__DateTimeRange* Validity 0;
    xsd__anyType* Extension 0;
};

class tt__TLSConfiguration
{
  public:
    xsd__token CertificateID 1;
};

class tt__EAPMethodConfiguration
{
  public:
    tt__TLSConfiguration* TLSConfiguration 0;
    std::string* Password 0;
    xsd__anyType* Extension 0;
};

class tt__Dot1XConfiguration
{
  public:
    tt__ReferenceToken Dot1XConfigurationToken 1;
    std::string Identity 1;
    std::string* AnonymousID 0;
    int EAPMethod 1;
    std::vector<xsd__token> CACertificateID 0;
    tt__EAPMethodConfiguration* EAPMethodConfiguration 0;
    xsd__anyType* Extension 0;
};

class tt__Dot11Capabilities
{
  public:
    bool TKIP 1;
    bool ScanAvailableNetworks 1;
    bool MultipleConfiguration 1;
    bool AdHocStationMode 1;
    bool WEP 1;
};

class tt__Dot11Status
{
  public:
    tt__Dot11SSIDType SSID 1;
    std::string* BSSID 0;
    enum tt__Dot11Cipher* PairCipher 0;
    enum tt__Dot11Cipher* GroupCipher 0;
    enum tt__Dot11SignalStrength* SignalStrength 0;
    tt__ReferenceToken ActiveConfigAlias 1;
};

class tt__Dot11AvailableNetworks
{
  public:
    tt__Dot11SSIDType SSID 1;
    std::string* BSSID 0;
    std::vector<enum tt__Dot11AuthAndMangementSuite> AuthAndMangementSuite 0;
    std::vector<enum tt__Dot11Cipher> PairCipher 0;
    std::vector<enum tt__Dot11Cipher> GroupCipher 0;
    enum tt__Dot11SignalStrength* SignalStrength 0;
    xsd__anyType* Extension 0;
};

class tt__SystemLogUri
{
  public:
    enum tt__SystemLogType Type 1;
    xsd__anyURI Uri 1;
};

class tt__SystemLogUriList
{
  public:
    std::vector<tt__SystemLogUri*> SystemLog 0;
};

class tt__GeoLocation
{
  public:
  @ double* lon 0;
  @ double* lat 0;
  @ float* elevation 0;
};

class tt__GeoOrientation
{
  public:
  @ float* roll 0;
  @ float* pitch 0;
  @ float* yaw 0;
};

class tt__LocalLocation
{
  public:
  @ float* x 0;
  @ float* y 0;
  @ float* z 0;
};

class tt__LocalOrientation
{
  public:
  @ float* pan 0;
  @ float* tilt 0;
  @ float* roll 0;
};

class tt__LocationEntity
{
  public:
    tt__GeoLocation* GeoLocation 0;
    tt__GeoOrientation* GeoOrientation 0;
    tt__LocalLocation* LocalLocation 0;
    tt__LocalOrientation* LocalOrientation 0;
  @ std::string* Entity 0;
  @ tt__ReferenceToken* Token 0;
  @ bool* Fixed 0;
  @ xsd__anyURI* GeoSource 0;
  @ bool* AutoGeo 0;
};

class tt__VideoResolution
{
  public:
    int Width 1;
    int Height 1;
};

class tt__BacklightCompensation
{
  public:
    enum tt__BacklightCompensationMode Mode 1;
    float Level 1;
};

class tt__Rectangle
{
  public:
  @ float bottom 1;
  @ float top 1;
  @ float right 1;
  @ float left 1;
};

class tt__Exposure
{
  public:
    enum tt__ExposureMode Mode 1;
    enum tt__ExposurePriority Priority 1;
    tt__Rectangle* Window 1;
    float MinExposureTime 1;
    float MaxExposureTime 1;
    float MinGain 1;
    float MaxGain 1;
    float MinIris 1;
    float MaxIris 1;
    float ExposureTime 1;
    float Gain 1;
    float Iris 1;
};

class tt__FocusConfiguration
{
  public:
    enum tt__AutoFocusMode AutoFocusMode 1;
    float DefaultSpeed 1;
    float NearLimit 1;
    float FarLimit 1;
};

class tt__WideDynamicRange
{
  public:
    enum tt__WideDynamicMode Mode 1;
    float Level 1;
};

class tt__WhiteBalance
{
  public:
    enum tt__WhiteBalanceMode Mode 1;
    float CrGain 1;
    float CbGain 1;
};

class tt__ImagingSettings
{
  public:
    tt__BacklightCompensation* BacklightCompensation 0;
    float* Brightness 0;
    float* ColorSaturation 0;
    float* Contrast 0;
    tt__Exposure* Exposure 0;
    tt__FocusConfiguration* Focus 0;
    enum tt__IrCutFilterMode* IrCutFilter 0;
    float* Sharpness 0;
    tt__WideDynamicRange* WideDynamicRange 0;
    tt__WhiteBalance* WhiteBalance 0;
    xsd__anyType* Extension 0;
};

class tt__VideoSource : public tt__DeviceEntity
{
  public:
    float Framerate 1;
    tt__VideoResolution* Resolution 1;
    tt__ImagingSettings* Imaging 0;
    xsd__anyType* Extension 0;
};

class tt__AudioSource : public tt__DeviceEntity
{
  public:
    int Channels 1;
};

class tt__AudioOutput : public tt__DeviceEntity
{
  public:
};

class tt__ConfigurationEntity
{
  public:
    tt__Name Name 1;
    int UseCount 1;
  @ tt__ReferenceToken token 1;
};

class tt__IntRectangle
{
  public:
  @ int x 1;
  @ int y 1;
  @ int width 1;
  @ int height 1;
};

class tt__VideoSourceConfiguration : public tt__ConfigurationEntity
{
  public:
    tt__ReferenceToken SourceToken 1;
    tt__IntRectangle* Bounds 1;
    xsd__anyType* Extension 0;
  @ std::string* ViewMode 0;
};

class tt__AudioSourceConfiguration : public tt__ConfigurationEntity
{
  public:
    tt__ReferenceToken SourceToken 1;
};

class tt__VideoRateControl
{
  public:
    int FrameRateLimit 1;
    int EncodingInterval 1;
    int BitrateLimit 1;
};

class tt__Mpeg4Configuration
{
  public:
    int GovLength 1;
    enum tt__Mpeg4Profile Mpeg4Profile 1;
};

class tt__H264Configuration
{
  public:
    int GovLength 1;
    enum tt__H264Profile H264Profile 1;
};

class tt__MulticastConfiguration
{
  public:
    tt__IPAddress* Address 1;
    int Port 1;
    int TTL 1;
    bool AutoStart 1;
};

class tt__VideoEncoderConfiguration : public tt__ConfigurationEntity
{
  public:
    enum tt__VideoEncoding Encoding 1;
    tt__VideoResolution* Resolution 1;
    float Quality 1;
    tt__VideoRateControl* RateControl 0;
    tt__Mpeg4Configuration* MPEG4 0;
    tt__H264Configuration* H264 0;
    tt__MulticastConfiguration* Multicast 1;
    xsd__duration SessionTimeout 1;
  @ bool* GuaranteedFrameRate 0;
};

class tt__AudioEncoderConfiguration : public tt__ConfigurationEntity
{
  public:
    enum tt__AudioEncoding Encoding 1;
    int Bitrate 1;
    int SampleRate 1;
    tt__MulticastConfiguration* Multicast 1;
    xsd__duration SessionTimeout 1;
};

class _tt__ItemList_SimpleItem
{
  public:
  @ std::string Name 1;
  @ xsd__anySimpleType Value 1;
};

class _tt__ItemList_ElementItem
{
  public:
    std::vector<xsd__anyType> __any 0;
  @ std::string Name 1;
};

class tt__ItemList
{
  public:
    std::vector<_tt__ItemList_SimpleItem*> SimpleItem 0;
    std::vector<_tt__ItemList_ElementItem*> ElementItem 0;
    xsd__anyType* Extension 0;
};

class tt__Config
{
  public:
    tt__ItemList* Parameters 1;
  @ std::string Name 1;
  @ xsd__QName Type 1;
};

class tt__AnalyticsEngineConfiguration
{
  public:
    std::vector<tt__Config*> AnalyticsModule 0;
    xsd__anyType* Extension 0;
};

class tt__RuleEngineConfiguration
{
  public:
    std::vector<tt__Config*> Rule 0;
    xsd__anyType* Extension 0;
};

class tt__VideoAnalyticsConfiguration : public tt__ConfigurationEntity
{
  public:
    tt__AnalyticsEngineConfiguration* AnalyticsEngineConfiguration 1;
    tt__RuleEngineConfiguration* RuleEngineConfiguration 1;
};

class tt__Vector2D
{
  public:
  @ float x 1;
  @ float y 1;
  @ xsd__anyURI* space 0;
};

class tt__Vector1D
{
  public:
  @ float x 1;
  @ xsd__anyURI* space 0;
};

class tt__PTZSpeed
{
  public:
    tt__Vector2D* PanTilt 0;
    tt__Vector1D* Zoom 0;
};

class tt__FloatRange
{
  public:
    float Min 1;
    float Max 1;
};

class tt__Space2DDescription
{
  public:
    xsd__anyURI URI 1;
    tt__FloatRange* XRange 1;
    tt__FloatRange* YRange 1;
};

class tt__PanTiltLimits
{
  public:
    tt__Space2DDescription* Range 1;
};

class tt__Space1DDescription
{
  public:
    xsd__anyURI URI 1;
    tt__FloatRange* XRange 1;
};

class tt__ZoomLimits
{
  public:
    tt__Space1DDescription* Range 1;
};

class tt__PTZConfiguration : public tt__ConfigurationEntity
{
  public:
    tt__ReferenceToken NodeToken 1;
    xsd__anyURI* DefaultAbsolutePantTiltPositionSpace 0;
    xsd__anyURI* DefaultAbsoluteZoomPositionSpace 0;
    xsd__anyURI* DefaultRelativePanTiltTranslationSpace 0;
    xsd__anyURI* DefaultRelativeZoomTranslationSpace 0;
    xsd__anyURI* DefaultContinuousPanTiltVelocitySpace 0;
    xsd__anyURI* DefaultContinuousZoomVelocitySpace 0;
    tt__PTZSpeed* DefaultPTZSpeed 0;
    xsd__duration* DefaultPTZTimeout 0;
    tt__PanTiltLimits* PanTiltLimits 0;
    tt__ZoomLimits* ZoomLimits 0;
    xsd__anyType* Extension 0;
  @ int* MoveRamp 0;
  @ int* PresetRamp 0;
  @ int* PresetTourRamp 0;
};

class tt__PTZFilter
{
  public:
    bool Status 1;
    bool Position 1;
    bool* FieldOfView 0;
};

class _tt__EventSubscription_SubscriptionPolicy
{
  public:
};

class tt__EventSubscription
{
  public:
    wsnt__FilterType* Filter 0;
    _tt__EventSubscription_SubscriptionPolicy* SubscriptionPolicy 0;
};

class tt__SensorDataFilter
{
  public:
    std::vector<std::string> SensorID 0;
    std::vector<std::string> Type 0;
};

class tt__MetadataConfiguration : public tt__ConfigurationEntity
{
  public:
    tt__PTZFilter* PTZStatus 0;
    tt__EventSubscription* Events 0;
    bool* Analytics 0;
    tt__MulticastConfiguration* Multicast 1;
    xsd__duration SessionTimeout 1;
    tt__AnalyticsEngineConfiguration* AnalyticsEngineConfiguration 0;
    tt__SensorDataFilter* SensorData 0;
    xsd__anyType* Extension 0;
  @ std::string* CompressionType 0;
  @ bool* GeoLocation 0;
  @ bool* ShapePolygon 0;
  @ std::string* SecureStreamingProtocolAlgorithm 0;
};

class tt__Profile
{
  public:
    tt__Name Name 1;
    tt__VideoSourceConfiguration* VideoSourceConfiguration 0;
    tt__AudioSourceConfiguration* AudioSourceConfiguration 0;
    tt__VideoEncoderConfiguration* VideoEncoderConfiguration 0;
    tt__AudioEncoderConfiguration* AudioEncoderConfiguration 0;
    tt__VideoAnalyticsConfiguration* VideoAnalyticsConfiguration 0;
    tt__PTZConfiguration* PTZConfiguration 0;
    tt__MetadataConfiguration* MetadataConfiguration 0;
    xsd__anyType* Extension 0;
  @ tt__ReferenceToken token 1;
  @ bool* fixed 0;
};

class tt__AudioOutputConfiguration : public tt__ConfigurationEntity
{
  public:
    tt__ReferenceToken OutputToken 1;
    xsd__anyURI* SendPrimacy 0;
    int OutputLevel 1;
};

class tt__AudioDecoderConfiguration : public tt__ConfigurationEntity
{
  public:
};

class tt__IntRange
{
  public:
    int Min 1;
    int Max 1;
};

class tt__IntRectangleRange
{
  public:
    tt__IntRange* XRange 1;
    tt__IntRange* YRange 1;
    tt__IntRange* WidthRange 1;
    tt__IntRange* HeightRange 1;
};

class tt__VideoSourceConfigurationOptions
{
  public:
    tt__IntRectangleRange* BoundsRange 1;
    std::vector<tt__ReferenceToken> VideoSourceTokensAvailable 1;
    xsd__anyType* Extension 0;
  @ int* MaximumNumberOfProfiles 0;
};

class tt__JpegOptions
{
  public:
    std::vector<tt__VideoResolution*> ResolutionsAvailable 1;
    tt__IntRange* FrameRateRange 1;
    tt__IntRange* EncodingIntervalRange 1;
};

class tt__Mpeg4Options
{
  public:
    std::vector<tt__VideoResolution*> ResolutionsAvailable 1;
    tt__IntRange* GovLengthRange 1;
    tt__IntRange* FrameRateRange 1;
    tt__IntRange* EncodingIntervalRange 1;
    std::vector<enum tt__Mpeg4Profile> Mpeg4ProfilesSupported 1;
};

class tt__H264Options
{
  public:
    std::vector<tt__VideoResolution*> ResolutionsAvailable 1;
    tt__IntRange* GovLengthRange 1;
    tt__IntRange* FrameRateRange 1;
    tt__IntRange* EncodingIntervalRange 1;
    std::vector<enum tt__H264Profile> H264ProfilesSupported 1;
};

class tt__VideoEncoderConfigurationOptions
{
  public:
    tt__IntRange* QualityRange 1;
    tt__JpegOptions* JPEG 0;
    tt__Mpeg4Options* MPEG4 0;
    tt__H264Options* H264 0;
    xsd__anyType* Extension 0;
  @ bool* GuaranteedFrameRateSupported 0;
};

class tt__AudioSourceConfigurationOptions
{
  public:
    std::vector<tt__ReferenceToken> InputTokensAvailable 1;
    xsd__anyType* Extension 0;
};

class tt__IntItems
{
  public:
    std::vector<int> Items 0;
};

class tt__AudioEncoderConfigurationOption
{
  public:
    enum tt__AudioEncoding Encoding 1;
    tt__IntItems* BitrateList 1;
    tt__IntItems* SampleRateList 1;
};

class tt__AudioEncoderConfigurationOptions
{
  public:
    std::vector<tt__AudioEncoderConfigurationOption*> Options 0;
};

class tt__PTZStatusFilterOptions
{
  public:
    bool PanTiltStatusSupported 1;
    bool ZoomStatusSupported 1;
    bool* PanTiltPositionSupported 0;
    bool* ZoomPositionSupported 0;
    xsd__anyType* Extension 0;
    bool* FieldOfViewSupported 0;
};

class tt__SensorDataFilterOptions
{
  public:
    bool SensorIDFilterSupported 1;
    bool TypeFilterSupported 1;
};

class tt__MetadataConfigurationOptions
{
  public:
    tt__PTZStatusFilterOptions* PTZStatusFilterOptions 1;
    tt__SensorDataFilterOptions* SensorDataFilterOptions 0;
    xsd__anyType* Extension 0;
  @ bool* GeoLocation 0;
  @ int* MaxContentFilterSize 0;
  @ tt__StringAttrList* SecureStreamingProtocolAlgorithms 0;
};

class tt__FrequencyDecibelPair
{
  public:
    int CenterFrequency 1;
    float Decibel 1;
};

class tt__EQPreset
{
  public:
    tt__ReferenceToken Token 1;
    std::string Name 1;
    bool isDefault 1;
    std::string* ScheduleToken 0;
    bool isFrequencyDecibelEditable 1;
    std::vector<tt__FrequencyDecibelPair*> FrequencyDecibelPair 0;
};

class tt__AudioOutputConfigurationOptions
{
  public:
    std::vector<tt__ReferenceToken> OutputTokensAvailable 1;
    std::vector<xsd__anyURI> SendPrimacyOptions 0;
    tt__IntRange* OutputLevelRange 1;
    bool* EQPresetScheduleSupport 0;
    std::vector<tt__EQPreset*> EQPresets 0;
};

class tt__AACDecOptions
{
  public:
    tt__IntItems* Bitrate 1;
    tt__IntItems* SampleRateRange 1;
};

class tt__G711DecOptions
{
  public:
    tt__IntItems* Bitrate 1;
    tt__IntItems* SampleRateRange 1;
};

class tt__G726DecOptions
{
  public:
    tt__IntItems* Bitrate 1;
    tt__IntItems* SampleRateRange 1;
};

class tt__AudioDecoderConfigurationOptions
{
  public:
    tt__AACDecOptions* AACDecOptions 0;
    tt__G711DecOptions* G711DecOptions 0;
    tt__G726DecOptions* G726DecOptions 0;
    xsd__anyType* Extension 0;
};

class _tt__Transport_Tunnel
{
  public:
};

class tt__Transport
{
  public:
    enum tt__TransportProtocol Protocol 1;
    _tt__Transport_Tunnel* Tunnel 0;
};

class tt__StreamSetup
{
  public:
    enum tt__StreamType Stream 1;
    tt__Transport* Transport 1;
};

class tt__MediaUri
{
  public:
    xsd__anyURI Uri 1;
    bool InvalidAfterConnect 1;
    bool InvalidAfterReboot 1;
    xsd__duration Timeout 1;
};

class tt__OSDReference
{
  public:
    tt__ReferenceToken __item;
};

class tt__Vector
{
  public:
  @ float x 1;
  @ float y 1;
};

class tt__OSDPosConfiguration
{
  public:
    std::string Type 1;
    tt__Vector* Pos 0;
    xsd__anyType* Extension 0;
};

class tt__Color
{
  public:
  @ float X 1;
  @ float Y 1;
  @ float Z 1;
  @ xsd__anyURI* Colorspace 0;
  @ float* Likelihood 0;
};

class tt__OSDColor
{
  public:
    tt__Color* Color 1;
  @ int* Transparent 0;
};

class tt__OSDTextConfiguration
{
  public:
    std::string Type 1;
    std::string* DateFormat 0;
    std::string* TimeFormat 0;
    int* FontSize 0;
    tt__OSDColor* FontColor 0;
    tt__OSDColor* BackgroundColor 0;
    std::string* PlainText 0;
    xsd__anyType* Extension 0;
  @ bool* IsPersistentText 0;
};

class tt__OSDImgConfiguration
{
  public:
    xsd__anyURI ImgPath 1;
    xsd__anyType* Extension 0;
};

class tt__OSDConfiguration : public tt__DeviceEntity
{
  public:
    tt__OSDReference* VideoSourceConfigurationToken 1;
    enum tt__OSDType Type 1;
    tt__OSDPosConfiguration* Position 1;
    tt__OSDTextConfiguration* TextString 0;
    tt__OSDImgConfiguration* Image 0;
    xsd__anyType* Extension 0;
};

class tt__MaximumNumberOfOSDs
{
  public:
  @ int Total 1;
  @ int* Image 0;
  @ int* PlainText 0;
  @ int* Date 0;
  @ int* Time 0;
  @ int* DateAndTime 0;
};

class tt__ColorspaceRange
{
  public:
    tt__FloatRange* X 1;
    tt__FloatRange* Y 1;
    tt__FloatRange* Z 1;
    xsd__anyURI Colorspace 1;
};

class tt__ColorOptions
{
  public:
    std::vector<tt__Color*> ColorList 0;
    std::vector<tt__ColorspaceRange*> ColorspaceRange 0;
};

class tt__OSDColorOptions
{
  public:
    tt__ColorOptions* Color 0;
    tt__IntRange* Transparent 0;
    xsd__anyType* Extension 0;
};

class tt__OSDTextOptions
{
  public:
    std::vector<std::string> Type 1;
    tt__IntRange* FontSizeRange 0;
    std::vector<std::string> DateFormat 0;
    std::vector<std::string> TimeFormat 0;
    tt__OSDColorOptions* FontColor 0;
    tt__OSDColorOptions* BackgroundColor 0;
    xsd__anyType* Extension 0;
};

class tt__OSDImgOptions
{
  public:
    std::vector<xsd__anyURI> ImagePath 1;
    xsd__anyType* Extension 0;
  @ tt__StringAttrList* FormatsSupported 0;
  @ int* MaxSize 0;
  @ int* MaxWidth 0;
  @ int* MaxHeight 0;
};

class tt__OSDConfigurationOptions
{
  public:
    tt__MaximumNumberOfOSDs* MaximumNumberOfOSDs 1;
    std::vector<enum tt__OSDType> Type 1;
    std::vector<std::string> PositionOption 1;
    tt__OSDTextOptions* TextOption 0;
    tt__OSDImgOptions* ImageOption 0;
    xsd__anyType* Extension 0;
};

class tt__VideoResolution2
{
  public:
    int Width 1;
    int Height 1;
};

class tt__VideoRateControl2
{
  public:
    float FrameRateLimit 1;
    int BitrateLimit 1;
    int* AverageBitRate 0;
  @ bool* ConstantBitRate 0;
};

class tt__VideoEncoder2Configuration : public tt__ConfigurationEntity
{
  public:
    std::string Encoding 1;
    tt__VideoResolution2* Resolution 1;
    tt__VideoRateControl2* RateControl 0;
    tt__MulticastConfiguration* Multicast 0;
    float Quality 1;
  @ int* GovLength 0;
  @ int* AnchorFrameDistance 0;
  @ std::string* Profile 0;
  @ bool* GuaranteedFrameRate 0;
  @ bool* Signed 0;
  @ std::string* SecureStreamingProtocolAlgorithm 0;
};

class tt__AudioEncoder2Configuration : public tt__ConfigurationEntity
{
  public:
    std::string Encoding 1;
    tt__MulticastConfiguration* Multicast 0;
    int Bitrate 1;
    int SampleRate 1;
  @ std::string* SecureStreamingProtocolAlgorithm 0;
};

class tt__ReceiverConfiguration
{
  public:
    enum tt__ReceiverMode Mode 1;
    xsd__anyURI MediaUri 1;
    tt__StreamSetup* StreamSetup 1;
};

class tt__VideoEncoder2ConfigurationOptions
{
  public:
    std::string Encoding 1;
    tt__FloatRange* QualityRange 1;
    std::vector<tt__VideoResolution2*> ResolutionsAvailable 1;
    tt__IntRange* BitrateRange 1;
  @ tt__IntList* GovLengthRange 0;
  @ int* MaxAnchorFrameDistance 0;
  @ tt__FloatList* FrameRatesSupported 0;
  @ tt__StringAttrList* ProfilesSupported 0;
  @ bool* ConstantBitRateSupported 0;
  @ bool* AverageBitRateSupported 0;
  @ bool* GuaranteedFrameRateSupported 0;
  @ tt__StringAttrList* SecureStreamingProtocolAlgorithms 0;
  @ bool* SigningSupported 0;
};

class tt__AudioEncoder2ConfigurationOptions
{
  public:
    std::string Encoding 1;
    tt__IntItems* BitrateList 1;
    tt__IntItems* SampleRateList 1;
  @ tt__StringAttrList* SecureStreamingProtocolAlgorithms 0;
};

class tt__Polygon
{
  public:
    std::vector<tt__Vector*> Point 3;
};

class tt__PaneLayout
{
  public:
    tt__ReferenceToken Pane 1;
    tt__Rectangle* Area 1;
};

class tt__Layout
{
  public:
    std::vector<tt__PaneLayout*> PaneLayout 1;
    xsd__anyType* Extension 0;
};

class tt__VideoOutput : public tt__DeviceEntity
{
  public:
    tt__Layout* Layout 1;
    tt__VideoResolution* Resolution 0;
    float* RefreshRate 0;
    float* AspectRatio 0;
    xsd__anyType* Extension 0;
};

class tt__VideoOutputConfiguration : public tt__ConfigurationEntity
{
  public:
    tt__ReferenceToken OutputToken 1;
};

class tt__VideoOutputConfigurationOptions
{
  public:
};

class tt__DigitalInput : public tt__DeviceEntity
{
  public:
  @ enum tt__DigitalIdleState* IdleState 0;
};

class tt__FloatItems
{
  public:
    std::vector<float> Items 0;
};

class tt__BacklightCompensation20
{
  public:
    enum tt__BacklightCompensationMode Mode 1;
    float* Level 0;
};

class tt__Exposure20
{
  public:
    enum tt__ExposureMode Mode 1;
    enum tt__ExposurePriority* Priority 0;
    tt__Rectangle* Window 0;
    float* MinExposureTime 0;
    float* MaxExposureTime 0;
    float* MinGain 0;
    float* MaxGain 0;
    float* MinIris 0;
    float* MaxIris 0;
    float* ExposureTime 0;
    float* Gain 0;
    float* Iris 0;
};

class tt__FocusConfiguration20
{
  public:
    enum tt__AutoFocusMode AutoFocusMode 1;
    float* DefaultSpeed 0;
    float* NearLimit 0;
    float* FarLimit 0;
    xsd__anyType* Extension 0;
  @ tt__StringAttrList* AFMode 0;
};

class tt__WideDynamicRange20
{
  public:
    enum tt__WideDynamicMode Mode 1;
    float* Level 0;
};

class tt__WhiteBalance20
{
  public:
    enum tt__WhiteBalanceMode Mode 1;
    float* CrGain 0;
    float* CbGain 0;
    xsd__anyType* Extension 0;
};

class tt__ImageStabilization
{
  public:
    enum tt__ImageStabilizationMode Mode 1;
    float* Level 0;
    xsd__anyType* Extension 0;
};

class tt__IrCutFilterAutoAdjustment
{
  public:
    std::string BoundaryType 1;
    float* BoundaryOffset 0;
    xsd__duration* ResponseTime 0;
    xsd__anyType* Extension 0;
};

class tt__ToneCompensation
{
  public:
    std::string Mode 1;
    float* Level 0;
    xsd__anyType* Extension 0;
};

class tt__Defogging
{
  public:
    std::string Mode 1;
    float* Level 0;
    xsd__anyType* Extension 0;
};

class tt__NoiseReduction
{
  public:
    float Level 1;
};

class tt__ImagingSettingsExtension204
{
  public:
};

class tt__ImagingSettingsExtension203
{
  public:
    tt__ToneCompensation* ToneCompensation 0;
    tt__Defogging* Defogging 0;
    tt__NoiseReduction* NoiseReduction 0;
    tt__ImagingSettingsExtension204* Extension 0;
};

class tt__ImagingSettingsExtension202
{
  public:
    std::vector<tt__IrCutFilterAutoAdjustment*> IrCutFilterAutoAdjustment 0;
    tt__ImagingSettingsExtension203* Extension 0;
};

class tt__ImagingSettingsExtension20
{
  public:
    tt__ImageStabilization* ImageStabilization 0;
    tt__ImagingSettingsExtension202* Extension 0;
};

class tt__ImagingSettings20
{
  public:
    tt__BacklightCompensation20* BacklightCompensation 0;
    float* Brightness 0;
    float* ColorSaturation 0;
    float* Contrast 0;
    tt__Exposure20* Exposure 0;
    tt__FocusConfiguration20* Focus 0;
    enum tt__IrCutFilterMode* IrCutFilter 0;
    float* Sharpness 0;
    tt__WideDynamicRange20* WideDynamicRange 0;
    tt__WhiteBalance20* WhiteBalance 0;
    tt__ImagingSettingsExtension20* Extension 0;
};

class tt__BacklightCompensationOptions20
{
  public:
    std::vector<enum tt__BacklightCompensationMode> Mode 1;
    tt__FloatRange* Level 0;
};

class tt__ExposureOptions20
{
  public:
    std::vector<enum tt__ExposureMode> Mode 1;
    std::vector<enum tt__ExposurePriority> Priority 0;
    tt__FloatRange* MinExposureTime 0;
    tt__FloatRange* MaxExposureTime 0;
    tt__FloatRange* MinGain 0;
    tt__FloatRange* MaxGain 0;
    tt__FloatRange* MinIris 0;
    tt__FloatRange* MaxIris 0;
    tt__FloatRange* ExposureTime 0;
    tt__FloatRange* Gain 0;
    tt__FloatRange* Iris 0;
};

class tt__FocusOptions20
{
  public:
    std::vector<enum tt__AutoFocusMode> AutoFocusModes 0;
    tt__FloatRange* DefaultSpeed 0;
    tt__FloatRange* NearLimit 0;
    tt__FloatRange* FarLimit 0;
    xsd__anyType* Extension 0;
};

class tt__WideDynamicRangeOptions20
{
  public:
    std::vector<enum tt__WideDynamicMode> Mode 1;
    tt__FloatRange* Level 0;
};

class tt__WhiteBalanceOptions20
{
  public:
    std::vector<enum tt__WhiteBalanceMode> Mode 1;
    tt__FloatRange* YrGain 0;
    tt__FloatRange* YbGain 0;
    xsd__anyType* Extension 0;
};

class tt__ImagingOptions20
{
  public:
    tt__BacklightCompensationOptions20* BacklightCompensation 0;
    tt__FloatRange* Brightness 0;
    tt__FloatRange* ColorSaturation 0;
    tt__FloatRange* Contrast 0;
    tt__ExposureOptions20* Exposure 0;
    tt__FocusOptions20* Focus 0;
    std::vector<enum tt__IrCutFilterMode> IrCutFilterModes 0;
    tt__FloatRange* Sharpness 0;
    tt__WideDynamicRangeOptions20* WideDynamicRange 0;
    tt__WhiteBalanceOptions20* WhiteBalance 0;
    xsd__anyType* Extension 0;
};

class tt__AbsoluteFocus
{
  public:
    float Position 1;
    float* Speed 0;
};

class tt__RelativeFocus
{
  public:
    float Distance 1;
    float* Speed 0;
};

class tt__ContinuousFocus
{
  public:
    float Speed 1;
};

class tt__FocusMove
{
  public:
    tt__AbsoluteFocus* Absolute 0;
    tt__RelativeFocus* Relative 0;
    tt__ContinuousFocus* Continuous 0;
};

class tt__FocusStatus20
{
  public:
    float Position 1;
    enum tt__MoveStatus MoveStatus 1;
    std::string* Error 0;
    xsd__anyType* Extension 0;
};

class tt__ImagingStatus20
{
  public:
    tt__FocusStatus20* FocusStatus20 0;
    xsd__anyType* Extension 0;
};

class tt__AbsoluteFocusOptions
{
  public:
    tt__FloatRange* Position 1;
    tt__FloatRange* Speed 0;
};

class tt__RelativeFocusOptions20
{
  public:
    tt__FloatRange* Distance 1;
    tt__FloatRange* Speed 0;
};

class tt__ContinuousFocusOptions
{
  public:
    tt__FloatRange* Speed 1;
};

class tt__MoveOptions20
{
  public:
    tt__AbsoluteFocusOptions* Absolute 0;
    tt__RelativeFocusOptions20* Relative 0;
    tt__ContinuousFocusOptions* Continuous 0;
};

class tt__PTZVector
{
  public:
    tt__Vector2D* PanTilt 0;
    tt__Vector1D* Zoom 0;
};

class tt__PTZPreset
{
  public:
    tt__Name* Name 0;
    tt__PTZVector* PTZPosition 0;
  @ tt__ReferenceToken* token 0;
};

class tt__PTZMoveStatus
{
  public:
    enum tt__MoveStatus* PanTilt 0;
    enum tt__MoveStatus* Zoom 0;
};

class tt__FieldOfView
{
  public:
  @ float hfov 1;
  @ float vfov 1;
};

class tt__PTZStatus
{
  public:
    tt__PTZVector* Position 0;
    tt__PTZMoveStatus* MoveStatus 0;
    std::string* Error 0;
    xsd__dateTime UtcTime 1;
    tt__FieldOfView* FieldOfView 0;
};

class tt__PTZSpaces
{
  public:
    std::vector<tt__Space2DDescription*> AbsolutePanTiltPositionSpace 0;
    std::vector<tt__Space1DDescription*> AbsoluteZoomPositionSpace 0;
    std::vector<tt__Space2DDescription*> RelativePanTiltTranslationSpace 0;
    std::vector<tt__Space1DDescription*> RelativeZoomTranslationSpace 0;
    std::vector<tt__Space2DDescription*> ContinuousPanTiltVelocitySpace 0;
    std::vector<tt__Space1DDescription*> ContinuousZoomVelocitySpace 0;
    std::vector<tt__Space1DDescription*> PanTiltSpeedSpace 0;
    std::vector<tt__Space1DDescription*> ZoomSpeedSpace 0;
    xsd__anyType* Extension 0;
};

class tt__PTZNode : public tt__DeviceEntity
{
  public:
    tt__Name* Name 0;
    tt__PTZSpaces* SupportedPTZSpaces 1;
    int MaximumNumberOfPresets 1;
    bool HomeSupported 1;
    std::vector<tt__AuxiliaryData> AuxiliaryCommands 0;
    xsd__anyType* Extension 0;
  @ bool* FixedHomePosition 0;
  @ bool* GeoMove 0;
};

class tt__DurationRange
{
  public:
    xsd__duration Min 1;
    xsd__duration Max 1;
};

class tt__EFlipOptions
{
  public:
    std::vector<enum tt__EFlipMode> Mode 0;
    xsd__anyType* Extension 0;
};

class tt__ReverseOptions
{
  public:
    std::vector<enum tt__ReverseMode> Mode 0;
    xsd__anyType* Extension 0;
};

class tt__PTControlDirectionOptions
{
  public:
    tt__EFlipOptions* EFlip 0;
    tt__ReverseOptions* Reverse 0;
    xsd__anyType* Extension 0;
};

class tt__PTZConfigurationOptions2
{
  public:
};

class tt__PTZConfigurationOptions
{
  public:
    tt__PTZSpaces* Spaces 1;
    tt__DurationRange* PTZTimeout 1;
    tt__PTControlDirectionOptions* PTControlDirection 0;
    tt__PTZConfigurationOptions2* Extension 0;
  @ tt__IntList* PTZRamps 0;
};

class tt__PTZPresetTourPresetDetail
{
  public:
    tt__ReferenceToken* PresetToken 0;
    bool* Home 0;
    tt__PTZVector* PTZPosition 0;
    xsd__anyType* TypeExtension 0;
};

class tt__PTZPresetTourSpot
{
  public:
    tt__PTZPresetTourPresetDetail* PresetDetail 1;
    tt__PTZSpeed* Speed 0;
    xsd__duration* StayTime 0;
    xsd__anyType* Extension 0;
};

class tt__PTZPresetTourStatus
{
  public:
    enum tt__PTZPresetTourState State 1;
    tt__PTZPresetTourSpot* CurrentTourSpot 0;
    xsd__anyType* Extension 0;
};

class tt__PTZPresetTourStartingCondition
{
  public:
    int* RecurringTime 0;
    xsd__duration* RecurringDuration 0;
    enum tt__PTZPresetTourDirection* Direction 0;
    xsd__anyType* Extension 0;
  @ bool* RandomPresetOrder 0;
};

class tt__PresetTour
{
  public:
    tt__Name* Name 0;
    tt__PTZPresetTourStatus* Status 1;
    bool AutoStart 1;
    tt__PTZPresetTourStartingCondition* StartingCondition 1;
    std::vector<tt__PTZPresetTourSpot*> TourSpot 0;
    xsd__anyType* Extension 0;
  @ tt__ReferenceToken* token 0;
};

class tt__PTZPresetTourStartingConditionOptions
{
  public:
    tt__IntRange* RecurringTime 0;
    tt__DurationRange* RecurringDuration 0;
    std::vector<enum tt__PTZPresetTourDirection> Direction 0;
    xsd__anyType* Extension 0;
};

class tt__PTZPresetTourPresetDetailOptions
{
  public:
    std::vector<tt__ReferenceToken> PresetToken 0;
    bool* Home 0;
    tt__Space2DDescription* PanTiltPositionSpace 0;
    tt__Space1DDescription* ZoomPositionSpace 0;
    xsd__anyType* Extension 0;
};

class tt__PTZPresetTourSpotOptions
{
  public:
    tt__PTZPresetTourPresetDetailOptions* PresetDetail 1;
    tt__DurationRange* StayTime 1;
};

class tt__PTZPresetTourOptions
{
  public:
    bool AutoStart 1;
    tt__PTZPresetTourStartingConditionOptions* StartingCondition 1;
    tt__PTZPresetTourSpotOptions* TourSpot 1;
};

class _tt__ItemListDescription_SimpleItemDescription
{
  public:
  @ std::string Name 1;
  @ xsd__QName Type 1;
};

class _tt__ItemListDescription_ElementItemDescription
{
  public:
  @ std::string Name 1;
  @ xsd__QName Type 1;
};

class tt__ItemListDescription
{
  public:
    std::vector<_tt__ItemListDescription_SimpleItemDescription*> SimpleItemDescription 0;
    std::vector<_tt__ItemListDescription_ElementItemDescription*> ElementItemDescription 0;
    xsd__anyType* Extension 0;
};

class tt__MessageDescription
{
  public:
    tt__ItemListDescription* Source 0;
    tt__ItemListDescription* Key 0;
    tt__ItemListDescription* Data 0;
    xsd__anyType* Extension 0;
  @ bool* IsProperty 0;
};

class _tt__ConfigDescription_Messages : public tt__MessageDescription
{
  public:
    std::string ParentTopic 1;
};

class tt__ConfigDescription
{
  public:
    tt__ItemListDescription* Parameters 1;
    std::vector<_tt__ConfigDescription_Messages*> Messages 0;
    xsd__anyType* Extension 0;
  @ xsd__QName Name 1;
  @ bool* fixed 0;
  @ xsd__integer* maxInstances 0;
};

class tt__SupportedAnalyticsModules
{
  public:
    std::vector<xsd__anyURI> AnalyticsModuleContentSchemaLocation 0;
    std::vector<tt__ConfigDescription*> AnalyticsModuleDescription 0;
    xsd__anyType* Extension 0;
  @ int* Limit 0;
};

class tt__SupportedRules
{
  public:
    std::vector<xsd__anyURI> RuleContentSchemaLocation 0;
    std::vector<tt__ConfigDescription*> RuleDescription 0;
    xsd__anyType* Extension 0;
  @ int* Limit 0;
};

class tt__RecordingSummary
{
  public:
    xsd__dateTime DataFrom 1;
    xsd__dateTime DataUntil 1;
    int NumberRecordings 1;
};

class tt__RecordingSourceInformation
{
  public:
    xsd__anyURI SourceId 1;
    tt__Name Name 1;
    tt__Description Location 1;
    tt__Description Description 1;
    xsd__anyURI Address 1;
    tt__ReferenceToken* VideoSourceToken 0;
};

class tt__TrackInformation
{
  public:
    tt__TrackReference TrackToken 1;
    enum tt__TrackType TrackType 1;
    tt__Description Description 1;
    xsd__dateTime DataFrom 1;
    xsd__dateTime DataTo 1;
};

class tt__RecordingInformation
{
  public:
    tt__RecordingReference RecordingToken 1;
    tt__RecordingSourceInformation* Source 1;
    xsd__dateTime* EarliestRecording 0;
    xsd__dateTime* LatestRecording 0;
    tt__Description Content 1;
    std::vector<tt__TrackInformation*> Track 0;
    enum tt__RecordingStatus RecordingStatus 1;
};

class tt__VideoAttributes
{
  public:
    int* Bitrate 0;
    int Width 1;
    int Height 1;
    std::string Encoding 1;
    float Framerate 1;
};

class tt__AudioAttributes
{
  public:
    int* Bitrate 0;
    std::string Encoding 1;
    int Samplerate 1;
};

class tt__MetadataAttributes
{
  public:
    bool CanContainPTZ 1;
    bool CanContainAnalytics 1;
    bool CanContainNotifications 1;
  @ tt__StringAttrList* PtzSpaces 0;
};

class tt__TrackAttributes
{
  public:
    tt__TrackInformation* TrackInformation 1;
    tt__VideoAttributes* VideoAttributes 0;
    tt__AudioAttributes* AudioAttributes 0;
    tt__MetadataAttributes* MetadataAttributes 0;
    xsd__anyType* Extension 0;
};

class tt__MediaAttributes
{
  public:
    tt__RecordingReference RecordingToken 1;
    std::vector<tt__TrackAttributes*> TrackAttributes 0;
    xsd__dateTime From 1;
    xsd__dateTime Until 1;
};

class tt__SourceReference
{
  public:
    tt__ReferenceToken Token 1;
  @ xsd__anyURI* Type 0;
};

class tt__SearchScope
{
  public:
    std::vector<tt__SourceReference*> IncludedSources 0;
    std::vector<tt__RecordingReference> IncludedRecordings 0;
    tt__XPathExpression* RecordingInformationFilter 0;
    xsd__anyType* Extension 0;
};

class tt__FindRecordingResultList
{
  public:
    enum tt__SearchState SearchState 1;
    std::vector<tt__RecordingInformation*> RecordingInformation 0;
};

class tt__EventFilter : public wsnt__FilterType
{
  public:
};

class tt__FindEventResult
{
  public:
    tt__RecordingReference RecordingToken 1;
    tt__TrackReference TrackToken 1;
    xsd__dateTime Time 1;
    wsnt__NotificationMessageHolderType* Event 1;
    bool StartStateEvent 1;
};

class tt__FindEventResultList
{
  public:
    enum tt__SearchState SearchState 1;
    std::vector<tt__FindEventResult*> Result 0;
};

class tt__ReplayConfiguration
{
  public:
    xsd__duration SessionTimeout 1;
};

class tt__PTZPositionFilter
{
  public:
    tt__PTZVector* MinPosition 1;
    tt__PTZVector* MaxPosition 1;
    bool EnterOrExit 1;
};

class tt__FindPTZPositionResult
{
  public:
    tt__RecordingReference RecordingToken 1;
    tt__TrackReference TrackToken 1;
    xsd__dateTime Time 1;
    tt__PTZVector* Position 1;
};

class tt__FindPTZPositionResultList
{
  public:
    enum tt__SearchState SearchState 1;
    std::vector<tt__FindPTZPositionResult*> Result 0;
};

class tt__MetadataFilter
{
  public:
    tt__XPathExpression MetadataStreamFilter 1;
};

class tt__FindMetadataResult
{
  public:
    tt__RecordingReference RecordingToken 1;
    tt__TrackReference TrackToken 1;
    xsd__dateTime Time 1;
};

class tt__FindMetadataResultList
{
  public:
    enum tt__SearchState SearchState 1;
    std::vector<tt__FindMetadataResult*> Result 0;
};

class tt__Transformation
{
  public:
    tt__Vector* Translate 0;
    tt__Vector* Scale 0;
    xsd__anyType* Extension 0;
};

class tt__ObjectId
{
  public:
  @ xsd__integer* ObjectId 0;
  @ std::string* UUID 0;
};

class tt__ShapeDescriptor
{
  public:
    tt__Rectangle* BoundingBox 1;
    tt__Vector* CenterOfGravity 1;
    std::vector<tt__Polygon*> Polygon 0;
    xsd__anyType* Extension 0;
};

class tt__ColorCovariance
{
  public:
  @ float XX 1;
  @ float YY 1;
  @ float ZZ 1;
  @ float* XY 0;
  @ float* XZ 0;
  @ float* YZ 0;
  @ xsd__anyURI* Colorspace 0;
};

class _tt__ColorDescriptor_ColorCluster
{
  public:
    tt__Color* Color 1;
    float* Weight 0;
    tt__ColorCovariance* Covariance 0;
};

class tt__ColorDescriptor
{
  public:
    std::vector<_tt__ColorDescriptor_ColorCluster*> ColorCluster 0;
    xsd__anyType* Extension 0;
};

class tt__ClassCandidate
{
  public:
    enum tt__ClassType Type 1;
    float Likelihood 1;
};

class tt__StringLikelihood
{
  public:
    std::string __item;
  @ float* Likelihood 0;
};

class tt__ClassDescriptor
{
  public:
    std::vector<tt__ClassCandidate*> ClassCandidate 0;
    xsd__anyType* Extension 0;
    std::vector<tt__StringLikelihood*> Type 0;
};

class tt__VehicleInfo
{
  public:
    tt__StringLikelihood* Type 1;
    tt__StringLikelihood* Brand 0;
    tt__StringLikelihood* Model 0;
    tt__ColorDescriptor* Color 0;
};

class tt__LicensePlateInfo
{
  public:
    tt__StringLikelihood* PlateNumber 1;
    tt__StringLikelihood* PlateType 0;
    tt__StringLikelihood* CountryCode 0;
    tt__StringLikelihood* IssuingEntity 0;
};

class tt__BarcodeInfo
{
  public:
    tt__StringLikelihood* Data 1;
    tt__StringLikelihood* Type 0;
    float* PPM 0;
};

class tt__SphericalCoordinate
{
  public:
  @ float* Distance 0;
  @ float* ElevationAngle 0;
  @ float* AzimuthAngle 0;
};

class tt__LabelInfo
{
  public:
    std::string Authority 1;
    std::string ID 1;
  @ float* Likelihood 0;
};

class tt__Appearance
{
  public:
    tt__Transformation* Transformation 0;
    tt__ShapeDescriptor* Shape 0;
    tt__ColorDescriptor* Color 0;
    tt__ClassDescriptor* Class 0;
    xsd__anyType* Extension 0;
    tt__GeoLocation* GeoLocation 0;
    std::vector<tt__VehicleInfo*> VehicleInfo 0;
    tt__LicensePlateInfo* LicensePlateInfo 0;
    xsd__anyType* HumanFace 0;
    xsd__anyType* HumanBody 0;
    xsd__anyURI* ImageRef 0;
    xsd__base64Binary* Image 0;
    tt__BarcodeInfo* BarcodeInfo 0;
    tt__SphericalCoordinate* SphericalCoordinate 0;
    std::vector<tt__LabelInfo*> Label 0;
};

class _tt__Behaviour_Removed
{
  public:
};

class _tt__Behaviour_Idle
{
  public:
};

class tt__BehaviourExtension
{
  public:
    std::vector<xsd__anyType> __any 0;
};

class tt__Behaviour
{
  public:
    _tt__Behaviour_Removed* Removed 0;
    _tt__Behaviour_Idle* Idle 0;
    tt__BehaviourExtension* Extension 0;
    float* Speed 0;
    tt__GeoOrientation* Direction 0;
};

class tt__Object : public tt__ObjectId
{
  public:
    tt__Appearance* Appearance 0;
    tt__Behaviour* Behaviour 0;
    xsd__anyType* Extension 0;
  @ xsd__integer* Parent 0;
  @ std::string* ParentUUID 0;
};

class tt__Rename
{
  public:
    tt__ObjectId* from 1;
    tt__ObjectId* to 1;
};

class tt__Split
{
  public:
    tt__ObjectId* from 1;
    std::vector<tt__ObjectId*> to 2;
};

class tt__Merge
{
  public:
    std::vector<tt__ObjectId*> from 2;
    tt__ObjectId* to 1;
};

class tt__ObjectTree
{
  public:
    std::vector<tt__Rename*> Rename 0;
    std::vector<tt__Split*> Split 0;
    std::vector<tt__Merge*> Merge 0;
    std::vector<tt__ObjectId*> Delete 0;
    xsd__anyType* Extension 0;
};

class tt__AspectRatioTransformation
{
  public:
    tt__Vector* Translate 0;
    tt__Vector* Scale 0;
  @ float ratio 1;
};

class tt__Frame
{
  public:
    tt__PTZStatus* PTZStatus 0;
    tt__Transformation* Transformation 0;
    std::vector<tt__Object*> Object 0;
    tt__ObjectTree* ObjectTree 0;
    xsd__anyType* Extension 0;
    xsd__anyURI* SceneImageRef 0;
    xsd__base64Binary* SceneImage 0;
    std::vector<tt__AspectRatioTransformation*> AspectRatioTransformation 0;
  @ xsd__dateTime UtcTime 1;
  @ std::string* Colorspace 0;
  @ std::string* Source 0;
};

class tt__VideoAnalyticsStream
{
  public:
    std::vector<tt__Frame*> Frame 0;
    std::vector<xsd__anyType*> Extension 0;
};

class tt__PTZStream
{
  public:
    std::vector<tt__PTZStatus*> PTZStatus 0;
    std::vector<xsd__anyType*> Extension 0;
};

class tt__EventStream
{
  public:
    std::vector<wsnt__NotificationMessageHolderType*> wsnt__NotificationMessage 0;
    std::vector<xsd__anyType*> Extension 0;
};

class tt__SensorData
{
  public:
    std::string Type 1;
    float Value 1;
  @ xsd__dateTime UtcTime 1;
  @ std::string SensorID 1;
};

class tt__MetadataStream
{
  public:
    std::vector<tt__VideoAnalyticsStream*> VideoAnalytics 0;
    std::vector<tt__PTZStream*> PTZ 0;
    std::vector<tt__EventStream*> Event 0;
    std::vector<xsd__anyType*> Extension 0;
    std::vector<tt__SensorData*> SensorData 0;
};

class _tt__Message
{
  public:
    tt__ItemList* Source 0;
    tt__ItemList* Key 0;
    tt__ItemList* Data 0;
    xsd__anyType* Extension 0;
  @ xsd__dateTime UtcTime 1;
  @ enum tt__PropertyOperation* PropertyOperation 0;
};
