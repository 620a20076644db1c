// The two readings of a connection string: left to right, and right to left for
// addresses that contain ':'. Pure text matching, shared by the parser and the
// display form.
#pragma once

#include <string>

namespace QRN8 {
namespace asio {
namespace detail {

struct ConnectionFields {
    bool hasProtocol = false;
    std::string protocol;
    std::string address;
    std::string port;
    std::string login;
    std::string password;
};

// [word "://"] address ':' digits ':' login ':' password, address ending at the
// first ':' that leaves a valid rest, login at the next ':'.
bool matchForward(const std::string& text, ConnectionFields& fields);
// The same grammar read from the right end: the password is the text after the
// last ':', one ':' ending the text is swallowed, and the address keeps its ':'.
bool matchReverse(const std::string& text, ConnectionFields& fields);

// An address made only of hexadecimal digits is a number or a word, never a host.
bool isAllHex(const std::string& text);

// What a log line may show of a connection string: protocol, address and port as
// the grammar reads them; never a login or password.
std::string displayFromFields(const ConnectionFields& fields);
// A text that matches neither reading is shown by its length only.
std::string unparsedDisplay(const std::string& text);

} // namespace detail
} // namespace asio
} // namespace QRN8
