// Analytics operations of the fake device: the ver10 modules and the ver20 rules of the world's "analytics", the
// descriptions of their types, and the two Modify operations, which change the items named and go to the command
// log ("analytics/ModifyAnalyticsModules", "analytics/ModifyRules": the token, "name", "type", "items" and one
// text per parameter).
#include "onvif/tests/fakedevice/FakeDeviceImpl.h"

#include <algorithm>

namespace OnvifFake {

namespace {

// Answers the analytics requests from the item lists in the device's world and writes
// modifications back into them. Each handler calls authorize first and returns its code when that
// is not zero. The getters then turn stored items into soap objects through config or
// descriptions, while the two Modify handlers share modify, which is told by a member pointer
// which list to change. The soap context owns the objects made here, so nothing is deleted by
// hand.
tt__Config* config(soap* s, const AnalyticsItem& item) {
    auto* c = soap_new_tt__Config(s);
    c->Name = item.name;
    c->Type = item.type;
    c->Parameters = soap_new_tt__ItemList(s);
    for (const auto& p : item.parameters) {
        auto* i = soap_new__tt__ItemList_SimpleItem(s);
        i->Name = p.first;
        i->Value = p.second;
        c->Parameters->SimpleItem.push_back(i);
    }
    return c;
}

// Descriptions reuse AnalyticsItem, but here the second half of a parameter pair is the
// parameter's type and not its value: a pair ("Level", "xs:int") becomes Name "Level" and Type
// "xs:int".
std::vector<tt__ConfigDescription*> descriptions(soap* s, const std::vector<AnalyticsItem>& items) {
    std::vector<tt__ConfigDescription*> out;
    for (const AnalyticsItem& item : items) {
        auto* d = soap_new_tt__ConfigDescription(s);
        d->Name = item.name;
        d->Parameters = soap_new_tt__ItemListDescription(s);
        for (const auto& p : item.parameters) {
            auto* i = soap_new__tt__ItemListDescription_SimpleItemDescription(s);
            i->Name = p.first;
            i->Type = p.second;
            d->Parameters->SimpleItemDescription.push_back(i);
        }
        out.push_back(d);
    }
    return out;
}

// Records the request's items and writes the given parameters into the world's item of that name.
void modify(soap* s, const char* operation, const std::string& token, const std::vector<tt__Config*>& requested,
            std::vector<AnalyticsItem> AnalyticsEngine::*items) {
    FakeDevice::Impl* d = deviceOf(s);
    for (const tt__Config* c : requested) {
        if (!c)
            continue;
        // Each requested item gives a command of its own, recorded before the world changes and
        // also when the world has no item of that name.
        Command command{operation, token, {}, {}};
        command.texts["name"] = c->Name;
        command.texts["type"] = c->Type;
        // Collected once without the null entries, so that the count, the log and the change below
        // work on the same list.
        std::vector<std::pair<std::string, std::string>> parameters;
        if (c->Parameters)
            for (const auto* i : c->Parameters->SimpleItem)
                if (i)
                    parameters.emplace_back(i->Name, i->Value);
        // Counts the pairs sent, repeats included: a=1 and a=2 in one request give 2 here, while
        // the text kept for "a" is "2".
        command.numbers["items"] = static_cast<float>(parameters.size());
        for (const auto& p : parameters)
            command.texts[p.first] = p.second;
        recordCommand(s, std::move(command));
        // The lambda refers to locals of this loop pass, so it has to run before change returns.
        d->change([&](World& w) {
            // The member pointer selects modules or rules. Items that share the requested name are
            // all changed, and a name without a match changes nothing.
            for (AnalyticsItem& item : w.analytics.*items)
                if (item.name == c->Name)
                    for (const auto& p : parameters) {
                        // Parameters are merged and not replaced as a whole: an item with a=1, b=2
                        // that gets b=5, c=7 ends as a=1, b=5, c=7. The item's type stays as it
                        // was.
                        auto known = std::find_if(item.parameters.begin(), item.parameters.end(),
                                                  [&](const auto& e) { return e.first == p.first; });
                        if (known == item.parameters.end())
                            item.parameters.push_back(p);
                        else
                            known->second = p.second;
                    }
        });
    }
}

} // namespace

} // namespace OnvifFake

using namespace OnvifFake;

SOAP_FMAC5 int SOAP_FMAC6 __tae__GetSupportedAnalyticsModules(struct soap* s, _tae__GetSupportedAnalyticsModules*,
                                                              _tae__GetSupportedAnalyticsModulesResponse& r) {
    if (int rc = authorize(s, "analytics", "GetSupportedAnalyticsModules"))
        return rc;
    // Allocated even when there are no descriptions, so the reply then holds an empty container
    // and not a null pointer.
    r.SupportedAnalyticsModules = soap_new_tt__SupportedAnalyticsModules(s);
    r.SupportedAnalyticsModules->AnalyticsModuleDescription =
        descriptions(s, deviceOf(s)->world.analytics.moduleDescriptions);
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __tae__GetAnalyticsModules(struct soap* s, _tae__GetAnalyticsModules*,
                                                     _tae__GetAnalyticsModulesResponse& r) {
    if (int rc = authorize(s, "analytics", "GetAnalyticsModules"))
        return rc;
    // The request is not looked at, so the reply lists the modules whatever configuration token
    // was sent.
    for (const AnalyticsItem& item : deviceOf(s)->world.analytics.modules)
        r.AnalyticsModule.push_back(config(s, item));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __tae__ModifyAnalyticsModules(struct soap* s, _tae__ModifyAnalyticsModules* q,
                                                        _tae__ModifyAnalyticsModulesResponse&) {
    if (int rc = authorize(s, "analytics", "ModifyAnalyticsModules"))
        return rc;
    // A missing request changes and logs nothing but is still answered with SOAP_OK, as is one
    // that names unknown modules.
    if (q)
        modify(s, "analytics/ModifyAnalyticsModules", q->ConfigurationToken, q->AnalyticsModule,
               &AnalyticsEngine::modules);
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __tan__GetSupportedRules(struct soap* s, _tan__GetSupportedRules*,
                                                   _tan__GetSupportedRulesResponse& r) {
    if (int rc = authorize(s, "analytics", "GetSupportedRules"))
        return rc;
    r.SupportedRules = soap_new_tt__SupportedRules(s);
    r.SupportedRules->RuleDescription = descriptions(s, deviceOf(s)->world.analytics.ruleDescriptions);
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __tan__GetRules(struct soap* s, _tan__GetRules*, _tan__GetRulesResponse& r) {
    if (int rc = authorize(s, "analytics", "GetRules"))
        return rc;
    // As with the modules, the token in the request does not narrow the list.
    for (const AnalyticsItem& item : deviceOf(s)->world.analytics.rules)
        r.Rule.push_back(config(s, item));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __tan__ModifyRules(struct soap* s, _tan__ModifyRules* q, _tan__ModifyRulesResponse&) {
    if (int rc = authorize(s, "analytics", "ModifyRules"))
        return rc;
    // The same path as for modules; the operation name and the member pointer are what keep the
    // two kinds apart in the log and in the world.
    if (q)
        modify(s, "analytics/ModifyRules", q->ConfigurationToken, q->Rule, &AnalyticsEngine::rules);
    return SOAP_OK;
}
