// Imaging service (ver20) and its ver10 twin.

class _timg2__GetServiceCapabilities
{
  public:
};

class timg2__Capabilities
{
  public:
  @ bool* ImageStabilization 0;
  @ bool* Presets 0;
  @ bool* AdaptablePreset 0;
};

class _timg2__GetServiceCapabilitiesResponse
{
  public:
    timg2__Capabilities* Capabilities 1;
};

class _timg2__GetImagingSettings
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
};

class _timg2__GetImagingSettingsResponse
{
  public:
    tt__ImagingSettings20* ImagingSettings 1;
};

class _timg2__SetImagingSettings
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
    tt__ImagingSettings20* ImagingSettings 1;
    bool* ForcePersistence 0;
};

class _timg2__SetImagingSettingsResponse
{
  public:
};

class _timg2__GetOptions
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
};

class _timg2__GetOptionsResponse
{
  public:
    tt__ImagingOptions20* ImagingOptions 1;
};

class _timg2__Move
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
    tt__FocusMove* Focus 1;
};

class _timg2__MoveResponse
{
  public:
};

class _timg2__Stop
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
};

class _timg2__StopResponse
{
  public:
};

class _timg2__GetStatus
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
};

class _timg2__GetStatusResponse
{
  public:
    tt__ImagingStatus20* Status 1;
};

class _timg2__GetMoveOptions
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
};

class _timg2__GetMoveOptionsResponse
{
  public:
    tt__MoveOptions20* MoveOptions 1;
};

class _timg2__GetPresets
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
};

class timg2__ImagingPreset
{
  public:
    tt__Name Name 1;
  @ tt__ReferenceToken token 1;
  @ std::string type 1;
};

class _timg2__GetPresetsResponse
{
  public:
    std::vector<timg2__ImagingPreset*> Preset 1;
};

class _timg2__GetCurrentPreset
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
};

class _timg2__GetCurrentPresetResponse
{
  public:
    timg2__ImagingPreset* Preset 0;
};

class _timg2__SetCurrentPreset
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
    tt__ReferenceToken PresetToken 1;
};

class _timg2__SetCurrentPresetResponse
{
  public:
};

class _timg__GetImagingSettings
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
};

class _timg__GetImagingSettingsResponse
{
  public:
    tt__ImagingSettings20* ImagingSettings 1;
};

class _timg__SetImagingSettings
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
    tt__ImagingSettings20* ImagingSettings 1;
    bool* ForcePersistence 0;
};

class _timg__SetImagingSettingsResponse
{
  public:
};

class _timg__GetOptions
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
};

class _timg__GetOptionsResponse
{
  public:
    tt__ImagingOptions20* ImagingOptions 1;
};

class _timg__Move
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
    tt__FocusMove* Focus 1;
};

class _timg__MoveResponse
{
  public:
};

class _timg__GetMoveOptions
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
};

class _timg__GetMoveOptionsResponse
{
  public:
    tt__MoveOptions20* MoveOptions 1;
};

class _timg__GetStatus
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
};

class _timg__GetStatusResponse
{
  public:
    tt__ImagingStatus20* Status 1;
};

class _timg__Stop
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
};

class _timg__StopResponse
{
  public:
};

//gsoap timg2 service name: ImagingBinding
//gsoap timg2 service namespace: http://www.onvif.org/ver20/imaging/wsdl
//gsoap timg2 service style: document
//gsoap timg2 service encoding: literal
//gsoap timg2 schema namespace: http://www.onvif.org/ver20/imaging/wsdl
//gsoap timg2 schema elementForm: qualified
//gsoap timg2 schema attributeForm: unqualified

//gsoap timg2 service method-action: GetServiceCapabilities http://www.onvif.org/ver20/imaging/wsdl/GetServiceCapabilities
int __timg2__GetServiceCapabilities(_timg2__GetServiceCapabilities *timg2__GetServiceCapabilities, _timg2__GetServiceCapabilitiesResponse &timg2__GetServiceCapabilitiesResponse);
//gsoap timg2 service method-action: GetImagingSettings http://www.onvif.org/ver20/imaging/wsdl/GetImagingSettings
int __timg2__GetImagingSettings(_timg2__GetImagingSettings *timg2__GetImagingSettings, _timg2__GetImagingSettingsResponse &timg2__GetImagingSettingsResponse);
//gsoap timg2 service method-action: SetImagingSettings http://www.onvif.org/ver20/imaging/wsdl/SetImagingSettings
int __timg2__SetImagingSettings(_timg2__SetImagingSettings *timg2__SetImagingSettings, _timg2__SetImagingSettingsResponse &timg2__SetImagingSettingsResponse);
//gsoap timg2 service method-action: GetOptions http://www.onvif.org/ver20/imaging/wsdl/GetOptions
int __timg2__GetOptions(_timg2__GetOptions *timg2__GetOptions, _timg2__GetOptionsResponse &timg2__GetOptionsResponse);
//gsoap timg2 service method-action: Move http://www.onvif.org/ver20/imaging/wsdl/Move
int __timg2__Move(_timg2__Move *timg2__Move, _timg2__MoveResponse &timg2__MoveResponse);
//gsoap timg2 service method-action: Stop http://www.onvif.org/ver20/imaging/wsdl/FocusStop
int __timg2__Stop(_timg2__Stop *timg2__Stop, _timg2__StopResponse &timg2__StopResponse);
//gsoap timg2 service method-action: GetStatus http://www.onvif.org/ver20/imaging/wsdl/GetStatus
int __timg2__GetStatus(_timg2__GetStatus *timg2__GetStatus, _timg2__GetStatusResponse &timg2__GetStatusResponse);
//gsoap timg2 service method-action: GetMoveOptions http://www.onvif.org/ver20/imaging/wsdl/GetMoveOptions
int __timg2__GetMoveOptions(_timg2__GetMoveOptions *timg2__GetMoveOptions, _timg2__GetMoveOptionsResponse &timg2__GetMoveOptionsResponse);
//gsoap timg2 service method-action: GetPresets http://www.onvif.org/ver20/imaging/wsdl/GetPresets
int __timg2__GetPresets(_timg2__GetPresets *timg2__GetPresets, _timg2__GetPresetsResponse &timg2__GetPresetsResponse);
//gsoap timg2 service method-action: GetCurrentPreset http://www.onvif.org/ver20/imaging/wsdl/GetCurrentPreset
int __timg2__GetCurrentPreset(_timg2__GetCurrentPreset *timg2__GetCurrentPreset, _timg2__GetCurrentPresetResponse &timg2__GetCurrentPresetResponse);
//gsoap timg2 service method-action: SetCurrentPreset http://www.onvif.org/ver20/imaging/wsdl/SetCurrentPreset
int __timg2__SetCurrentPreset(_timg2__SetCurrentPreset *timg2__SetCurrentPreset, _timg2__SetCurrentPresetResponse &timg2__SetCurrentPresetResponse);

//gsoap timg service name: ImagingBinding10
//gsoap timg service namespace: http://www.onvif.org/ver10/imaging/wsdl
//gsoap timg service style: document
//gsoap timg service encoding: literal
//gsoap timg schema namespace: http://www.onvif.org/ver10/imaging/wsdl
//gsoap timg schema elementForm: qualified
//gsoap timg schema attributeForm: unqualified

//gsoap timg service method-action: GetImagingSettings http://www.onvif.org/ver10/imaging/wsdl/GetImagingSettings
int __timg__GetImagingSettings(_timg__GetImagingSettings *timg__GetImagingSettings, _timg__GetImagingSettingsResponse &timg__GetImagingSettingsResponse);
//gsoap timg service method-action: SetImagingSettings http://www.onvif.org/ver10/imaging/wsdl/SetImagingSettings
int __timg__SetImagingSettings(_timg__SetImagingSettings *timg__SetImagingSettings, _timg__SetImagingSettingsResponse &timg__SetImagingSettingsResponse);
//gsoap timg service method-action: GetOptions http://www.onvif.org/ver10/imaging/wsdl/GetOptions
int __timg__GetOptions(_timg__GetOptions *timg__GetOptions, _timg__GetOptionsResponse &timg__GetOptionsResponse);
//gsoap timg service method-action: Move http://www.onvif.org/ver10/imaging/wsdl/Move
int __timg__Move(_timg__Move *timg__Move, _timg__MoveResponse &timg__MoveResponse);
//gsoap timg service method-action: GetMoveOptions http://www.onvif.org/ver10/imaging/wsdl/GetMoveOptions
int __timg__GetMoveOptions(_timg__GetMoveOptions *timg__GetMoveOptions, _timg__GetMoveOptionsResponse &timg__GetMoveOptionsResponse);
//gsoap timg service method-action: GetStatus http://www.onvif.org/ver10/imaging/wsdl/GetStatus
int __timg__GetStatus(_timg__GetStatus *timg__GetStatus, _timg__GetStatusResponse &timg__GetStatusResponse);
//gsoap timg service method-action: Stop http://www.onvif.org/ver10/imaging/wsdl/FocusStop
int __timg__Stop(_timg__Stop *timg__Stop, _timg__StopResponse &timg__StopResponse);
