#include "SearchResultList.h"

#include <cstring>
#include <functional>
#include <string_view>

namespace QRN8 {
namespace MMD {

namespace {

const std::size_t IDENTITY_MAC_LENGTH = 17;

std::string_view view(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

void mix(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Each part length-prefixed, so that no two different forms give the same text.
void append(std::string& out, std::string_view part) {
    out += std::to_string(part.size());
    out += ':';
    out += part;
}

// Serial number, activation, gateway, DHCP mode, addresses and protocols, as
// far as the result offers them.
std::string shownValues(const GDRV::IIpDeviceSearchResult& r) {
    std::string out;
    if (auto ex = static_cast<const GDRV::IIpDeviceSearchResultEx*>(
            r.QueryConstContract(contractKey<GDRV::IIpDeviceSearchResultEx>()))) {
        out += 'x';
        append(out, view(ex->GetSerialNumber()));
        out += ex->IsActivated() ? '1' : '0';
    }
    if (auto params = static_cast<const GDRV::INetworkParamsInfo*>(
            r.QueryConstContract(contractKey<GDRV::INetworkParamsInfo>()))) {
        out += 'n';
        append(out, view(params->GetGateway()));
        append(out, std::to_string(params->GetDhcpMode()));
        if (GDRV::IPrefixedIPAddressEnumerator* walk = params->GetAddresses()) {
            walk->Reset();
            while (walk->MoveNext())
                if (const GDRV::IPrefixedIPAddress* item = walk->GetCurrent()) {
                    out += 'a';
                    append(out, view(item->GetAddress()));
                    append(out, std::to_string(item->GetPrefixLength()));
                }
            walk->Reset();
        }
        if (GDRV::INetworkProtocolEnumerator* walk = params->GetProtocols()) {
            walk->Reset();
            while (walk->MoveNext())
                if (const GDRV::INetworkProtocol* item = walk->GetCurrent()) {
                    out += 'p';
                    append(out, std::to_string(item->GetType()));
                    append(out, std::to_string(item->GetPort()));
                }
            walk->Reset();
        }
    }
    return out;
}

// Null texts hash as empty ones, as they compare.
std::size_t valuesHash(const GDRV::IIpDeviceSearchResult& r, const std::string& shown) {
    std::hash<std::string_view> text;
    std::size_t seed = 0;
    mix(seed, text(view(r.GetBrand())));
    mix(seed, text(view(r.GetModel())));
    mix(seed, text(view(r.GetFirmware())));
    mix(seed, text(view(r.GetIpAddress())));
    mix(seed, text(view(r.GetExtraInfo())));
    mix(seed, text(view(r.GetMacAddress())));
    mix(seed, text(view(r.GetDriverName())));
    mix(seed, std::hash<int>()(r.GetDriverVersion()));
    mix(seed, std::hash<int>()(r.GetPort()));
    mix(seed, std::hash<std::string>()(shown));
    return seed;
}

} // namespace

bool SearchResultList::add(const GDRV::IIpDeviceSearchResult& result) {
    std::string shown = shownValues(result);
    const std::size_t hash = valuesHash(result, shown);
    auto same = byValues_.equal_range(hash);
    for (auto it = same.first; it != same.second; ++it)
        if (it->second->values == result && it->second->shown == shown)
            return false;

    const char* mac = result.GetMacAddress();
    const bool identifies = mac != nullptr && std::strlen(mac) == IDENTITY_MAC_LENGTH;
    if (identifies) {
        auto old = byMac_.find(mac);
        if (old != byMac_.end())
            forget(old->second);
    }
    entries_.push_back(Entry{IpDeviceSearchResult(result), std::move(shown)});
    Position added = std::prev(entries_.end());
    byValues_.emplace(hash, added);
    if (identifies)
        byMac_[added->values.macAddress] = added;
    return true;
}

void SearchResultList::forget(Position position) {
    auto same = byValues_.equal_range(valuesHash(position->values, position->shown));
    for (auto it = same.first; it != same.second; ++it)
        if (it->second == position) {
            byValues_.erase(it);
            break;
        }
    if (position->values.macAddress.size() == IDENTITY_MAC_LENGTH)
        byMac_.erase(position->values.macAddress);
    entries_.erase(position);
}

void SearchResultList::clear() {
    byValues_.clear();
    byMac_.clear();
    entries_.clear();
}

} // namespace MMD
} // namespace QRN8
