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

template <typename Response>
int nodes(soap* s, bool ver10, Response& r) {
    if (int rc = authorize(s, "ptz", name(ver10, "GetNodes").c_str()))
        return rc;
    for (const auto& n : deviceOf(s)->world.ptzNodes)
        r.PTZNode.push_back(record(s, n));
    return SOAP_OK;
}

template <typename Request, typename Response>
int node(soap* s, bool ver10, Request* q, Response& r) {
    if (int rc = authorize(s, "ptz", name(ver10, "GetNode").c_str()))
        return rc;
    const PtzNode* n = q ? find(deviceOf(s)->world.ptzNodes, q->NodeToken) : nullptr;
    if (!n)
        return invalidArg(s, "ter:NoEntity", "No such PTZ node");
    r.PTZNode = record(s, *n);
    return SOAP_OK;
}

template <typename Response>
int configurations(soap* s, bool ver10, Response& r) {
    if (int rc = authorize(s, "ptz", name(ver10, "GetConfigurations").c_str()))
        return rc;
    for (const auto& c : deviceOf(s)->world.ptzConfigurations)
        r.PTZConfiguration.push_back(record(s, c));
    return SOAP_OK;
}

template <typename Request, typename Response>
int configuration(soap* s, bool ver10, Request* q, Response& r) {
    if (int rc = authorize(s, "ptz", name(ver10, "GetConfiguration").c_str()))
        return rc;
    const PtzConfiguration* c = q ? find(deviceOf(s)->world.ptzConfigurations, q->PTZConfigurationToken) : nullptr;
    if (!c)
        return invalidArg(s, "ter:NoConfig", "No such PTZ configuration");
    r.PTZConfiguration = record(s, *c);
    return SOAP_OK;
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
    return nodes(s, false, r);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__GetNodes(struct soap* s, _tptz__GetNodes*, _tptz__GetNodesResponse& r) {
    return nodes(s, true, r);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__GetNode(struct soap* s, _tptz2__GetNode* q, _tptz2__GetNodeResponse& r) {
    return node(s, false, q, r);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__GetNode(struct soap* s, _tptz__GetNode* q, _tptz__GetNodeResponse& r) {
    return node(s, true, q, r);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz2__GetConfigurations(struct soap* s, _tptz2__GetConfigurations*,
                                                     _tptz2__GetConfigurationsResponse& r) {
    return configurations(s, false, r);
}
SOAP_FMAC5 int SOAP_FMAC6 __tptz__GetConfigurations(struct soap* s, _tptz__GetConfigurations*,
                                                    _tptz__GetConfigurationsResponse& r) {
    return configurations(s, true, r);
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
