#include <map>

#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "ConnectionInfo.h"
#include "ErrorCodes.h"
#include "HttpAuthorizer.h"
#include "HttpHeadGrammar.h"
#include "InputSweeps.h"
#include "Md5.h"
#include "RecordingLogger.h"

using namespace QRN8::http;

namespace {

std::string md5Hex(const std::string& text) {
    QRN8::Utility::md5 hash(text.data(), static_cast<unsigned int>(text.size()));
    return hash.digest().hex_str_value();
}

DigestAuthorizer::CnonceSource fixedCnonce(const std::string& value) {
    return [value] { return value; };
}

HttpResponse challengeResponse(int code, std::initializer_list<std::string> challenges) {
    HttpResponse response;
    QRN8::Utility::StatusLine line;
    line.code = code;
    response = line;
    for (const std::string& challenge : challenges)
        response.headers().add(HTTP_HEADER_WWW_AUTHENTICATE, challenge);
    return response;
}

// The value of one directive in a generated Digest header.
std::string directiveOf(const std::string& header, const std::string& name) {
    std::string::size_type at = header.find(" " + name + "=");
    if (at == std::string::npos)
        return "<absent>";
    at += name.size() + 2;
    if (header[at] == '"') {
        std::string value;
        for (++at; header[at] != '"'; ++at) {
            if (header[at] == '\\')
                ++at;
            value += header[at];
        }
        return value;
    }
    return header.substr(at, header.find(',', at) - at);
}

} // namespace

TEST(DigestAuthorizer, ParsesChallenges) {
    struct Case {
        const char* challenge;
        bool ok;
        std::map<std::string, std::string> directives;
    } cases[] = {
        {"Digest realm=\"cam\", nonce=\"abc\", qop=\"auth\"",
         true,
         {{"realm", "cam"}, {"nonce", "abc"}, {"qop", "auth"}}},
        {"Digest realm=\"cam\", qop=\"auth,auth-int\", nonce=\"abc\"",
         true,
         {{"realm", "cam"}, {"qop", "auth,auth-int"}, {"nonce", "abc"}}},
        {"Digest realm=cam,nonce=abc , algorithm=MD5-sess",
         true,
         {{"realm", "cam"}, {"nonce", "abc"}, {"algorithm", "MD5-sess"}}},
        {"Digest realm=\"a\\\"b\\\\c\", nonce=\"n\"", true, {{"realm", "a\"b\\c"}, {"nonce", "n"}}},
        {"Digest realm=\"first\", realm=\"second\", Realm=\"upper\", nonce=\"\"",
         true,
         {{"realm", "first"}, {"Realm", "upper"}, {"nonce", ""}}},
        {"Basic realm=\"x\", Digest   realm=\"y\",\tstale=true", true, {{"realm", "y"}, {"stale", "true"}}},
        {"Digest realm=\"has, comma\", opaque=\"o\"", true, {{"realm", "has, comma"}, {"opaque", "o"}}},
        {"digest realm=\"x\"", false, {}},
        {"Digest", false, {}},
        {"Digest no directives here", false, {}},
        {"Digest realm=\"x\", algorithm=SHA-256, nonce=\"n\"", false, {}},
    };
    for (const Case& c : cases) {
        if (!c.ok) {
            EXPECT_THROW(DigestAuthorizer(c.challenge, nullptr), std::runtime_error) << c.challenge;
            continue;
        }
        DigestAuthorizer authorizer(c.challenge, nullptr);
        EXPECT_EQ(c.directives, authorizer.challengeDirectives()) << c.challenge;
    }
}

TEST(DigestAuthorizer, TruncatedChallengesNeverYieldCutValues) {
    const std::string challenge = "Digest realm=\"cam, one\", nonce=\"abc\", qop=\"auth\", opaque=\"o\\\"p\"";
    const std::map<std::string, std::string> whole = DigestAuthorizer(challenge, nullptr).challengeDirectives();
    ASSERT_EQ(whole.size(), 4u);
    OrlanTest::forEachPrefix(challenge, [&](const std::string& prefix) {
        std::map<std::string, std::string> directives;
        try {
            directives = DigestAuthorizer(prefix, nullptr).challengeDirectives();
        } catch (const std::runtime_error&) {
            return;
        }
        for (const auto& directive : directives) {
            const auto full = whole.find(directive.first);
            EXPECT_TRUE(full != whole.end() && full->second == directive.second) << prefix;
        }
    });
}

TEST(DigestAuthorizer, MatchesTheRfc2617Example) {
    DigestAuthorizer authorizer(
        "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
        "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"",
        nullptr, fixedCnonce("0a4f113b"));
    std::string header = authorizer.generateAuthHeader("GET", "/dir/index.html", "Mufasa", "Circle Of Life");
    EXPECT_EQ("Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
              "uri=\"/dir/index.html\", response=\"6629fae49393a05397450978507c4ef1\", "
              "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", qop=auth, nc=00000001, cnonce=\"0a4f113b\"",
              header);
}

TEST(DigestAuthorizer, CountsNoncesAndDrawsFreshClientNonces) {
    DigestAuthorizer authorizer("Digest realm=\"cam\", nonce=\"abc\", qop=auth", nullptr);
    std::string first = authorizer.generateAuthHeader("GET", "/a", "u", "p");
    std::string second = authorizer.generateAuthHeader("GET", "/a", "u", "p");
    EXPECT_EQ("00000001", directiveOf(first, "nc"));
    EXPECT_EQ("00000002", directiveOf(second, "nc"));
    EXPECT_EQ(32u, directiveOf(first, "cnonce").size());
    EXPECT_NE(directiveOf(first, "cnonce"), directiveOf(second, "cnonce"));
}

TEST(DigestAuthorizer, WithoutQopUsesTheShortResponse) {
    DigestAuthorizer authorizer("Digest realm=\"cam\", nonce=\"abc\", algorithm=MD5, opaque=\"op\"", nullptr);
    std::string header = authorizer.generateAuthHeader("GET", "/a", "u", "p");
    std::string ha1 = md5Hex("u:cam:p"), ha2 = md5Hex("GET:/a");
    EXPECT_EQ("Digest username=\"u\", realm=\"cam\", nonce=\"abc\", uri=\"/a\", response=\"" +
                  md5Hex(ha1 + ":abc:" + ha2) + "\", algorithm=MD5, opaque=\"op\"",
              header);
}

TEST(DigestAuthorizer, ComputesMd5Sess) {
    DigestAuthorizer authorizer("Digest realm=\"cam\", nonce=\"abc\", qop=\"auth\", algorithm=MD5-sess", nullptr,
                                fixedCnonce("c0ffee"));
    std::string header = authorizer.generateAuthHeader("GET", "/a", "u", "p");
    std::string ha1 = md5Hex(md5Hex("u:cam:p") + ":abc:c0ffee");
    std::string expected = md5Hex(ha1 + ":abc:00000001:c0ffee:auth:" + md5Hex("GET:/a"));
    EXPECT_EQ(expected, directiveOf(header, "response"));
    EXPECT_EQ("MD5-sess", directiveOf(header, "algorithm"));
}

TEST(DigestAuthorizer, EscapesQuotedValues) {
    DigestAuthorizer authorizer("Digest realm=\"a\\\"b\", nonce=\"n\"", nullptr);
    std::string header = authorizer.generateAuthHeader("GET", "/dir\\", "us\"er", "p");
    EXPECT_NE(std::string::npos, header.find("username=\"us\\\"er\""));
    EXPECT_NE(std::string::npos, header.find("realm=\"a\\\"b\""));
    EXPECT_NE(std::string::npos, header.find("uri=\"/dir\\\\\""));
    // The digest is over the values themselves, not their escaped form.
    std::string expected = md5Hex(md5Hex("us\"er:a\"b:p") + ":n:" + md5Hex("GET:/dir\\"));
    EXPECT_EQ(expected, directiveOf(header, "response"));
}

TEST(DigestAuthorizer, RefusesMissingDirectivesAndUnsupportedQop) {
    DigestAuthorizer noNonce("Digest realm=\"cam\"", nullptr);
    EXPECT_THROW(noNonce.generateAuthHeader("GET", "/", "u", "p"), std::runtime_error);
    DigestAuthorizer upperRealm("Digest Realm=\"cam\", nonce=\"n\"", nullptr);
    EXPECT_THROW(upperRealm.generateAuthHeader("GET", "/", "u", "p"), std::runtime_error);
    DigestAuthorizer authInt("Digest realm=\"cam\", nonce=\"n\", qop=\"auth-int\"", nullptr);
    try {
        authInt.generateAuthHeader("GET", "/", "u", "p");
        FAIL();
    } catch (const std::exception& error) {
        EXPECT_STREQ("unsuported \"quality of protection\" value (qop) in digest authorization", error.what());
    }
    HttpRequest request("GET", "/");
    request.headers().add(HTTP_HEADER_AUTHORIZATION, "Earlier");
    authInt.generateAuthHeader(request, "u", "p");
    EXPECT_EQ("Earlier", request.headers().get(HTTP_HEADER_AUTHORIZATION));
}

TEST(HttpAuthorizer, RequestFormSetsHeaderForXLocation) {
    DigestAuthorizer digest("Digest realm=\"cam\", nonce=\"n\"", nullptr);
    HttpRequest request("GET", "/own");
    request.headers().add(HTTP_HEADER_XLOCATION, "/elsewhere");
    digest.generateAuthHeader(request, "u", "p");
    EXPECT_EQ("/elsewhere", directiveOf(request.headers().get(HTTP_HEADER_AUTHORIZATION), "uri"));

    BasicAuthorizer basic;
    basic.generateAuthHeader(request, "", "");
    EXPECT_EQ("Basic Og==", request.headers().get(HTTP_HEADER_AUTHORIZATION));
    EXPECT_EQ("Basic YWRtaW46c2VjcmV0", basic.generateAuthHeader("GET", "/", "admin", "secret"));

    EmptyAuthorizer empty;
    empty.generateAuthHeader(request, "admin", "secret");
    EXPECT_EQ("Basic Og==", request.headers().get(HTTP_HEADER_AUTHORIZATION));
    EXPECT_EQ("None", empty.getAuthMetod());
    EXPECT_EQ(std::string(BasicAuthorizer::authMethodType), basic.getAuthMetod());
    EXPECT_EQ("Digest", digest.getAuthMetod());
}

TEST(HttpAuthorizer, RefusesLoginsAndRealmsThatWouldSplitTheHead) {
    DigestAuthorizer digest("Digest realm=\"cam\", nonce=\"n\"", nullptr);
    DigestAuthorizer badRealm("Digest realm=\"ca\r\nX: 1\", nonce=\"n\"", nullptr);
    BasicAuthorizer basic;
    struct Case {
        const IHttpAuthorizer* authorizer;
        std::string login;
    } cases[] = {{&digest, "admin\r\nX-Injected: 1"}, {&basic, std::string("ad\0min", 6)}, {&badRealm, "admin"}};
    for (const Case& c : cases) {
        HttpRequest request("GET", "/");
        try {
            c.authorizer->generateAuthHeader(request, c.login, "p");
            FAIL() << c.authorizer->getAuthMetod();
        } catch (const boost::system::system_error& error) {
            EXPECT_EQ(QRN8::Utility::makeErrorCode(QRN8::ERR_INVALID_PARAMETERS), error.code());
        }
        EXPECT_EQ("", request.headers().get(HTTP_HEADER_AUTHORIZATION));
    }
}

TEST(UpdateHttpAuthorizer, ChoosesTheSchemeTheServerAsksFor) {
    const std::string digest = "Digest realm=\"cam\", nonce=\"n\", qop=\"auth\"";
    const std::string stale = "Digest realm=\"cam\", nonce=\"m\", qop=\"auth\", STALE=TRUE";
    enum Current { None, Empty, Basic, Digest };
    struct Case {
        const char* name;
        Current current;
        int code;
        std::vector<std::string> challenges;
        bool digestOnly;
        bool changed;
        const char* method; // of the authorizer afterwards
    } cases[] = {
        {"not a 401", Empty, 403, {digest}, false, false, "None"},
        {"no challenge", Empty, 401, {}, false, false, "None"},
        {"digest over empty", Empty, 401, {digest}, false, true, "Digest"},
        {"digest over basic", Basic, 401, {digest}, false, true, "Digest"},
        {"digest again without stale", Digest, 401, {digest}, false, false, "Digest"},
        {"stale nonce", Digest, 401, {stale}, false, true, "Digest"},
        {"quoted stale does not count",
         Digest,
         401,
         {"Digest realm=\"c\", nonce=\"n\", stale=\"true\""},
         false,
         false,
         "Digest"},
        {"basic first", Empty, 401, {"Basic realm=\"cam\"", digest}, false, true, "Basic"},
        {"basic first but digest only", Empty, 401, {"Basic realm=\"cam\"", digest}, true, true, "Digest"},
        {"basic again", Basic, 401, {"Basic realm=\"cam\""}, false, false, "Basic"},
        {"basic over digest", Digest, 401, {"Basic realm=\"cam\""}, false, true, "Basic"},
        {"only basic, digest only", Empty, 401, {"Basic realm=\"cam\""}, true, false, "None"},
        {"neither scheme", Empty, 401, {"NTLM", "Negotiate"}, false, false, "None"},
        {"digest wins within one value",
         None,
         401,
         {"Basic realm=\"a\", Digest realm=\"b\", nonce=\"n\""},
         false,
         true,
         "Digest"},
        {"lower-case scheme fails to parse", Empty, 401, {"digest realm=\"x\""}, false, false, "None"},
        {"only an algorithm we cannot compute",
         Empty,
         401,
         {"Digest realm=\"c\", nonce=\"n\", algorithm=SHA-256"},
         false,
         false,
         "None"},
        {"the answerable challenge of several",
         Empty,
         401,
         {"Digest realm=\"c\", nonce=\"n\", algorithm=SHA-256", "Digest realm=\"c\", nonce=\"n\", algorithm=MD5"},
         false,
         true,
         "Digest"},
    };
    for (const Case& c : cases) {
        boost::shared_ptr<IHttpAuthorizer> authorizer;
        switch (c.current) {
        case None:
            break;
        case Empty:
            authorizer.reset(new EmptyAuthorizer);
            break;
        case Basic:
            authorizer.reset(new BasicAuthorizer);
            break;
        case Digest:
            authorizer.reset(new DigestAuthorizer(digest, nullptr));
            break;
        }
        IHttpAuthorizer* before = authorizer.get();
        HttpResponse response = challengeResponse(c.code, {});
        for (const std::string& challenge : c.challenges)
            response.headers().add(HTTP_HEADER_WWW_AUTHENTICATE, challenge);
        EXPECT_EQ(c.changed, updateHttpAuthorizer(authorizer, response, c.digestOnly, nullptr)) << c.name;
        EXPECT_EQ(c.changed, authorizer.get() != before) << c.name;
        EXPECT_EQ(c.method, authorizer ? authorizer->getAuthMetod() : std::string("None")) << c.name;
    }
}

TEST(UpdateHttpAuthorizer, LogsStaleUpdatesAndParseFailures) {
    OrlanTest::RecordingLogger logger;
    boost::shared_ptr<IHttpAuthorizer> authorizer(new DigestAuthorizer("Digest realm=\"c\", nonce=\"n\"", nullptr));
    HttpResponse response = challengeResponse(401, {"Digest realm=\"c\", nonce=\"m\", stale=true"});
    EXPECT_TRUE(updateHttpAuthorizer(authorizer, response, false, &logger));
    ASSERT_EQ(1u, logger.entries().size());
    EXPECT_EQ(QRN8::LOG_LEVEL_DEBUG, logger.entries()[0].level);
    EXPECT_EQ("Update autorization", logger.entries()[0].text);
    EXPECT_EQ("QRN8::http::updateHttpAuthorizer", logger.entries()[0].function);

    logger.clear();
    authorizer.reset(new EmptyAuthorizer);
    HttpResponse bad = challengeResponse(401, {"digest nothing"});
    EXPECT_FALSE(updateHttpAuthorizer(authorizer, bad, false, &logger));
    EXPECT_EQ("None", authorizer->getAuthMetod());
    ASSERT_EQ(1u, logger.entries().size());
    EXPECT_EQ(QRN8::LOG_LEVEL_ERROR, logger.entries()[0].level);
    EXPECT_EQ("bad WWW-Authenticate response header!", logger.entries()[0].text);
}

TEST(ConnectionInfo, DefaultAuthorizerFollowsTheAuthorizationMode) {
    struct Case {
        std::int32_t mode;
        const char* method;
    } cases[] = {{QRN8::asio::ConnectionInfo::PreemptiveBasic, "Basic"},
                 {QRN8::asio::ConnectionInfo::DigestOnly, "None"},
                 {QRN8::asio::ConnectionInfo::OnChallenge, "None"}};
    for (const Case& c : cases) {
        QRN8::asio::ConnectionInfo connection;
        connection.authorizationMode = c.mode;
        boost::shared_ptr<IHttpAuthorizer> authorizer(connection.createDefaultAuthorizer());
        EXPECT_EQ(c.method, authorizer->getAuthMetod()) << c.mode;
    }
}
