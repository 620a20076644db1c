/*
 * Checks how ContentTypeParser splits a media type text into type, subtype and parameters, and
 * which responses it reads one from. The first test walks a table of texts; the second builds
 * responses with the response helper and varies the status, the header and the pointer.
 */
#include <map>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "ContentTypeParser.h"
#include "HttpHeadGrammar.h"
#include "HttpMessages.h"

using QRN8::Utility::ContentTypeParser;

namespace {

struct Case {
    const char* text;
    const char* type;
    const char* subtype;
    std::map<std::string, std::string> parameters; // the parameters asked for, with the expected value
};

boost::shared_ptr<QRN8::http::HttpResponse> response(int code, const char* contentType) {
    auto result = boost::make_shared<QRN8::http::HttpResponse>();
    // HttpResponse has no setter for its code, so the code is assigned through a status line.
    QRN8::Utility::StatusLine line;
    line.code = code;
    *result = line;
    if (contentType)
        result->headers().add("content-type", contentType);
    return result;
}

} // namespace

TEST(ContentTypeParser, SplitsMediaTypes) {
    // Blanks outside quotes vanish, so "a b" reads as ab. The first of two equal names wins, and a
    // name without '=' runs on into the next one, giving first;second. A byte outside ASCII ends
    // the parsing: x keeps 1 and y is lost.
    const Case cases[] = {
        {"text/html ; charset = utf-8", "text", "html", {{"charset", "utf-8"}}},
        {"text/plain; name=a b", "text", "plain", {{"name", "ab"}}},
        {"multipart/x-mixed-replace; boundary=\"--my boundary;x\"",
         "multipart",
         "x-mixed-replace",
         {{"boundary", "--my boundary;x"}}},
        {"multipart/mixed; boundary=\"a\\\"b\"; charset=x",
         "multipart",
         "mixed",
         {{"boundary", "a\"b"}, {"charset", "x"}}},
        {"a/b; x=1; x=2", "a", "b", {{"x", "1"}}},
        {"image/jpeg;", "image", "jpeg", {{"", ""}}},
        {"a/b; first; second=2", "a", "b", {{"first;second", "2"}, {"second", ""}}},
        {"a/b; x=1; dangling", "a", "b", {{"x", "1"}, {"dangling", ""}}},
        {"a/b; x=1\xC3\xA9; y=2", "a", "b", {{"x", "1"}, {"y", ""}}},
        {"a/b; x=\"unclosed", "a", "b", {{"x", ""}}},
        {"a/b; Name=v", "a", "b", {{"Name", "v"}, {"name", ""}}},
        {"justtext", "justtext", "", {}},
        {"/nothing", "", "", {}},
        {"", "", "", {}},
        {"a/b/c; k=v=w/x", "a", "b/c", {{"k", "v=w/x"}}},
    };
    for (const Case& c : cases) {
        ContentTypeParser parser{std::string(c.text)};
        EXPECT_EQ(c.type, parser.getType()) << c.text;
        EXPECT_EQ(c.subtype, parser.getSubType()) << c.text;
        // An absent parameter reads as empty text, so an expected "" does not tell absent from
        // empty; parameters not listed in the row go unchecked.
        for (const auto& parameter : c.parameters)
            EXPECT_EQ(parameter.second, parser.getParameter(parameter.first)) << c.text << " / " << parameter.first;
    }
}

TEST(ContentTypeParser, ReadsOnlySuccessfulResponses) {
    ContentTypeParser ok(response(200, "image/jpeg"));
    EXPECT_EQ("jpeg", ok.getSubType());
    ContentTypeParser redirect(response(302, "text/html"));
    EXPECT_EQ("text", redirect.getType());
    // 302 is read above but 301 is not, though both are redirects: the status decides before the
    // header, which is well formed here.
    for (int code : {301, 404}) {
        ContentTypeParser refused(response(code, "text/html"));
        EXPECT_EQ("", refused.getType()) << code;
    }
    ContentTypeParser none(boost::shared_ptr<QRN8::http::HttpResponse>{});
    EXPECT_EQ("", none.getType());
    ContentTypeParser missing(response(200, nullptr));
    EXPECT_EQ("", missing.getType());
}
