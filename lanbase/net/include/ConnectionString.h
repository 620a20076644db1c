// Operations on connection strings beside the parser: splitting, the display
// form for log lines, options, changed copies and the local device forms.
#pragma once

#include <map>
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

// A request target for log lines: the values of query parameters that carry
// credentials, and user information of an absolute URL (up to the last "@"
// before the host, whatever it holds), become "***".
LANBASE_API std::string targetToDisplay(const std::string& target);

using ConnectionOptions = std::map<std::string, std::string>;

// "address key=value;key=value:port:login:password": the options are a second
// word of the address part. outConnectionString receives the string without
// them, options the pairs (added to, first value of a key kept). Null, with
// error set, when the address part has no word or more than two, or when the
// rest does not parse.
LANBASE_API ConnectionInfoPtr parseConnectionInfoWithOptions(const char* connectionString,
                                                             std::string& outConnectionString,
                                                             ConnectionOptions& options, std::string& error);
// Adds the key=value pieces of a ';'-separated text; pieces without '=' are
// ignored and a key already present keeps its value.
LANBASE_API void extractAdditionalOptions(const std::string& text, ConnectionOptions& options);
// "key=value;" for every entry, in key order.
LANBASE_API std::string makeAdditionalOptionString(const ConnectionOptions& options);

// Copies of a record with another endpoint or port; null stays null.
LANBASE_API ConnectionInfoPtr changeAddress(ConnectionInfoPtr info, const TcpEndpoint& endpoint);
LANBASE_API ConnectionInfoPtr changePort(ConnectionInfoPtr info, unsigned short port);

// Splits at the first "://"; false, outputs untouched, when there is none.
LANBASE_API bool getProtocol(const std::string& text, std::string& protocol, std::string& rest);

// Devices attached to this machine: "<prefix><index>.<host>", "usb.<vendor>.<product>.<host>",
// "usb.<vendor>.<product>-<interface>.<host>" and "joystick<index>". The host is
// this machine's name (asked on every call; the lookup's exception passes
// through); readers accept it in any letter case, or no host part at all.
LANBASE_API std::string getHostAddressFromDeviceIndex(int index, const std::string& prefix);
// The index of "<prefix><index>[.<host>]:port:login:password"; the whole text
// must be read, else boost::system::system_error with "Invalid parameters".
LANBASE_API int getDeviceIndexFromConnectionString(const std::string& connectionString, const std::string& prefix);
LANBASE_API std::string getHostAddressFromUsbInfo(unsigned short vendorId, unsigned short productId);
LANBASE_API std::string getHostAddressFromUsbInfoEx(unsigned short vendorId, unsigned short productId,
                                                    unsigned short interfaceNumber);
// These three read from the start and ignore what follows the required part;
// each number is stored (its low 16 bits) as soon as it is read.
LANBASE_API bool getUsbInfoFromConnectionString(const std::string& connectionString, unsigned short& vendorId,
                                                unsigned short& productId);
LANBASE_API bool getUsbInfoFromConnectionStringEx(const std::string& connectionString, unsigned short& vendorId,
                                                  unsigned short& productId, unsigned short& interfaceNumber);
LANBASE_API bool getJoystickInfoFromConnectionString(const std::string& connectionString,
                                                     unsigned short& joystickIndex);

} // namespace asio
} // namespace QRN8
