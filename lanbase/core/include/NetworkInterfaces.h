// The IPv4 addresses of the local network adapters.
#pragma once

#include <string>
#include <vector>

#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

// Dotted-decimal addresses, adapter by adapter in the system's order and within
// an adapter in its list order; adapters without an address contribute nothing,
// duplicates stay. The adapter library is loaded for the call and unloaded
// before it returns. Throws std::runtime_error when the list cannot be read.
LANBASE_API std::vector<std::string> enumerateNetworkInterfaceAddresses();

} // namespace Utility
} // namespace QRN8
