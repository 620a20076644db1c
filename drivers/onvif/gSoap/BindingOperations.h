// The operations of the service bindings, in slot order: (name, generated call, action).
// Each binding expands its list into its declarations and definitions; the actions go on the wire as written.
#pragma once

// Describes the ONVIF operations as X-macros: a list applies the macro passed as OP to one triple
// per operation, so code made from the same list stays in step. One OP can turn an entry into a
// declaration, another into the body that makes the call. Only spaces stand between entries, so OP
// has to supply any semicolons or commas. Names such as GetServiceCapabilities recur across lists,
// so expansions that declare them need separate scopes. Nothing is included here: the soap_call
// functions must be declared wherever an expansion uses them.
#define ONVIF_DEVICE_OPERATIONS(OP) \
    OP(GetServices, soap_call___tds__GetServices, "http://www.onvif.org/ver10/device/wsdl/GetServices") \
    OP(GetServiceCapabilities, soap_call___tds__GetServiceCapabilities, "http://www.onvif.org/ver10/device/wsdl/GetServiceCapabilities") \
    OP(GetDeviceInformation, soap_call___tds__GetDeviceInformation, "http://www.onvif.org/ver10/device/wsdl/GetDeviceInformation") \
    OP(SetSystemDateAndTime, soap_call___tds__SetSystemDateAndTime, "http://www.onvif.org/ver10/device/wsdl/SetSystemDateAndTime") \
    OP(GetSystemDateAndTime, soap_call___tds__GetSystemDateAndTime, "http://www.onvif.org/ver10/device/wsdl/GetSystemDateAndTime") \
    OP(SetSystemFactoryDefault, soap_call___tds__SetSystemFactoryDefault, "http://www.onvif.org/ver10/device/wsdl/SetSystemFactoryDefault") \
    OP(UpgradeSystemFirmware, soap_call___tds__UpgradeSystemFirmware, "http://www.onvif.org/ver10/device/wsdl/UpgradeSystemFirmware") \
    OP(SystemReboot, soap_call___tds__SystemReboot, "http://www.onvif.org/ver10/device/wsdl/SystemReboot") \
    OP(RestoreSystem, soap_call___tds__RestoreSystem, "http://www.onvif.org/ver10/device/wsdl/RestoreSystem") \
    OP(GetSystemBackup, soap_call___tds__GetSystemBackup, "http://www.onvif.org/ver10/device/wsdl/GetSystemBackup") \
    OP(GetSystemLog, soap_call___tds__GetSystemLog, "http://www.onvif.org/ver10/device/wsdl/GetSystemLog") \
    OP(GetSystemSupportInformation, soap_call___tds__GetSystemSupportInformation, "http://www.onvif.org/ver10/device/wsdl/GetSystemSupportInformation") \
    OP(GetScopes, soap_call___tds__GetScopes, "http://www.onvif.org/ver10/device/wsdl/GetScopes") \
    OP(SetScopes, soap_call___tds__SetScopes, "http://www.onvif.org/ver10/device/wsdl/SetScopes") \
    OP(AddScopes, soap_call___tds__AddScopes, "http://www.onvif.org/ver10/device/wsdl/AddScopes") \
    OP(RemoveScopes, soap_call___tds__RemoveScopes, "http://www.onvif.org/ver10/device/wsdl/RemoveScopes") \
    OP(GetDiscoveryMode, soap_call___tds__GetDiscoveryMode, "http://www.onvif.org/ver10/device/wsdl/GetDiscoveryMode") \
    OP(SetDiscoveryMode, soap_call___tds__SetDiscoveryMode, "http://www.onvif.org/ver10/device/wsdl/SetDiscoveryMode") \
    OP(GetRemoteDiscoveryMode, soap_call___tds__GetRemoteDiscoveryMode, "http://www.onvif.org/ver10/device/wsdl/GetRemoteDiscoveryMode") \
    OP(SetRemoteDiscoveryMode, soap_call___tds__SetRemoteDiscoveryMode, "http://www.onvif.org/ver10/device/wsdl/SetRemoteDiscoveryMode") \
    OP(GetDPAddresses, soap_call___tds__GetDPAddresses, "http://www.onvif.org/ver10/device/wsdl/GetDPAddresses") \
    OP(GetEndpointReference, soap_call___tds__GetEndpointReference, "http://www.onvif.org/ver10/device/wsdl/GetEndpointReference") \
    OP(GetRemoteUser, soap_call___tds__GetRemoteUser, "http://www.onvif.org/ver10/device/wsdl/GetRemoteUser") \
    OP(SetRemoteUser, soap_call___tds__SetRemoteUser, "http://www.onvif.org/ver10/device/wsdl/SetRemoteUser") \
    OP(GetUsers, soap_call___tds__GetUsers, "http://www.onvif.org/ver10/device/wsdl/GetUsers") \
    OP(CreateUsers, soap_call___tds__CreateUsers, "http://www.onvif.org/ver10/device/wsdl/CreateUsers") \
    OP(DeleteUsers, soap_call___tds__DeleteUsers, "http://www.onvif.org/ver10/device/wsdl/DeleteUsers") \
    OP(SetUser, soap_call___tds__SetUser, "http://www.onvif.org/ver10/device/wsdl/SetUser") \
    OP(GetWsdlUrl, soap_call___tds__GetWsdlUrl, "http://www.onvif.org/ver10/device/wsdl/GetWsdlUrl") \
    OP(GetCapabilities, soap_call___tds__GetCapabilities, "http://www.onvif.org/ver10/device/wsdl/GetCapabilities") \
    OP(SetDPAddresses, soap_call___tds__SetDPAddresses, "http://www.onvif.org/ver10/device/wsdl/SetDPAddresses") \
    OP(GetHostname, soap_call___tds__GetHostname, "http://www.onvif.org/ver10/device/wsdl/GetHostname") \
    OP(SetHostname, soap_call___tds__SetHostname, "http://www.onvif.org/ver10/device/wsdl/SetHostname") \
    OP(SetHostnameFromDHCP, soap_call___tds__SetHostnameFromDHCP, "http://www.onvif.org/ver10/device/wsdl/SetHostnameFromDHCP") \
    OP(GetDNS, soap_call___tds__GetDNS, "http://www.onvif.org/ver10/device/wsdl/GetDNS") \
    OP(SetDNS, soap_call___tds__SetDNS, "http://www.onvif.org/ver10/device/wsdl/SetDNS") \
    OP(GetNTP, soap_call___tds__GetNTP, "http://www.onvif.org/ver10/device/wsdl/GetNTP") \
    OP(SetNTP, soap_call___tds__SetNTP, "http://www.onvif.org/ver10/device/wsdl/SetNTP") \
    OP(GetDynamicDNS, soap_call___tds__GetDynamicDNS, "http://www.onvif.org/ver10/device/wsdl/GetDynamicDNS") \
    OP(SetDynamicDNS, soap_call___tds__SetDynamicDNS, "http://www.onvif.org/ver10/device/wsdl/SetDynamicDNS") \
    OP(GetNetworkInterfaces, soap_call___tds__GetNetworkInterfaces, "http://www.onvif.org/ver10/device/wsdl/GetNetworkInterfaces") \
    OP(SetNetworkInterfaces, soap_call___tds__SetNetworkInterfaces, "http://www.onvif.org/ver10/device/wsdl/SetNetworkInterfaces") \
    OP(GetNetworkProtocols, soap_call___tds__GetNetworkProtocols, "http://www.onvif.org/ver10/device/wsdl/GetNetworkProtocols") \
    OP(SetNetworkProtocols, soap_call___tds__SetNetworkProtocols, "http://www.onvif.org/ver10/device/wsdl/SetNetworkProtocols") \
    OP(GetNetworkDefaultGateway, soap_call___tds__GetNetworkDefaultGateway, "http://www.onvif.org/ver10/device/wsdl/GetNetworkDefaultGateway") \
    OP(SetNetworkDefaultGateway, soap_call___tds__SetNetworkDefaultGateway, "http://www.onvif.org/ver10/device/wsdl/SetNetworkDefaultGateway") \
    OP(GetZeroConfiguration, soap_call___tds__GetZeroConfiguration, "http://www.onvif.org/ver10/device/wsdl/GetZeroConfiguration") \
    OP(SetZeroConfiguration, soap_call___tds__SetZeroConfiguration, "http://www.onvif.org/ver10/device/wsdl/SetZeroConfiguration") \
    OP(GetIPAddressFilter, soap_call___tds__GetIPAddressFilter, "http://www.onvif.org/ver10/device/wsdl/GetIPAddressFilter") \
    OP(SetIPAddressFilter, soap_call___tds__SetIPAddressFilter, "http://www.onvif.org/ver10/device/wsdl/SetIPAddressFilter") \
    OP(AddIPAddressFilter, soap_call___tds__AddIPAddressFilter, "http://www.onvif.org/ver10/device/wsdl/AddIPAddressFilter") \
    OP(RemoveIPAddressFilter, soap_call___tds__RemoveIPAddressFilter, "http://www.onvif.org/ver10/device/wsdl/RemoveIPAddressFilter") \
    OP(GetAccessPolicy, soap_call___tds__GetAccessPolicy, "http://www.onvif.org/ver10/device/wsdl/GetAccessPolicy") \
    OP(SetAccessPolicy, soap_call___tds__SetAccessPolicy, "http://www.onvif.org/ver10/device/wsdl/SetAccessPolicy") \
    OP(CreateCertificate, soap_call___tds__CreateCertificate, "http://www.onvif.org/ver10/device/wsdl/CreateCertificate") \
    OP(GetCertificates, soap_call___tds__GetCertificates, "http://www.onvif.org/ver10/device/wsdl/GetCertificates") \
    OP(GetCertificatesStatus, soap_call___tds__GetCertificatesStatus, "http://www.onvif.org/ver10/device/wsdl/GetCertificatesStatus") \
    OP(SetCertificatesStatus, soap_call___tds__SetCertificatesStatus, "http://www.onvif.org/ver10/device/wsdl/SetCertificatesStatus") \
    OP(DeleteCertificates, soap_call___tds__DeleteCertificates, "http://www.onvif.org/ver10/device/wsdl/DeleteCertificates") \
    OP(GetPkcs10Request, soap_call___tds__GetPkcs10Request, "http://www.onvif.org/ver10/device/wsdl/GetPkcs10Request") \
    OP(LoadCertificates, soap_call___tds__LoadCertificates, "http://www.onvif.org/ver10/device/wsdl/LoadCertificates") \
    OP(GetClientCertificateMode, soap_call___tds__GetClientCertificateMode, "http://www.onvif.org/ver10/device/wsdl/GetClientCertificateMode") \
    OP(SetClientCertificateMode, soap_call___tds__SetClientCertificateMode, "http://www.onvif.org/ver10/device/wsdl/SetClientCertificateMode") \
    OP(GetRelayOutputs, soap_call___tds__GetRelayOutputs, "http://www.onvif.org/ver10/device/wsdl/GetRelayOutputs") \
    OP(SetRelayOutputSettings, soap_call___tds__SetRelayOutputSettings, "http://www.onvif.org/ver10/device/wsdl/SetRelayOutputSettings") \
    OP(SetRelayOutputState, soap_call___tds__SetRelayOutputState, "http://www.onvif.org/ver10/device/wsdl/SetRelayOutputState") \
    OP(SendAuxiliaryCommand, soap_call___tds__SendAuxiliaryCommand, "http://www.onvif.org/ver10/device/wsdl/SendAuxiliaryCommand") \
    OP(GetCACertificates, soap_call___tds__GetCACertificates, "http://www.onvif.org/ver10/device/wsdl/GetCACertificates") \
    OP(LoadCertificateWithPrivateKey, soap_call___tds__LoadCertificateWithPrivateKey, "http://www.onvif.org/ver10/device/wsdl/LoadCertificateWithPrivateKey") \
    OP(GetCertificateInformation, soap_call___tds__GetCertificateInformation, "http://www.onvif.org/ver10/device/wsdl/GetCertificateInformation") \
    OP(LoadCACertificates, soap_call___tds__LoadCACertificates, "http://www.onvif.org/ver10/device/wsdl/LoadCACertificates") \
    OP(CreateDot1XConfiguration, soap_call___tds__CreateDot1XConfiguration, "http://www.onvif.org/ver10/device/wsdl/CreateDot1XConfiguration") \
    OP(SetDot1XConfiguration, soap_call___tds__SetDot1XConfiguration, "http://www.onvif.org/ver10/device/wsdl/SetDot1XConfiguration") \
    OP(GetDot1XConfiguration, soap_call___tds__GetDot1XConfiguration, "http://www.onvif.org/ver10/device/wsdl/GetDot1XConfiguration") \
    OP(GetDot1XConfigurations, soap_call___tds__GetDot1XConfigurations, "http://www.onvif.org/ver10/device/wsdl/GetDot1XConfigurations") \
    OP(DeleteDot1XConfiguration, soap_call___tds__DeleteDot1XConfiguration, "http://www.onvif.org/ver10/device/wsdl/DeleteDot1XConfiguration") \
    OP(GetDot11Capabilities, soap_call___tds__GetDot11Capabilities, "http://www.onvif.org/ver10/device/wsdl/GetDot11Capabilities") \
    OP(GetDot11Status, soap_call___tds__GetDot11Status, "http://www.onvif.org/ver10/device/wsdl/GetDot11Status") \
    OP(ScanAvailableDot11Networks, soap_call___tds__ScanAvailableDot11Networks, "http://www.onvif.org/ver10/device/wsdl/ScanAvailableDot11Networks") \
    OP(GetSystemUris, soap_call___tds__GetSystemUris, "http://www.onvif.org/ver10/device/wsdl/GetSystemUris") \
    OP(StartFirmwareUpgrade, soap_call___tds__StartFirmwareUpgrade, "http://www.onvif.org/ver10/device/wsdl/StartFirmwareUpgrade") \
    OP(StartSystemRestore, soap_call___tds__StartSystemRestore, "http://www.onvif.org/ver10/device/wsdl/StartSystemRestore") \
    OP(GetStorageConfigurations, soap_call___tds__GetStorageConfigurations, "http://www.onvif.org/ver10/device/wsdl/GetStorageConfigurations") \
    OP(CreateStorageConfiguration, soap_call___tds__CreateStorageConfiguration, "http://www.onvif.org/ver10/device/wsdl/CreateStorageConfiguration") \
    OP(GetStorageConfiguration, soap_call___tds__GetStorageConfiguration, "http://www.onvif.org/ver10/device/wsdl/GetStorageConfiguration") \
    OP(SetStorageConfiguration, soap_call___tds__SetStorageConfiguration, "http://www.onvif.org/ver10/device/wsdl/SetStorageConfiguration") \
    OP(DeleteStorageConfiguration, soap_call___tds__DeleteStorageConfiguration, "http://www.onvif.org/ver10/device/wsdl/DeleteStorageConfiguration") \
    OP(GetGeoLocation, soap_call___tds__GetGeoLocation, "http://www.onvif.org/ver10/device/wsdl/GetGeoLocation") \
    OP(SetGeoLocation, soap_call___tds__SetGeoLocation, "http://www.onvif.org/ver10/device/wsdl/SetGeoLocation") \
    OP(DeleteGeoLocation, soap_call___tds__DeleteGeoLocation, "http://www.onvif.org/ver10/device/wsdl/DeleteGeoLocation")

// The action is spelled out because it does not always follow from the name. Most entries join the
// ver10 media path, a slash and the name, but GetVideoSources, GetProfile,
// GetAudioSourceConfigurations and GetVideoSourceConfigurationOptions have no slash before the
// name and one after it. GetProfile therefore ends in wsdlGetProfile/ while GetProfiles ends in
// wsdl/GetProfiles, and an OP that built the action from the name would change those four
// requests. The backslashes make the list a single logical line, so a // comment put between
// entries would swallow every entry after it.
#define ONVIF_MEDIA_OPERATIONS(OP) \
    OP(GetServiceCapabilities, soap_call___trt__GetServiceCapabilities, "http://www.onvif.org/ver10/media/wsdl/GetServiceCapabilities") \
    OP(GetVideoSources, soap_call___trt__GetVideoSources, "http://www.onvif.org/ver10/media/wsdlGetVideoSources/") \
    OP(GetAudioSources, soap_call___trt__GetAudioSources, "http://www.onvif.org/ver10/media/wsdl/GetAudioSources") \
    OP(GetAudioOutputs, soap_call___trt__GetAudioOutputs, "http://www.onvif.org/ver10/media/wsdl/GetAudioOutputs") \
    OP(CreateProfile, soap_call___trt__CreateProfile, "http://www.onvif.org/ver10/media/wsdl/CreateProfile") \
    OP(GetProfile, soap_call___trt__GetProfile, "http://www.onvif.org/ver10/media/wsdlGetProfile/") \
    OP(GetProfiles, soap_call___trt__GetProfiles, "http://www.onvif.org/ver10/media/wsdl/GetProfiles") \
    OP(AddVideoEncoderConfiguration, soap_call___trt__AddVideoEncoderConfiguration, "http://www.onvif.org/ver10/media/wsdl/AddVideoEncoderConfiguration") \
    OP(AddVideoSourceConfiguration, soap_call___trt__AddVideoSourceConfiguration, "http://www.onvif.org/ver10/media/wsdl/AddVideoSourceConfiguration") \
    OP(AddAudioEncoderConfiguration, soap_call___trt__AddAudioEncoderConfiguration, "http://www.onvif.org/ver10/media/wsdl/AddAudioEncoderConfiguration") \
    OP(AddAudioSourceConfiguration, soap_call___trt__AddAudioSourceConfiguration, "http://www.onvif.org/ver10/media/wsdl/AddAudioSourceConfiguration") \
    OP(AddPTZConfiguration, soap_call___trt__AddPTZConfiguration, "http://www.onvif.org/ver10/media/wsdl/AddPTZConfiguration") \
    OP(AddVideoAnalyticsConfiguration, soap_call___trt__AddVideoAnalyticsConfiguration, "http://www.onvif.org/ver10/media/wsdl/AddVideoAnalyticsConfiguration") \
    OP(AddMetadataConfiguration, soap_call___trt__AddMetadataConfiguration, "http://www.onvif.org/ver10/media/wsdl/AddMetadataConfiguration") \
    OP(AddAudioOutputConfiguration, soap_call___trt__AddAudioOutputConfiguration, "http://www.onvif.org/ver10/media/wsdl/AddAudioOutputConfiguration") \
    OP(AddAudioDecoderConfiguration, soap_call___trt__AddAudioDecoderConfiguration, "http://www.onvif.org/ver10/media/wsdl/AddAudioDecoderConfiguration") \
    OP(RemoveVideoEncoderConfiguration, soap_call___trt__RemoveVideoEncoderConfiguration, "http://www.onvif.org/ver10/media/wsdl/RemoveVideoEncoderConfiguration") \
    OP(RemoveVideoSourceConfiguration, soap_call___trt__RemoveVideoSourceConfiguration, "http://www.onvif.org/ver10/media/wsdl/RemoveVideoSourceConfiguration") \
    OP(RemoveAudioEncoderConfiguration, soap_call___trt__RemoveAudioEncoderConfiguration, "http://www.onvif.org/ver10/media/wsdl/RemoveAudioEncoderConfiguration") \
    OP(RemoveAudioSourceConfiguration, soap_call___trt__RemoveAudioSourceConfiguration, "http://www.onvif.org/ver10/media/wsdl/RemoveAudioSourceConfiguration") \
    OP(RemovePTZConfiguration, soap_call___trt__RemovePTZConfiguration, "http://www.onvif.org/ver10/media/wsdl/RemovePTZConfiguration") \
    OP(RemoveVideoAnalyticsConfiguration, soap_call___trt__RemoveVideoAnalyticsConfiguration, "http://www.onvif.org/ver10/media/wsdl/RemoveVideoAnalyticsConfiguration") \
    OP(RemoveMetadataConfiguration, soap_call___trt__RemoveMetadataConfiguration, "http://www.onvif.org/ver10/media/wsdl/RemoveMetadataConfiguration") \
    OP(RemoveAudioOutputConfiguration, soap_call___trt__RemoveAudioOutputConfiguration, "http://www.onvif.org/ver10/media/wsdl/RemoveAudioOutputConfiguration") \
    OP(RemoveAudioDecoderConfiguration, soap_call___trt__RemoveAudioDecoderConfiguration, "http://www.onvif.org/ver10/media/wsdl/RemoveAudioDecoderConfiguration") \
    OP(DeleteProfile, soap_call___trt__DeleteProfile, "http://www.onvif.org/ver10/media/wsdl/DeleteProfile") \
    OP(GetVideoSourceConfigurations, soap_call___trt__GetVideoSourceConfigurations, "http://www.onvif.org/ver10/media/wsdl/GetVideoSourceConfigurations") \
    OP(GetVideoEncoderConfigurations, soap_call___trt__GetVideoEncoderConfigurations, "http://www.onvif.org/ver10/media/wsdl/GetVideoEncoderConfigurations") \
    OP(GetAudioSourceConfigurations, soap_call___trt__GetAudioSourceConfigurations, "http://www.onvif.org/ver10/media/wsdlGetAudioSourceConfigurations/") \
    OP(GetAudioEncoderConfigurations, soap_call___trt__GetAudioEncoderConfigurations, "http://www.onvif.org/ver10/media/wsdl/GetAudioEncoderConfigurations") \
    OP(GetVideoAnalyticsConfigurations, soap_call___trt__GetVideoAnalyticsConfigurations, "http://www.onvif.org/ver10/media/wsdl/GetVideoAnalyticsConfigurations") \
    OP(GetMetadataConfigurations, soap_call___trt__GetMetadataConfigurations, "http://www.onvif.org/ver10/media/wsdl/GetMetadataConfigurations") \
    OP(GetAudioOutputConfigurations, soap_call___trt__GetAudioOutputConfigurations, "http://www.onvif.org/ver10/media/wsdl/GetAudioOutputConfigurations") \
    OP(GetAudioDecoderConfigurations, soap_call___trt__GetAudioDecoderConfigurations, "http://www.onvif.org/ver10/media/wsdl/GetAudioDecoderConfigurations") \
    OP(GetVideoSourceConfiguration, soap_call___trt__GetVideoSourceConfiguration, "http://www.onvif.org/ver10/media/wsdl/GetVideoSourceConfiguration") \
    OP(GetVideoEncoderConfiguration, soap_call___trt__GetVideoEncoderConfiguration, "http://www.onvif.org/ver10/media/wsdl/GetVideoEncoderConfiguration") \
    OP(GetAudioSourceConfiguration, soap_call___trt__GetAudioSourceConfiguration, "http://www.onvif.org/ver10/media/wsdl/GetAudioSourceConfiguration") \
    OP(GetAudioEncoderConfiguration, soap_call___trt__GetAudioEncoderConfiguration, "http://www.onvif.org/ver10/media/wsdl/GetAudioEncoderConfiguration") \
    OP(GetVideoAnalyticsConfiguration, soap_call___trt__GetVideoAnalyticsConfiguration, "http://www.onvif.org/ver10/media/wsdl/GetVideoAnalyticsConfiguration") \
    OP(GetMetadataConfiguration, soap_call___trt__GetMetadataConfiguration, "http://www.onvif.org/ver10/media/wsdl/GetMetadataConfiguration") \
    OP(GetAudioOutputConfiguration, soap_call___trt__GetAudioOutputConfiguration, "http://www.onvif.org/ver10/media/wsdl/GetAudioOutputConfiguration") \
    OP(GetAudioDecoderConfiguration, soap_call___trt__GetAudioDecoderConfiguration, "http://www.onvif.org/ver10/media/wsdl/GetAudioDecoderConfiguration") \
    OP(GetCompatibleVideoEncoderConfigurations, soap_call___trt__GetCompatibleVideoEncoderConfigurations, "http://www.onvif.org/ver10/media/wsdl/GetCompatibleVideoEncoderConfigurations") \
    OP(GetCompatibleVideoSourceConfigurations, soap_call___trt__GetCompatibleVideoSourceConfigurations, "http://www.onvif.org/ver10/media/wsdl/GetCompatibleVideoSourceConfigurations") \
    OP(GetCompatibleAudioEncoderConfigurations, soap_call___trt__GetCompatibleAudioEncoderConfigurations, "http://www.onvif.org/ver10/media/wsdl/GetCompatibleAudioEncoderConfigurations") \
    OP(GetCompatibleAudioSourceConfigurations, soap_call___trt__GetCompatibleAudioSourceConfigurations, "http://www.onvif.org/ver10/media/wsdl/GetCompatibleAudioSourceConfigurations") \
    OP(GetCompatibleVideoAnalyticsConfigurations, soap_call___trt__GetCompatibleVideoAnalyticsConfigurations, "http://www.onvif.org/ver10/media/wsdl/GetCompatibleVideoAnalyticsConfigurations") \
    OP(GetCompatibleMetadataConfigurations, soap_call___trt__GetCompatibleMetadataConfigurations, "http://www.onvif.org/ver10/media/wsdl/GetCompatibleMetadataConfigurations") \
    OP(GetCompatibleAudioOutputConfigurations, soap_call___trt__GetCompatibleAudioOutputConfigurations, "http://www.onvif.org/ver10/media/wsdl/GetCompatibleAudioOutputConfigurations") \
    OP(GetCompatibleAudioDecoderConfigurations, soap_call___trt__GetCompatibleAudioDecoderConfigurations, "http://www.onvif.org/ver10/media/wsdl/GetCompatibleAudioDecoderConfigurations") \
    OP(SetVideoSourceConfiguration, soap_call___trt__SetVideoSourceConfiguration, "http://www.onvif.org/ver10/media/wsdl/SetVideoSourceConfiguration") \
    OP(SetVideoEncoderConfiguration, soap_call___trt__SetVideoEncoderConfiguration, "http://www.onvif.org/ver10/media/wsdl/SetVideoEncoderConfiguration") \
    OP(SetAudioSourceConfiguration, soap_call___trt__SetAudioSourceConfiguration, "http://www.onvif.org/ver10/media/wsdl/SetAudioSourceConfiguration") \
    OP(SetAudioEncoderConfiguration, soap_call___trt__SetAudioEncoderConfiguration, "http://www.onvif.org/ver10/media/wsdl/SetAudioEncoderConfiguration") \
    OP(SetVideoAnalyticsConfiguration, soap_call___trt__SetVideoAnalyticsConfiguration, "http://www.onvif.org/ver10/media/wsdl/SetVideoAnalyticsConfiguration") \
    OP(SetMetadataConfiguration, soap_call___trt__SetMetadataConfiguration, "http://www.onvif.org/ver10/media/wsdl/SetMetadataConfiguration") \
    OP(SetAudioOutputConfiguration, soap_call___trt__SetAudioOutputConfiguration, "http://www.onvif.org/ver10/media/wsdl/SetAudioOutputConfiguration") \
    OP(SetAudioDecoderConfiguration, soap_call___trt__SetAudioDecoderConfiguration, "http://www.onvif.org/ver10/media/wsdl/SetAudioDecoderConfiguration") \
    OP(GetVideoSourceConfigurationOptions, soap_call___trt__GetVideoSourceConfigurationOptions, "http://www.onvif.org/ver10/media/wsdlGetVideoSourceConfigurationOptions/") \
    OP(GetVideoEncoderConfigurationOptions, soap_call___trt__GetVideoEncoderConfigurationOptions, "http://www.onvif.org/ver10/media/wsdl/GetVideoEncoderConfigurationOptions") \
    OP(GetAudioSourceConfigurationOptions, soap_call___trt__GetAudioSourceConfigurationOptions, "http://www.onvif.org/ver10/media/wsdl/GetAudioSourceConfigurationOptions") \
    OP(GetAudioEncoderConfigurationOptions, soap_call___trt__GetAudioEncoderConfigurationOptions, "http://www.onvif.org/ver10/media/wsdl/GetAudioEncoderConfigurationOptions") \
    OP(GetMetadataConfigurationOptions, soap_call___trt__GetMetadataConfigurationOptions, "http://www.onvif.org/ver10/media/wsdl/GetMetadataConfigurationOptions") \
    OP(GetAudioOutputConfigurationOptions, soap_call___trt__GetAudioOutputConfigurationOptions, "http://www.onvif.org/ver10/media/wsdl/GetAudioOutputConfigurationOptions") \
    OP(GetAudioDecoderConfigurationOptions, soap_call___trt__GetAudioDecoderConfigurationOptions, "http://www.onvif.org/ver10/media/wsdl/GetAudioDecoderConfigurationOptions") \
    OP(GetGuaranteedNumberOfVideoEncoderInstances, soap_call___trt__GetGuaranteedNumberOfVideoEncoderInstances, "http://www.onvif.org/ver10/media/wsdl/GetGuaranteedNumberOfVideoEncoderInstances") \
    OP(GetStreamUri, soap_call___trt__GetStreamUri, "http://www.onvif.org/ver10/media/wsdl/GetStreamUri") \
    OP(StartMulticastStreaming, soap_call___trt__StartMulticastStreaming, "http://www.onvif.org/ver10/media/wsdl/StartMulticastStreaming") \
    OP(StopMulticastStreaming, soap_call___trt__StopMulticastStreaming, "http://www.onvif.org/ver10/media/wsdl/StopMulticastStreaming") \
    OP(SetSynchronizationPoint, soap_call___trt__SetSynchronizationPoint, "http://www.onvif.org/ver10/media/wsdl/SetSynchronizationPoint") \
    OP(GetSnapshotUri, soap_call___trt__GetSnapshotUri, "http://www.onvif.org/ver10/media/wsdl/GetSnapshotUri") \
    OP(GetVideoSourceModes, soap_call___trt__GetVideoSourceModes, "http://www.onvif.org/ver10/media/wsdl/GetVideoSourceModes") \
    OP(SetVideoSourceMode, soap_call___trt__SetVideoSourceMode, "http://www.onvif.org/ver10/media/wsdl/SetVideoSourceMode") \
    OP(GetOSDs, soap_call___trt__GetOSDs, "http://www.onvif.org/ver10/media/wsdl/GetOSDs") \
    OP(GetOSD, soap_call___trt__GetOSD, "http://www.onvif.org/ver10/media/wsdl/GetOSD") \
    OP(GetOSDOptions, soap_call___trt__GetOSDOptions, "http://www.onvif.org/ver10/media/wsdl/GetOSDOptions") \
    OP(SetOSD, soap_call___trt__SetOSD, "http://www.onvif.org/ver10/media/wsdl/SetOSD") \
    OP(CreateOSD, soap_call___trt__CreateOSD, "http://www.onvif.org/ver10/media/wsdl/CreateOSD") \
    OP(DeleteOSD, soap_call___trt__DeleteOSD, "http://www.onvif.org/ver10/media/wsdl/DeleteOSD")

// Many names match the ver10 media list, but the calls carry the ns2 prefix and the actions the
// ver20 path, so entries cannot be copied from one list to the other. The sets differ as well: a
// single AddConfiguration and RemoveConfiguration stand here where the other list has nine of
// each, there is no GetProfile or GetOSD, and the mask operations exist only here. The actions of
// GetAudioSourceConfigurations and GetVideoSourceConfigurationOptions end in a slash after the
// name; as the text goes out as written, trimming it would alter the request.
#define ONVIF_MEDIA2_OPERATIONS(OP) \
    OP(GetServiceCapabilities, soap_call___ns2__GetServiceCapabilities, "http://www.onvif.org/ver20/media/wsdl/GetServiceCapabilities") \
    OP(CreateProfile, soap_call___ns2__CreateProfile, "http://www.onvif.org/ver20/media/wsdl/CreateProfile") \
    OP(GetProfiles, soap_call___ns2__GetProfiles, "http://www.onvif.org/ver20/media/wsdl/GetProfiles") \
    OP(AddConfiguration, soap_call___ns2__AddConfiguration, "http://www.onvif.org/ver20/media/wsdl/AddConfiguration") \
    OP(RemoveConfiguration, soap_call___ns2__RemoveConfiguration, "http://www.onvif.org/ver20/media/wsdl/RemoveConfiguration") \
    OP(DeleteProfile, soap_call___ns2__DeleteProfile, "http://www.onvif.org/ver20/media/wsdl/DeleteProfile") \
    OP(GetVideoSourceConfigurations, soap_call___ns2__GetVideoSourceConfigurations, "http://www.onvif.org/ver20/media/wsdl/GetVideoSourceConfigurations") \
    OP(GetVideoEncoderConfigurations, soap_call___ns2__GetVideoEncoderConfigurations, "http://www.onvif.org/ver20/media/wsdl/GetVideoEncoderConfigurations") \
    OP(GetAudioSourceConfigurations, soap_call___ns2__GetAudioSourceConfigurations, "http://www.onvif.org/ver20/media/wsdl/GetAudioSourceConfigurations/") \
    OP(GetAudioEncoderConfigurations, soap_call___ns2__GetAudioEncoderConfigurations, "http://www.onvif.org/ver20/media/wsdl/GetAudioEncoderConfigurations") \
    OP(GetAnalyticsConfigurations, soap_call___ns2__GetAnalyticsConfigurations, "http://www.onvif.org/ver20/media/wsdl/GetAnalyticsConfigurations") \
    OP(GetMetadataConfigurations, soap_call___ns2__GetMetadataConfigurations, "http://www.onvif.org/ver20/media/wsdl/GetMetadataConfigurations") \
    OP(GetAudioOutputConfigurations, soap_call___ns2__GetAudioOutputConfigurations, "http://www.onvif.org/ver20/media/wsdl/GetAudioOutputConfigurations") \
    OP(GetAudioDecoderConfigurations, soap_call___ns2__GetAudioDecoderConfigurations, "http://www.onvif.org/ver20/media/wsdl/GetAudioDecoderConfigurations") \
    OP(SetVideoSourceConfiguration, soap_call___ns2__SetVideoSourceConfiguration, "http://www.onvif.org/ver20/media/wsdl/SetVideoSourceConfiguration") \
    OP(SetVideoEncoderConfiguration, soap_call___ns2__SetVideoEncoderConfiguration, "http://www.onvif.org/ver20/media/wsdl/SetVideoEncoderConfiguration") \
    OP(SetAudioSourceConfiguration, soap_call___ns2__SetAudioSourceConfiguration, "http://www.onvif.org/ver20/media/wsdl/SetAudioSourceConfiguration") \
    OP(SetAudioEncoderConfiguration, soap_call___ns2__SetAudioEncoderConfiguration, "http://www.onvif.org/ver20/media/wsdl/SetAudioEncoderConfiguration") \
    OP(SetMetadataConfiguration, soap_call___ns2__SetMetadataConfiguration, "http://www.onvif.org/ver20/media/wsdl/SetMetadataConfiguration") \
    OP(SetAudioOutputConfiguration, soap_call___ns2__SetAudioOutputConfiguration, "http://www.onvif.org/ver20/media/wsdl/SetAudioOutputConfiguration") \
    OP(SetAudioDecoderConfiguration, soap_call___ns2__SetAudioDecoderConfiguration, "http://www.onvif.org/ver20/media/wsdl/SetAudioDecoderConfiguration") \
    OP(GetVideoSourceConfigurationOptions, soap_call___ns2__GetVideoSourceConfigurationOptions, "http://www.onvif.org/ver20/media/wsdl/GetVideoSourceConfigurationOptions/") \
    OP(GetVideoEncoderConfigurationOptions, soap_call___ns2__GetVideoEncoderConfigurationOptions, "http://www.onvif.org/ver20/media/wsdl/GetVideoEncoderConfigurationOptions") \
    OP(GetAudioSourceConfigurationOptions, soap_call___ns2__GetAudioSourceConfigurationOptions, "http://www.onvif.org/ver20/media/wsdl/GetAudioSourceConfigurationOptions") \
    OP(GetAudioEncoderConfigurationOptions, soap_call___ns2__GetAudioEncoderConfigurationOptions, "http://www.onvif.org/ver20/media/wsdl/GetAudioEncoderConfigurationOptions") \
    OP(GetMetadataConfigurationOptions, soap_call___ns2__GetMetadataConfigurationOptions, "http://www.onvif.org/ver20/media/wsdl/GetMetadataConfigurationOptions") \
    OP(GetAudioOutputConfigurationOptions, soap_call___ns2__GetAudioOutputConfigurationOptions, "http://www.onvif.org/ver20/media/wsdl/GetAudioOutputConfigurationOptions") \
    OP(GetAudioDecoderConfigurationOptions, soap_call___ns2__GetAudioDecoderConfigurationOptions, "http://www.onvif.org/ver20/media/wsdl/GetAudioDecoderConfigurationOptions") \
    OP(GetVideoEncoderInstances, soap_call___ns2__GetVideoEncoderInstances, "http://www.onvif.org/ver20/media/wsdl/GetVideoEncoderInstances") \
    OP(GetStreamUri, soap_call___ns2__GetStreamUri, "http://www.onvif.org/ver20/media/wsdl/GetStreamUri") \
    OP(StartMulticastStreaming, soap_call___ns2__StartMulticastStreaming, "http://www.onvif.org/ver20/media/wsdl/StartMulticastStreaming") \
    OP(StopMulticastStreaming, soap_call___ns2__StopMulticastStreaming, "http://www.onvif.org/ver20/media/wsdl/StopMulticastStreaming") \
    OP(SetSynchronizationPoint, soap_call___ns2__SetSynchronizationPoint, "http://www.onvif.org/ver20/media/wsdl/SetSynchronizationPoint") \
    OP(GetSnapshotUri, soap_call___ns2__GetSnapshotUri, "http://www.onvif.org/ver20/media/wsdl/GetSnapshotUri") \
    OP(GetVideoSourceModes, soap_call___ns2__GetVideoSourceModes, "http://www.onvif.org/ver20/media/wsdl/GetVideoSourceModes") \
    OP(SetVideoSourceMode, soap_call___ns2__SetVideoSourceMode, "http://www.onvif.org/ver20/media/wsdl/SetVideoSourceMode") \
    OP(GetOSDs, soap_call___ns2__GetOSDs, "http://www.onvif.org/ver20/media/wsdl/GetOSDs") \
    OP(GetOSDOptions, soap_call___ns2__GetOSDOptions, "http://www.onvif.org/ver20/media/wsdl/GetOSDOptions") \
    OP(SetOSD, soap_call___ns2__SetOSD, "http://www.onvif.org/ver20/media/wsdl/SetOSD") \
    OP(CreateOSD, soap_call___ns2__CreateOSD, "http://www.onvif.org/ver20/media/wsdl/CreateOSD") \
    OP(DeleteOSD, soap_call___ns2__DeleteOSD, "http://www.onvif.org/ver20/media/wsdl/DeleteOSD") \
    OP(GetMasks, soap_call___ns2__GetMasks, "http://www.onvif.org/ver20/media/wsdl/GetMasks") \
    OP(GetMaskOptions, soap_call___ns2__GetMaskOptions, "http://www.onvif.org/ver20/media/wsdl/GetMaskOptions") \
    OP(SetMask, soap_call___ns2__SetMask, "http://www.onvif.org/ver20/media/wsdl/SetMask") \
    OP(CreateMask, soap_call___ns2__CreateMask, "http://www.onvif.org/ver20/media/wsdl/CreateMask") \
    OP(DeleteMask, soap_call___ns2__DeleteMask, "http://www.onvif.org/ver20/media/wsdl/DeleteMask")

// Several names also occur in other lists: GetRelayOutputs, SetRelayOutputSettings and
// SetRelayOutputState in the device list, GetVideoSources and GetAudioSources in the media list.
// The tmd prefix and the deviceio path are what tell these entries apart, so a caller has to pick
// the binding as well as the operation. GetRelayOutputOptions is found only here, although the
// calls it belongs with are in both lists. For GetSerialPortConfiguration the name and call are
// singular while the action ends in the plural GetSerialPortConfigurations, so a search by action
// text will not match the name.
#define ONVIF_DEVICE_IO_OPERATIONS(OP) \
    OP(GetServiceCapabilities, soap_call___tmd__GetServiceCapabilities, "http://www.onvif.org/ver10/deviceio/wsdl/GetServiceCapabilities") \
    OP(GetRelayOutputOptions, soap_call___tmd__GetRelayOutputOptions, "http://www.onvif.org/ver10/deviceio/wsdl/GetRelayOutputOptions") \
    OP(GetAudioSources, soap_call___tmd__GetAudioSources, "http://www.onvif.org/ver10/deviceio/wsdl/GetAudioSources") \
    OP(GetAudioOutputs, soap_call___tmd__GetAudioOutputs, "http://www.onvif.org/ver10/deviceio/wsdl/GetAudioOutputs") \
    OP(GetVideoSources, soap_call___tmd__GetVideoSources, "http://www.onvif.org/ver10/deviceio/wsdl/GetVideoSources") \
    OP(GetVideoOutputs, soap_call___tmd__GetVideoOutputs, "http://www.onvif.org/ver10/deviceio/wsdl/GetVideoOutputs") \
    OP(GetVideoSourceConfiguration, soap_call___tmd__GetVideoSourceConfiguration, "http://www.onvif.org/ver10/deviceio/wsdl/GetVideoSourceConfiguration") \
    OP(GetVideoOutputConfiguration, soap_call___tmd__GetVideoOutputConfiguration, "http://www.onvif.org/ver10/deviceio/wsdl/GetVideoOutputConfiguration") \
    OP(GetAudioSourceConfiguration, soap_call___tmd__GetAudioSourceConfiguration, "http://www.onvif.org/ver10/deviceio/wsdl/GetAudioSourceConfiguration") \
    OP(GetAudioOutputConfiguration, soap_call___tmd__GetAudioOutputConfiguration, "http://www.onvif.org/ver10/deviceio/wsdl/GetAudioOutputConfiguration") \
    OP(SetVideoSourceConfiguration, soap_call___tmd__SetVideoSourceConfiguration, "http://www.onvif.org/ver10/deviceio/wsdl/SetVideoSourceConfiguration") \
    OP(SetVideoOutputConfiguration, soap_call___tmd__SetVideoOutputConfiguration, "http://www.onvif.org/ver10/deviceio/wsdl/SetVideoOutputConfiguration") \
    OP(SetAudioSourceConfiguration, soap_call___tmd__SetAudioSourceConfiguration, "http://www.onvif.org/ver10/deviceio/wsdl/SetAudioSourceConfiguration") \
    OP(SetAudioOutputConfiguration, soap_call___tmd__SetAudioOutputConfiguration, "http://www.onvif.org/ver10/deviceio/wsdl/SetAudioOutputConfiguration") \
    OP(GetVideoSourceConfigurationOptions, soap_call___tmd__GetVideoSourceConfigurationOptions, "http://www.onvif.org/ver10/deviceio/wsdl/GetVideoSourceConfigurationOptions") \
    OP(GetVideoOutputConfigurationOptions, soap_call___tmd__GetVideoOutputConfigurationOptions, "http://www.onvif.org/ver10/deviceio/wsdl/GetVideoOutputConfigurationOptions") \
    OP(GetAudioSourceConfigurationOptions, soap_call___tmd__GetAudioSourceConfigurationOptions, "http://www.onvif.org/ver10/deviceio/wsdl/GetAudioSourceConfigurationOptions") \
    OP(GetAudioOutputConfigurationOptions, soap_call___tmd__GetAudioOutputConfigurationOptions, "http://www.onvif.org/ver10/deviceio/wsdl/GetAudioOutputConfigurationOptions") \
    OP(GetRelayOutputs, soap_call___tmd__GetRelayOutputs, "http://www.onvif.org/ver10/deviceio/wsdl/GetRelayOutputs") \
    OP(SetRelayOutputSettings, soap_call___tmd__SetRelayOutputSettings, "http://www.onvif.org/ver10/deviceio/wsdl/SetRelayOutputSettings") \
    OP(SetRelayOutputState, soap_call___tmd__SetRelayOutputState, "http://www.onvif.org/ver10/deviceio/wsdl/SetRelayOutputState") \
    OP(GetDigitalInputs, soap_call___tmd__GetDigitalInputs, "http://www.onvif.org/ver10/deviceio/wsdl/GetDigitalInputs") \
    OP(GetDigitalInputConfigurationOptions, soap_call___tmd__GetDigitalInputConfigurationOptions, "http://www.onvif.org/ver10/deviceio/wsdl/GetDigitalInputConfigurationOptions") \
    OP(SetDigitalInputConfigurations, soap_call___tmd__SetDigitalInputConfigurations, "http://www.onvif.org/ver10/deviceio/wsdl/SetDigitalInputConfigurations") \
    OP(GetSerialPorts, soap_call___tmd__GetSerialPorts, "http://www.onvif.org/ver10/deviceio/wsdl/GetSerialPorts") \
    OP(GetSerialPortConfiguration, soap_call___tmd__GetSerialPortConfiguration, "http://www.onvif.org/ver10/deviceio/wsdl/GetSerialPortConfigurations") \
    OP(SetSerialPortConfiguration, soap_call___tmd__SetSerialPortConfiguration, "http://www.onvif.org/ver10/deviceio/wsdl/SetSerialPortConfiguration") \
    OP(GetSerialPortConfigurationOptions, soap_call___tmd__GetSerialPortConfigurationOptions, "http://www.onvif.org/ver10/deviceio/wsdl/GetSerialPortConfigurationOptions") \
    OP(SendReceiveSerialCommand, soap_call___tmd__SendReceiveSerialCommand, "http://www.onvif.org/ver10/deviceio/wsdl/SendReceiveSerialCommand")

// Stop is the entry whose action does not repeat its name: it calls soap_call___timg2__Stop but
// sends an action ending in FocusStop, where the name alone would give wsdl/Stop.
// GetServiceCapabilities, GetPresets, GetStatus and Stop also appear in the PTZ list with other
// calls and actions, so expanding both lists into one scope with the bare name would declare them
// twice. The digit in timg2 is part of the generated function's name and has to stay for the call
// to resolve.
#define ONVIF_IMAGING_OPERATIONS(OP) \
    OP(GetServiceCapabilities, soap_call___timg2__GetServiceCapabilities, "http://www.onvif.org/ver20/imaging/wsdl/GetServiceCapabilities") \
    OP(GetImagingSettings, soap_call___timg2__GetImagingSettings, "http://www.onvif.org/ver20/imaging/wsdl/GetImagingSettings") \
    OP(SetImagingSettings, soap_call___timg2__SetImagingSettings, "http://www.onvif.org/ver20/imaging/wsdl/SetImagingSettings") \
    OP(GetOptions, soap_call___timg2__GetOptions, "http://www.onvif.org/ver20/imaging/wsdl/GetOptions") \
    OP(Move, soap_call___timg2__Move, "http://www.onvif.org/ver20/imaging/wsdl/Move") \
    OP(Stop, soap_call___timg2__Stop, "http://www.onvif.org/ver20/imaging/wsdl/FocusStop") \
    OP(GetStatus, soap_call___timg2__GetStatus, "http://www.onvif.org/ver20/imaging/wsdl/GetStatus") \
    OP(GetMoveOptions, soap_call___timg2__GetMoveOptions, "http://www.onvif.org/ver20/imaging/wsdl/GetMoveOptions") \
    OP(GetPresets, soap_call___timg2__GetPresets, "http://www.onvif.org/ver20/imaging/wsdl/GetPresets") \
    OP(GetCurrentPreset, soap_call___timg2__GetCurrentPreset, "http://www.onvif.org/ver20/imaging/wsdl/GetCurrentPreset") \
    OP(SetCurrentPreset, soap_call___timg2__SetCurrentPreset, "http://www.onvif.org/ver20/imaging/wsdl/SetCurrentPreset")

// The order is that of the slots and not a grouping by topic: SendAuxiliaryCommand stands between
// RelativeMove and AbsoluteMove, and GetConfiguration comes six entries after GetConfigurations.
// Sorting the list would renumber the operations. An entry added at the end leaves the existing
// slots as they are, but the GetCompatibleConfigurations line then needs a trailing backslash,
// since without one the macro ends there and the new line is read as ordinary code. Here each
// action is the ver20 ptz path followed by the name.
#define ONVIF_PTZ_OPERATIONS(OP) \
    OP(GetServiceCapabilities, soap_call___tptz2__GetServiceCapabilities, "http://www.onvif.org/ver20/ptz/wsdl/GetServiceCapabilities") \
    OP(GetConfigurations, soap_call___tptz2__GetConfigurations, "http://www.onvif.org/ver20/ptz/wsdl/GetConfigurations") \
    OP(GetPresets, soap_call___tptz2__GetPresets, "http://www.onvif.org/ver20/ptz/wsdl/GetPresets") \
    OP(SetPreset, soap_call___tptz2__SetPreset, "http://www.onvif.org/ver20/ptz/wsdl/SetPreset") \
    OP(RemovePreset, soap_call___tptz2__RemovePreset, "http://www.onvif.org/ver20/ptz/wsdl/RemovePreset") \
    OP(GotoPreset, soap_call___tptz2__GotoPreset, "http://www.onvif.org/ver20/ptz/wsdl/GotoPreset") \
    OP(GetStatus, soap_call___tptz2__GetStatus, "http://www.onvif.org/ver20/ptz/wsdl/GetStatus") \
    OP(GetConfiguration, soap_call___tptz2__GetConfiguration, "http://www.onvif.org/ver20/ptz/wsdl/GetConfiguration") \
    OP(GetNodes, soap_call___tptz2__GetNodes, "http://www.onvif.org/ver20/ptz/wsdl/GetNodes") \
    OP(GetNode, soap_call___tptz2__GetNode, "http://www.onvif.org/ver20/ptz/wsdl/GetNode") \
    OP(SetConfiguration, soap_call___tptz2__SetConfiguration, "http://www.onvif.org/ver20/ptz/wsdl/SetConfiguration") \
    OP(GetConfigurationOptions, soap_call___tptz2__GetConfigurationOptions, "http://www.onvif.org/ver20/ptz/wsdl/GetConfigurationOptions") \
    OP(GotoHomePosition, soap_call___tptz2__GotoHomePosition, "http://www.onvif.org/ver20/ptz/wsdl/GotoHomePosition") \
    OP(SetHomePosition, soap_call___tptz2__SetHomePosition, "http://www.onvif.org/ver20/ptz/wsdl/SetHomePosition") \
    OP(ContinuousMove, soap_call___tptz2__ContinuousMove, "http://www.onvif.org/ver20/ptz/wsdl/ContinuousMove") \
    OP(RelativeMove, soap_call___tptz2__RelativeMove, "http://www.onvif.org/ver20/ptz/wsdl/RelativeMove") \
    OP(SendAuxiliaryCommand, soap_call___tptz2__SendAuxiliaryCommand, "http://www.onvif.org/ver20/ptz/wsdl/SendAuxiliaryCommand") \
    OP(AbsoluteMove, soap_call___tptz2__AbsoluteMove, "http://www.onvif.org/ver20/ptz/wsdl/AbsoluteMove") \
    OP(GeoMove, soap_call___tptz2__GeoMove, "http://www.onvif.org/ver20/ptz/wsdl/GeoMove") \
    OP(Stop, soap_call___tptz2__Stop, "http://www.onvif.org/ver20/ptz/wsdl/Stop") \
    OP(GetPresetTours, soap_call___tptz2__GetPresetTours, "http://www.onvif.org/ver20/ptz/wsdl/GetPresetTours") \
    OP(GetPresetTour, soap_call___tptz2__GetPresetTour, "http://www.onvif.org/ver20/ptz/wsdl/GetPresetTour") \
    OP(GetPresetTourOptions, soap_call___tptz2__GetPresetTourOptions, "http://www.onvif.org/ver20/ptz/wsdl/GetPresetTourOptions") \
    OP(CreatePresetTour, soap_call___tptz2__CreatePresetTour, "http://www.onvif.org/ver20/ptz/wsdl/CreatePresetTour") \
    OP(ModifyPresetTour, soap_call___tptz2__ModifyPresetTour, "http://www.onvif.org/ver20/ptz/wsdl/ModifyPresetTour") \
    OP(OperatePresetTour, soap_call___tptz2__OperatePresetTour, "http://www.onvif.org/ver20/ptz/wsdl/OperatePresetTour") \
    OP(RemovePresetTour, soap_call___tptz2__RemovePresetTour, "http://www.onvif.org/ver20/ptz/wsdl/RemovePresetTour") \
    OP(GetCompatibleConfigurations, soap_call___tptz2__GetCompatibleConfigurations, "http://www.onvif.org/ver20/ptz/wsdl/GetCompatibleConfigurations")

// The events service and a subscription's own address; these bindings send WS-Addressing headers.
#define ONVIF_EVENT_OPERATIONS(OP) \
    OP(GetServiceCapabilities, soap_call___tev__GetServiceCapabilities, "http://www.onvif.org/ver10/events/wsdl/EventPortType/GetServiceCapabilitiesRequest") \
    OP(CreatePullPointSubscription, soap_call___tev__CreatePullPointSubscription, "http://www.onvif.org/ver10/events/wsdl/EventPortType/CreatePullPointSubscriptionRequest") \
    OP(GetEventProperties, soap_call___tev__GetEventProperties, "http://www.onvif.org/ver10/events/wsdl/EventPortType/GetEventPropertiesRequest") \
    OP(SetSynchronizationPoint, soap_call___tev__SetSynchronizationPoint, "http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/SetSynchronizationPointRequest")

// SetSynchronizationPoint is the same entry as in the events list, with the same call and the same
// action, so only the binding it is expanded into, and the address that binding talks to, can
// differ. A change to one of the two copies has to be made in the other. The actions name the port
// type and end in Request, as in PullPointSubscription/PullMessagesRequest, so they cannot be
// formed from a service path and the bare name as in most other lists.
#define ONVIF_PULL_POINT_SUBSCRIPTION_OPERATIONS(OP) \
    OP(PullMessages, soap_call___tev__PullMessages, "http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/PullMessagesRequest") \
    OP(Seek, soap_call___tev__Seek, "http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/SeekRequest") \
    OP(SetSynchronizationPoint, soap_call___tev__SetSynchronizationPoint, "http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/SetSynchronizationPointRequest") \
    OP(Unsubscribe, soap_call___tev__Unsubscribe, "http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/UnsubscribeRequest")

// Unsubscribe exists in two forms. The pull point list uses soap_call___tev__Unsubscribe with an
// ONVIF action, while this one uses soap_call___tev__Unsubscribe_ with the action of the OASIS
// SubscriptionManager. The trailing underscore is part of the generated function's name: dropping
// it would still name an existing call, the one the pull point list uses, so the compiler need not
// object to the mix-up. The OP name is the same in both lists, which lets the two bindings offer
// an operation called Unsubscribe while sending different requests.
#define ONVIF_SUBSCRIPTION_MANAGER_OPERATIONS(OP) \
    OP(Renew, soap_call___tev__Renew, "http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/RenewRequest") \
    OP(Unsubscribe, soap_call___tev__Unsubscribe_, "http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/UnsubscribeRequest")

// Each Find operation starts a search whose results are fetched by a matching Get...SearchResults,
// and EndSearch closes it. The pairs are adjacent, but the metadata pair comes after
// GetSearchState and EndSearch. Counting from 0, GetSearchState is 10, EndSearch 11, FindMetadata
// 12 and GetMetadataSearchResults 13; moving the metadata pair up beside the other pairs would
// shift GetSearchState to 12 and EndSearch to 13. The result names do not simply append to the
// Find names either: FindRecordings goes with GetRecordingSearchResults, in the singular.
#define ONVIF_SEARCH_OPERATIONS(OP) \
    OP(GetServiceCapabilities, soap_call___tse__GetServiceCapabilities, "http://www.onvif.org/ver10/search/wsdl/GetServiceCapabilities") \
    OP(GetRecordingSummary, soap_call___tse__GetRecordingSummary, "http://www.onvif.org/ver10/search/wsdl/GetRecordingSummary") \
    OP(GetRecordingInformation, soap_call___tse__GetRecordingInformation, "http://www.onvif.org/ver10/search/wsdl/GetRecordingInformation") \
    OP(GetMediaAttributes, soap_call___tse__GetMediaAttributes, "http://www.onvif.org/ver10/search/wsdl/GetMediaAttributes") \
    OP(FindRecordings, soap_call___tse__FindRecordings, "http://www.onvif.org/ver10/search/wsdl/FindRecordings") \
    OP(GetRecordingSearchResults, soap_call___tse__GetRecordingSearchResults, "http://www.onvif.org/ver10/search/wsdl/GetRecordingSearchResults") \
    OP(FindEvents, soap_call___tse__FindEvents, "http://www.onvif.org/ver10/search/wsdl/FindEvents") \
    OP(GetEventSearchResults, soap_call___tse__GetEventSearchResults, "http://www.onvif.org/ver10/search/wsdl/GetEventSearchResults") \
    OP(FindPTZPosition, soap_call___tse__FindPTZPosition, "http://www.onvif.org/ver10/search/wsdl/FindPTZPosition") \
    OP(GetPTZPositionSearchResults, soap_call___tse__GetPTZPositionSearchResults, "http://www.onvif.org/ver10/search/wsdl/GetPTZPositionSearchResults") \
    OP(GetSearchState, soap_call___tse__GetSearchState, "http://www.onvif.org/ver10/search/wsdl/GetSearchState") \
    OP(EndSearch, soap_call___tse__EndSearch, "http://www.onvif.org/ver10/search/wsdl/EndSearch") \
    OP(FindMetadata, soap_call___tse__FindMetadata, "http://www.onvif.org/ver10/search/wsdl/FindMetadata") \
    OP(GetMetadataSearchResults, soap_call___tse__GetMetadataSearchResults, "http://www.onvif.org/ver10/search/wsdl/GetMetadataSearchResults")

// The analytics service: the modules through the ver10 operations, the rules through the ver20 ones, both on the
// one analytics address.
#define ONVIF_ANALYTICS_ENGINE_OPERATIONS(OP) \
    OP(GetSupportedAnalyticsModules, soap_call___tae__GetSupportedAnalyticsModules, "http://www.onvif.org/ver10/analytics/wsdl/GetSupportedAnalytics") \
    OP(CreateAnalyticsModules, soap_call___tae__CreateAnalyticsModules, "http://www.onvif.org/ver10/analytics/wsdl/CreateAnalytics") \
    OP(DeleteAnalyticsModules, soap_call___tae__DeleteAnalyticsModules, "http://www.onvif.org/ver10/analytics/wsdl/DeleteAnalytics") \
    OP(GetAnalyticsModules, soap_call___tae__GetAnalyticsModules, "http://www.onvif.org/ver10/analytics/wsdl/GetAnalytics") \
    OP(ModifyAnalyticsModules, soap_call___tae__ModifyAnalyticsModules, "http://www.onvif.org/ver10/analytics/wsdl/ModifyAnalytics") \
    OP(GetSupportedRules, soap_call___tan__GetSupportedRules, "http://www.onvif.org/ver20/analytics/wsdl/GetSupportedRules") \
    OP(GetRules, soap_call___tan__GetRules, "http://www.onvif.org/ver20/analytics/wsdl/GetRules") \
    OP(ModifyRules, soap_call___tan__ModifyRules, "http://www.onvif.org/ver20/analytics/wsdl/ModifyRules")

// OP must accept three arguments even if it uses fewer, and what it ignores vanishes in the
// expansion: a macro that uses only the name does not need the soap_call functions declared. For
// example, an OP that expands to +1 turns 0 ONVIF_REPLAY_OPERATIONS(OP) into 0 +1 +1 +1 +1, which
// is 4, the number of slots in this list. The action is a string literal with commas only outside
// it, so it arrives as one argument. SetReplayConfiguration has no backslash because it closes the
// macro.
#define ONVIF_REPLAY_OPERATIONS(OP) \
    OP(GetServiceCapabilities, soap_call___trp__GetServiceCapabilities, "http://www.onvif.org/ver10/replay/wsdl/GetServiceCapabilities") \
    OP(GetReplayUri, soap_call___trp__GetReplayUri, "http://www.onvif.org/ver10/replay/wsdl/GetReplayUri") \
    OP(GetReplayConfiguration, soap_call___trp__GetReplayConfiguration, "http://www.onvif.org/ver10/replay/wsdl/GetReplayConfiguration") \
    OP(SetReplayConfiguration, soap_call___trp__SetReplayConfiguration, "http://www.onvif.org/ver10/replay/wsdl/SetReplayConfiguration")
