// Device management service.

class _tds__GetServices
{
  public:
    bool IncludeCapability 1;
};

class _tds__Service_Capabilities
{
  public:
};

class tds__Service
{
  public:
    xsd__anyURI Namespace 1;
    xsd__anyURI XAddr 1;
    _tds__Service_Capabilities* Capabilities 0;
    tt__OnvifVersion* Version 1;
};

class _tds__GetServicesResponse
{
  public:
    std::vector<tds__Service*> Service 1;
};

class _tds__GetServiceCapabilities
{
  public:
};

class tds__NetworkCapabilities
{
  public:
  @ bool* IPFilter 0;
  @ bool* ZeroConfiguration 0;
  @ bool* IPVersion6 0;
  @ bool* DynDNS 0;
  @ bool* Dot11Configuration 0;
  @ int* Dot1XConfigurations 0;
  @ bool* HostnameFromDHCP 0;
  @ int* NTP 0;
  @ bool* DHCPv6 0;
};

class tds__SecurityCapabilities
{
  public:
  @ bool* TLS1_x002e0 0;
  @ bool* TLS1_x002e1 0;
  @ bool* TLS1_x002e2 0;
  @ bool* OnboardKeyGeneration 0;
  @ bool* AccessPolicyConfig 0;
  @ bool* DefaultAccessPolicy 0;
  @ bool* Dot1X 0;
  @ bool* RemoteUserHandling 0;
  @ bool* X_x002e509Token 0;
  @ bool* SAMLToken 0;
  @ bool* KerberosToken 0;
  @ bool* UsernameToken 0;
  @ bool* HttpDigest 0;
  @ bool* RELToken 0;
  @ bool* JsonWebToken 0;
  @ tt__IntList* SupportedEAPMethods 0;
  @ int* MaxUsers 0;
  @ int* MaxUserNameLength 0;
  @ int* MaxPasswordLength 0;
  @ tt__StringList* SecurityPolicies 0;
  @ int* MaxPasswordHistory 0;
  @ tt__StringList* HashingAlgorithms 0;
  @ int* MaxUserRoles 0;
};

class tds__SystemCapabilities
{
  public:
  @ bool* DiscoveryResolve 0;
  @ bool* DiscoveryBye 0;
  @ bool* RemoteDiscovery 0;
  @ bool* SystemBackup 0;
  @ bool* SystemLogging 0;
  @ bool* CloudFirmwareUpgrade 0;
  @ bool* HttpFirmwareUpgrade 0;
  @ bool* HttpSystemBackup 0;
  @ bool* HttpSystemLogging 0;
  @ bool* HttpSupportInformation 0;
  @ bool* StorageConfiguration 0;
  @ int* MaxStorageConfigurations 0;
  @ bool* StorageConfigurationRenewal 0;
  @ int* GeoLocationEntries 0;
  @ tt__StringAttrList* AutoGeo 0;
  @ tt__StringAttrList* StorageTypesSupported 0;
  @ bool* DiscoveryNotSupported 0;
  @ bool* NetworkConfigNotSupported 0;
  @ bool* UserConfigNotSupported 0;
  @ tt__StringAttrList* Addons 0;
  @ std::string* HardwareType 0;
};

class tds__MiscCapabilities
{
  public:
  @ tt__StringAttrList* AuxiliaryCommands 0;
};

class tds__DeviceServiceCapabilities
{
  public:
    tds__NetworkCapabilities* Network 1;
    tds__SecurityCapabilities* Security 1;
    tds__SystemCapabilities* System 1;
    tds__MiscCapabilities* Misc 0;
};

class _tds__GetServiceCapabilitiesResponse
{
  public:
    tds__DeviceServiceCapabilities* Capabilities 1;
};

class _tds__GetDeviceInformation
{
  public:
};

class _tds__GetDeviceInformationResponse
{
  public:
    std::string Manufacturer 1;
    std::string Model 1;
    std::string FirmwareVersion 1;
    std::string SerialNumber 1;
    std::string HardwareId 1;
};

class _tds__SetSystemDateAndTime
{
  public:
    enum tt__SetDateTimeType DateTimeType 1;
    bool DaylightSavings 1;
    tt__TimeZone* TimeZone 0;
    tt__DateTime* UTCDateTime 0;
};

class _tds__SetSystemDateAndTimeResponse
{
  public:
};

class _tds__GetSystemDateAndTime
{
  public:
};

class _tds__GetSystemDateAndTimeResponse
{
  public:
    tt__SystemDateTime* SystemDateAndTime 1;
};

class _tds__SetSystemFactoryDefault
{
  public:
    enum tt__FactoryDefaultType FactoryDefault 1;
};

class _tds__SetSystemFactoryDefaultResponse
{
  public:
};

class _tds__UpgradeSystemFirmware
{
  public:
    tt__AttachmentData* Firmware 1;
};

class _tds__UpgradeSystemFirmwareResponse
{
  public:
    std::string* Message 0;
};

class _tds__SystemReboot
{
  public:
};

class _tds__SystemRebootResponse
{
  public:
    std::string Message 1;
};

class _tds__RestoreSystem
{
  public:
    std::vector<tt__BackupFile*> BackupFiles 1;
};

class _tds__RestoreSystemResponse
{
  public:
};

class _tds__GetSystemBackup
{
  public:
};

class _tds__GetSystemBackupResponse
{
  public:
    std::vector<tt__BackupFile*> BackupFiles 1;
};

class _tds__GetSystemLog
{
  public:
    enum tt__SystemLogType LogType 1;
};

class _tds__GetSystemLogResponse
{
  public:
    tt__SystemLog* SystemLog 1;
};

class _tds__GetSystemSupportInformation
{
  public:
};

class _tds__GetSystemSupportInformationResponse
{
  public:
    tt__SupportInformation* SupportInformation 1;
};

class _tds__GetScopes
{
  public:
};

class _tds__GetScopesResponse
{
  public:
    std::vector<tt__Scope*> Scopes 1;
};

class _tds__SetScopes
{
  public:
    std::vector<xsd__anyURI> Scopes 1;
};

class _tds__SetScopesResponse
{
  public:
};

class _tds__AddScopes
{
  public:
    std::vector<xsd__anyURI> ScopeItem 1;
};

class _tds__AddScopesResponse
{
  public:
};

class _tds__RemoveScopes
{
  public:
    std::vector<xsd__anyURI> ScopeItem 1;
};

class _tds__RemoveScopesResponse
{
  public:
    std::vector<xsd__anyURI> ScopeItem 0;
};

class _tds__GetDiscoveryMode
{
  public:
};

class _tds__GetDiscoveryModeResponse
{
  public:
    enum tt__DiscoveryMode DiscoveryMode 1;
};

class _tds__SetDiscoveryMode
{
  public:
    enum tt__DiscoveryMode DiscoveryMode 1;
};

class _tds__SetDiscoveryModeResponse
{
  public:
};

class _tds__GetRemoteDiscoveryMode
{
  public:
};

class _tds__GetRemoteDiscoveryModeResponse
{
  public:
    enum tt__DiscoveryMode RemoteDiscoveryMode 1;
};

class _tds__SetRemoteDiscoveryMode
{
  public:
    enum tt__DiscoveryMode RemoteDiscoveryMode 1;
};

class _tds__SetRemoteDiscoveryModeResponse
{
  public:
};

class _tds__GetDPAddresses
{
  public:
};

class _tds__GetDPAddressesResponse
{
  public:
    std::vector<tt__NetworkHost*> DPAddress 0;
};

class _tds__GetEndpointReference
{
  public:
};

class _tds__GetEndpointReferenceResponse
{
  public:
    std::string GUID 1;
};

class _tds__GetRemoteUser
{
  public:
};

class _tds__GetRemoteUserResponse
{
  public:
    tt__RemoteUser* RemoteUser 0;
};

class _tds__SetRemoteUser
{
  public:
    tt__RemoteUser* RemoteUser 0;
};

class _tds__SetRemoteUserResponse
{
  public:
};

class _tds__GetUsers
{
  public:
};

class _tds__GetUsersResponse
{
  public:
    std::vector<tt__User*> User 0;
};

class _tds__CreateUsers
{
  public:
    std::vector<tt__User*> User 1;
};

class _tds__CreateUsersResponse
{
  public:
};

class _tds__DeleteUsers
{
  public:
    std::vector<std::string> Username 1;
};

class _tds__DeleteUsersResponse
{
  public:
};

class _tds__SetUser
{
  public:
    std::vector<tt__User*> User 1;
};

class _tds__SetUserResponse
{
  public:
};

class _tds__GetWsdlUrl
{
  public:
};

class _tds__GetWsdlUrlResponse
{
  public:
    xsd__anyURI WsdlUrl 1;
};

class _tds__GetCapabilities
{
  public:
    std::vector<enum tt__CapabilityCategory> Category 0;
};

class _tds__GetCapabilitiesResponse
{
  public:
    tt__Capabilities* Capabilities 1;
};

class _tds__SetDPAddresses
{
  public:
    std::vector<tt__NetworkHost*> DPAddress 0;
};

class _tds__SetDPAddressesResponse
{
  public:
};

class _tds__GetHostname
{
  public:
};

class _tds__GetHostnameResponse
{
  public:
    tt__HostnameInformation* HostnameInformation 1;
};

class _tds__SetHostname
{
  public:
    xsd__token Name 1;
};

class _tds__SetHostnameResponse
{
  public:
};

class _tds__SetHostnameFromDHCP
{
  public:
    bool FromDHCP 1;
};

class _tds__SetHostnameFromDHCPResponse
{
  public:
    bool RebootNeeded 1;
};

class _tds__GetDNS
{
  public:
};

class _tds__GetDNSResponse
{
  public:
    tt__DNSInformation* DNSInformation 1;
};

class _tds__SetDNS
{
  public:
    bool FromDHCP 1;
    std::vector<xsd__token> SearchDomain 0;
    std::vector<tt__IPAddress*> DNSManual 0;
};

class _tds__SetDNSResponse
{
  public:
};

class _tds__GetNTP
{
  public:
};

class _tds__GetNTPResponse
{
  public:
    tt__NTPInformation* NTPInformation 1;
};

class _tds__SetNTP
{
  public:
    bool FromDHCP 1;
    std::vector<tt__NetworkHost*> NTPManual 0;
};

class _tds__SetNTPResponse
{
  public:
};

class _tds__GetDynamicDNS
{
  public:
};

class _tds__GetDynamicDNSResponse
{
  public:
    tt__DynamicDNSInformation* DynamicDNSInformation 1;
};

class _tds__SetDynamicDNS
{
  public:
    enum tt__DynamicDNSType Type 1;
    tt__DNSName* Name 0;
    xsd__duration* TTL 0;
};

class _tds__SetDynamicDNSResponse
{
  public:
};

class _tds__GetNetworkInterfaces
{
  public:
};

class _tds__GetNetworkInterfacesResponse
{
  public:
    std::vector<tt__NetworkInterface*> NetworkInterfaces 1;
};

class _tds__SetNetworkInterfaces
{
  public:
    tt__ReferenceToken InterfaceToken 1;
    tt__NetworkInterfaceSetConfiguration* NetworkInterface 1;
};

class _tds__SetNetworkInterfacesResponse
{
  public:
    bool RebootNeeded 1;
};

class _tds__GetNetworkProtocols
{
  public:
};

class _tds__GetNetworkProtocolsResponse
{
  public:
    std::vector<tt__NetworkProtocol*> NetworkProtocols 0;
};

class _tds__SetNetworkProtocols
{
  public:
    std::vector<tt__NetworkProtocol*> NetworkProtocols 1;
};

class _tds__SetNetworkProtocolsResponse
{
  public:
};

class _tds__GetNetworkDefaultGateway
{
  public:
};

class _tds__GetNetworkDefaultGatewayResponse
{
  public:
    tt__NetworkGateway* NetworkGateway 1;
};

class _tds__SetNetworkDefaultGateway
{
  public:
    std::vector<tt__IPv4Address> IPv4Address 0;
    std::vector<tt__IPv6Address> IPv6Address 0;
};

class _tds__SetNetworkDefaultGatewayResponse
{
  public:
};

class _tds__GetZeroConfiguration
{
  public:
};

class _tds__GetZeroConfigurationResponse
{
  public:
    tt__NetworkZeroConfiguration* ZeroConfiguration 1;
};

class _tds__SetZeroConfiguration
{
  public:
    tt__ReferenceToken InterfaceToken 1;
    bool Enabled 1;
};

class _tds__SetZeroConfigurationResponse
{
  public:
};

class _tds__GetIPAddressFilter
{
  public:
};

class _tds__GetIPAddressFilterResponse
{
  public:
    tt__IPAddressFilter* IPAddressFilter 1;
};

class _tds__SetIPAddressFilter
{
  public:
    tt__IPAddressFilter* IPAddressFilter 1;
};

class _tds__SetIPAddressFilterResponse
{
  public:
};

class _tds__AddIPAddressFilter
{
  public:
    tt__IPAddressFilter* IPAddressFilter 1;
};

class _tds__AddIPAddressFilterResponse
{
  public:
};

class _tds__RemoveIPAddressFilter
{
  public:
    tt__IPAddressFilter* IPAddressFilter 1;
};

class _tds__RemoveIPAddressFilterResponse
{
  public:
};

class _tds__GetAccessPolicy
{
  public:
};

class _tds__GetAccessPolicyResponse
{
  public:
    tt__BinaryData* PolicyFile 1;
};

class _tds__SetAccessPolicy
{
  public:
    tt__BinaryData* PolicyFile 1;
};

class _tds__SetAccessPolicyResponse
{
  public:
};

class _tds__CreateCertificate
{
  public:
    xsd__token* CertificateID 0;
    std::string* Subject 0;
    xsd__dateTime* ValidNotBefore 0;
    xsd__dateTime* ValidNotAfter 0;
};

class _tds__CreateCertificateResponse
{
  public:
    tt__Certificate* NvtCertificate 1;
};

class _tds__GetCertificates
{
  public:
};

class _tds__GetCertificatesResponse
{
  public:
    std::vector<tt__Certificate*> NvtCertificate 0;
};

class _tds__GetCertificatesStatus
{
  public:
};

class _tds__GetCertificatesStatusResponse
{
  public:
    std::vector<tt__CertificateStatus*> CertificateStatus 0;
};

class _tds__SetCertificatesStatus
{
  public:
    std::vector<tt__CertificateStatus*> CertificateStatus 0;
};

class _tds__SetCertificatesStatusResponse
{
  public:
};

class _tds__DeleteCertificates
{
  public:
    std::vector<xsd__token> CertificateID 1;
};

class _tds__DeleteCertificatesResponse
{
  public:
};

class _tds__GetPkcs10Request
{
  public:
    xsd__token CertificateID 1;
    std::string* Subject 0;
    tt__BinaryData* Attributes 0;
};

class _tds__GetPkcs10RequestResponse
{
  public:
    tt__BinaryData* Pkcs10Request 1;
};

class _tds__LoadCertificates
{
  public:
    std::vector<tt__Certificate*> NVTCertificate 1;
};

class _tds__LoadCertificatesResponse
{
  public:
};

class _tds__GetClientCertificateMode
{
  public:
};

class _tds__GetClientCertificateModeResponse
{
  public:
    bool Enabled 1;
};

class _tds__SetClientCertificateMode
{
  public:
    bool Enabled 1;
};

class _tds__SetClientCertificateModeResponse
{
  public:
};

class _tds__GetRelayOutputs
{
  public:
};

class _tds__GetRelayOutputsResponse
{
  public:
    std::vector<tt__RelayOutput*> RelayOutputs 0;
};

class _tds__SetRelayOutputSettings
{
  public:
    tt__ReferenceToken RelayOutputToken 1;
    tt__RelayOutputSettings* Properties 1;
};

class _tds__SetRelayOutputSettingsResponse
{
  public:
};

class _tds__SetRelayOutputState
{
  public:
    tt__ReferenceToken RelayOutputToken 1;
    enum tt__RelayLogicalState LogicalState 1;
};

class _tds__SetRelayOutputStateResponse
{
  public:
};

class _tds__SendAuxiliaryCommand
{
  public:
    tt__AuxiliaryData AuxiliaryCommand 1;
};

class _tds__SendAuxiliaryCommandResponse
{
  public:
    tt__AuxiliaryData* AuxiliaryCommandResponse 0;
};

class _tds__GetCACertificates
{
  public:
};

class _tds__GetCACertificatesResponse
{
  public:
    std::vector<tt__Certificate*> CACertificate 0;
};

class _tds__LoadCertificateWithPrivateKey
{
  public:
    std::vector<tt__CertificateWithPrivateKey*> CertificateWithPrivateKey 1;
};

class _tds__LoadCertificateWithPrivateKeyResponse
{
  public:
};

class _tds__GetCertificateInformation
{
  public:
    xsd__token CertificateID 1;
};

class _tds__GetCertificateInformationResponse
{
  public:
    tt__CertificateInformation* CertificateInformation 1;
};

class _tds__LoadCACertificates
{
  public:
    std::vector<tt__Certificate*> CACertificate 1;
};

class _tds__LoadCACertificatesResponse
{
  public:
};

class _tds__CreateDot1XConfiguration
{
  public:
    tt__Dot1XConfiguration* Dot1XConfiguration 1;
};

class _tds__CreateDot1XConfigurationResponse
{
  public:
};

class _tds__SetDot1XConfiguration
{
  public:
    tt__Dot1XConfiguration* Dot1XConfiguration 1;
};

class _tds__SetDot1XConfigurationResponse
{
  public:
};

class _tds__GetDot1XConfiguration
{
  public:
    tt__ReferenceToken Dot1XConfigurationToken 1;
};

class _tds__GetDot1XConfigurationResponse
{
  public:
    tt__Dot1XConfiguration* Dot1XConfiguration 1;
};

class _tds__GetDot1XConfigurations
{
  public:
};

class _tds__GetDot1XConfigurationsResponse
{
  public:
    std::vector<tt__Dot1XConfiguration*> Dot1XConfiguration 0;
};

class _tds__DeleteDot1XConfiguration
{
  public:
    std::vector<tt__ReferenceToken> Dot1XConfigurationToken 0;
};

class _tds__DeleteDot1XConfigurationResponse
{
  public:
};

class _tds__GetDot11Capabilities
{
  public:
};

class _tds__GetDot11CapabilitiesResponse
{
  public:
    tt__Dot11Capabilities* Capabilities 1;
};

class _tds__GetDot11Status
{
  public:
    tt__ReferenceToken InterfaceToken 1;
};

class _tds__GetDot11StatusResponse
{
  public:
    tt__Dot11Status* Status 1;
};

class _tds__ScanAvailableDot11Networks
{
  public:
    tt__ReferenceToken InterfaceToken 1;
};

class _tds__ScanAvailableDot11NetworksResponse
{
  public:
    std::vector<tt__Dot11AvailableNetworks*> Networks 0;
};

class _tds__GetSystemUris
{
  public:
};

class _tds__GetSystemUrisResponse_Extension
{
  public:
};

class _tds__GetSystemUrisResponse
{
  public:
    tt__SystemLogUriList* SystemLogUris 0;
    xsd__anyURI* SupportInfoUri 0;
    xsd__anyURI* SystemBackupUri 0;
    _tds__GetSystemUrisResponse_Extension* Extension 0;
};

class _tds__StartFirmwareUpgrade
{
  public:
};

class _tds__StartFirmwareUpgradeResponse
{
  public:
    xsd__anyURI UploadUri 1;
    xsd__duration UploadDelay 1;
    xsd__duration ExpectedDownTime 1;
};

class _tds__StartSystemRestore
{
  public:
};

class _tds__StartSystemRestoreResponse
{
  public:
    xsd__anyURI UploadUri 1;
    xsd__duration ExpectedDownTime 1;
};

class _tds__GetStorageConfigurations
{
  public:
};

class _tds__UserCredential_Extension
{
  public:
};

class tds__UserCredential
{
  public:
    std::string UserName 1;
    std::string* Password 0;
    _tds__UserCredential_Extension* Extension 0;
    std::string* Token 0;
};

class _tds__StorageConfigurationData_Extension
{
  public:
};

class _tds__StorageConfigurationData_ConfigurationRenewal
{
  public:
    xsd__anyURI RenewalEndpoint 1;
    tt__ReferenceToken AuthorizationServer 1;
    std::string* CertPathValidationPolicyID 0;
    std::string* Error 0;
};

class tds__StorageConfigurationData
{
  public:
    xsd__anyURI* LocalPath 0;
    xsd__anyURI* StorageUri 0;
    tds__UserCredential* User 0;
    _tds__StorageConfigurationData_Extension* Extension 0;
    std::string* CertPathValidationPolicyID 0;
    _tds__StorageConfigurationData_ConfigurationRenewal* ConfigurationRenewal 0;
  @ std::string type 1;
  @ std::string* Region 0;
};

class tds__StorageConfiguration : public tt__DeviceEntity
{
  public:
    tds__StorageConfigurationData* Data 1;
};

class _tds__GetStorageConfigurationsResponse
{
  public:
    std::vector<tds__StorageConfiguration*> StorageConfigurations 0;
};

class _tds__CreateStorageConfiguration
{
  public:
    tds__StorageConfigurationData* StorageConfiguration 1;
};

class _tds__CreateStorageConfigurationResponse
{
  public:
    tt__ReferenceToken Token 1;
};

class _tds__GetStorageConfiguration
{
  public:
    tt__ReferenceToken Token 1;
};

class _tds__GetStorageConfigurationResponse
{
  public:
    tds__StorageConfiguration* StorageConfiguration 1;
};

class _tds__SetStorageConfiguration
{
  public:
    tds__StorageConfiguration* StorageConfiguration 1;
};

class _tds__SetStorageConfigurationResponse
{
  public:
};

class _tds__DeleteStorageConfiguration
{
  public:
    tt__ReferenceToken Token 1;
};

class _tds__DeleteStorageConfigurationResponse
{
  public:
};

class _tds__GetGeoLocation
{
  public:
};

class _tds__GetGeoLocationResponse
{
  public:
    std::vector<tt__LocationEntity*> Location 0;
};

class _tds__SetGeoLocation
{
  public:
    std::vector<tt__LocationEntity*> Location 1;
};

class _tds__SetGeoLocationResponse
{
  public:
};

class _tds__DeleteGeoLocation
{
  public:
    std::vector<tt__LocationEntity*> Location 1;
};

class _tds__DeleteGeoLocationResponse
{
  public:
};

//gsoap tds service name: DeviceBinding
//gsoap tds service namespace: http://www.onvif.org/ver10/device/wsdl
//gsoap tds service style: document
//gsoap tds service encoding: literal
//gsoap tds schema namespace: http://www.onvif.org/ver10/device/wsdl
//gsoap tds schema elementForm: qualified
//gsoap tds schema attributeForm: unqualified

//gsoap tds service method-action: GetServices http://www.onvif.org/ver10/device/wsdl/GetServices
int __tds__GetServices(_tds__GetServices *tds__GetServices, _tds__GetServicesResponse &tds__GetServicesResponse);
//gsoap tds service method-action: GetServiceCapabilities http://www.onvif.org/ver10/device/wsdl/GetServiceCapabilities
int __tds__GetServiceCapabilities(_tds__GetServiceCapabilities *tds__GetServiceCapabilities, _tds__GetServiceCapabilitiesResponse &tds__GetServiceCapabilitiesResponse);
//gsoap tds service method-action: GetDeviceInformation http://www.onvif.org/ver10/device/wsdl/GetDeviceInformation
int __tds__GetDeviceInformation(_tds__GetDeviceInformation *tds__GetDeviceInformation, _tds__GetDeviceInformationResponse &tds__GetDeviceInformationResponse);
//gsoap tds service method-action: SetSystemDateAndTime http://www.onvif.org/ver10/device/wsdl/SetSystemDateAndTime
int __tds__SetSystemDateAndTime(_tds__SetSystemDateAndTime *tds__SetSystemDateAndTime, _tds__SetSystemDateAndTimeResponse &tds__SetSystemDateAndTimeResponse);
//gsoap tds service method-action: GetSystemDateAndTime http://www.onvif.org/ver10/device/wsdl/GetSystemDateAndTime
int __tds__GetSystemDateAndTime(_tds__GetSystemDateAndTime *tds__GetSystemDateAndTime, _tds__GetSystemDateAndTimeResponse &tds__GetSystemDateAndTimeResponse);
//gsoap tds service method-action: SetSystemFactoryDefault http://www.onvif.org/ver10/device/wsdl/SetSystemFactoryDefault
int __tds__SetSystemFactoryDefault(_tds__SetSystemFactoryDefault *tds__SetSystemFactoryDefault, _tds__SetSystemFactoryDefaultResponse &tds__SetSystemFactoryDefaultResponse);
//gsoap tds service method-action: UpgradeSystemFirmware http://www.onvif.org/ver10/device/wsdl/UpgradeSystemFirmware
int __tds__UpgradeSystemFirmware(_tds__UpgradeSystemFirmware *tds__UpgradeSystemFirmware, _tds__UpgradeSystemFirmwareResponse &tds__UpgradeSystemFirmwareResponse);
//gsoap tds service method-action: SystemReboot http://www.onvif.org/ver10/device/wsdl/SystemReboot
int __tds__SystemReboot(_tds__SystemReboot *tds__SystemReboot, _tds__SystemRebootResponse &tds__SystemRebootResponse);
//gsoap tds service method-action: RestoreSystem http://www.onvif.org/ver10/device/wsdl/RestoreSystem
int __tds__RestoreSystem(_tds__RestoreSystem *tds__RestoreSystem, _tds__RestoreSystemResponse &tds__RestoreSystemResponse);
//gsoap tds service method-action: GetSystemBackup http://www.onvif.org/ver10/device/wsdl/GetSystemBackup
int __tds__GetSystemBackup(_tds__GetSystemBackup *tds__GetSystemBackup, _tds__GetSystemBackupResponse &tds__GetSystemBackupResponse);
//gsoap tds service method-action: GetSystemLog http://www.onvif.org/ver10/device/wsdl/GetSystemLog
int __tds__GetSystemLog(_tds__GetSystemLog *tds__GetSystemLog, _tds__GetSystemLogResponse &tds__GetSystemLogResponse);
//gsoap tds service method-action: GetSystemSupportInformation http://www.onvif.org/ver10/device/wsdl/GetSystemSupportInformation
int __tds__GetSystemSupportInformation(_tds__GetSystemSupportInformation *tds__GetSystemSupportInformation, _tds__GetSystemSupportInformationResponse &tds__GetSystemSupportInformationResponse);
//gsoap tds service method-action: GetScopes http://www.onvif.org/ver10/device/wsdl/GetScopes
int __tds__GetScopes(_tds__GetScopes *tds__GetScopes, _tds__GetScopesResponse &tds__GetScopesResponse);
//gsoap tds service method-action: SetScopes http://www.onvif.org/ver10/device/wsdl/SetScopes
int __tds__SetScopes(_tds__SetScopes *tds__SetScopes, _tds__SetScopesResponse &tds__SetScopesResponse);
//gsoap tds service method-action: AddScopes http://www.onvif.org/ver10/device/wsdl/AddScopes
int __tds__AddScopes(_tds__AddScopes *tds__AddScopes, _tds__AddScopesResponse &tds__AddScopesResponse);
//gsoap tds service method-action: RemoveScopes http://www.onvif.org/ver10/device/wsdl/RemoveScopes
int __tds__RemoveScopes(_tds__RemoveScopes *tds__RemoveScopes, _tds__RemoveScopesResponse &tds__RemoveScopesResponse);
//gsoap tds service method-action: GetDiscoveryMode http://www.onvif.org/ver10/device/wsdl/GetDiscoveryMode
int __tds__GetDiscoveryMode(_tds__GetDiscoveryMode *tds__GetDiscoveryMode, _tds__GetDiscoveryModeResponse &tds__GetDiscoveryModeResponse);
//gsoap tds service method-action: SetDiscoveryMode http://www.onvif.org/ver10/device/wsdl/SetDiscoveryMode
int __tds__SetDiscoveryMode(_tds__SetDiscoveryMode *tds__SetDiscoveryMode, _tds__SetDiscoveryModeResponse &tds__SetDiscoveryModeResponse);
//gsoap tds service method-action: GetRemoteDiscoveryMode http://www.onvif.org/ver10/device/wsdl/GetRemoteDiscoveryMode
int __tds__GetRemoteDiscoveryMode(_tds__GetRemoteDiscoveryMode *tds__GetRemoteDiscoveryMode, _tds__GetRemoteDiscoveryModeResponse &tds__GetRemoteDiscoveryModeResponse);
//gsoap tds service method-action: SetRemoteDiscoveryMode http://www.onvif.org/ver10/device/wsdl/SetRemoteDiscoveryMode
int __tds__SetRemoteDiscoveryMode(_tds__SetRemoteDiscoveryMode *tds__SetRemoteDiscoveryMode, _tds__SetRemoteDiscoveryModeResponse &tds__SetRemoteDiscoveryModeResponse);
//gsoap tds service method-action: GetDPAddresses http://www.onvif.org/ver10/device/wsdl/GetDPAddresses
int __tds__GetDPAddresses(_tds__GetDPAddresses *tds__GetDPAddresses, _tds__GetDPAddressesResponse &tds__GetDPAddressesResponse);
//gsoap tds service method-action: GetEndpointReference http://www.onvif.org/ver10/device/wsdl/GetEndpointReference
int __tds__GetEndpointReference(_tds__GetEndpointReference *tds__GetEndpointReference, _tds__GetEndpointReferenceResponse &tds__GetEndpointReferenceResponse);
//gsoap tds service method-action: GetRemoteUser http://www.onvif.org/ver10/device/wsdl/GetRemoteUser
int __tds__GetRemoteUser(_tds__GetRemoteUser *tds__GetRemoteUser, _tds__GetRemoteUserResponse &tds__GetRemoteUserResponse);
//gsoap tds service method-action: SetRemoteUser http://www.onvif.org/ver10/device/wsdl/SetRemoteUser
int __tds__SetRemoteUser(_tds__SetRemoteUser *tds__SetRemoteUser, _tds__SetRemoteUserResponse &tds__SetRemoteUserResponse);
//gsoap tds service method-action: GetUsers http://www.onvif.org/ver10/device/wsdl/GetUsers
int __tds__GetUsers(_tds__GetUsers *tds__GetUsers, _tds__GetUsersResponse &tds__GetUsersResponse);
//gsoap tds service method-action: CreateUsers http://www.onvif.org/ver10/device/wsdl/CreateUsers
int __tds__CreateUsers(_tds__CreateUsers *tds__CreateUsers, _tds__CreateUsersResponse &tds__CreateUsersResponse);
//gsoap tds service method-action: DeleteUsers http://www.onvif.org/ver10/device/wsdl/DeleteUsers
int __tds__DeleteUsers(_tds__DeleteUsers *tds__DeleteUsers, _tds__DeleteUsersResponse &tds__DeleteUsersResponse);
//gsoap tds service method-action: SetUser http://www.onvif.org/ver10/device/wsdl/SetUser
int __tds__SetUser(_tds__SetUser *tds__SetUser, _tds__SetUserResponse &tds__SetUserResponse);
//gsoap tds service method-action: GetWsdlUrl http://www.onvif.org/ver10/device/wsdl/GetWsdlUrl
int __tds__GetWsdlUrl(_tds__GetWsdlUrl *tds__GetWsdlUrl, _tds__GetWsdlUrlResponse &tds__GetWsdlUrlResponse);
//gsoap tds service method-action: GetCapabilities http://www.onvif.org/ver10/device/wsdl/GetCapabilities
int __tds__GetCapabilities(_tds__GetCapabilities *tds__GetCapabilities, _tds__GetCapabilitiesResponse &tds__GetCapabilitiesResponse);
//gsoap tds service method-action: SetDPAddresses http://www.onvif.org/ver10/device/wsdl/SetDPAddresses
int __tds__SetDPAddresses(_tds__SetDPAddresses *tds__SetDPAddresses, _tds__SetDPAddressesResponse &tds__SetDPAddressesResponse);
//gsoap tds service method-action: GetHostname http://www.onvif.org/ver10/device/wsdl/GetHostname
int __tds__GetHostname(_tds__GetHostname *tds__GetHostname, _tds__GetHostnameResponse &tds__GetHostnameResponse);
//gsoap tds service method-action: SetHostname http://www.onvif.org/ver10/device/wsdl/SetHostname
int __tds__SetHostname(_tds__SetHostname *tds__SetHostname, _tds__SetHostnameResponse &tds__SetHostnameResponse);
//gsoap tds service method-action: SetHostnameFromDHCP http://www.onvif.org/ver10/device/wsdl/SetHostnameFromDHCP
int __tds__SetHostnameFromDHCP(_tds__SetHostnameFromDHCP *tds__SetHostnameFromDHCP, _tds__SetHostnameFromDHCPResponse &tds__SetHostnameFromDHCPResponse);
//gsoap tds service method-action: GetDNS http://www.onvif.org/ver10/device/wsdl/GetDNS
int __tds__GetDNS(_tds__GetDNS *tds__GetDNS, _tds__GetDNSResponse &tds__GetDNSResponse);
//gsoap tds service method-action: SetDNS http://www.onvif.org/ver10/device/wsdl/SetDNS
int __tds__SetDNS(_tds__SetDNS *tds__SetDNS, _tds__SetDNSResponse &tds__SetDNSResponse);
//gsoap tds service method-action: GetNTP http://www.onvif.org/ver10/device/wsdl/GetNTP
int __tds__GetNTP(_tds__GetNTP *tds__GetNTP, _tds__GetNTPResponse &tds__GetNTPResponse);
//gsoap tds service method-action: SetNTP http://www.onvif.org/ver10/device/wsdl/SetNTP
int __tds__SetNTP(_tds__SetNTP *tds__SetNTP, _tds__SetNTPResponse &tds__SetNTPResponse);
//gsoap tds service method-action: GetDynamicDNS http://www.onvif.org/ver10/device/wsdl/GetDynamicDNS
int __tds__GetDynamicDNS(_tds__GetDynamicDNS *tds__GetDynamicDNS, _tds__GetDynamicDNSResponse &tds__GetDynamicDNSResponse);
//gsoap tds service method-action: SetDynamicDNS http://www.onvif.org/ver10/device/wsdl/SetDynamicDNS
int __tds__SetDynamicDNS(_tds__SetDynamicDNS *tds__SetDynamicDNS, _tds__SetDynamicDNSResponse &tds__SetDynamicDNSResponse);
//gsoap tds service method-action: GetNetworkInterfaces http://www.onvif.org/ver10/device/wsdl/GetNetworkInterfaces
int __tds__GetNetworkInterfaces(_tds__GetNetworkInterfaces *tds__GetNetworkInterfaces, _tds__GetNetworkInterfacesResponse &tds__GetNetworkInterfacesResponse);
//gsoap tds service method-action: SetNetworkInterfaces http://www.onvif.org/ver10/device/wsdl/SetNetworkInterfaces
int __tds__SetNetworkInterfaces(_tds__SetNetworkInterfaces *tds__SetNetworkInterfaces, _tds__SetNetworkInterfacesResponse &tds__SetNetworkInterfacesResponse);
//gsoap tds service method-action: GetNetworkProtocols http://www.onvif.org/ver10/device/wsdl/GetNetworkProtocols
int __tds__GetNetworkProtocols(_tds__GetNetworkProtocols *tds__GetNetworkProtocols, _tds__GetNetworkProtocolsResponse &tds__GetNetworkProtocolsResponse);
//gsoap tds service method-action: SetNetworkProtocols http://www.onvif.org/ver10/device/wsdl/SetNetworkProtocols
int __tds__SetNetworkProtocols(_tds__SetNetworkProtocols *tds__SetNetworkProtocols, _tds__SetNetworkProtocolsResponse &tds__SetNetworkProtocolsResponse);
//gsoap tds service method-action: GetNetworkDefaultGateway http://www.onvif.org/ver10/device/wsdl/GetNetworkDefaultGateway
int __tds__GetNetworkDefaultGateway(_tds__GetNetworkDefaultGateway *tds__GetNetworkDefaultGateway, _tds__GetNetworkDefaultGatewayResponse &tds__GetNetworkDefaultGatewayResponse);
//gsoap tds service method-action: SetNetworkDefaultGateway http://www.onvif.org/ver10/device/wsdl/SetNetworkDefaultGateway
int __tds__SetNetworkDefaultGateway(_tds__SetNetworkDefaultGateway *tds__SetNetworkDefaultGateway, _tds__SetNetworkDefaultGatewayResponse &tds__SetNetworkDefaultGatewayResponse);
//gsoap tds service method-action: GetZeroConfiguration http://www.onvif.org/ver10/device/wsdl/GetZeroConfiguration
int __tds__GetZeroConfiguration(_tds__GetZeroConfiguration *tds__GetZeroConfiguration, _tds__GetZeroConfigurationResponse &tds__GetZeroConfigurationResponse);
//gsoap tds service method-action: SetZeroConfiguration http://www.onvif.org/ver10/device/wsdl/SetZeroConfiguration
int __tds__SetZeroConfiguration(_tds__SetZeroConfiguration *tds__SetZeroConfiguration, _tds__SetZeroConfigurationResponse &tds__SetZeroConfigurationResponse);
//gsoap tds service method-action: GetIPAddressFilter http://www.onvif.org/ver10/device/wsdl/GetIPAddressFilter
int __tds__GetIPAddressFilter(_tds__GetIPAddressFilter *tds__GetIPAddressFilter, _tds__GetIPAddressFilterResponse &tds__GetIPAddressFilterResponse);
//gsoap tds service method-action: SetIPAddressFilter http://www.onvif.org/ver10/device/wsdl/SetIPAddressFilter
int __tds__SetIPAddressFilter(_tds__SetIPAddressFilter *tds__SetIPAddressFilter, _tds__SetIPAddressFilterResponse &tds__SetIPAddressFilterResponse);
//gsoap tds service method-action: AddIPAddressFilter http://www.onvif.org/ver10/device/wsdl/AddIPAddressFilter
int __tds__AddIPAddressFilter(_tds__AddIPAddressFilter *tds__AddIPAddressFilter, _tds__AddIPAddressFilterResponse &tds__AddIPAddressFilterResponse);
//gsoap tds service method-action: RemoveIPAddressFilter http://www.onvif.org/ver10/device/wsdl/RemoveIPAddressFilter
int __tds__RemoveIPAddressFilter(_tds__RemoveIPAddressFilter *tds__RemoveIPAddressFilter, _tds__RemoveIPAddressFilterResponse &tds__RemoveIPAddressFilterResponse);
//gsoap tds service method-action: GetAccessPolicy http://www.onvif.org/ver10/device/wsdl/GetAccessPolicy
int __tds__GetAccessPolicy(_tds__GetAccessPolicy *tds__GetAccessPolicy, _tds__GetAccessPolicyResponse &tds__GetAccessPolicyResponse);
//gsoap tds service method-action: SetAccessPolicy http://www.onvif.org/ver10/device/wsdl/SetAccessPolicy
int __tds__SetAccessPolicy(_tds__SetAccessPolicy *tds__SetAccessPolicy, _tds__SetAccessPolicyResponse &tds__SetAccessPolicyResponse);
//gsoap tds service method-action: CreateCertificate http://www.onvif.org/ver10/device/wsdl/CreateCertificate
int __tds__CreateCertificate(_tds__CreateCertificate *tds__CreateCertificate, _tds__CreateCertificateResponse &tds__CreateCertificateResponse);
//gsoap tds service method-action: GetCertificates http://www.onvif.org/ver10/device/wsdl/GetCertificates
int __tds__GetCertificates(_tds__GetCertificates *tds__GetCertificates, _tds__GetCertificatesResponse &tds__GetCertificatesResponse);
//gsoap tds service method-action: GetCertificatesStatus http://www.onvif.org/ver10/device/wsdl/GetCertificatesStatus
int __tds__GetCertificatesStatus(_tds__GetCertificatesStatus *tds__GetCertificatesStatus, _tds__GetCertificatesStatusResponse &tds__GetCertificatesStatusResponse);
//gsoap tds service method-action: SetCertificatesStatus http://www.onvif.org/ver10/device/wsdl/SetCertificatesStatus
int __tds__SetCertificatesStatus(_tds__SetCertificatesStatus *tds__SetCertificatesStatus, _tds__SetCertificatesStatusResponse &tds__SetCertificatesStatusResponse);
//gsoap tds service method-action: DeleteCertificates http://www.onvif.org/ver10/device/wsdl/DeleteCertificates
int __tds__DeleteCertificates(_tds__DeleteCertificates *tds__DeleteCertificates, _tds__DeleteCertificatesResponse &tds__DeleteCertificatesResponse);
//gsoap tds service method-action: GetPkcs10Request http://www.onvif.org/ver10/device/wsdl/GetPkcs10Request
int __tds__GetPkcs10Request(_tds__GetPkcs10Request *tds__GetPkcs10Request, _tds__GetPkcs10RequestResponse &tds__GetPkcs10RequestResponse);
//gsoap tds service method-action: LoadCertificates http://www.onvif.org/ver10/device/wsdl/LoadCertificates
int __tds__LoadCertificates(_tds__LoadCertificates *tds__LoadCertificates, _tds__LoadCertificatesResponse &tds__LoadCertificatesResponse);
//gsoap tds service method-action: GetClientCertificateMode http://www.onvif.org/ver10/device/wsdl/GetClientCertificateMode
int __tds__GetClientCertificateMode(_tds__GetClientCertificateMode *tds__GetClientCertificateMode, _tds__GetClientCertificateModeResponse &tds__GetClientCertificateModeResponse);
//gsoap tds service method-action: SetClientCertificateMode http://www.onvif.org/ver10/device/wsdl/SetClientCertificateMode
int __tds__SetClientCertificateMode(_tds__SetClientCertificateMode *tds__SetClientCertificateMode, _tds__SetClientCertificateModeResponse &tds__SetClientCertificateModeResponse);
//gsoap tds service method-action: GetRelayOutputs http://www.onvif.org/ver10/device/wsdl/GetRelayOutputs
int __tds__GetRelayOutputs(_tds__GetRelayOutputs *tds__GetRelayOutputs, _tds__GetRelayOutputsResponse &tds__GetRelayOutputsResponse);
//gsoap tds service method-action: SetRelayOutputSettings http://www.onvif.org/ver10/device/wsdl/SetRelayOutputSettings
int __tds__SetRelayOutputSettings(_tds__SetRelayOutputSettings *tds__SetRelayOutputSettings, _tds__SetRelayOutputSettingsResponse &tds__SetRelayOutputSettingsResponse);
//gsoap tds service method-action: SetRelayOutputState http://www.onvif.org/ver10/device/wsdl/SetRelayOutputState
int __tds__SetRelayOutputState(_tds__SetRelayOutputState *tds__SetRelayOutputState, _tds__SetRelayOutputStateResponse &tds__SetRelayOutputStateResponse);
//gsoap tds service method-action: SendAuxiliaryCommand http://www.onvif.org/ver10/device/wsdl/SendAuxiliaryCommand
int __tds__SendAuxiliaryCommand(_tds__SendAuxiliaryCommand *tds__SendAuxiliaryCommand, _tds__SendAuxiliaryCommandResponse &tds__SendAuxiliaryCommandResponse);
//gsoap tds service method-action: GetCACertificates http://www.onvif.org/ver10/device/wsdl/GetCACertificates
int __tds__GetCACertificates(_tds__GetCACertificates *tds__GetCACertificates, _tds__GetCACertificatesResponse &tds__GetCACertificatesResponse);
//gsoap tds service method-action: LoadCertificateWithPrivateKey http://www.onvif.org/ver10/device/wsdl/LoadCertificateWithPrivateKey
int __tds__LoadCertificateWithPrivateKey(_tds__LoadCertificateWithPrivateKey *tds__LoadCertificateWithPrivateKey, _tds__LoadCertificateWithPrivateKeyResponse &tds__LoadCertificateWithPrivateKeyResponse);
//gsoap tds service method-action: GetCertificateInformation http://www.onvif.org/ver10/device/wsdl/GetCertificateInformation
int __tds__GetCertificateInformation(_tds__GetCertificateInformation *tds__GetCertificateInformation, _tds__GetCertificateInformationResponse &tds__GetCertificateInformationResponse);
//gsoap tds service method-action: LoadCACertificates http://www.onvif.org/ver10/device/wsdl/LoadCACertificates
int __tds__LoadCACertificates(_tds__LoadCACertificates *tds__LoadCACertificates, _tds__LoadCACertificatesResponse &tds__LoadCACertificatesResponse);
//gsoap tds service method-action: CreateDot1XConfiguration http://www.onvif.org/ver10/device/wsdl/CreateDot1XConfiguration
int __tds__CreateDot1XConfiguration(_tds__CreateDot1XConfiguration *tds__CreateDot1XConfiguration, _tds__CreateDot1XConfigurationResponse &tds__CreateDot1XConfigurationResponse);
//gsoap tds service method-action: SetDot1XConfiguration http://www.onvif.org/ver10/device/wsdl/SetDot1XConfiguration
int __tds__SetDot1XConfiguration(_tds__SetDot1XConfiguration *tds__SetDot1XConfiguration, _tds__SetDot1XConfigurationResponse &tds__SetDot1XConfigurationResponse);
//gsoap tds service method-action: GetDot1XConfiguration http://www.onvif.org/ver10/device/wsdl/GetDot1XConfiguration
int __tds__GetDot1XConfiguration(_tds__GetDot1XConfiguration *tds__GetDot1XConfiguration, _tds__GetDot1XConfigurationResponse &tds__GetDot1XConfigurationResponse);
//gsoap tds service method-action: GetDot1XConfigurations http://www.onvif.org/ver10/device/wsdl/GetDot1XConfigurations
int __tds__GetDot1XConfigurations(_tds__GetDot1XConfigurations *tds__GetDot1XConfigurations, _tds__GetDot1XConfigurationsResponse &tds__GetDot1XConfigurationsResponse);
//gsoap tds service method-action: DeleteDot1XConfiguration http://www.onvif.org/ver10/device/wsdl/DeleteDot1XConfiguration
int __tds__DeleteDot1XConfiguration(_tds__DeleteDot1XConfiguration *tds__DeleteDot1XConfiguration, _tds__DeleteDot1XConfigurationResponse &tds__DeleteDot1XConfigurationResponse);
//gsoap tds service method-action: GetDot11Capabilities http://www.onvif.org/ver10/device/wsdl/GetDot11Capabilities
int __tds__GetDot11Capabilities(_tds__GetDot11Capabilities *tds__GetDot11Capabilities, _tds__GetDot11CapabilitiesResponse &tds__GetDot11CapabilitiesResponse);
//gsoap tds service method-action: GetDot11Status http://www.onvif.org/ver10/device/wsdl/GetDot11Status
int __tds__GetDot11Status(_tds__GetDot11Status *tds__GetDot11Status, _tds__GetDot11StatusResponse &tds__GetDot11StatusResponse);
//gsoap tds service method-action: ScanAvailableDot11Networks http://www.onvif.org/ver10/device/wsdl/ScanAvailableDot11Networks
int __tds__ScanAvailableDot11Networks(_tds__ScanAvailableDot11Networks *tds__ScanAvailableDot11Networks, _tds__ScanAvailableDot11NetworksResponse &tds__ScanAvailableDot11NetworksResponse);
//gsoap tds service method-action: GetSystemUris http://www.onvif.org/ver10/device/wsdl/GetSystemUris
int __tds__GetSystemUris(_tds__GetSystemUris *tds__GetSystemUris, _tds__GetSystemUrisResponse &tds__GetSystemUrisResponse);
//gsoap tds service method-action: StartFirmwareUpgrade http://www.onvif.org/ver10/device/wsdl/StartFirmwareUpgrade
int __tds__StartFirmwareUpgrade(_tds__StartFirmwareUpgrade *tds__StartFirmwareUpgrade, _tds__StartFirmwareUpgradeResponse &tds__StartFirmwareUpgradeResponse);
//gsoap tds service method-action: StartSystemRestore http://www.onvif.org/ver10/device/wsdl/StartSystemRestore
int __tds__StartSystemRestore(_tds__StartSystemRestore *tds__StartSystemRestore, _tds__StartSystemRestoreResponse &tds__StartSystemRestoreResponse);
//gsoap tds service method-action: GetStorageConfigurations http://www.onvif.org/ver10/device/wsdl/GetStorageConfigurations
int __tds__GetStorageConfigurations(_tds__GetStorageConfigurations *tds__GetStorageConfigurations, _tds__GetStorageConfigurationsResponse &tds__GetStorageConfigurationsResponse);
//gsoap tds service method-action: CreateStorageConfiguration http://www.onvif.org/ver10/device/wsdl/CreateStorageConfiguration
int __tds__CreateStorageConfiguration(_tds__CreateStorageConfiguration *tds__CreateStorageConfiguration, _tds__CreateStorageConfigurationResponse &tds__CreateStorageConfigurationResponse);
//gsoap tds service method-action: GetStorageConfiguration http://www.onvif.org/ver10/device/wsdl/GetStorageConfiguration
int __tds__GetStorageConfiguration(_tds__GetStorageConfiguration *tds__GetStorageConfiguration, _tds__GetStorageConfigurationResponse &tds__GetStorageConfigurationResponse);
//gsoap tds service method-action: SetStorageConfiguration http://www.onvif.org/ver10/device/wsdl/SetStorageConfiguration
int __tds__SetStorageConfiguration(_tds__SetStorageConfiguration *tds__SetStorageConfiguration, _tds__SetStorageConfigurationResponse &tds__SetStorageConfigurationResponse);
//gsoap tds service method-action: DeleteStorageConfiguration http://www.onvif.org/ver10/device/wsdl/DeleteStorageConfiguration
int __tds__DeleteStorageConfiguration(_tds__DeleteStorageConfiguration *tds__DeleteStorageConfiguration, _tds__DeleteStorageConfigurationResponse &tds__DeleteStorageConfigurationResponse);
//gsoap tds service method-action: GetGeoLocation http://www.onvif.org/ver10/device/wsdl/GetGeoLocation
int __tds__GetGeoLocation(_tds__GetGeoLocation *tds__GetGeoLocation, _tds__GetGeoLocationResponse &tds__GetGeoLocationResponse);
//gsoap tds service method-action: SetGeoLocation http://www.onvif.org/ver10/device/wsdl/SetGeoLocation
int __tds__SetGeoLocation(_tds__SetGeoLocation *tds__SetGeoLocation, _tds__SetGeoLocationResponse &tds__SetGeoLocationResponse);
//gsoap tds service method-action: DeleteGeoLocation http://www.onvif.org/ver10/device/wsdl/DeleteGeoLocation
int __tds__DeleteGeoLocation(_tds__DeleteGeoLocation *tds__DeleteGeoLocation, _tds__DeleteGeoLocationResponse &tds__DeleteGeoLocationResponse);
