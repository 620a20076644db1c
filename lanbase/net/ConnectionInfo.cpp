#include "ConnectionInfo.h"

#include <exception>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/lexical_cast.hpp>

#include "ConnectionGrammar.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace asio {

const std::string PROTOCOL_HTTPS("https");
const unsigned short DEFAULT_HTTPS_PORT = 443;

ConnectionInfo::ConnectionInfo() : authorizationMode(PreemptiveBasic), connectionType(Plain) {}
ConnectionInfo::ConnectionInfo(const ConnectionInfo& other) = default;
ConnectionInfo::ConnectionInfo(ConnectionInfo&& other) noexcept = default;
ConnectionInfo& ConnectionInfo::operator=(const ConnectionInfo& other) = default;
ConnectionInfo& ConnectionInfo::operator=(ConnectionInfo&& other) noexcept = default;
ConnectionInfo::~ConnectionInfo() = default;

void ConnectionInfo::setPassword(const std::string& value) {
    password_ = value;
    if (!password_.empty() && password_.back() == ':') {
        authorizationMode = DigestOnly;
        password_.pop_back();
    }
}

std::string ConnectionInfo::host() const {
    return hostName.empty() ? endpoint.address().to_string() : hostName;
}

namespace {

const char* const FORWARD_NAME = "QRN8::asio::parseConnectionInfoForward";
const char* const REVERSE_NAME = "QRN8::asio::parseConnectionInfoReverse";

struct Step {
    const char* function;
    const char* label; // the text every message of the step begins with
    bool forward;
};

// Both readings share everything but the matcher and which addresses go to the
// resolver.
ConnectionInfoPtr parseStep(const Step& step, const std::string& text, ILogger* logger,
                            const AddressResolver& resolver) {
    try {
        ConnectionInfoPtr record(new ConnectionInfo());
        detail::ConnectionFields fields;
        const bool matched = step.forward ? detail::matchForward(text, fields) : detail::matchReverse(text, fields);
        if (!matched) {
            QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, step.function)
                << step.label << "cannot parse string '" << detail::unparsedDisplay(text) << "'";
            return ConnectionInfoPtr();
        }
        if (detail::isAllHex(fields.address)) {
            QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, step.function)
                << step.label << "incorrect address: '" << detail::displayFromFields(fields) << "'";
            return ConnectionInfoPtr();
        }

        boost::system::error_code literalError;
        boost::asio::ip::address address = boost::asio::ip::make_address(fields.address, literalError);
        if (!literalError) {
            QRN8_LOG_AS(logger, LOG_LEVEL_DEBUG, step.function)
                << step.label << "don't use resolveAddress, address is " << (step.forward ? "IPv4" : "IPv6") << ": "
                << address.to_string();
        } else if (!step.forward || fields.address.find('.') != std::string::npos) {
            if (!resolver)
                throw boost::bad_function_call();
            TcpEndpoint resolved;
            if (!resolver(fields.address, resolved, std::string()))
                return ConnectionInfoPtr();
            address = resolved.address();
            record->hostName = fields.address;
        } else {
            QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, step.function)
                << step.label << "address is not ipv4 or does not contain dots: '" << detail::displayFromFields(fields)
                << "'";
            return ConnectionInfoPtr();
        }
        record->endpoint.address(address);

        unsigned short port = 0;
        if (step.forward || !fields.port.empty())
            port = boost::lexical_cast<unsigned short>(fields.port);
        if (fields.hasProtocol && boost::algorithm::iequals(fields.protocol, PROTOCOL_HTTPS)) {
            record->connectionType = ConnectionInfo::Tls;
            if (port == 0)
                port = DEFAULT_HTTPS_PORT;
        }
        record->endpoint.port(port);
        record->login = fields.login;
        record->setPassword(fields.password);
        return record;
    } catch (const std::exception& e) {
        QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, step.function) << step.label << "exception: " << e.what();
        return ConnectionInfoPtr();
    }
}

} // namespace

ConnectionInfoPtr parseConnectionInfoImpl(const char* connectionString, ILogger* logger,
                                          const AddressResolver& resolver) {
    const std::string text(connectionString ? connectionString : "");
    static const Step forward{FORWARD_NAME, " parseConnectionInfoForward: ", true};
    static const Step reverse{REVERSE_NAME, " parseConnectionInfoReverse: ", false};
    if (ConnectionInfoPtr record = parseStep(forward, text, logger, resolver))
        return record;
    return parseStep(reverse, text, logger, resolver);
}

ConnectionInfoPtr parseConnectionInfo(const char* connectionString) {
    return parseConnectionInfoImpl(connectionString, nullptr, &resolveAddress);
}

bool resolveAddress(const std::string& host, TcpEndpoint& endpoint, const std::string& service) {
    try {
        boost::asio::io_context context;
        boost::asio::ip::tcp::resolver resolver(context);
        // A literal is looked up as one: the address-configured lookup of a name hides IPv4 answers while the
        // host has IPv6 addresses but no IPv4 one beside loopback, and would hide 127.0.0.1 too.
        boost::system::error_code notLiteral;
        boost::asio::ip::make_address(host, notLiteral);
        const auto flags = notLiteral ? boost::asio::ip::tcp::resolver::address_configured
                                      : boost::asio::ip::tcp::resolver::numeric_host;
        boost::system::error_code error;
        boost::asio::ip::tcp::resolver::results_type results = resolver.resolve(host, service, flags, error);
        if (error || results.empty())
            return false;
        const unsigned short port = endpoint.port();
        endpoint = results.begin()->endpoint();
        if (service.empty())
            endpoint.port(port);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace asio
} // namespace QRN8
