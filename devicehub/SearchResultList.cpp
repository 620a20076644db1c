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

// Null texts hash as empty ones, as they compare.
std::size_t valuesHash(const GDRV::IIpDeviceSearchResult& r) {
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
    return seed;
}

} // namespace

bool SearchResultList::add(const GDRV::IIpDeviceSearchResult& result) {
    const std::size_t hash = valuesHash(result);
    auto same = byValues_.equal_range(hash);
    for (auto it = same.first; it != same.second; ++it)
        if (*it->second == result)
            return false;

    const char* mac = result.GetMacAddress();
    const bool identifies = mac != nullptr && std::strlen(mac) == IDENTITY_MAC_LENGTH;
    if (identifies) {
        auto old = byMac_.find(mac);
        if (old != byMac_.end())
            forget(old->second);
    }
    entries_.emplace_back(result);
    Position added = std::prev(entries_.end());
    byValues_.emplace(hash, added);
    if (identifies)
        byMac_[added->macAddress] = added;
    return true;
}

void SearchResultList::forget(Position position) {
    auto same = byValues_.equal_range(valuesHash(*position));
    for (auto it = same.first; it != same.second; ++it)
        if (it->second == position) {
            byValues_.erase(it);
            break;
        }
    if (position->macAddress.size() == IDENTITY_MAC_LENGTH)
        byMac_.erase(position->macAddress);
    entries_.erase(position);
}

void SearchResultList::clear() {
    byValues_.clear();
    byMac_.clear();
    entries_.clear();
}

} // namespace MMD
} // namespace QRN8
