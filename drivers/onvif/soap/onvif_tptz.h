// PTZ service (ver20) and its ver10 twin.

class _tptz2__GetServiceCapabilities
{
  public:
};

// These flags travel as attributes of one Capabilities element. Each is optional, so null means
// the device did not state the feature, which is not the same as a pointer to false.
class tptz2__Capabilities
{
  public:
  @ bool* EFlip 0;
  @ bool* Reverse 0;
  // Tells whether the GetCompatibleConfigurations request further down is supported, so it is
  // worth reading before that request is sent.
  @ bool* GetCompatibleConfigurations 0;
  @ bool* MoveStatus 0;
  @ bool* StatusPosition 0;
  // A list squeezed into an attribute. XML Schema separates the items of such a list with spaces,
  // so an item cannot contain a space itself.
  @ tt__StringList* MoveAndTrack 0;
};

class _tptz2__GetServiceCapabilitiesResponse
{
  public:
    // Required by the schema, yet gSOAP rejects a missing element only in strict XML mode. Check
    // for null before reading the flags.
    tptz2__Capabilities* Capabilities 1;
};

class _tptz2__GetConfigurations
{
  public:
};

class _tptz2__GetConfigurationsResponse
{
  public:
    // May be empty without being an error. The objects pointed to are owned by the gSOAP context
    // after a call and vanish when it is cleaned up.
    std::vector<tt__PTZConfiguration*> PTZConfiguration 0;
};

class _tptz2__GetPresets
{
  public:
    // PTZ requests that act on a camera view are addressed by media profile, not by PTZ node or
    // configuration. The same kind of token is used for presets, moves, status and tours.
    tt__ReferenceToken ProfileToken 1;
};

class _tptz2__GetPresetsResponse
{
  public:
    std::vector<tt__PTZPreset*> Preset 0;
};

// Serves for both creating and overwriting a preset, and PresetToken decides which. No position is
// passed, because the device stores where it is pointing at that moment; move first, then set the
// preset.
class _tptz2__SetPreset
{
  public:
    tt__ReferenceToken ProfileToken 1;
    std::string* PresetName 0;
    // Null asks the device for a new preset. A token from GetPresets or from an earlier
    // SetPresetResponse makes it replace that preset instead.
    tt__ReferenceToken* PresetToken 0;
};

class _tptz2__SetPresetResponse
{
  public:
    // Keep this value after creating a preset, since GotoPreset and RemovePreset both need it and
    // the name given in the request is not accepted in its place.
    tt__ReferenceToken PresetToken 1;
};

class _tptz2__RemovePreset
{
  public:
    tt__ReferenceToken ProfileToken 1;
    // A preset is found by profile and token together, so both must be sent.
    tt__ReferenceToken PresetToken 1;
};

class _tptz2__RemovePresetResponse
{
  public:
};

class _tptz2__GotoPreset
{
  public:
    tt__ReferenceToken ProfileToken 1;
    tt__ReferenceToken PresetToken 1;
    // Leave null to let the device use its default speed. The same rule holds for Speed in the
    // other requests where it is optional.
    tt__PTZSpeed* Speed 0;
};

class _tptz2__GotoPresetResponse
{
  public:
};

class _tptz2__GetStatus
{
  public:
    tt__ReferenceToken ProfileToken 1;
};

class _tptz2__GetStatusResponse
{
  public:
    // The element is called PTZStatus, and the member name has to match it. The status is a
    // snapshot, so following a movement means asking again.
    tt__PTZStatus* PTZStatus 1;
};

class _tptz2__GetConfiguration
{
  public:
    // Here the token belongs to a PTZ configuration, not to a profile. GetConfigurations is the
    // request that lists the configurations.
    tt__ReferenceToken PTZConfigurationToken 1;
};

class _tptz2__GetConfigurationResponse
{
  public:
    tt__PTZConfiguration* PTZConfiguration 1;
};

class _tptz2__GetNodes
{
  public:
};

class _tptz2__GetNodesResponse
{
  public:
    // Nodes describe what the PTZ hardware can do, while configurations describe how it is set up.
    // An empty vector is a valid answer.
    std::vector<tt__PTZNode*> PTZNode 0;
};

class _tptz2__GetNode
{
  public:
    // Taken from a node returned by GetNodes; a profile or configuration token does not fit here.
    tt__ReferenceToken NodeToken 1;
};

class _tptz2__GetNodeResponse
{
  public:
    tt__PTZNode* PTZNode 1;
};

class _tptz2__SetConfiguration
{
  public:
    // The configuration to change is identified inside this object, as there is no token beside
    // it. Start from a configuration that was read from the device so that the values left alone
    // are sent back unchanged.
    tt__PTZConfiguration* PTZConfiguration 1;
    // Not a pointer, so it cannot be left out. It goes out as true or false with each request.
    bool ForcePersistence 1;
};

class _tptz2__SetConfigurationResponse
{
  public:
};

class _tptz2__GetConfigurationOptions
{
  public:
    // Holds the same kind of token as PTZConfigurationToken in GetConfiguration, under another
    // element name. The two names are not interchangeable in a message.
    tt__ReferenceToken ConfigurationToken 1;
};

class _tptz2__GetConfigurationOptionsResponse
{
  public:
    tt__PTZConfigurationOptions* PTZConfigurationOptions 1;
};

// The home position is separate from the presets and needs no preset token, so the profile alone
// selects it.
class _tptz2__GotoHomePosition
{
  public:
    tt__ReferenceToken ProfileToken 1;
    tt__PTZSpeed* Speed 0;
};

class _tptz2__GotoHomePositionResponse
{
  public:
};

// Carries no coordinates: the device takes its current position as home. Any movement should have
// finished before this is sent, or a point along the way is stored.
class _tptz2__SetHomePosition
{
  public:
    tt__ReferenceToken ProfileToken 1;
};

class _tptz2__SetHomePositionResponse
{
  public:
};

// Starts a movement and does not wait for it to end. The movement goes on until a timeout, a Stop
// request or a limit ends it, so a caller that leaves Timeout unset must be sure to send Stop.
class _tptz2__ContinuousMove
{
  public:
    tt__ReferenceToken ProfileToken 1;
    // Uses the same tt__PTZSpeed type as the optional Speed elsewhere, but is required here
    // because it is the command itself. The sign gives the direction, so negative and positive pan
    // values turn opposite ways.
    tt__PTZSpeed* Velocity 1;
    // An XML Schema duration, for example PT2S for two seconds. Null omits the element and leaves
    // the time limit to the device.
    xsd__duration* Timeout 0;
};

class _tptz2__ContinuousMoveResponse
{
  public:
};

class _tptz2__RelativeMove
{
  public:
    tt__ReferenceToken ProfileToken 1;
    // An offset from the present position, so sending the same request twice moves twice.
    // AbsoluteMove uses the same type for a target, where repeating the request leads to the same
    // place.
    tt__PTZVector* Translation 1;
    tt__PTZSpeed* Speed 0;
};

class _tptz2__RelativeMoveResponse
{
  public:
};

class _tptz2__SendAuxiliaryCommand
{
  public:
    tt__ReferenceToken ProfileToken 1;
    // Held by value and required, so an element is sent even if the text is empty. Commands the
    // device accepts are listed in its node description.
    tt__AuxiliaryData AuxiliaryData 1;
};

class _tptz2__SendAuxiliaryCommandResponse
{
  public:
    tt__AuxiliaryData AuxiliaryResponse 1;
};

// Differs from RelativeMove only in the second member: Position is a point in the coordinate
// space, not a distance. Mixing them up would still compile, since both are tt__PTZVector
// pointers.
class _tptz2__AbsoluteMove
{
  public:
    tt__ReferenceToken ProfileToken 1;
    tt__PTZVector* Position 1;
    tt__PTZSpeed* Speed 0;
};

class _tptz2__AbsoluteMoveResponse
{
  public:
};

// Aims at a place on earth instead of a pan and tilt position, so the device has to work out the
// angles from its own location and orientation.
class _tptz2__GeoMove
{
  public:
    tt__ReferenceToken ProfileToken 1;
    tt__GeoLocation* Target 1;
    tt__PTZSpeed* Speed 0;
    // Height and width are separate optional pointers. When a caller points them at local
    // variables, those must stay alive until the call has written the request.
    float* AreaHeight 0;
    float* AreaWidth 0;
};

class _tptz2__GeoMoveResponse
{
  public:
};

// Ends movement by axis group. With both flags null the device stops pan, tilt and zoom; to stop
// zoom alone, point PanTilt at false and Zoom at true.
class _tptz2__Stop
{
  public:
    tt__ReferenceToken ProfileToken 1;
    bool* PanTilt 0;
    bool* Zoom 0;
};

class _tptz2__StopResponse
{
  public:
};

class _tptz2__GetPresetTours
{
  public:
    tt__ReferenceToken ProfileToken 1;
};

class _tptz2__GetPresetToursResponse
{
  public:
    // Returns whole tours, so a separate GetPresetTour call is needed only to refresh a single
    // one. The vector can be empty.
    std::vector<tt__PresetTour*> PresetTour 0;
};

class _tptz2__GetPresetTour
{
  public:
    tt__ReferenceToken ProfileToken 1;
    tt__ReferenceToken PresetTourToken 1;
};

class _tptz2__GetPresetTourResponse
{
  public:
    tt__PresetTour* PresetTour 1;
};

class _tptz2__GetPresetTourOptions
{
  public:
    tt__ReferenceToken ProfileToken 1;
    // Optional, unlike in GetPresetTour. Null asks for the options in general, which is useful
    // before a tour exists, and a token asks about one existing tour.
    tt__ReferenceToken* PresetTourToken 0;
};

class _tptz2__GetPresetTourOptionsResponse
{
  public:
    tt__PTZPresetTourOptions* Options 1;
};

// Takes no tour content. The sequence is to create the tour, fill it with ModifyPresetTour using
// the returned token, and then start it with OperatePresetTour.
class _tptz2__CreatePresetTour
{
  public:
    tt__ReferenceToken ProfileToken 1;
};

class _tptz2__CreatePresetTourResponse
{
  public:
    // The only handle to the new tour in this response, so store it before going on to modify or
    // operate the tour.
    tt__ReferenceToken PresetTourToken 1;
};

class _tptz2__ModifyPresetTour
{
  public:
    tt__ReferenceToken ProfileToken 1;
    // The tour is named by the token inside this object, because the request has no
    // PresetTourToken member as the operate and remove requests do.
    tt__PresetTour* PresetTour 1;
};

class _tptz2__ModifyPresetTourResponse
{
  public:
};

class _tptz2__OperatePresetTour
{
  public:
    tt__ReferenceToken ProfileToken 1;
    tt__ReferenceToken PresetTourToken 1;
    // One request covers the different actions on a tour, and this enum selects the action. It is
    // held by value and required, so set it explicitly; a zero-filled object would carry whichever
    // operation is numbered 0.
    enum tt__PTZPresetTourOperation Operation 1;
};

class _tptz2__OperatePresetTourResponse
{
  public:
};

class _tptz2__RemovePresetTour
{
  public:
    tt__ReferenceToken ProfileToken 1;
    tt__ReferenceToken PresetTourToken 1;
};

class _tptz2__RemovePresetTourResponse
{
  public:
};

// Narrows GetConfigurations to those configurations that can be used with the given profile. The
// answer has the same shape, a vector that may be empty.
class _tptz2__GetCompatibleConfigurations
{
  public:
    tt__ReferenceToken ProfileToken 1;
};

class _tptz2__GetCompatibleConfigurationsResponse
{
  public:
    std::vector<tt__PTZConfiguration*> PTZConfiguration 0;
};

// From here on the classes use the tptz prefix, which is bound to the ver10 namespace. Their
// members match the tptz2 classes of the same name, but gSOAP ties a prefix to one namespace, so
// the classes cannot be shared. A change to a tptz2 message is not carried over to its twin.
class _tptz__AbsoluteMove
{
  public:
    tt__ReferenceToken ProfileToken 1;
    tt__PTZVector* Position 1;
    tt__PTZSpeed* Speed 0;
};

class _tptz__AbsoluteMoveResponse
{
  public:
};

class _tptz__ContinuousMove
{
  public:
    tt__ReferenceToken ProfileToken 1;
    tt__PTZSpeed* Velocity 1;
    // Follows the same rule as in the tptz2 request: null leaves the element out, and a Stop
    // request may then be needed to end the movement.
    xsd__duration* Timeout 0;
};

class _tptz__ContinuousMoveResponse
{
  public:
};

class _tptz__GetConfiguration
{
  public:
    // A configuration token, although most requests in this group are addressed by profile.
    tt__ReferenceToken PTZConfigurationToken 1;
};

class _tptz__GetConfigurationResponse
{
  public:
    tt__PTZConfiguration* PTZConfiguration 1;
};

class _tptz__GetConfigurationOptions
{
  public:
    tt__ReferenceToken ConfigurationToken 1;
};

class _tptz__GetConfigurationOptionsResponse
{
  public:
    tt__PTZConfigurationOptions* PTZConfigurationOptions 1;
};

class _tptz__GetConfigurations
{
  public:
};

class _tptz__GetConfigurationsResponse
{
  public:
    // The same tt__PTZConfiguration objects as in the ver20 response, so code that reads them can
    // serve both versions once the response has been unpacked.
    std::vector<tt__PTZConfiguration*> PTZConfiguration 0;
};

class _tptz__GetNode
{
  public:
    tt__ReferenceToken NodeToken 1;
};

class _tptz__GetNodeResponse
{
  public:
    tt__PTZNode* PTZNode 1;
};

class _tptz__GetNodes
{
  public:
};

class _tptz__GetNodesResponse
{
  public:
    std::vector<tt__PTZNode*> PTZNode 0;
};

class _tptz__GetPresets
{
  public:
    tt__ReferenceToken ProfileToken 1;
};

class _tptz__GetPresetsResponse
{
  public:
    std::vector<tt__PTZPreset*> Preset 0;
};

class _tptz__GetStatus
{
  public:
    // Unlike the token of GetConfiguration, this is a media profile token.
    tt__ReferenceToken ProfileToken 1;
};

class _tptz__GetStatusResponse
{
  public:
    tt__PTZStatus* PTZStatus 1;
};

class _tptz__GotoHomePosition
{
  public:
    tt__ReferenceToken ProfileToken 1;
    tt__PTZSpeed* Speed 0;
};

class _tptz__GotoHomePositionResponse
{
  public:
};

class _tptz__GotoPreset
{
  public:
    tt__ReferenceToken ProfileToken 1;
    tt__ReferenceToken PresetToken 1;
    tt__PTZSpeed* Speed 0;
};

class _tptz__GotoPresetResponse
{
  public:
};

class _tptz__RelativeMove
{
  public:
    tt__ReferenceToken ProfileToken 1;
    tt__PTZVector* Translation 1;
    tt__PTZSpeed* Speed 0;
};

class _tptz__RelativeMoveResponse
{
  public:
};

class _tptz__RemovePreset
{
  public:
    tt__ReferenceToken ProfileToken 1;
    tt__ReferenceToken PresetToken 1;
};

class _tptz__RemovePresetResponse
{
  public:
};

class _tptz__SendAuxiliaryCommand
{
  public:
    tt__ReferenceToken ProfileToken 1;
    tt__AuxiliaryData AuxiliaryData 1;
};

class _tptz__SendAuxiliaryCommandResponse
{
  public:
    tt__AuxiliaryData AuxiliaryResponse 1;
};

class _tptz__SetConfiguration
{
  public:
    tt__PTZConfiguration* PTZConfiguration 1;
    // Required in this version too, so there is no way to leave the choice to the device.
    bool ForcePersistence 1;
};

class _tptz__SetConfigurationResponse
{
  public:
};

class _tptz__SetHomePosition
{
  public:
    tt__ReferenceToken ProfileToken 1;
};

class _tptz__SetHomePositionResponse
{
  public:
};

class _tptz__SetPreset
{
  public:
    tt__ReferenceToken ProfileToken 1;
    std::string* PresetName 0;
    // As in the tptz2 request, null creates a preset and a token replaces the one it names.
    tt__ReferenceToken* PresetToken 0;
};

class _tptz__SetPresetResponse
{
  public:
    tt__ReferenceToken PresetToken 1;
};

// Accepts a null for either axis flag. A caller that wants a full stop can set just the profile
// token, which is the simplest way to end a ContinuousMove.
class _tptz__Stop
{
  public:
    tt__ReferenceToken ProfileToken 1;
    bool* PanTilt 0;
    bool* Zoom 0;
};

// An empty answer means that the request was accepted. It carries no position, so use GetStatus to
// learn where the camera came to rest.
class _tptz__StopResponse
{
  public:
};

//gsoap tptz2 service name: PTZBinding
//gsoap tptz2 service namespace: http://www.onvif.org/ver20/ptz/wsdl
//gsoap tptz2 service style: document
//gsoap tptz2 service encoding: literal
//gsoap tptz2 schema namespace: http://www.onvif.org/ver20/ptz/wsdl
//gsoap tptz2 schema elementForm: qualified
//gsoap tptz2 schema attributeForm: unqualified

//gsoap tptz2 service method-action: GetServiceCapabilities http://www.onvif.org/ver20/ptz/wsdl/GetServiceCapabilities
int __tptz2__GetServiceCapabilities(_tptz2__GetServiceCapabilities *tptz2__GetServiceCapabilities, _tptz2__GetServiceCapabilitiesResponse &tptz2__GetServiceCapabilitiesResponse);
//gsoap tptz2 service method-action: GetConfigurations http://www.onvif.org/ver20/ptz/wsdl/GetConfigurations
int __tptz2__GetConfigurations(_tptz2__GetConfigurations *tptz2__GetConfigurations, _tptz2__GetConfigurationsResponse &tptz2__GetConfigurationsResponse);
//gsoap tptz2 service method-action: GetPresets http://www.onvif.org/ver20/ptz/wsdl/GetPresets
int __tptz2__GetPresets(_tptz2__GetPresets *tptz2__GetPresets, _tptz2__GetPresetsResponse &tptz2__GetPresetsResponse);
//gsoap tptz2 service method-action: SetPreset http://www.onvif.org/ver20/ptz/wsdl/SetPreset
int __tptz2__SetPreset(_tptz2__SetPreset *tptz2__SetPreset, _tptz2__SetPresetResponse &tptz2__SetPresetResponse);
//gsoap tptz2 service method-action: RemovePreset http://www.onvif.org/ver20/ptz/wsdl/RemovePreset
int __tptz2__RemovePreset(_tptz2__RemovePreset *tptz2__RemovePreset, _tptz2__RemovePresetResponse &tptz2__RemovePresetResponse);
//gsoap tptz2 service method-action: GotoPreset http://www.onvif.org/ver20/ptz/wsdl/GotoPreset
int __tptz2__GotoPreset(_tptz2__GotoPreset *tptz2__GotoPreset, _tptz2__GotoPresetResponse &tptz2__GotoPresetResponse);
//gsoap tptz2 service method-action: GetStatus http://www.onvif.org/ver20/ptz/wsdl/GetStatus
int __tptz2__GetStatus(_tptz2__GetStatus *tptz2__GetStatus, _tptz2__GetStatusResponse &tptz2__GetStatusResponse);
//gsoap tptz2 service method-action: GetConfiguration http://www.onvif.org/ver20/ptz/wsdl/GetConfiguration
int __tptz2__GetConfiguration(_tptz2__GetConfiguration *tptz2__GetConfiguration, _tptz2__GetConfigurationResponse &tptz2__GetConfigurationResponse);
//gsoap tptz2 service method-action: GetNodes http://www.onvif.org/ver20/ptz/wsdl/GetNodes
int __tptz2__GetNodes(_tptz2__GetNodes *tptz2__GetNodes, _tptz2__GetNodesResponse &tptz2__GetNodesResponse);
//gsoap tptz2 service method-action: GetNode http://www.onvif.org/ver20/ptz/wsdl/GetNode
int __tptz2__GetNode(_tptz2__GetNode *tptz2__GetNode, _tptz2__GetNodeResponse &tptz2__GetNodeResponse);
//gsoap tptz2 service method-action: SetConfiguration http://www.onvif.org/ver20/ptz/wsdl/SetConfiguration
int __tptz2__SetConfiguration(_tptz2__SetConfiguration *tptz2__SetConfiguration, _tptz2__SetConfigurationResponse &tptz2__SetConfigurationResponse);
//gsoap tptz2 service method-action: GetConfigurationOptions http://www.onvif.org/ver20/ptz/wsdl/GetConfigurationOptions
int __tptz2__GetConfigurationOptions(_tptz2__GetConfigurationOptions *tptz2__GetConfigurationOptions, _tptz2__GetConfigurationOptionsResponse &tptz2__GetConfigurationOptionsResponse);
//gsoap tptz2 service method-action: GotoHomePosition http://www.onvif.org/ver20/ptz/wsdl/GotoHomePosition
int __tptz2__GotoHomePosition(_tptz2__GotoHomePosition *tptz2__GotoHomePosition, _tptz2__GotoHomePositionResponse &tptz2__GotoHomePositionResponse);
//gsoap tptz2 service method-action: SetHomePosition http://www.onvif.org/ver20/ptz/wsdl/SetHomePosition
int __tptz2__SetHomePosition(_tptz2__SetHomePosition *tptz2__SetHomePosition, _tptz2__SetHomePositionResponse &tptz2__SetHomePositionResponse);
//gsoap tptz2 service method-action: ContinuousMove http://www.onvif.org/ver20/ptz/wsdl/ContinuousMove
int __tptz2__ContinuousMove(_tptz2__ContinuousMove *tptz2__ContinuousMove, _tptz2__ContinuousMoveResponse &tptz2__ContinuousMoveResponse);
//gsoap tptz2 service method-action: RelativeMove http://www.onvif.org/ver20/ptz/wsdl/RelativeMove
int __tptz2__RelativeMove(_tptz2__RelativeMove *tptz2__RelativeMove, _tptz2__RelativeMoveResponse &tptz2__RelativeMoveResponse);
//gsoap tptz2 service method-action: SendAuxiliaryCommand http://www.onvif.org/ver20/ptz/wsdl/SendAuxiliaryCommand
int __tptz2__SendAuxiliaryCommand(_tptz2__SendAuxiliaryCommand *tptz2__SendAuxiliaryCommand, _tptz2__SendAuxiliaryCommandResponse &tptz2__SendAuxiliaryCommandResponse);
//gsoap tptz2 service method-action: AbsoluteMove http://www.onvif.org/ver20/ptz/wsdl/AbsoluteMove
int __tptz2__AbsoluteMove(_tptz2__AbsoluteMove *tptz2__AbsoluteMove, _tptz2__AbsoluteMoveResponse &tptz2__AbsoluteMoveResponse);
//gsoap tptz2 service method-action: GeoMove http://www.onvif.org/ver20/ptz/wsdl/GeoMove
int __tptz2__GeoMove(_tptz2__GeoMove *tptz2__GeoMove, _tptz2__GeoMoveResponse &tptz2__GeoMoveResponse);
//gsoap tptz2 service method-action: Stop http://www.onvif.org/ver20/ptz/wsdl/Stop
int __tptz2__Stop(_tptz2__Stop *tptz2__Stop, _tptz2__StopResponse &tptz2__StopResponse);
//gsoap tptz2 service method-action: GetPresetTours http://www.onvif.org/ver20/ptz/wsdl/GetPresetTours
int __tptz2__GetPresetTours(_tptz2__GetPresetTours *tptz2__GetPresetTours, _tptz2__GetPresetToursResponse &tptz2__GetPresetToursResponse);
//gsoap tptz2 service method-action: GetPresetTour http://www.onvif.org/ver20/ptz/wsdl/GetPresetTour
int __tptz2__GetPresetTour(_tptz2__GetPresetTour *tptz2__GetPresetTour, _tptz2__GetPresetTourResponse &tptz2__GetPresetTourResponse);
//gsoap tptz2 service method-action: GetPresetTourOptions http://www.onvif.org/ver20/ptz/wsdl/GetPresetTourOptions
int __tptz2__GetPresetTourOptions(_tptz2__GetPresetTourOptions *tptz2__GetPresetTourOptions, _tptz2__GetPresetTourOptionsResponse &tptz2__GetPresetTourOptionsResponse);
//gsoap tptz2 service method-action: CreatePresetTour http://www.onvif.org/ver20/ptz/wsdl/CreatePresetTour
int __tptz2__CreatePresetTour(_tptz2__CreatePresetTour *tptz2__CreatePresetTour, _tptz2__CreatePresetTourResponse &tptz2__CreatePresetTourResponse);
//gsoap tptz2 service method-action: ModifyPresetTour http://www.onvif.org/ver20/ptz/wsdl/ModifyPresetTour
int __tptz2__ModifyPresetTour(_tptz2__ModifyPresetTour *tptz2__ModifyPresetTour, _tptz2__ModifyPresetTourResponse &tptz2__ModifyPresetTourResponse);
//gsoap tptz2 service method-action: OperatePresetTour http://www.onvif.org/ver20/ptz/wsdl/OperatePresetTour
int __tptz2__OperatePresetTour(_tptz2__OperatePresetTour *tptz2__OperatePresetTour, _tptz2__OperatePresetTourResponse &tptz2__OperatePresetTourResponse);
//gsoap tptz2 service method-action: RemovePresetTour http://www.onvif.org/ver20/ptz/wsdl/RemovePresetTour
int __tptz2__RemovePresetTour(_tptz2__RemovePresetTour *tptz2__RemovePresetTour, _tptz2__RemovePresetTourResponse &tptz2__RemovePresetTourResponse);
//gsoap tptz2 service method-action: GetCompatibleConfigurations http://www.onvif.org/ver20/ptz/wsdl/GetCompatibleConfigurations
int __tptz2__GetCompatibleConfigurations(_tptz2__GetCompatibleConfigurations *tptz2__GetCompatibleConfigurations, _tptz2__GetCompatibleConfigurationsResponse &tptz2__GetCompatibleConfigurationsResponse);

//gsoap tptz service name: PTZBinding10
//gsoap tptz service namespace: http://www.onvif.org/ver10/ptz/wsdl
//gsoap tptz service style: document
//gsoap tptz service encoding: literal
//gsoap tptz schema namespace: http://www.onvif.org/ver10/ptz/wsdl
//gsoap tptz schema elementForm: qualified
//gsoap tptz schema attributeForm: unqualified

//gsoap tptz service method-action: AbsoluteMove http://www.onvif.org/ver10/ptz/wsdl/AbsoluteMove
int __tptz__AbsoluteMove(_tptz__AbsoluteMove *tptz__AbsoluteMove, _tptz__AbsoluteMoveResponse &tptz__AbsoluteMoveResponse);
//gsoap tptz service method-action: ContinuousMove http://www.onvif.org/ver10/ptz/wsdl/ContinuousMove
int __tptz__ContinuousMove(_tptz__ContinuousMove *tptz__ContinuousMove, _tptz__ContinuousMoveResponse &tptz__ContinuousMoveResponse);
//gsoap tptz service method-action: GetConfiguration http://www.onvif.org/ver10/ptz/wsdl/GetConfiguration
int __tptz__GetConfiguration(_tptz__GetConfiguration *tptz__GetConfiguration, _tptz__GetConfigurationResponse &tptz__GetConfigurationResponse);
//gsoap tptz service method-action: GetConfigurationOptions http://www.onvif.org/ver10/ptz/wsdl/GetConfigurationOptions
int __tptz__GetConfigurationOptions(_tptz__GetConfigurationOptions *tptz__GetConfigurationOptions, _tptz__GetConfigurationOptionsResponse &tptz__GetConfigurationOptionsResponse);
//gsoap tptz service method-action: GetConfigurations http://www.onvif.org/ver10/ptz/wsdl/GetConfigurations
int __tptz__GetConfigurations(_tptz__GetConfigurations *tptz__GetConfigurations, _tptz__GetConfigurationsResponse &tptz__GetConfigurationsResponse);
//gsoap tptz service method-action: GetNode http://www.onvif.org/ver10/ptz/wsdl/GetNode
int __tptz__GetNode(_tptz__GetNode *tptz__GetNode, _tptz__GetNodeResponse &tptz__GetNodeResponse);
//gsoap tptz service method-action: GetNodes http://www.onvif.org/ver10/ptz/wsdl/GetNodes
int __tptz__GetNodes(_tptz__GetNodes *tptz__GetNodes, _tptz__GetNodesResponse &tptz__GetNodesResponse);
//gsoap tptz service method-action: GetPresets http://www.onvif.org/ver10/ptz/wsdl/GetPresets
int __tptz__GetPresets(_tptz__GetPresets *tptz__GetPresets, _tptz__GetPresetsResponse &tptz__GetPresetsResponse);
//gsoap tptz service method-action: GetStatus http://www.onvif.org/ver10/ptz/wsdl/GetStatus
int __tptz__GetStatus(_tptz__GetStatus *tptz__GetStatus, _tptz__GetStatusResponse &tptz__GetStatusResponse);
//gsoap tptz service method-action: GotoHomePosition http://www.onvif.org/ver10/ptz/wsdl/GotoHomePosition
int __tptz__GotoHomePosition(_tptz__GotoHomePosition *tptz__GotoHomePosition, _tptz__GotoHomePositionResponse &tptz__GotoHomePositionResponse);
//gsoap tptz service method-action: GotoPreset http://www.onvif.org/ver10/ptz/wsdl/GotoPreset
int __tptz__GotoPreset(_tptz__GotoPreset *tptz__GotoPreset, _tptz__GotoPresetResponse &tptz__GotoPresetResponse);
//gsoap tptz service method-action: RelativeMove http://www.onvif.org/ver10/ptz/wsdl/RelativeMove
int __tptz__RelativeMove(_tptz__RelativeMove *tptz__RelativeMove, _tptz__RelativeMoveResponse &tptz__RelativeMoveResponse);
//gsoap tptz service method-action: RemovePreset http://www.onvif.org/ver10/ptz/wsdl/RemovePreset
int __tptz__RemovePreset(_tptz__RemovePreset *tptz__RemovePreset, _tptz__RemovePresetResponse &tptz__RemovePresetResponse);
//gsoap tptz service method-action: SendAuxiliaryCommand http://www.onvif.org/ver10/ptz/wsdl/SendAuxiliaryCommand
int __tptz__SendAuxiliaryCommand(_tptz__SendAuxiliaryCommand *tptz__SendAuxiliaryCommand, _tptz__SendAuxiliaryCommandResponse &tptz__SendAuxiliaryCommandResponse);
//gsoap tptz service method-action: SetConfiguration http://www.onvif.org/ver10/ptz/wsdl/SetConfiguration
int __tptz__SetConfiguration(_tptz__SetConfiguration *tptz__SetConfiguration, _tptz__SetConfigurationResponse &tptz__SetConfigurationResponse);
//gsoap tptz service method-action: SetHomePosition http://www.onvif.org/ver10/ptz/wsdl/SetHomePosition
int __tptz__SetHomePosition(_tptz__SetHomePosition *tptz__SetHomePosition, _tptz__SetHomePositionResponse &tptz__SetHomePositionResponse);
//gsoap tptz service method-action: SetPreset http://www.onvif.org/ver10/ptz/wsdl/SetPreset
int __tptz__SetPreset(_tptz__SetPreset *tptz__SetPreset, _tptz__SetPresetResponse &tptz__SetPresetResponse);
//gsoap tptz service method-action: Stop http://www.onvif.org/ver10/ptz/wsdl/Stop
int __tptz__Stop(_tptz__Stop *tptz__Stop, _tptz__StopResponse &tptz__StopResponse);
