// An adapter library with a fixed answer, for the paths a real system rarely shows.
#include <cstring>

#include "AdapterInfo.h"

namespace {

#if defined(FAKE_MODE_list)
// Two addresses on one adapter, one on a second, an adapter without address and
// the second adapter's address again on a fourth.
const char* const ADAPTERS[][3] = {
    {"192.168.1.10", "10.0.0.5", nullptr},
    {"172.16.0.2", nullptr, nullptr},
    {"0.0.0.0", nullptr, nullptr},
    {"172.16.0.2", nullptr, nullptr},
};
const unsigned ADAPTER_COUNT = 4;
const unsigned EXTRA_ENTRIES = 1;

std::uint32_t fill(IP_ADAPTER_INFO* buffer, std::uint32_t* size) {
    const std::uint32_t needed = ADAPTER_COUNT * sizeof(IP_ADAPTER_INFO) + EXTRA_ENTRIES * sizeof(IP_ADDR_STRING);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return OrlanIpHlp::ERROR_BUFFER_OVERFLOW_STATUS;
    }
    std::memset(static_cast<void*>(buffer), 0, needed);
    auto* extra = reinterpret_cast<IP_ADDR_STRING*>(buffer + ADAPTER_COUNT);
    for (unsigned i = 0; i < ADAPTER_COUNT; ++i) {
        buffer[i].Next = i + 1 < ADAPTER_COUNT ? &buffer[i + 1] : nullptr;
        IP_ADDR_STRING* entry = &buffer[i].IpAddressList;
        std::strcpy(entry->IpAddress, ADAPTERS[i][0]);
        for (unsigned k = 1; k < 3 && ADAPTERS[i][k]; ++k) {
            entry->Next = extra;
            entry = extra++;
            std::strcpy(entry->IpAddress, ADAPTERS[i][k]);
        }
    }
    return OrlanIpHlp::NO_ERROR_STATUS;
}
#elif defined(FAKE_MODE_nodata)
// No adapter at all: the size is left alone.
std::uint32_t fill(IP_ADAPTER_INFO*, std::uint32_t*) {
    return OrlanIpHlp::ERROR_NO_DATA_STATUS;
}
#elif defined(FAKE_MODE_failing)
// The list grows between the size query and the read.
std::uint32_t fill(IP_ADAPTER_INFO* buffer, std::uint32_t* size) {
    *size = sizeof(IP_ADAPTER_INFO) * (buffer == nullptr ? 1 : 2);
    return OrlanIpHlp::ERROR_BUFFER_OVERFLOW_STATUS;
}
#elif defined(FAKE_MODE_emptied)
// The read claims success but reports no data.
std::uint32_t fill(IP_ADAPTER_INFO* buffer, std::uint32_t* size) {
    if (buffer == nullptr) {
        *size = sizeof(IP_ADAPTER_INFO);
        return OrlanIpHlp::ERROR_BUFFER_OVERFLOW_STATUS;
    }
    *size = 0;
    return OrlanIpHlp::NO_ERROR_STATUS;
}
#endif

} // namespace

ORLAN_IPHLPAPI_API std::uint32_t GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* size) {
    return fill(buffer, size);
}
