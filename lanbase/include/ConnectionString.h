// Operations on connection strings beside the parser: splitting, the display
// form for log lines, options, changed copies and the local device forms.
#pragma once

#include <string>

#include "ConnectionInfo.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace asio {

// Splits at the last three ':' counted from the end; with fewer, the fields
// fill from the right (a text without ':' is all password). No validation.
LANBASE_API void splitConnectionInfo(const std::string& text, std::string& address, std::string& port,
                                     std::string& login, std::string& password);

// "[protocol://]address:port" of a connection string, as the parser reads it;
// credentials never appear. Texts with fewer than three ':' that do not parse
// are split as above (a text without address and port comes back unchanged);
// other texts that do not parse are shown by their length only.
LANBASE_API std::string addressStringToDisplay(const std::string& connectionString);

} // namespace asio
} // namespace QRN8
