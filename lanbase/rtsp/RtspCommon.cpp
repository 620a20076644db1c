/*
 * Reads RTSP Session and Transport header texts and offers small URL helpers. The headers are
 * matched against compiled patterns or split into keys and values, and their decimal numbers go
 * through one strict conversion. A number that cannot be converted throws inside and comes out of
 * the parse functions as false. Outputs may have changed even then, so the result has to be
 * checked first.
 */
#include "RtspCommon.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <regex>
#include <stdexcept>
#include <utility>

#include <boost/lexical_cast.hpp>

#include "LoggerHelper.h"

namespace QRN8 {
namespace http {
namespace {

// Optional sign and digits only, fitting a 32-bit int.
int strictInt(const std::string& text) {
    return boost::lexical_cast<int>(text);
}

const std::regex& sessionPattern() {
    // The first group grows only until the rest fits, so "abc;timeout=60" gives "abc" and "60". In
    // "abc;timeout=x" the suffix does not fit, the id takes the whole text, and its semicolon
    // fails the later character check.
    static const std::regex pattern(R"(([\s\S]*?)(?:\s*;\s*timeout=((?:\s*[0-9])+)\s*)?)");
    return pattern;
}

const std::regex& integerPairPattern() {
    static const std::regex pattern("([0-9]+)(?:-([0-9]+))?");
    return pattern;
}

// The whole text has to match: "8000-8001" gives both numbers, "8000" leaves the second empty.
// Other text throws runtime_error, and a number too large for int throws bad_lexical_cast.
std::pair<int, boost::optional<int>> getIntegerValues(const std::string& text) {
    std::smatch match;
    if (!std::regex_match(text, match, integerPairPattern()))
        throw std::runtime_error("can't find integer values in " + text);
    std::pair<int, boost::optional<int>> values(strictInt(match[1].str()), boost::none);
    if (match[2].matched)
        values.second = strictInt(match[2].str());
    return values;
}

// Only the first letter of key counts: i, c, or anything else for the server. Without a match
// first keeps its value; "client_port=5000-5001" sets it to 5000.
bool searchPair(const std::string& header, const char* key, int& first) {
    static const std::regex interleaved("interleaved=([0-9]+(?:-[0-9]+)?)");
    static const std::regex client("client_port=([0-9]+(?:-[0-9]+)?)");
    static const std::regex server("server_port=([0-9]+(?:-[0-9]+)?)");
    const std::regex& pattern = key[0] == 'i' ? interleaved : (key[0] == 'c' ? client : server);
    std::smatch match;
    if (!std::regex_search(header, match, pattern))
        return false;
    first = getIntegerValues(match[1].str()).first;
    return true;
}

// Leaves out as it was when no number can be read or it is too large. Text after the digits is
// ignored, so "12G" gives 0x12.
void getIntegerValueFromHexString(const std::string& text, boost::optional<unsigned int>& out, ILogger* logger) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old value would look
    // like an overflow.
    errno = 0;
    unsigned long long value = std::strtoull(begin, &end, 16);
    if (end == begin) {
        QRN8_LOG_WARNING(logger) << "Can't parse hexadecimal string " << text << "to int. Error: invalid_argument";
        return;
    }
    // strtoull takes a minus sign and wraps the result, so "-1" comes back with all 64 bits set.
    // Such values skip the upper bound and are cut to 32 bits, here 0xFFFFFFFF. A minus after the
    // parsed part does not count.
    bool negative = text.find('-') != std::string::npos && text.find('-') < static_cast<std::size_t>(end - begin);
    if (errno == ERANGE || (!negative && value > 0xFFFFFFFFull)) {
        QRN8_LOG_WARNING(logger) << "Can't parse hexadecimal string " << text << "to int. Error: out_of_range";
        return;
    }
    out = static_cast<unsigned int>(value);
}

std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Passes 0x21 to 0x7E except the semicolon. Empty text passes too, so the caller tests for that
// itself.
bool visibleAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x21 || c > 0x7E || c == ';')
            return false;
    return true;
}

} // namespace

// Without a timeout part the caller's timeout stays, so it can hold a default. sessionId may be
// filled even when the result is false.
bool parseSessionHeader(const std::string& header, std::string& sessionId, int& timeout) {
    sessionId.clear();
    if (header.empty())
        return false;
    std::smatch match;
    if (!std::regex_match(header, match, sessionPattern()))
        return false;
    sessionId = match[1].str();
    if (sessionId.empty() || sessionId.size() > 255 || !visibleAscii(sessionId))
        return false;
    if (match[2].matched) {
        try {
            // Digits with blanks among them, or a value above 2147483647, fit the pattern but fail
            // here, and the header is refused.
            timeout = strictInt(match[2].str());
        } catch (const boost::bad_lexical_cast&) {
            return false;
        }
    }
    return true;
}

// An interleaved channel goes first, and when it is found the ports are not looked at. A null
// serverPort means the server's port is not wanted; otherwise a header with client_port but no
// server_port is refused.
bool parseTransportHeader(const std::string& header, int& interleavedChannel, int& clientPort, int* serverPort) {
    interleavedChannel = -1;
    clientPort = -1;
    if (header.empty())
        return false;
    try {
        if (searchPair(header, "interleaved", interleavedChannel))
            return true;
        if (searchPair(header, "client", clientPort)) {
            if (serverPort != nullptr && !searchPair(header, "server", *serverPort))
                return false;
            return true;
        }
    } catch (const std::exception&) {
        return false;
    }
    return false;
}

// Splits the header into a map, then follows one of three forms: TCP with a channel, multicast
// when "unicast" is absent, or unicast with ports. Outputs that the form does not use keep their
// values, so the caller sets them beforehand. Keys are compared exactly, letter case included.
bool parseTransportHeaderEx(const std::string& header, int& interleavedChannel, int& clientPort,
                            boost::optional<unsigned int>& ssrc, boost::optional<std::string>& destination,
                            int& serverPort, ILogger* logger) {
    static const char* const function = "QRN8::http::parseTransportHeaderEx";
    std::map<std::string, std::string> parameters;
    std::size_t position = 0;
    // At position equal to the size the piece is empty and skipped, and the next position, size
    // plus one, ends the loop.
    while (position <= header.size()) {
        std::size_t end = header.find(';', position);
        if (end == std::string::npos)
            end = header.size();
        std::string parameter = trimmed(header.substr(position, end - position));
        position = end + 1;
        if (parameter.empty())
            continue;
        // The key ends at the last "=" that leaves a value.
        std::size_t equals = parameter.rfind('=');
        // For "a=b=" the last sign is at 3 and leaves no value, so the search goes back to 1 and
        // gives key "a" and value "b=". For "a=" nothing is left to find, and the whole text
        // becomes a key.
        if (equals != std::string::npos && equals + 1 == parameter.size())
            equals = parameter.rfind('=', equals == 0 ? 0 : equals - 1);
        std::string key = parameter;
        std::string value;
        if (equals != std::string::npos && equals > 0 && equals + 1 < parameter.size()) {
            key = trimmed(parameter.substr(0, equals));
            value = trimmed(parameter.substr(equals + 1));
            if (key.empty() || value.empty()) {
                key = parameter;
                value.clear();
            }
        }
        // emplace keeps the first entry, so a repeated parameter does not replace an earlier one.
        parameters.emplace(key, value);
    }
    // Null means the key is absent, an empty string that it came without a value.
    auto valueOf = [&](const char* name) -> const std::string* {
        auto found = parameters.find(name);
        return found == parameters.end() ? nullptr : &found->second;
    };

    try {
        if (valueOf("RTP/AVP/TCP") != nullptr) {
            const std::string* channel = valueOf("interleaved");
            if (channel == nullptr || channel->empty())
                return false;
            interleavedChannel = getIntegerValues(*channel).first;
        } else if (valueOf("unicast") == nullptr) {
            const std::string* address = valueOf("destination");
            if (address == nullptr || address->empty())
                return false;
            destination = *address;
            const std::string* port = valueOf("port");
            if (port == nullptr || port->empty())
                return false;
            serverPort = getIntegerValues(*port).first;
        } else {
            const std::string* client = valueOf("client_port");
            if (client == nullptr || client->empty())
                return false;
            clientPort = getIntegerValues(*client).first;
            const std::string* server = valueOf("server_port");
            if (server == nullptr || server->empty()) {
                // A missing server port is only worth a warning and leaves serverPort unchanged,
                // while a port of zero is refused below.
                QRN8_LOG_AS(logger, LOG_LEVEL_WARNING, function) << "No server port is defined in sdp.";
            } else {
                int port = getIntegerValues(*server).first;
                if (port <= 0) {
                    QRN8_LOG_AS(logger, LOG_LEVEL_WARNING, function)
                        << "Incorrect server port is defined in sdp : " << *server;
                    return false;
                }
                serverPort = port;
            }
        }
        // Eight hex digits fill 32 bits, so a longer value is passed over. An unreadable ssrc does
        // not fail the header.
        const std::string* source = valueOf("ssrc");
        if (source != nullptr && !source->empty() && source->size() <= 8)
            getIntegerValueFromHexString(*source, ssrc, nullptr);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        // bad_lexical_cast is a std::bad_cast and not a runtime_error, so it needs its own handler
        // beside the one below.
        QRN8_LOG_AS(logger, LOG_LEVEL_WARNING, function) << "Can't parse sdp value. Error: bad_lexical_cast";
    } catch (const std::runtime_error& error) {
        QRN8_LOG_AS(logger, LOG_LEVEL_WARNING, function)
            << "Can't parse sdp value. Error: runtime_error " << error.what();
    }
    return false;
}

} // namespace http

namespace Utility {
namespace {

// Only text is lowered, so prefix has to be given in lower case. The conversion covers ASCII
// letters alone and does not depend on the locale.
bool startsWithNoCase(const std::string& text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size())
            return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool isRtspUrl(const std::string& text) {
    return startsWithNoCase(text, "rtsp://");
}

bool isHttpUrl(const std::string& text) {
    return startsWithNoCase(text, "http://") || startsWithNoCase(text, "https://");
}

void joinUrl(std::string& result, const std::string& base, const std::string& relative) {
    result.clear();
    if (!base.empty()) {
        result = base;
        if (result.back() != '/')
            result += '/';
    }
    if (!relative.empty())
        result.append(relative[0] == '/' ? relative.substr(1) : relative);
}

} // namespace Utility
} // namespace QRN8
