// The adapter library's location, and the enumeration over a given library file.
#pragma once

#include <string>
#include <vector>

namespace QRN8 {
namespace Utility {
namespace detail {

// File name of the adapter library beside the module that holds Lanbase.
extern const char* const ADAPTER_LIBRARY_NAME;

// Set by programs that link Lanbase statically; empty otherwise.
std::string& adapterLibraryOverride();

// The library enumerateNetworkInterfaceAddresses loads: the override when set,
// else the one beside Lanbase when it is there, else the bare name for the
// loader's search path.
std::string adapterLibraryPath();

std::vector<std::string> enumerateNetworkInterfaceAddresses(const std::string& libraryPath);

} // namespace detail
} // namespace Utility
} // namespace QRN8
