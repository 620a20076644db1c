#include "ConnectionString.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include <boost/asio/ip/host_name.hpp>
#include <boost/system/system_error.hpp>

#include "ConnectionGrammar.h"
#include "ErrorCodes.h"
#include "StringUtils.h"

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

namespace {

bool isCredentialName(std::string name) {
    static const std::set<std::string> names = {
        "user",     "username",     "usr",    "login",   "loginuse",   "loginpas", "pass",
        "password", "passwd",       "pwd",    "psw",     "passphrase", "auth",     "authorization",
        "token",    "access_token", "apikey", "api_key", "key",        "secret",   "signature"};
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return names.count(name) != 0;
}

} // namespace

std::string targetToDisplay(const std::string& target) {
    // Spans of the target shown as "***", found on the original text and
    // joined where they touch, so neither rule can hide a value from the other.
    std::vector<std::pair<std::string::size_type, std::string::size_type>> hidden;
    const std::string::size_type scheme = target.find("://");
    if (scheme != std::string::npos) {
        const std::string::size_type start = scheme + 3;
        // User information ends at the last '@' before the host, whatever it
        // holds: devices put '/', '@', '?', '#', blanks and quotes in
        // passwords unescaped. The query begins at the first '?' or '#' after
        // an '@'; an '@' in the path or query is masked too far, never too
        // little.
        const std::string::size_type first = target.find('@', start);
        if (first != std::string::npos) {
            const std::string::size_type query = target.find_first_of("?#", first);
            const std::string::size_type at = target.rfind('@', query == std::string::npos ? query : query - 1);
            hidden.emplace_back(start, at);
        }
    }
    // Credential values after any '?', '&' or ';' past the first '?': that
    // '?' may stand in a password.
    const std::string::size_type query = target.find('?');
    for (std::string::size_type position = query; position != std::string::npos && position < target.size();
         position = target.find_first_of("?&;", position + 1)) {
        const std::string::size_type name = position + 1;
        const std::string::size_type equals = target.find_first_of("=?&;#", name);
        if (equals == std::string::npos || target[equals] != '=' ||
            !isCredentialName(target.substr(name, equals - name)))
            continue;
        std::string::size_type end = target.find_first_of("&;#", equals + 1);
        if (end == std::string::npos)
            end = target.size();
        hidden.emplace_back(equals + 1, end);
    }
    std::sort(hidden.begin(), hidden.end());
    std::string text;
    std::string::size_type shown = 0;
    for (std::size_t i = 0; i < hidden.size();) {
        std::string::size_type end = hidden[i].second;
        const std::string::size_type begin = hidden[i].first;
        while (++i < hidden.size() && hidden[i].first <= end)
            end = std::max(end, hidden[i].second);
        text.append(target, shown, begin - shown).append("***");
        shown = end;
    }
    return text.append(target, shown, std::string::npos);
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

namespace {

const char* const INCORRECT_ADDRESS = "Incorrect ip address string. Value: ";

// What an error text may show of an address part. A password holding ':' can
// spill into its end; a ':' after the first blank (past the host) starts the
// original port, login and password.
std::string shownAddressPart(const std::string& part) {
    std::string::size_type space = part.find(' ');
    std::string::size_type colon = part.find(':', space == std::string::npos ? 0 : space);
    return colon == std::string::npos ? part : part.substr(0, colon);
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    while (start <= text.size()) {
        std::string::size_type space = text.find(' ', start);
        if (space == std::string::npos)
            space = text.size();
        if (space > start)
            pieces.push_back(text.substr(start, space - start));
        start = space + 1;
    }
    return pieces;
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// A cursor over the local device forms.
class FormReader {
public:
    explicit FormReader(const std::string& text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }

    bool word(const std::string& word) {
        if (text_.size() - pos_ < word.size())
            return false;
        for (std::string::size_type i = 0; i < word.size(); ++i)
            if (lowerAscii(text_[pos_ + i]) != lowerAscii(word[i]))
                return false;
        pos_ += word.size();
        return true;
    }

    bool character(char c) {
        if (pos_ >= text_.size() || text_[pos_] != c)
            return false;
        ++pos_;
        return true;
    }

    // Decimal with an optional sign, within a 32-bit signed int.
    bool number(int& value) { return Utility::parseSignedDecimal(text_, pos_, value); }

    bool number(unsigned short& value) {
        int read = 0;
        if (!number(read))
            return false;
        value = static_cast<unsigned short>(read);
        return true;
    }

    void optionalHost(const std::string& host) {
        const std::string::size_type save = pos_;
        if (!(character('.') && word(host)))
            pos_ = save;
    }

    // ':' port ':' login ':' password, ASCII only; undone when it fails.
    bool tail() {
        const std::string::size_type save = pos_;
        int port = 0;
        if (character(':') && number(port) && character(':')) {
            while (pos_ < text_.size() && isAscii(text_[pos_]) && text_[pos_] != ':')
                ++pos_;
            if (character(':')) {
                while (pos_ < text_.size() && isAscii(text_[pos_]))
                    ++pos_;
                return true;
            }
        }
        pos_ = save;
        return false;
    }

    void tails() {
        while (tail()) {
        }
    }

private:
    static bool isAscii(char c) { return static_cast<unsigned char>(c) < 128; }

    const std::string& text_;
    std::string::size_type pos_ = 0;
};

std::string localHostName() {
    return boost::asio::ip::host_name();
}

} // namespace

ConnectionInfoPtr parseConnectionInfoWithOptions(const char* connectionString, std::string& outConnectionString,
                                                 ConnectionOptions& options, std::string& error) {
    const std::string text(connectionString ? connectionString : "");
    outConnectionString = text;
    std::string address, port, login, password;
    splitConnectionInfo(text, address, port, login, password);
    const std::vector<std::string> pieces = words(address);
    if (pieces.empty() || pieces.size() > 2) {
        error = INCORRECT_ADDRESS + shownAddressPart(address);
        return ConnectionInfoPtr();
    }
    outConnectionString = pieces[0] + ":" + port + ":" + login + ":" + password;
    ConnectionInfoPtr info = parseConnectionInfo(outConnectionString.c_str());
    if (!info) {
        error = "Can't parse connection string";
        return info;
    }
    if (pieces.size() == 2)
        extractAdditionalOptions(pieces[1], options);
    return info;
}

void extractAdditionalOptions(const std::string& text, ConnectionOptions& options) {
    std::string::size_type start = 0;
    while (start <= text.size()) {
        std::string::size_type end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string piece = text.substr(start, end - start);
        const std::string::size_type equals = piece.find('=');
        if (equals != std::string::npos)
            options.insert(std::make_pair(piece.substr(0, equals), piece.substr(equals + 1)));
        start = end + 1;
    }
}

std::string makeAdditionalOptionString(const ConnectionOptions& options) {
    std::string text;
    for (const auto& option : options)
        text += option.first + "=" + option.second + ";";
    return text;
}

ConnectionInfoPtr changeAddress(ConnectionInfoPtr info, const TcpEndpoint& endpoint) {
    if (!info)
        return info;
    ConnectionInfoPtr copy(new ConnectionInfo(*info));
    // The name stays with the address it was resolved to.
    if (endpoint.address() != copy->endpoint.address())
        copy->hostName.clear();
    copy->endpoint = endpoint;
    return copy;
}

ConnectionInfoPtr changePort(ConnectionInfoPtr info, unsigned short port) {
    if (!info)
        return info;
    ConnectionInfoPtr copy(new ConnectionInfo(*info));
    copy->endpoint.port(port);
    return copy;
}

bool getProtocol(const std::string& text, std::string& protocol, std::string& rest) {
    const std::string::size_type marker = text.find("://");
    if (marker == std::string::npos)
        return false;
    protocol = text.substr(0, marker);
    rest = text.substr(marker + 3);
    return true;
}

std::string getHostAddressFromDeviceIndex(int index, const std::string& prefix) {
    return prefix + std::to_string(index) + "." + localHostName();
}

int getDeviceIndexFromConnectionString(const std::string& connectionString, const std::string& prefix) {
    const std::string host = localHostName();
    FormReader reader(connectionString);
    int index = 0;
    if (reader.word(prefix) && reader.number(index)) {
        reader.optionalHost(host);
        if (reader.tail() && reader.atEnd())
            return index;
    }
    throw boost::system::system_error(Utility::makeErrorCode(ERR_INVALID_PARAMETERS),
                                      "Could not parse connection info");
}

std::string getHostAddressFromUsbInfo(unsigned short vendorId, unsigned short productId) {
    return "usb." + std::to_string(vendorId) + "." + std::to_string(productId) + "." + localHostName();
}

std::string getHostAddressFromUsbInfoEx(unsigned short vendorId, unsigned short productId,
                                        unsigned short interfaceNumber) {
    return "usb." + std::to_string(vendorId) + "." + std::to_string(productId) + "-" + std::to_string(interfaceNumber) +
           "." + localHostName();
}

bool getUsbInfoFromConnectionString(const std::string& connectionString, unsigned short& vendorId,
                                    unsigned short& productId) {
    const std::string host = localHostName();
    FormReader reader(connectionString);
    if (!(reader.word("usb") && reader.character('.') && reader.number(vendorId) && reader.character('.') &&
          reader.number(productId)))
        return false;
    reader.optionalHost(host);
    reader.tails();
    return true;
}

bool getUsbInfoFromConnectionStringEx(const std::string& connectionString, unsigned short& vendorId,
                                      unsigned short& productId, unsigned short& interfaceNumber) {
    const std::string host = localHostName();
    FormReader reader(connectionString);
    if (!(reader.word("usb") && reader.character('.') && reader.number(vendorId) && reader.character('.') &&
          reader.number(productId) && reader.character('-') && reader.number(interfaceNumber)))
        return false;
    reader.optionalHost(host);
    reader.tails();
    return true;
}

bool getJoystickInfoFromConnectionString(const std::string& connectionString, unsigned short& joystickIndex) {
    const std::string host = localHostName();
    FormReader reader(connectionString);
    if (!(reader.word("joystick") && reader.number(joystickIndex)))
        return false;
    reader.optionalHost(host);
    reader.tails();
    return true;
}

} // namespace asio
} // namespace QRN8
