// The search result list under a search of many devices: a first report of
// every device, then ten continuous rounds reporting all again, a tenth of them
// with a new IP address and the same MAC address. Ours (the indexed list) beside
// a plain unordered_map on the nine values plus a MAC map, and the linear scan.
#include <chrono>
#include <cstdio>
#include <functional>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "SearchResultList.h"

namespace {

using QRN8::MMD::IpDeviceSearchResult;

const int ROUNDS = 10;

IpDeviceSearchResult device(int i, int generation) {
    IpDeviceSearchResult r;
    r.brand = "Acme";
    r.model = "Camera-" + std::to_string(i % 17);
    r.firmware = "5.4." + std::to_string(i % 5);
    r.driverName = "Orlan.Driver" + std::to_string(i % 3);
    r.driverVersion = 0x010000;
    r.port = 80;
    char mac[18];
    std::snprintf(mac, sizeof mac, "00:11:%02x:%02x:%02x:%02x", (i >> 24) & 255, (i >> 16) & 255, (i >> 8) & 255,
                  i & 255);
    r.macAddress = mac;
    r.ipAddress =
        "10." + std::to_string(generation % 250) + "." + std::to_string((i >> 8) & 255) + "." + std::to_string(i & 255);
    return r;
}

// Every report of the run, in order.
std::vector<IpDeviceSearchResult> reports(int devices) {
    std::vector<int> generation(devices, 0);
    std::vector<IpDeviceSearchResult> all;
    for (int i = 0; i < devices; ++i)
        all.push_back(device(i, 0));
    for (int round = 1; round <= ROUNDS; ++round)
        for (int i = 0; i < devices; ++i) {
            if ((i + round) % 10 == 0)
                ++generation[i];
            all.push_back(device(i, generation[i]));
        }
    return all;
}

struct Values {
    std::string brand, model, firmware, ip, extra, mac, driver;
    int version, port;
    bool operator==(const Values& o) const {
        return brand == o.brand && model == o.model && firmware == o.firmware && ip == o.ip && extra == o.extra &&
               mac == o.mac && driver == o.driver && version == o.version && port == o.port;
    }
};
struct ValuesHash {
    std::size_t operator()(const Values& v) const {
        std::hash<std::string> h;
        std::size_t seed = 0;
        for (const std::string* s : {&v.brand, &v.model, &v.firmware, &v.ip, &v.extra, &v.mac, &v.driver})
            seed ^= h(*s) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed ^ (std::hash<int>()(v.version) * 31 + std::hash<int>()(v.port));
    }
};

// The reference: a map on the nine values and a map from MAC to the entry's values.
class PlainMaps {
public:
    bool add(const QRN8::GDRV::IIpDeviceSearchResult& r) {
        Values v{r.GetBrand(),      r.GetModel(),      r.GetFirmware(),      r.GetIpAddress(), r.GetExtraInfo(),
                 r.GetMacAddress(), r.GetDriverName(), r.GetDriverVersion(), r.GetPort()};
        if (byValues_.count(v))
            return false;
        if (v.mac.size() == 17) {
            auto old = byMac_.find(v.mac);
            if (old != byMac_.end()) {
                byValues_.erase(old->second);
                byMac_.erase(old);
            }
            byMac_.emplace(v.mac, v);
        }
        byValues_.emplace(v, IpDeviceSearchResult(r));
        return true;
    }

private:
    std::unordered_map<Values, IpDeviceSearchResult, ValuesHash> byValues_;
    std::unordered_map<std::string, Values> byMac_;
};

// The scan a list without indexes needs: every report walks the list twice.
class LinearScan {
public:
    bool add(const QRN8::GDRV::IIpDeviceSearchResult& r) {
        for (const IpDeviceSearchResult& e : entries_)
            if (e == r)
                return false;
        const std::string mac = r.GetMacAddress();
        if (mac.size() == 17)
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (it->macAddress == mac) {
                    entries_.erase(it);
                    break;
                }
        entries_.emplace_back(r);
        return true;
    }

private:
    std::list<IpDeviceSearchResult> entries_;
};

template <class List> double run(const std::vector<IpDeviceSearchResult>& all, std::size_t& passed) {
    List list;
    passed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const IpDeviceSearchResult& r : all)
        passed += list.add(r);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    for (int devices : {1000, 5000}) {
        const std::vector<IpDeviceSearchResult> all = reports(devices);
        std::size_t oursPassed = 0, mapPassed = 0, scanPassed = 0;
        double ours = 1e300, map = 1e300, scan = 1e300;
        // The best of five: the first runs also pay for warming the allocator.
        for (int attempt = 0; attempt < 5; ++attempt) {
            ours = std::min(ours, run<QRN8::MMD::SearchResultList>(all, oursPassed));
            map = std::min(map, run<PlainMaps>(all, mapPassed));
        }
        scan = run<LinearScan>(all, scanPassed);
        std::printf("%d devices, %zu reports (%zu passed on): hub list %.2f ms, unordered_map %.2f ms (ratio %.2f), "
                    "linear scan %.2f ms (ratio %.2f)\n",
                    devices, all.size(), oursPassed, ours, map, ours / map, scan, scan / map);
        if (oursPassed != mapPassed || oursPassed != scanPassed) {
            std::printf("the three disagree: %zu %zu %zu\n", oursPassed, mapPassed, scanPassed);
            return 1;
        }
    }
    return 0;
}
