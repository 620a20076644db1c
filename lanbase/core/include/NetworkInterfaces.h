// The IPv4 addresses of the local network adapters.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

// Dotted-decimal addresses, adapter by adapter in the system's order and within
// an adapter in its list order; adapters without an address contribute nothing,
// duplicates stay. The adapter library is loaded for the call and unloaded
// before it returns. Throws std::runtime_error when the list cannot be read,
// NoNetworkInterfaces when the system lists no adapter at all.
LANBASE_API std::vector<std::string> enumerateNetworkInterfaceAddresses();

// The adapter list leaves out loopback, so a host with only loopback has none:
// a fact of the platform, not a fault. The text is that of an unreadable list.
class LANBASE_API NoNetworkInterfaces : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a search logs at WARNING, once per start, on such a host.
inline const char* const NO_NETWORK_INTERFACES_WARNING =
    "no network interface with an IPv4 address but loopback: nothing is searched";

} // namespace Utility
} // namespace QRN8
