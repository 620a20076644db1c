// Where the TLS client certificate is read from.
#pragma once

#include <string>

namespace QRN8 {
namespace http {
namespace detail {

// "Lanbase.crt" beside the library, or the override when one is set (tests).
std::string clientCertificateFile();
std::string& clientCertificateFileOverride();

} // namespace detail
} // namespace http
} // namespace QRN8
