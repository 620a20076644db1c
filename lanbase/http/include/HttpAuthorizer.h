// Producers of the Authorization header of a request: none, Basic, and Digest
// (RFC 2617, MD5 and MD5-sess, quality of protection "auth"), and the choice
// between them after a 401.
#pragma once

#include <map>
#include <string>

#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include "HttpMessages.h"
#include "LanbaseExport.h"

namespace QRN8 {

struct ILogger;

namespace http {

struct LANBASE_API IHttpAuthorizer {
    IHttpAuthorizer() = default;
    IHttpAuthorizer(const IHttpAuthorizer&) = default;
    IHttpAuthorizer& operator=(const IHttpAuthorizer&) = default;
    virtual ~IHttpAuthorizer();
    virtual std::string getAuthMetod() const = 0;
    // The header value, or an empty text when no header is to be sent. A user
    // or challenge text that holds CR, LF or NUL is refused with
    // boost::system::system_error, framework code 10.
    virtual std::string generateAuthHeader(const std::string& method, const std::string& uri, const std::string& user,
                                           const std::string& password) const = 0;

    // Sets Authorization on the request (X-Location, when present, stands for
    // the target). Other failures leave the request as it was; a refused user
    // or challenge (framework code 10) is thrown on.
    void generateAuthHeader(HttpRequest& request, const std::string& user, const std::string& password) const;
};

class LANBASE_API EmptyAuthorizer : public IHttpAuthorizer, private boost::noncopyable {
public:
    static const char* const authMethodType;
    EmptyAuthorizer();
    ~EmptyAuthorizer() override;
    std::string getAuthMetod() const override;
    std::string generateAuthHeader(const std::string& method, const std::string& uri, const std::string& user,
                                   const std::string& password) const override;
    using IHttpAuthorizer::generateAuthHeader;
};

class LANBASE_API BasicAuthorizer : public IHttpAuthorizer, private boost::noncopyable {
public:
    static const char* const authMethodType;
    BasicAuthorizer();
    ~BasicAuthorizer() override;
    std::string getAuthMetod() const override;
    std::string generateAuthHeader(const std::string& method, const std::string& uri, const std::string& user,
                                   const std::string& password) const override;
    using IHttpAuthorizer::generateAuthHeader;
};

class LANBASE_API DigestAuthorizer : public IHttpAuthorizer, private boost::noncopyable {
public:
    static const char* const authMethodType;
    // Gives the client nonce of each header; the default draws 16 random
    // bytes from OpenSSL and writes them as 32 hexadecimal digits.
    typedef boost::function<std::string()> CnonceSource;

    // Throws std::runtime_error "bad WWW-Authenticate response header!" when
    // the challenge does not parse, and "unsupported digest algorithm: " with
    // the challenge's value for an algorithm other than MD5 and MD5-sess.
    DigestAuthorizer(const std::string& challenge, ILogger* logger);
    DigestAuthorizer(const std::string& challenge, ILogger* logger, CnonceSource cnonceSource);
    ~DigestAuthorizer() override;
    std::string getAuthMetod() const override;
    std::string generateAuthHeader(const std::string& method, const std::string& uri, const std::string& user,
                                   const std::string& password) const override;
    using IHttpAuthorizer::generateAuthHeader;

    // The directives of the challenge, quoted values unquoted.
    const std::map<std::string, std::string>& challengeDirectives() const { return directives; }

    static std::string randomCnonce();

private:
    static std::map<std::string, std::string> parseWWWAuthenticate(const std::string& text, ILogger* logger);
    const std::string& getDirectiveValue(const std::string& name, bool optional) const;
    std::string createResponseValue(const std::string& method, std::string uri, const std::string& user,
                                    const std::string& password, const std::string& qop, const std::string& nc,
                                    std::string& cnonce) const;

    std::map<std::string, std::string> directives;
    mutable int nonceCount = 0;
    CnonceSource cnonceSource;
};

// After a 401: installs the authorizer its WWW-Authenticate challenges ask for
// and answers true, or leaves the current one and answers false.
LANBASE_API bool updateHttpAuthorizer(boost::shared_ptr<IHttpAuthorizer>& authorizer, const HttpResponse& response,
                                      bool digestOnly, ILogger* logger);
LANBASE_API bool updateHttpAuthorizer(boost::shared_ptr<IHttpAuthorizer>& authorizer, const HttpHeaders::Map& headers,
                                      bool digestOnly, ILogger* logger);

} // namespace http
} // namespace QRN8
