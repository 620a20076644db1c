#include "ConnectionString.h"

#include <algorithm>

#include "net/ConnectionGrammar.h"

namespace QRN8 {
namespace asio {

void splitConnectionInfo(const std::string& text, std::string& address, std::string& port, std::string& login,
                         std::string& password) {
    std::string* fields[] = {&password, &login, &port};
    std::string::size_type end = text.size();
    for (std::string* field : fields) {
        std::string::size_type colon = end == 0 ? std::string::npos : text.rfind(':', end - 1);
        if (colon == std::string::npos) {
            *field = text.substr(0, end);
            end = 0;
            continue;
        }
        *field = text.substr(colon + 1, end - colon - 1);
        end = colon;
    }
    address = text.substr(0, end);
}

std::string addressStringToDisplay(const std::string& connectionString) {
    detail::ConnectionFields forward;
    detail::ConnectionFields reverse;
    const bool forwardMatched = detail::matchForward(connectionString, forward);
    if (forwardMatched && !detail::isAllHex(forward.address))
        return detail::displayFromFields(forward);
    if (detail::matchReverse(connectionString, reverse))
        return detail::displayFromFields(reverse);
    if (forwardMatched)
        return detail::displayFromFields(forward);

    if (std::count(connectionString.begin(), connectionString.end(), ':') >= 3)
        return detail::unparsedDisplay(connectionString);
    std::string address, port, login, password;
    splitConnectionInfo(connectionString, address, port, login, password);
    if (address.empty() && port.empty())
        return connectionString;
    return address + ":" + port;
}

} // namespace asio
} // namespace QRN8
