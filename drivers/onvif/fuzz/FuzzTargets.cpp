/*
 * Splits one raw input into Scopes and XAddrs text and runs both through the discovery helpers,
 * whose results are dropped: a run shows only whether they get through the input.
 */
#include "onvif/fuzz/FuzzTargets.h"

#include <algorithm>
#include <string>
#include <vector>

#include "onvif/DiscoveryTexts.h"
#include "onvif/ModelAlias.h"

namespace OnvifFuzz {

// What the search does with one ProbeMatch once SOAP has read it.
void probeMatch(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Without a NUL, find returns npos and min cuts it to the size, so all of the text becomes
    // scopes and xaddrs stays empty. "ab\0cd" gives split 2, scopes "ab" and xaddrs "cd"; any
    // later NUL stays inside xaddrs.
    const std::size_t split = std::min(text.find('\0'), text.size());
    const std::string scopes = text.substr(0, split);
    const std::string xaddrs = split < text.size() ? text.substr(split + 1) : std::string();
    for (OnvifUtil::ScopeKind kind :
         {OnvifUtil::ScopeKind::Hardware, OnvifUtil::ScopeKind::Name, OnvifUtil::ScopeKind::Model}) {
        std::string model;
        if (OnvifUtil::findScopeValue(scopes, kind, model)) {
            OnvifUtil::applyModelAlias(model);
            OnvifUtil::deviceText(model);
        }
    }
    std::vector<OnvifUtil::XAddrEntry> addresses;
    if (!OnvifUtil::parseXAddrs(xaddrs, addresses)) {
        // Text that does not parse still goes whole through deviceText, so this path is exercised
        // too.
        OnvifUtil::deviceText(xaddrs);
        return;
    }
    for (const OnvifUtil::XAddrEntry& address : addresses) {
        OnvifUtil::isReportableHost(address.host);
        OnvifUtil::servicePort(address.port);
        OnvifUtil::deviceText(address.host.c_str());
    }
}

} // namespace OnvifFuzz
