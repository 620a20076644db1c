#include "AdapterInfo.h"

#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace {

// IFF_LOWER_UP of <linux/if.h>, which cannot be included beside <net/if.h>.
const unsigned LINK_CARRIER = 1u << 16;

struct Address {
    std::string address;
    std::string mask;
};

struct Adapter {
    std::string name;
    std::uint32_t index = 0;
    std::uint32_t type = OrlanIpHlp::ADAPTER_TYPE_OTHER;
    unsigned char hardware[OrlanIpHlp::HARDWARE_ADDRESS_SIZE] = {};
    std::uint32_t hardwareLength = 0;
    unsigned flags = 0;
    std::vector<Address> addresses;
};

std::string ipv4Text(const sockaddr* address) {
    char text[INET_ADDRSTRLEN] = "0.0.0.0";
    if (address != nullptr && address->sa_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return text;
}

// An address label ("eth0:1") names its interface before the colon.
Adapter* findAdapter(std::vector<Adapter>& adapters, const std::string& name) {
    for (Adapter& a : adapters)
        if (a.name == name)
            return &a;
    std::string::size_type colon = name.find(':');
    if (colon != std::string::npos)
        return findAdapter(adapters, name.substr(0, colon));
    return nullptr;
}

// The interfaces the way the Windows call shows adapters: disabled ones (down)
// and the loopback are not adapters; one without carrier shows no address.
bool readAdapters(std::vector<Adapter>& adapters) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        if (it->ifa_name == nullptr)
            continue;
        Adapter* adapter = findAdapter(adapters, it->ifa_name);
        if (adapter == nullptr) {
            adapters.emplace_back();
            adapter = &adapters.back();
            adapter->name = it->ifa_name;
            adapter->index = ::if_nametoindex(it->ifa_name);
            adapter->flags = it->ifa_flags;
        }
        if (it->ifa_addr == nullptr)
            continue;
        if (it->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
            adapter->index = static_cast<std::uint32_t>(link->sll_ifindex);
            adapter->flags = it->ifa_flags;
            adapter->hardwareLength = std::min<std::uint32_t>(link->sll_halen, OrlanIpHlp::HARDWARE_ADDRESS_SIZE);
            std::memcpy(adapter->hardware, link->sll_addr, adapter->hardwareLength);
            adapter->type = link->sll_hatype == 1 /* ARPHRD_ETHER */ ? OrlanIpHlp::ADAPTER_TYPE_ETHERNET
                                                                     : OrlanIpHlp::ADAPTER_TYPE_OTHER;
        } else if (it->ifa_addr->sa_family == AF_INET) {
            adapter->addresses.push_back({ipv4Text(it->ifa_addr), ipv4Text(it->ifa_netmask)});
        }
    }
    ::freeifaddrs(list);

    std::vector<Adapter> shown;
    for (Adapter& a : adapters) {
        if ((a.flags & IFF_LOOPBACK) != 0 || (a.flags & IFF_UP) == 0)
            continue;
        // Carrier, not the operational state: that one follows only after a delay.
        if ((a.flags & LINK_CARRIER) == 0 || a.addresses.empty())
            a.addresses.assign(1, Address{"0.0.0.0", "0.0.0.0"});
        shown.push_back(std::move(a));
    }
    adapters.swap(shown);
    return true;
}

void copyText(char* target, std::size_t room, const std::string& text) {
    std::size_t n = std::min(room - 1, text.size());
    std::memcpy(target, text.data(), n);
    target[n] = '\0';
}

void fillEntry(IP_ADDR_STRING& entry, const Address& address, std::uint32_t context) {
    copyText(entry.IpAddress, sizeof entry.IpAddress, address.address);
    copyText(entry.IpMask, sizeof entry.IpMask, address.mask);
    entry.Context = context;
    entry.Next = nullptr;
}

} // namespace

ORLAN_IPHLPAPI_API std::uint32_t GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* size) {
    if (size == nullptr)
        return OrlanIpHlp::ERROR_INVALID_PARAMETER_STATUS;
    std::vector<Adapter> adapters;
    if (!readAdapters(adapters) || adapters.empty())
        return OrlanIpHlp::ERROR_NO_DATA_STATUS;

    std::size_t extraEntries = 0;
    for (const Adapter& a : adapters)
        extraEntries += a.addresses.size() - 1;
    std::size_t needed = adapters.size() * sizeof(IP_ADAPTER_INFO) + extraEntries * sizeof(IP_ADDR_STRING);
    if (buffer == nullptr || *size < needed) {
        *size = static_cast<std::uint32_t>(needed);
        return OrlanIpHlp::ERROR_BUFFER_OVERFLOW_STATUS;
    }

    std::memset(static_cast<void*>(buffer), 0, needed);
    auto* extra = reinterpret_cast<IP_ADDR_STRING*>(buffer + adapters.size());
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        const Adapter& a = adapters[i];
        IP_ADAPTER_INFO& record = buffer[i];
        record.Next = i + 1 < adapters.size() ? &buffer[i + 1] : nullptr;
        copyText(record.AdapterName, sizeof record.AdapterName, a.name);
        record.AddressLength = a.hardwareLength;
        std::memcpy(record.Address, a.hardware, a.hardwareLength);
        record.Index = a.index;
        record.Type = a.type;
        fillEntry(record.IpAddressList, a.addresses[0], a.index);
        IP_ADDR_STRING* last = &record.IpAddressList;
        for (std::size_t k = 1; k < a.addresses.size(); ++k) {
            fillEntry(*extra, a.addresses[k], a.index);
            last->Next = extra;
            last = extra++;
        }
    }
    return OrlanIpHlp::NO_ERROR_STATUS;
}
