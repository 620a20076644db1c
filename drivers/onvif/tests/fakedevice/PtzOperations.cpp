// PTZ operations of the fake device, ver20 and the ver10 twin on the same world: nodes and configurations, and
// SetConfiguration, whose spaces later GetConfigurations answer.
#include "FakeDeviceImpl.h"
#include "WorldRecords.h"

namespace OnvifFake {

namespace {

// Operation names in the log and in "inject": ptz/<operation> for ver20, ptz10/<operation> for ver10.
std::string name(bool ver10, const char* operation) {
    return std::string(ver10 ? "ptz10/" : "ptz/") + operation;
}

// Every item of the world's list, in world order.
template <typename Item, typename Out>
int answerAll(soap* s, bool ver10, const char* operation, std::vector<Item> World::*items, std::vector<Out*>& out) {
    if (int rc = authorize(s, "ptz", name(ver10, operation).c_str()))
        return rc;
    for (const auto& i : deviceOf(s)->world.*items)
        out.push_back(record(s, i));
    return SOAP_OK;
}

// The item with the token; a missing one is ter:InvalidArgVal with the subcode.
template <typename Item, typename Out>
int answerOne(soap* s, bool ver10, const char* operation, std::vector<Item> World::*items, const std::string* token,
              const char* subcode, Out*& out) {
    if (int rc = authorize(s, "ptz", name(ver10, operation).c_str()))
        return rc;
    const Item* i = token ? find(deviceOf(s)->world.*items, *token) : nullptr;
    if (!i)
        return invalidArg(s, subcode, "No such PTZ item");
    out = record(s, *i);
    return SOAP_OK;
}

template <typename Request, typename Response>
int node(soap* s, bool ver10, Request* q, Response& r) {
    return answerOne(s, ver10, "GetNode", &World::ptzNodes, q ? &q->NodeToken : nullptr, "ter:NoEntity", r.PTZNode);
}

template <typename Request, typename Response>
int configuration(soap* s, bool ver10, Request* q, Response& r) {
    return answerOne(s, ver10, "GetConfiguration", &World::ptzConfigurations, q ? &q->PTZConfigurationToken : nullptr,
                     "ter:NoConfig", r.PTZConfiguration);
}

// The node stays the device's; name and default spaces are the client's.
template <typename Request>
int setConfiguration(soap* s, bool ver10, Request* q) {
    if (int rc = authorize(s, "ptz", name(ver10, "SetConfiguration").c_str()))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    const tt__PTZConfiguration* in = q ? q->PTZConfiguration : nullptr;
    const PtzConfiguration* current = in ? find(d->world.ptzConfigurations, in->token) : nullptr;
    if (!current)
        return invalidArg(s, "ter:NoConfig", "No such PTZ configuration");
    if (in->NodeToken != current->nodeToken)
        return invalidArg(s, "ter:ConfigModify", "The node of a PTZ configuration cannot change");
    PtzConfiguration c = *current;
    fromRecord(*in, c);
    d->change([&](World& w) { *find(w.ptzConfigurations, c.token) = c; });
    return SOAP_OK;
}

} // namespace

} // namespace OnvifFake

using namespace OnvifFake;

SOAP_FMAC5 int SOAP_FMAC6 __tptz2__GetNodes(struct soap* s, _tptz2__GetNodes*, _tptz2__GetNodesResponse& r) {
    return answerAll(s, false, "GetNodes", &World::ptzNodes, r.PTZNode);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__GetNodes(struct soap* s, _tptz__GetNodes*, _tptz__GetNodesResponse& r) {
    return answerAll(s, true, "GetNodes", &World::ptzNodes, r.PTZNode);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__GetNode(struct soap* s, _tptz2__GetNode* q, _tptz2__GetNodeResponse& r) {
    return node(s, false, q, r);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__GetNode(struct soap* s, _tptz__GetNode* q, _tptz__GetNodeResponse& r) {
    return node(s, true, q, r);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__GetConfigurations(struct soap* s, _tptz2__GetConfigurations*,
                                                     _tptz2__GetConfigurationsResponse& r) {
    return answerAll(s, false, "GetConfigurations", &World::ptzConfigurations, r.PTZConfiguration);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__GetConfigurations(struct soap* s, _tptz__GetConfigurations*,
                                                    _tptz__GetConfigurationsResponse& r) {
    return answerAll(s, true, "GetConfigurations", &World::ptzConfigurations, r.PTZConfiguration);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__GetConfiguration(struct soap* s, _tptz2__GetConfiguration* q,
                                                    _tptz2__GetConfigurationResponse& r) {
    return configuration(s, false, q, r);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__GetConfiguration(struct soap* s, _tptz__GetConfiguration* q,
                                                   _tptz__GetConfigurationResponse& r) {
    return configuration(s, true, q, r);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__SetConfiguration(struct soap* s, _tptz2__SetConfiguration* q,
                                                    _tptz2__SetConfigurationResponse&) {
    return setConfiguration(s, false, q);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__SetConfiguration(struct soap* s, _tptz__SetConfiguration* q,
                                                   _tptz__SetConfigurationResponse&) {
    return setConfiguration(s, true, q);
}
