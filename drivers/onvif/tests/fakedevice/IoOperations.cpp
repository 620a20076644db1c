// Relay and input operations of the fake device: the device service's relay outputs and auxiliary command, and
// the digital inputs of the device I/O service. Settings and switches change the world and go to the command log.
#include "onvif/tests/fakedevice/FakeDeviceImpl.h"
#include "onvif/tests/fakedevice/WorldRecords.h"

namespace OnvifFake {

namespace {

// Answers an absent request and an unknown token alike, so both relay setters give one and the
// same fault. The result is what the operation returns.
int noRelay(soap* s) {
    return invalidArg(s, "ter:RelayToken", "No such relay output");
}

} // namespace

} // namespace OnvifFake

using namespace OnvifFake;

SOAP_FMAC5 int SOAP_FMAC6 __tds__GetRelayOutputs(struct soap* s, _tds__GetRelayOutputs*,
                                                 _tds__GetRelayOutputsResponse& r) {
    if (int rc = authorize(s, "device", "GetRelayOutputs"))
        return rc;
    // Only the token comes from the world; each relay is answered with the same fixed properties.
    // A world without relays gives a successful, empty answer.
    for (const Relay& relay : deviceOf(s)->world.relays) {
        auto* out = soap_new_tt__RelayOutput(s);
        out->token = relay.token;
        out->Properties = soap_new_tt__RelayOutputSettings(s);
        out->Properties->Mode = tt__RelayMode__Bistable;
        out->Properties->DelayTime = "PT1S";
        out->Properties->IdleState = tt__RelayIdleState__open;
        r.RelayOutputs.push_back(out);
    }
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __tds__SetRelayOutputSettings(struct soap* s, _tds__SetRelayOutputSettings* q,
                                                        _tds__SetRelayOutputSettingsResponse&) {
    if (int rc = authorize(s, "device", "SetRelayOutputSettings"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    // The token is proved here because the change below dereferences the find result without a
    // test.
    if (!q || !find(d->world.relays, q->RelayOutputToken))
        return noRelay(s);
    if (!q->Properties)
        return invalidArg(s, "ter:InvalidArgs", "No relay properties");
    // The command is filled first and the relay then copies its texts, so the log and the world
    // hold the same strings.
    Command c{"SetRelayOutputSettings", q->RelayOutputToken, {}, {}};
    c.texts["mode"] = soap_tt__RelayMode2s(s, q->Properties->Mode);
    c.texts["delay"] = q->Properties->DelayTime;
    c.texts["idle"] = soap_tt__RelayIdleState2s(s, q->Properties->IdleState);
    // The relay is looked up again in the world that the change hands over. The command is
    // captured by reference, so it must still be whole at this point.
    d->change([&](World& w) {
        Relay& relay = *find(w.relays, q->RelayOutputToken);
        relay.mode = c.texts["mode"];
        relay.delayTime = c.texts["delay"];
        relay.idle = c.texts["idle"];
    });
    // Comes last, since the move gives the command's strings away.
    recordCommand(s, std::move(c));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __tds__SetRelayOutputState(struct soap* s, _tds__SetRelayOutputState* q,
                                                     _tds__SetRelayOutputStateResponse&) {
    if (int rc = authorize(s, "device", "SetRelayOutputState"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    if (!q || !find(d->world.relays, q->RelayOutputToken))
        return noRelay(s);
    // Made once, before the change, to serve both the world and the log.
    const std::string state = soap_tt__RelayLogicalState2s(s, q->LogicalState);
    d->change([&](World& w) { find(w.relays, q->RelayOutputToken)->state = state; });
    Command c{"SetRelayOutputState", q->RelayOutputToken, {}, {}};
    c.texts["state"] = state;
    recordCommand(s, std::move(c));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __tds__SendAuxiliaryCommand(struct soap* s, _tds__SendAuxiliaryCommand* q,
                                                      _tds__SendAuxiliaryCommandResponse& r) {
    if (int rc = authorize(s, "device", "SendAuxiliaryCommand"))
        return rc;
    Command c{"SendAuxiliaryCommand", "", {}, {}};
    // An absent request is not refused here but logged with an empty text. No world state changes;
    // the log entry is the effect.
    c.texts["aux"] = q ? q->AuxiliaryCommand : std::string();
    recordCommand(s, std::move(c));
    // The response member is a pointer to an optional string, so it is allocated in the soap
    // context, which also frees it.
    r.AuxiliaryCommandResponse = soap_new_std__string(s);
    *r.AuxiliaryCommandResponse = "OK";
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __tmd__GetDigitalInputs(struct soap* s, _tmd__GetDigitalInputs*,
                                                  _tmd__GetDigitalInputsResponse& r) {
    if (int rc = authorize(s, "deviceio", "deviceio/GetDigitalInputs"))
        return rc;
    // An input is a bare token in the world, so there is no state to answer.
    for (const std::string& token : deviceOf(s)->world.digitalInputs) {
        auto* input = soap_new_tt__DigitalInput(s);
        input->token = token;
        r.DigitalInputs.push_back(input);
    }
    return SOAP_OK;
}
