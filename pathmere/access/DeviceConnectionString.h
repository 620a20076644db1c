// The connection string of a connected operation: "address:port:user:password".
// IDevice::Connect takes only a string, so what its grammar cannot carry
// faithfully is refused instead of reaching a driver in another reading.
#pragma once

#include <string>

namespace QRN8 {
namespace Grabber_3_0 {

// 0 with the string in out; 10 (out untouched) for a user name with ':', a
// password ending in ':' (it would read as the digest-only mark), CR, LF or
// NUL in either, an address that is not a literal IPv4 address, or a port
// outside 1..65535.
long makeConnectionString(const std::string& address, int port, const std::string& user, const std::string& password,
                          std::string& out);

// What a log line may show of it: the string cut after the user name.
std::string connectionStringToLog(const std::string& address, int port, const std::string& user);

} // namespace Grabber_3_0
} // namespace QRN8
