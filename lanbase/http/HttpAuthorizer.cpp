/*
 * Builds Authorization headers and picks the scheme from a server's 401 answer.
 * updateHttpAuthorizer reads the WWW-Authenticate values and replaces the shared authorizer with a
 * Digest or Basic one; a true result means the next generateAuthHeader call will use the new one.
 * A Digest object parses its challenge once, in the constructor, and builds its headers from those
 * directives, while nonceCount grows with each header that uses qop. Problems are thrown as
 * exceptions inside, and the outer functions turn most of them into a missing header or a false
 * result.
 */
#include "HttpAuthorizer.h"

#include "StringUtils.h"

#include <cstdio>
#include <stdexcept>

#include <boost/system/system_error.hpp>
#include <openssl/rand.h>

#include "Base64.h"
#include "ConnectionInfo.h"
#include "ErrorCodes.h"
#include "LoggerHelper.h"
#include "Md5.h"

namespace QRN8 {
namespace http {

namespace {

const char* const UPDATE_FUNCTION = "QRN8::http::updateHttpAuthorizer";

std::string md5Hex(const std::string& text) {
    Utility::md5 hash(text.data(), static_cast<unsigned int>(text.size()));
    return hash.digest().hex_str_value();
}

// A CR or LF copied into a header would end its line and let the rest pass as another header. The
// error code matters: the request overload of generateAuthHeader rethrows this one and swallows
// the others.
void refuseLineBreaks(const std::string& text, const char* what) {
    if (Utility::hasLineBreakOrNul(text))
        throw boost::system::system_error(Utility::makeErrorCode(ERR_INVALID_PARAMETERS),
                                          std::string(what) + " holds CR, LF or NUL");
}

// Changes ASCII letters only, so the result does not depend on the locale.
std::string toLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A quoted-string with its backslash escapes, as the header carries it.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // The text a"b comes out as "a\"b", which parseWWWAuthenticate would read back as a"b.
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

bool isNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

using Utility::isSpace;

enum class Algorithm { Md5, Md5Sess };

// A challenge we cannot answer; a later challenge of the same response may do.
class UnsupportedAlgorithm : public std::runtime_error {
public:
    explicit UnsupportedAlgorithm(const std::string& value)
        : std::runtime_error("unsupported digest algorithm: " + value) {}
};

// An empty value counts as MD5, and case is ignored. Anything else throws its own exception type,
// so that updateHttpAuthorizer can tell it from a broken challenge and go on to the next one.
Algorithm algorithmOf(const std::string& value) {
    std::string lower = toLower(value);
    if (lower.empty() || lower == "md5")
        return Algorithm::Md5;
    if (lower == "md5-sess")
        return Algorithm::Md5Sess;
    throw UnsupportedAlgorithm(value);
}

// "auth" out of a qop list such as "auth,auth-int"; empty when the challenge
// offers no quality of protection.
std::string chooseQop(const std::string& offered) {
    if (offered.empty())
        return std::string();
    std::string::size_type start = 0;
    // For "auth-int, auth" the first token fails the comparison, start moves past the comma, and "
    // auth" matches once trimmed. A trailing comma leaves start equal to the size, where substr
    // still gives an empty token and the loop ends.
    while (start <= offered.size()) {
        std::string::size_type comma = offered.find(',', start);
        std::string token = offered.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::string::size_type first = token.find_first_not_of(" \t");
        std::string::size_type last = token.find_last_not_of(" \t");
        if (first != std::string::npos && token.substr(first, last - first + 1) == "auth")
            return "auth";
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    // Reached when the server offers only other protections, such as "auth-int" alone; answering
    // without qop would not be what it asked for.
    throw std::runtime_error("unsuported \"quality of protection\" value (qop) in digest authorization");
}

} // namespace

IHttpAuthorizer::~IHttpAuthorizer() = default;

// Computes the header through the virtual overload and sets it on the request. An empty result
// leaves the request's headers as they were.
void IHttpAuthorizer::generateAuthHeader(HttpRequest& request, const std::string& user,
                                         const std::string& password) const {
    std::string header;
    try {
        std::string uri = request.uri();
        // A non-empty value here replaces the request's own uri as the target that a Digest
        // response is computed over.
        const std::string& location = request.headers().get(HTTP_HEADER_XLOCATION);
        if (!location.empty())
            uri = location;
        header = generateAuthHeader(request.method(), uri, user, password);
    } catch (const boost::system::system_error& error) {
        // This handler must stand before the std::exception one, since system_error derives from
        // it. Only rejected input reaches the caller; after another failure header stays empty and
        // the request goes on without new credentials.
        if (error.code() == Utility::makeErrorCode(ERR_INVALID_PARAMETERS))
            throw;
    } catch (const std::exception&) {
    }
    if (!header.empty())
        request.headers().set(HTTP_HEADER_AUTHORIZATION, header);
}

const char* const EmptyAuthorizer::authMethodType = "None";
EmptyAuthorizer::EmptyAuthorizer() = default;
EmptyAuthorizer::~EmptyAuthorizer() = default;
std::string EmptyAuthorizer::getAuthMetod() const {
    return authMethodType;
}
// The empty string tells the request overload to set no header.
std::string EmptyAuthorizer::generateAuthHeader(const std::string&, const std::string&, const std::string&,
                                                const std::string&) const {
    return std::string();
}

const char* const BasicAuthorizer::authMethodType = "Basic";
BasicAuthorizer::BasicAuthorizer() = default;
BasicAuthorizer::~BasicAuthorizer() = default;
std::string BasicAuthorizer::getAuthMetod() const {
    return authMethodType;
}

// Method and uri play no part in Basic, so the same credentials give the same header for each
// request.
std::string BasicAuthorizer::generateAuthHeader(const std::string&, const std::string&, const std::string& user,
                                                const std::string& password) const {
    refuseLineBreaks(user, "login");
    std::string credentials = user + ":" + password;
    std::string encoded = Base64::Encode(credentials);
    if (encoded.empty())
        throw std::runtime_error("credentials could not be encoded");
    return "Basic " + encoded;
}

const char* const DigestAuthorizer::authMethodType = "Digest";

DigestAuthorizer::DigestAuthorizer(const std::string& challenge, ILogger* logger)
    : DigestAuthorizer(challenge, logger, CnonceSource()) {}

// Within the initializer's parentheses cnonceSource names the parameter, not the member. An empty
// source falls back to randomCnonce; passing one makes the client nonce predictable, and with it
// the whole header.
DigestAuthorizer::DigestAuthorizer(const std::string& challenge, ILogger* logger, CnonceSource cnonceSource)
    : directives(parseWWWAuthenticate(challenge, nullptr)),
      cnonceSource(cnonceSource ? cnonceSource : CnonceSource(&DigestAuthorizer::randomCnonce)) {
    if (directives.empty())
        throw std::runtime_error("bad WWW-Authenticate response header!");
    // An algorithm we cannot compute must not produce a header that looks right.
    algorithmOf(getDirectiveValue("algorithm", true));
}

DigestAuthorizer::~DigestAuthorizer() = default;

std::string DigestAuthorizer::getAuthMetod() const {
    return authMethodType;
}

// Turns 16 random bytes into 32 lowercase hex digits, and throws rather than go on with weak
// bytes.
std::string DigestAuthorizer::randomCnonce() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no random bytes for the client nonce");
    char text[33];
    // Each call writes two digits and a terminator that the next call overwrites. The last one
    // starts at index 30 and ends at 32, which is why text holds 33.
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    return std::string(text, 32);
}

// Collects name=value pairs after the word "Digest"; without that word the map is empty, which the
// constructor rejects. For Digest realm="a\"b", qop=auth it yields realm as a"b and qop as auth. A
// cut-off last directive is dropped, and the ones before it are kept.
std::map<std::string, std::string> DigestAuthorizer::parseWWWAuthenticate(const std::string& text, ILogger*) {
    std::map<std::string, std::string> result;
    std::string::size_type scheme = text.find("Digest");
    if (scheme == std::string::npos)
        return result;
    std::string::size_type i = scheme + 6;
    const std::string::size_type n = text.size();
    for (;;) {
        std::string::size_type nameStart = i;
        // Skips whatever separates directives, including blanks, line breaks and stray commas.
        while (nameStart < n && !isNameChar(text[nameStart]))
            ++nameStart;
        if (nameStart >= n)
            break;
        std::string::size_type nameEnd = nameStart;
        while (nameEnd < n && isNameChar(text[nameEnd]))
            ++nameEnd;
        std::string::size_type equals = text.find('=', nameEnd);
        if (equals == std::string::npos)
            break;
        std::string name = text.substr(nameStart, nameEnd - nameStart);
        std::string::size_type p = equals + 1;
        while (p < n && isSpace(text[p]))
            ++p;
        std::string value;
        if (p < n && text[p] == '"') {
            // A quoted-string: up to the closing quote, backslash escapes undone.
            ++p;
            while (p < n && text[p] != '"') {
                // The backslash is stepped over and the next character is taken as it is, so an
                // escaped quote does not end the value.
                if (text[p] == '\\' && p + 1 < n)
                    ++p;
                value += text[p++];
            }
            // Without its closing quote the challenge was cut: the value is not whole.
            if (p >= n)
                break;
            ++p;
            while (p < n && isSpace(text[p]) && text[p] != '\n' && text[p] != '\r')
                ++p;
            if (p < n && text[p] == ',')
                ++p;
        } else {
            std::string::size_type end = p;
            // An unquoted value runs to a comma or line end; the blanks before that are trimmed
            // below.
            while (end < n && text[end] != ',' && text[end] != '\n' && text[end] != '\r')
                ++end;
            std::string::size_type last = end;
            while (last > p && isSpace(text[last - 1]))
                --last;
            // Drops a closing quote that had no opening one, so MD5" is stored as MD5.
            if (last > p && text[last - 1] == '"')
                --last;
            value = text.substr(p, last - p);
            // "name=" at the very end: the challenge was cut before the value.
            if (value.empty() && end >= n)
                break;
            p = end < n && text[end] == ',' ? end + 1 : end;
        }
        // insert does not overwrite, so the first of two directives with the same name wins.
        result.insert(std::make_pair(name, value));
        i = p;
    }
    return result;
}

// The reference points into directives or at a shared constant, so callers may hold it while this
// object lives. A missing directive throws unless it is optional.
const std::string& DigestAuthorizer::getDirectiveValue(const std::string& name, bool optional) const {
    std::map<std::string, std::string>::const_iterator found = directives.find(name);
    if (found != directives.end())
        return found->second;
    if (optional)
        return HttpHeaders::EMPTY_STRING;
    throw std::runtime_error("Digest Authorization challenge not found!");
}

// Hashes the credentials (ha1) and the request (ha2), then joins both with the nonce. The qop, nc
// and cnonce passed in must be the very ones sent in the header, because the server repeats this
// calculation from them.
std::string DigestAuthorizer::createResponseValue(const std::string& method, std::string uri, const std::string& user,
                                                  const std::string& password, const std::string& qop,
                                                  const std::string& nc, std::string& cnonce) const {
    const std::string& realm = getDirectiveValue("realm", false);
    const std::string& nonce = getDirectiveValue("nonce", false);
    std::string ha1 = md5Hex(user + ":" + realm + ":" + password);
    // The session variant hashes ha1 once more with both nonces, so it needs a cnonce the server
    // will also see.
    if (algorithmOf(getDirectiveValue("algorithm", true)) == Algorithm::Md5Sess)
        ha1 = md5Hex(ha1 + ":" + nonce + ":" + cnonce);
    std::string ha2 = md5Hex(method + ":" + uri);
    // Without qop the older, shorter form applies, and nc and cnonce are left out.
    if (qop.empty())
        return md5Hex(ha1 + ":" + nonce + ":" + ha2);
    return md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":" + qop + ":" + ha2);
}

std::string DigestAuthorizer::generateAuthHeader(const std::string& method, const std::string& uri,
                                                 const std::string& user, const std::string& password) const {
    const std::string& realm = getDirectiveValue("realm", false);
    const std::string& nonce = getDirectiveValue("nonce", false);
    const std::string& algorithm = getDirectiveValue("algorithm", true);
    const std::string& opaque = getDirectiveValue("opaque", true);
    std::string qop = chooseQop(getDirectiveValue("qop", true));
    // Without qop no cnonce is made or sent, so the server could not work out the session ha1.
    if (algorithmOf(algorithm) == Algorithm::Md5Sess && qop.empty())
        throw std::runtime_error("MD5-sess digest authorization needs a quality of protection");
    refuseLineBreaks(user, "login");
    // The realm, nonce and opaque values come from the server and are echoed back, so they are
    // checked just like the caller's own input.
    refuseLineBreaks(realm, "realm");
    refuseLineBreaks(nonce, "nonce");
    refuseLineBreaks(opaque, "opaque");
    refuseLineBreaks(uri, "request target");
    refuseLineBreaks(method, "method");

    std::string nc, cnonce;
    if (!qop.empty()) {
        cnonce = cnonceSource();
        char count[16];
        // The count goes out as eight hex digits: with nonceCount at 9 this gives "0000000a".
        std::snprintf(count, sizeof count, "%08x", static_cast<unsigned int>(nonceCount + 1));
        nc = count;
    }
    std::string response = createResponseValue(method, uri, user, password, qop, nc, cnonce);
    // Raised only after the response exists, so an exception above does not use up a count.
    if (!qop.empty())
        ++nonceCount;

    std::string header = "Digest username=" + quoted(user) + ", realm=" + quoted(realm) + ", nonce=" + quoted(nonce) +
                         ", uri=" + quoted(uri) + ", response=" + quoted(response);
    // Sent unquoted and in the server's own spelling; algorithmOf has already limited it to the
    // two MD5 names.
    if (!algorithm.empty())
        header += ", algorithm=" + algorithm;
    if (!opaque.empty())
        header += ", opaque=" + quoted(opaque);
    if (!qop.empty())
        header += ", qop=" + qop + ", nc=" + nc + ", cnonce=" + quoted(cnonce);
    return header;
}

// Only a 401 can change the authorizer; other codes return false before the headers are looked at.
bool updateHttpAuthorizer(boost::shared_ptr<IHttpAuthorizer>& authorizer, const HttpResponse& response, bool digestOnly,
                          ILogger* logger) {
    if (response.code() != 401)
        return false;
    return updateHttpAuthorizer(authorizer, response.headers().headers(), digestOnly, logger);
}

// Returns true when authorizer was replaced and the request is worth repeating. On false,
// including after an exception, authorizer is unchanged, since it is assigned only once the new
// object is complete.
bool updateHttpAuthorizer(boost::shared_ptr<IHttpAuthorizer>& authorizer, const HttpHeaders::Map& headers,
                          bool digestOnly, ILogger* logger) {
    try {
        bool basic = false;
        auto range = headers.equal_range(HTTP_HEADER_WWW_AUTHENTICATE);
        // An accepted Basic challenge ends the walk. With digestOnly set, Basic is passed over and
        // the walk goes on to later values.
        for (auto it = range.first; it != range.second && !basic; ++it) {
            std::string lower = toLower(it->second);
            if (lower.find("digest") != std::string::npos) {
                if (authorizer && authorizer->getAuthMetod() == DigestAuthorizer::authMethodType) {
                    // A fresh challenge after a Digest attempt means the
                    // credentials were refused; only a stale nonce is retried.
                    if (lower.find("stale=true") == std::string::npos)
                        return false;
                    QRN8_LOG_AS(logger, LOG_LEVEL_DEBUG, UPDATE_FUNCTION) << "Update autorization";
                }
                boost::shared_ptr<IHttpAuthorizer> digest;
                try {
                    digest.reset(new DigestAuthorizer(it->second, logger));
                } catch (const UnsupportedAlgorithm& error) {
                    QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, UPDATE_FUNCTION) << error.what();
                    // An algorithm such as SHA-256 rules out this challenge only; a later MD5 or
                    // Basic one can still be taken.
                    continue;
                }
                authorizer = digest;
                return true;
            }
            if (lower.find("basic") != std::string::npos && !digestOnly)
                basic = true;
        }
        // Credentials go as Basic only to a server that asked for Basic.
        if (!basic)
            return false;
        // Basic has already been tried and would send the same credentials again, so stopping here
        // prevents an endless retry.
        if (authorizer && authorizer->getAuthMetod() == BasicAuthorizer::authMethodType)
            return false;
        authorizer.reset(new BasicAuthorizer);
        return true;
    } catch (const std::exception& error) {
        QRN8_LOG_AS(logger, LOG_LEVEL_ERROR, UPDATE_FUNCTION) << error.what();
        return false;
    }
}

} // namespace http
} // namespace QRN8

namespace QRN8 {
namespace asio {

// Gives the authorizer used before a challenge has arrived: PreemptiveBasic sends credentials with
// the first request, other modes send none. The object is newly allocated and not kept here, so
// the caller owns it.
http::IHttpAuthorizer* ConnectionInfo::createDefaultAuthorizer() const {
    if (authorizationMode == PreemptiveBasic)
        return new http::BasicAuthorizer;
    return new http::EmptyAuthorizer;
}

} // namespace asio
} // namespace QRN8
