// Adapter enumeration in the shape of the Windows adapter-information call, over
// getifaddrs: one record per interface that is up, loopback left out, in the
// kernel's order; IPv4 addresses only. Lanbase loads it by name at run time.
#pragma once

#include <cstdint>

#define ORLAN_IPHLPAPI_API extern "C" __attribute__((visibility("default")))

namespace OrlanIpHlp {

// Status codes, the values of the call this stands in for.
enum : std::uint32_t {
    NO_ERROR_STATUS = 0,
    ERROR_INVALID_PARAMETER_STATUS = 87,
    ERROR_BUFFER_OVERFLOW_STATUS = 111,
    ERROR_NO_DATA_STATUS = 232,
};

const unsigned ADDRESS_TEXT_SIZE = 16; // "255.255.255.255" and its terminator
const unsigned ADAPTER_NAME_SIZE = 260;
const unsigned HARDWARE_ADDRESS_SIZE = 8;

enum : std::uint32_t { ADAPTER_TYPE_OTHER = 1, ADAPTER_TYPE_ETHERNET = 6 };

} // namespace OrlanIpHlp

// One address of an adapter; further ones are linked through next.
struct IP_ADDR_STRING {
    IP_ADDR_STRING* Next;
    char IpAddress[OrlanIpHlp::ADDRESS_TEXT_SIZE];
    char IpMask[OrlanIpHlp::ADDRESS_TEXT_SIZE];
    std::uint32_t Context; // the interface index
};

// One adapter; the first address entry is held in the record itself. An adapter
// without an IPv4 address, or without carrier, has the single entry "0.0.0.0".
struct IP_ADAPTER_INFO {
    IP_ADAPTER_INFO* Next;
    char AdapterName[OrlanIpHlp::ADAPTER_NAME_SIZE];
    std::uint32_t AddressLength;
    unsigned char Address[OrlanIpHlp::HARDWARE_ADDRESS_SIZE];
    std::uint32_t Index;
    std::uint32_t Type;
    IP_ADDR_STRING IpAddressList;
};

// Fills buffer with the chain of adapter records, all of it inside the buffer.
// A null buffer or one smaller than *size needs sets *size to the room needed and
// returns ERROR_BUFFER_OVERFLOW; no adapter at all leaves *size alone and returns
// ERROR_NO_DATA; a null size returns ERROR_INVALID_PARAMETER.
ORLAN_IPHLPAPI_API std::uint32_t GetAdaptersInfo(IP_ADAPTER_INFO* buffer, std::uint32_t* size);

typedef std::uint32_t (*GetAdaptersInfoFunction)(IP_ADAPTER_INFO* buffer, std::uint32_t* size);
