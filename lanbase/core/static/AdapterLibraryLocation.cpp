// Compiled into every program that links Lanbase statically: such a program is
// not beside the adapter library, so it tells Lanbase where the build put it.
#include "core/NetworkInterfacesDetail.h"

namespace {
const bool adapterLibraryNamed = (QRN8::Utility::detail::adapterLibraryOverride() = ORLAN_ADAPTER_LIBRARY, true);
} // namespace
