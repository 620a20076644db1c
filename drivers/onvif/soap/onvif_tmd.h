// Device I/O service.

enum tmd__ParityBit
{
    // This first value is 0, so a zero-filled configuration reads as no parity. gSOAP puts the
    // text after the type prefix on the wire, so tmd__ParityBit__Even travels as Even. Renaming a
    // value therefore changes the message, while its number matters only inside the program.
    tmd__ParityBit__None,
    tmd__ParityBit__Even,
    tmd__ParityBit__Odd,
    tmd__ParityBit__Mark,
    tmd__ParityBit__Space,
    tmd__ParityBit__Extended
};

// Electrical standard and duplex mode are folded into one value, so a half duplex RS485 port is
// tmd__SerialPortType__RS485HalfDuplex and there is no separate duplex member to keep in step with
// it.
enum tmd__SerialPortType
{
    tmd__SerialPortType__RS232,
    tmd__SerialPortType__RS422HalfDuplex,
    tmd__SerialPortType__RS422FullDuplex,
    tmd__SerialPortType__RS485HalfDuplex,
    tmd__SerialPortType__RS485FullDuplex,
    tmd__SerialPortType__Generic
};

// In gSOAP a class name with a leading underscore stands for a message element, and a name without
// one, such as tmd__Capabilities, stands for a reusable schema type. The class must exist even
// though it is empty, because the operation sends it as the body element that tells the device
// what is asked.
class _tmd__GetServiceCapabilities
{
  public:
};

// An @ member is written as an XML attribute, not as a child element. The trailing 0 makes it
// optional, and the pointer is what lets a reader tell a missing attribute (null) from one that
// was sent as 0. With SerialPorts="0" the pointer is set and points to 0; with no such attribute
// it is null.
class tmd__Capabilities
{
  public:
  @ int* VideoSources 0;
  @ int* VideoOutputs 0;
  @ int* AudioSources 0;
  @ int* AudioOutputs 0;
  @ int* RelayOutputs 0;
  @ int* SerialPorts 0;
  @ int* DigitalInputs 0;
  // There are three states here: null when the device says nothing, or a pointer to false or true.
  // Test the pointer before the value.
  @ bool* DigitalInputOptions 0;
};

class _tmd__GetServiceCapabilitiesResponse
{
  public:
    // The trailing 1 means the schema requires this element. gSOAP enforces that on receipt only
    // in strict XML mode, so a reader still needs a null check before following the pointer.
    tmd__Capabilities* Capabilities 1;
};

class _tmd__GetRelayOutputOptions
{
  public:
    // Leave this null to ask about all relay outputs, or point it at one token to narrow the
    // answer to that output.
    tt__ReferenceToken* RelayOutputToken 0;
};

class tmd__RelayOutputOptions
{
  public:
    // On a vector the trailing number is the minimum count of elements, so 1 asks for at least one
    // mode. Each entry becomes its own repeated Mode element.
    std::vector<enum tt__RelayMode> Mode 1;
    tt__FloatList* DelayTimes 0;
    bool* Discrete 0;
    xsd__anyType* Extension 0;
  // Ties this set of options to its relay output, which matters because the response can carry
  // several sets. Being an attribute, it has no place in the order of the child elements above it.
  @ tt__ReferenceToken token 1;
};

class _tmd__GetRelayOutputOptionsResponse
{
  public:
    // A minimum of 0 makes an empty vector a valid answer. After a call the objects behind these
    // pointers belong to the gSOAP context, so copy what must outlive the context's cleanup.
    std::vector<tmd__RelayOutputOptions*> RelayOutputOptions 0;
};

// Shared request type for GetAudioSources, GetAudioOutputs and GetVideoSources. It has no leading
// underscore because it names a type, not an element; the element name comes from the parameter
// name in each operation, for example tmd__GetAudioSources. Renaming such a parameter would change
// the message.
class tmd__Get
{
  public:
};

class tmd__GetResponse
{
  public:
    // The answer holds bare tokens, not descriptions. Each token is then passed to the matching
    // configuration request, such as a video source token to GetVideoSourceConfiguration.
    std::vector<tt__ReferenceToken> Token 0;
};

class _tmd__GetVideoOutputs
{
  public:
};

// Video outputs have their own response class because the list carries full tt__VideoOutput
// objects, where the shared tmd__GetResponse carries tokens only.
class _tmd__GetVideoOutputsResponse
{
  public:
    std::vector<tt__VideoOutput*> VideoOutputs 0;
};

class _tmd__GetVideoSourceConfiguration
{
  public:
    // Names the physical video source, not the configuration. The configuration that belongs to it
    // comes back in the response.
    tt__ReferenceToken VideoSourceToken 1;
};

class _tmd__GetVideoSourceConfigurationResponse
{
  public:
    tt__VideoSourceConfiguration* VideoSourceConfiguration 1;
};

class _tmd__GetVideoOutputConfiguration
{
  public:
    tt__ReferenceToken VideoOutputToken 1;
};

class _tmd__GetVideoOutputConfigurationResponse
{
  public:
    tt__VideoOutputConfiguration* VideoOutputConfiguration 1;
};

class _tmd__GetAudioSourceConfiguration
{
  public:
    tt__ReferenceToken AudioSourceToken 1;
};

class _tmd__GetAudioSourceConfigurationResponse
{
  public:
    tt__AudioSourceConfiguration* AudioSourceConfiguration 1;
};

class _tmd__GetAudioOutputConfiguration
{
  public:
    tt__ReferenceToken AudioOutputToken 1;
};

class _tmd__GetAudioOutputConfigurationResponse
{
  public:
    tt__AudioOutputConfiguration* AudioOutputConfiguration 1;
};

class _tmd__SetVideoSourceConfiguration
{
  public:
    // No separate token member exists in this request, so the target has to be identified by the
    // configuration object itself. The usual path is to get the current configuration, change the
    // fields wanted and send the whole object back.
    tt__VideoSourceConfiguration* Configuration 1;
    // A plain bool with minimum 1 has no unset state, so some value goes out with every request.
    // The caller should choose it on purpose and not rely on a default.
    bool ForcePersistence 1;
};

class _tmd__SetVideoSourceConfigurationResponse
{
  public:
};

class _tmd__SetVideoOutputConfiguration
{
  public:
    tt__VideoOutputConfiguration* Configuration 1;
    bool ForcePersistence 1;
};

class _tmd__SetVideoOutputConfigurationResponse
{
  public:
};

class _tmd__SetAudioSourceConfiguration
{
  public:
    tt__AudioSourceConfiguration* Configuration 1;
    bool ForcePersistence 1;
};

class _tmd__SetAudioSourceConfigurationResponse
{
  public:
};

class _tmd__SetAudioOutputConfiguration
{
  public:
    tt__AudioOutputConfiguration* Configuration 1;
    bool ForcePersistence 1;
};

class _tmd__SetAudioOutputConfigurationResponse
{
  public:
};

class _tmd__GetVideoSourceConfigurationOptions
{
  public:
    tt__ReferenceToken VideoSourceToken 1;
};

class _tmd__GetVideoSourceConfigurationOptionsResponse
{
  public:
    tt__VideoSourceConfigurationOptions* VideoSourceConfigurationOptions 1;
};

class _tmd__GetVideoOutputConfigurationOptions
{
  public:
    tt__ReferenceToken VideoOutputToken 1;
};

class _tmd__GetVideoOutputConfigurationOptionsResponse
{
  public:
    tt__VideoOutputConfigurationOptions* VideoOutputConfigurationOptions 1;
};

class _tmd__GetAudioSourceConfigurationOptions
{
  public:
    tt__ReferenceToken AudioSourceToken 1;
};

class _tmd__GetAudioSourceConfigurationOptionsResponse
{
  public:
    // The member name is the element name on the wire. It is shorter here than in the two video
    // option responses, and making them uniform would stop the element from being matched.
    tt__AudioSourceConfigurationOptions* AudioSourceOptions 1;
};

class _tmd__GetAudioOutputConfigurationOptions
{
  public:
    tt__ReferenceToken AudioOutputToken 1;
};

class _tmd__GetAudioOutputConfigurationOptionsResponse
{
  public:
    tt__AudioOutputConfigurationOptions* AudioOutputOptions 1;
};

class _tmd__SetRelayOutputSettings
{
  public:
    // The relay is identified inside this object, as the request has no token of its own. This
    // class belongs to the tmd namespace, whereas listing relays and switching their state reuse
    // the _tds__ request and response classes.
    tt__RelayOutput* RelayOutput 1;
};

// Nothing comes back but the element itself, so the int returned by the operation is what tells
// success from failure; gSOAP uses 0 (SOAP_OK) for success.
class _tmd__SetRelayOutputSettingsResponse
{
  public:
};

class _tmd__GetDigitalInputs
{
  public:
};

class _tmd__GetDigitalInputsResponse
{
  public:
    std::vector<tt__DigitalInput*> DigitalInputs 0;
};

class _tmd__GetDigitalInputConfigurationOptions
{
  public:
    // Optional, so null asks for the options without naming an input, while a token asks about one
    // input.
    tt__ReferenceToken* Token 0;
};

class tmd__DigitalInputConfigurationOptions
{
  public:
    // Lists the idle states that may be chosen, with at least one entry required by the schema.
    std::vector<enum tt__DigitalIdleState> IdleState 1;
};

class _tmd__GetDigitalInputConfigurationOptionsResponse
{
  public:
    tmd__DigitalInputConfigurationOptions* DigitalInputOptions 1;
};

class _tmd__SetDigitalInputConfigurations
{
  public:
    // Several inputs can be configured in one request, but an empty list does not meet the minimum
    // of 1. Skip the call when there is nothing to change.
    std::vector<tt__DigitalInput*> DigitalInputs 1;
};

class _tmd__SetDigitalInputConfigurationsResponse
{
  public:
};

class _tmd__GetSerialPorts
{
  public:
};

// Adds no members of its own; whatever identifies the port is inherited from tt__DeviceEntity. The
// settings are kept apart in tmd__SerialPortConfiguration and need a second request with the
// port's token.
class tmd__SerialPort : public tt__DeviceEntity
{
  public:
};

class _tmd__GetSerialPortsResponse
{
  public:
    std::vector<tmd__SerialPort*> SerialPort 0;
};

class _tmd__GetSerialPortConfiguration
{
  public:
    tt__ReferenceToken SerialPortToken 1;
};

class tmd__SerialPortConfiguration
{
  public:
    int BaudRate 1;
    enum tmd__ParityBit ParityBit 1;
    int CharacterLength 1;
    // A float because serial lines can use 1.5 stop bits, which an int could not hold. The
    // matching options list, StopBitList, is a list of floats for the same reason.
    float StopBit 1;
  @ tt__ReferenceToken token 1;
  // Both attributes are required, and the port type is sent with every configuration, so keep the
  // value that was read when sending a changed configuration back.
  @ enum tmd__SerialPortType type 1;
};

class _tmd__GetSerialPortConfigurationResponse
{
  public:
    tmd__SerialPortConfiguration* SerialPortConfiguration 1;
};

class _tmd__SetSerialPortConfiguration
{
  public:
    tmd__SerialPortConfiguration* SerialPortConfiguration 1;
    // The spelling with "ance" is part of the wire name and differs from ForcePersistence in the
    // audio and video requests. Code that fills both kinds of request must use each name as it
    // stands.
    bool ForcePersistance 1;
};

class _tmd__SetSerialPortConfigurationResponse
{
  public:
};

class _tmd__GetSerialPortConfigurationOptions
{
  public:
    tt__ReferenceToken SerialPortToken 1;
};

// Wraps the vector in a class so that the allowed parities form one ParityBitList element with
// repeated Items inside it. Items may be empty even though the list element itself is required.
class tmd__ParityBitList
{
  public:
    std::vector<enum tmd__ParityBit> Items 0;
};

// Each list gives the allowed values for one field of tmd__SerialPortConfiguration: a BaudRate
// should be picked from BaudRateList, a StopBit from StopBitList, and so on. The lists are
// independent, so this type cannot express that one value is allowed only together with another.
class tmd__SerialPortConfigurationOptions
{
  public:
    tt__IntItems* BaudRateList 1;
    tmd__ParityBitList* ParityBitList 1;
    tt__IntItems* CharacterLengthList 1;
    tt__FloatItems* StopBitList 1;
  @ tt__ReferenceToken token 1;
};

class _tmd__GetSerialPortConfigurationOptionsResponse
{
  public:
    tmd__SerialPortConfigurationOptions* SerialPortOptions 1;
};

// The payload is carried either as base64 for raw bytes or as text. Both members are optional
// pointers, so the class itself does not stop a caller from setting neither or both; fill one and
// leave the other null. Use Binary for bytes that XML text cannot hold, such as 0x00.
class tmd__SerialData
{
  public:
    xsd__base64Binary* Binary 0;
    std::string* String 0;
};

// Covers sending and receiving in one exchange: SerialData is what to write, and the three members
// after it describe when reading the reply ends. Every member is optional, so an unset pointer
// simply leaves its element out.
class _tmd__SendReceiveSerialCommand
{
  public:
    tt__ReferenceToken* Token 0;
    tmd__SerialData* SerialData 0;
    // XML Schema duration, where five seconds is written PT5S, not a plain number of seconds.
    xsd__duration* TimeOut 0;
    xsd__integer* DataLength 0;
    std::string* Delimiter 0;
};

class _tmd__SendReceiveSerialCommandResponse
{
  public:
    // Null when the device returned no data, which is valid, so check this pointer and then Binary
    // and String before reading the reply.
    tmd__SerialData* SerialData 0;
};

//gsoap tmd service name: DeviceIOBinding
//gsoap tmd service namespace: http://www.onvif.org/ver10/deviceIO/wsdl
//gsoap tmd service style: document
//gsoap tmd service encoding: literal
//gsoap tmd schema namespace: http://www.onvif.org/ver10/deviceIO/wsdl
//gsoap tmd schema elementForm: qualified
//gsoap tmd schema attributeForm: unqualified

//gsoap tmd service method-action: GetServiceCapabilities http://www.onvif.org/ver10/deviceio/wsdl/GetServiceCapabilities
int __tmd__GetServiceCapabilities(_tmd__GetServiceCapabilities *tmd__GetServiceCapabilities, _tmd__GetServiceCapabilitiesResponse &tmd__GetServiceCapabilitiesResponse);
//gsoap tmd service method-action: GetRelayOutputOptions http://www.onvif.org/ver10/deviceio/wsdl/GetRelayOutputOptions
int __tmd__GetRelayOutputOptions(_tmd__GetRelayOutputOptions *tmd__GetRelayOutputOptions, _tmd__GetRelayOutputOptionsResponse &tmd__GetRelayOutputOptionsResponse);
//gsoap tmd service method-action: GetAudioSources http://www.onvif.org/ver10/deviceio/wsdl/GetAudioSources
int __tmd__GetAudioSources(tmd__Get *tmd__GetAudioSources, tmd__GetResponse &tmd__GetAudioSourcesResponse);
//gsoap tmd service method-action: GetAudioOutputs http://www.onvif.org/ver10/deviceio/wsdl/GetAudioOutputs
int __tmd__GetAudioOutputs(tmd__Get *tmd__GetAudioOutputs, tmd__GetResponse &tmd__GetAudioOutputsResponse);
//gsoap tmd service method-action: GetVideoSources http://www.onvif.org/ver10/deviceio/wsdl/GetVideoSources
int __tmd__GetVideoSources(tmd__Get *tmd__GetVideoSources, tmd__GetResponse &tmd__GetVideoSourcesResponse);
//gsoap tmd service method-action: GetVideoOutputs http://www.onvif.org/ver10/deviceio/wsdl/GetVideoOutputs
int __tmd__GetVideoOutputs(_tmd__GetVideoOutputs *tmd__GetVideoOutputs, _tmd__GetVideoOutputsResponse &tmd__GetVideoOutputsResponse);
//gsoap tmd service method-action: GetVideoSourceConfiguration http://www.onvif.org/ver10/deviceio/wsdl/GetVideoSourceConfiguration
int __tmd__GetVideoSourceConfiguration(_tmd__GetVideoSourceConfiguration *tmd__GetVideoSourceConfiguration, _tmd__GetVideoSourceConfigurationResponse &tmd__GetVideoSourceConfigurationResponse);
//gsoap tmd service method-action: GetVideoOutputConfiguration http://www.onvif.org/ver10/deviceio/wsdl/GetVideoOutputConfiguration
int __tmd__GetVideoOutputConfiguration(_tmd__GetVideoOutputConfiguration *tmd__GetVideoOutputConfiguration, _tmd__GetVideoOutputConfigurationResponse &tmd__GetVideoOutputConfigurationResponse);
//gsoap tmd service method-action: GetAudioSourceConfiguration http://www.onvif.org/ver10/deviceio/wsdl/GetAudioSourceConfiguration
int __tmd__GetAudioSourceConfiguration(_tmd__GetAudioSourceConfiguration *tmd__GetAudioSourceConfiguration, _tmd__GetAudioSourceConfigurationResponse &tmd__GetAudioSourceConfigurationResponse);
//gsoap tmd service method-action: GetAudioOutputConfiguration http://www.onvif.org/ver10/deviceio/wsdl/GetAudioOutputConfiguration
int __tmd__GetAudioOutputConfiguration(_tmd__GetAudioOutputConfiguration *tmd__GetAudioOutputConfiguration, _tmd__GetAudioOutputConfigurationResponse &tmd__GetAudioOutputConfigurationResponse);
//gsoap tmd service method-action: SetVideoSourceConfiguration http://www.onvif.org/ver10/deviceio/wsdl/SetVideoSourceConfiguration
int __tmd__SetVideoSourceConfiguration(_tmd__SetVideoSourceConfiguration *tmd__SetVideoSourceConfiguration, _tmd__SetVideoSourceConfigurationResponse &tmd__SetVideoSourceConfigurationResponse);
//gsoap tmd service method-action: SetVideoOutputConfiguration http://www.onvif.org/ver10/deviceio/wsdl/SetVideoOutputConfiguration
int __tmd__SetVideoOutputConfiguration(_tmd__SetVideoOutputConfiguration *tmd__SetVideoOutputConfiguration, _tmd__SetVideoOutputConfigurationResponse &tmd__SetVideoOutputConfigurationResponse);
//gsoap tmd service method-action: SetAudioSourceConfiguration http://www.onvif.org/ver10/deviceio/wsdl/SetAudioSourceConfiguration
int __tmd__SetAudioSourceConfiguration(_tmd__SetAudioSourceConfiguration *tmd__SetAudioSourceConfiguration, _tmd__SetAudioSourceConfigurationResponse &tmd__SetAudioSourceConfigurationResponse);
//gsoap tmd service method-action: SetAudioOutputConfiguration http://www.onvif.org/ver10/deviceio/wsdl/SetAudioOutputConfiguration
int __tmd__SetAudioOutputConfiguration(_tmd__SetAudioOutputConfiguration *tmd__SetAudioOutputConfiguration, _tmd__SetAudioOutputConfigurationResponse &tmd__SetAudioOutputConfigurationResponse);
//gsoap tmd service method-action: GetVideoSourceConfigurationOptions http://www.onvif.org/ver10/deviceio/wsdl/GetVideoSourceConfigurationOptions
int __tmd__GetVideoSourceConfigurationOptions(_tmd__GetVideoSourceConfigurationOptions *tmd__GetVideoSourceConfigurationOptions, _tmd__GetVideoSourceConfigurationOptionsResponse &tmd__GetVideoSourceConfigurationOptionsResponse);
//gsoap tmd service method-action: GetVideoOutputConfigurationOptions http://www.onvif.org/ver10/deviceio/wsdl/GetVideoOutputConfigurationOptions
int __tmd__GetVideoOutputConfigurationOptions(_tmd__GetVideoOutputConfigurationOptions *tmd__GetVideoOutputConfigurationOptions, _tmd__GetVideoOutputConfigurationOptionsResponse &tmd__GetVideoOutputConfigurationOptionsResponse);
//gsoap tmd service method-action: GetAudioSourceConfigurationOptions http://www.onvif.org/ver10/deviceio/wsdl/GetAudioSourceConfigurationOptions
int __tmd__GetAudioSourceConfigurationOptions(_tmd__GetAudioSourceConfigurationOptions *tmd__GetAudioSourceConfigurationOptions, _tmd__GetAudioSourceConfigurationOptionsResponse &tmd__GetAudioSourceConfigurationOptionsResponse);
//gsoap tmd service method-action: GetAudioOutputConfigurationOptions http://www.onvif.org/ver10/deviceio/wsdl/GetAudioOutputConfigurationOptions
int __tmd__GetAudioOutputConfigurationOptions(_tmd__GetAudioOutputConfigurationOptions *tmd__GetAudioOutputConfigurationOptions, _tmd__GetAudioOutputConfigurationOptionsResponse &tmd__GetAudioOutputConfigurationOptionsResponse);
//gsoap tmd service method-action: GetRelayOutputs http://www.onvif.org/ver10/deviceio/wsdl/GetRelayOutputs
int __tmd__GetRelayOutputs(_tds__GetRelayOutputs *tds__GetRelayOutputs, _tds__GetRelayOutputsResponse &tds__GetRelayOutputsResponse);
//gsoap tmd service method-action: SetRelayOutputSettings http://www.onvif.org/ver10/deviceio/wsdl/SetRelayOutputSettings
int __tmd__SetRelayOutputSettings(_tmd__SetRelayOutputSettings *tmd__SetRelayOutputSettings, _tmd__SetRelayOutputSettingsResponse &tmd__SetRelayOutputSettingsResponse);
//gsoap tmd service method-action: SetRelayOutputState http://www.onvif.org/ver10/deviceio/wsdl/SetRelayOutputState
int __tmd__SetRelayOutputState(_tds__SetRelayOutputState *tds__SetRelayOutputState, _tds__SetRelayOutputStateResponse &tds__SetRelayOutputStateResponse);
//gsoap tmd service method-action: GetDigitalInputs http://www.onvif.org/ver10/deviceio/wsdl/GetDigitalInputs
int __tmd__GetDigitalInputs(_tmd__GetDigitalInputs *tmd__GetDigitalInputs, _tmd__GetDigitalInputsResponse &tmd__GetDigitalInputsResponse);
//gsoap tmd service method-action: GetDigitalInputConfigurationOptions http://www.onvif.org/ver10/deviceio/wsdl/GetDigitalInputConfigurationOptions
int __tmd__GetDigitalInputConfigurationOptions(_tmd__GetDigitalInputConfigurationOptions *tmd__GetDigitalInputConfigurationOptions, _tmd__GetDigitalInputConfigurationOptionsResponse &tmd__GetDigitalInputConfigurationOptionsResponse);
//gsoap tmd service method-action: SetDigitalInputConfigurations http://www.onvif.org/ver10/deviceio/wsdl/SetDigitalInputConfigurations
int __tmd__SetDigitalInputConfigurations(_tmd__SetDigitalInputConfigurations *tmd__SetDigitalInputConfigurations, _tmd__SetDigitalInputConfigurationsResponse &tmd__SetDigitalInputConfigurationsResponse);
//gsoap tmd service method-action: GetSerialPorts http://www.onvif.org/ver10/deviceio/wsdl/GetSerialPorts
int __tmd__GetSerialPorts(_tmd__GetSerialPorts *tmd__GetSerialPorts, _tmd__GetSerialPortsResponse &tmd__GetSerialPortsResponse);
//gsoap tmd service method-action: GetSerialPortConfiguration http://www.onvif.org/ver10/deviceio/wsdl/GetSerialPortConfigurations
int __tmd__GetSerialPortConfiguration(_tmd__GetSerialPortConfiguration *tmd__GetSerialPortConfiguration, _tmd__GetSerialPortConfigurationResponse &tmd__GetSerialPortConfigurationResponse);
//gsoap tmd service method-action: SetSerialPortConfiguration http://www.onvif.org/ver10/deviceio/wsdl/SetSerialPortConfiguration
int __tmd__SetSerialPortConfiguration(_tmd__SetSerialPortConfiguration *tmd__SetSerialPortConfiguration, _tmd__SetSerialPortConfigurationResponse &tmd__SetSerialPortConfigurationResponse);
//gsoap tmd service method-action: GetSerialPortConfigurationOptions http://www.onvif.org/ver10/deviceio/wsdl/GetSerialPortConfigurationOptions
int __tmd__GetSerialPortConfigurationOptions(_tmd__GetSerialPortConfigurationOptions *tmd__GetSerialPortConfigurationOptions, _tmd__GetSerialPortConfigurationOptionsResponse &tmd__GetSerialPortConfigurationOptionsResponse);
//gsoap tmd service method-action: SendReceiveSerialCommand http://www.onvif.org/ver10/deviceio/wsdl/SendReceiveSerialCommand
int __tmd__SendReceiveSerialCommand(_tmd__SendReceiveSerialCommand *tmd__SendReceiveSerialCommand, _tmd__SendReceiveSerialCommandResponse &tmd__SendReceiveSerialCommandResponse);
