// One table of chunk size lines, run against both clients: the asynchronous
// request, and the synchronous session whose raw chunked body the chunk
// filter decodes. Both skip chunk extensions; a damaged size line fails both
// with the same error, and never passes for the last chunk and cuts the body
// short.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/system/system_error.hpp>

#include "AsyncHttp.h"
#include "AsyncTestHelpers.h"
#include "ChunkedTransferFilter.h"
#include "HttpSession.h"
#include "ScriptedServer.h"

using OrlanTest::ScriptedServer;
using QRN8::asio::ConnectionInfo;
using QRN8::Utility::ChunkedTransferFilter;

namespace {

const std::string HEAD = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// "ok" in a first chunk, then the size line under test over "hello".
std::string chunkedBody(const std::string& sizeLine) {
    return "2\r\nok\r\n" + sizeLine + "\r\nhello\r\n0\r\n\r\n";
}

struct LineOutcome {
    boost::system::error_code code;
    std::string body;
};

LineOutcome asyncGet(const std::string& answer) {
    ScriptedServer server({{answer, ScriptedServer::Reply::Close}});
    boost::asio::io_context io;
    AsyncTest::Calls calls;
    QRN8::http::asyncGetEx(AsyncTest::record(server.port(), ConnectionInfo::OnChallenge), "/", io, 2, calls.handler(),
                           nullptr);
    io.run();
    EXPECT_EQ(calls.size(), 1u);
    return calls.size() == 1 ? LineOutcome{calls.last().code, calls.last().body} : LineOutcome{};
}

// The session hands the chunked body over as it came; the filter decodes it.
LineOutcome syncGet(const std::string& answer) {
    ScriptedServer server({{answer, ScriptedServer::Reply::Close}});
    QRN8::http::HttpSession session(AsyncTest::record(server.port(), ConnectionInfo::OnChallenge));
    session.timeout(boost::posix_time::seconds(2));
    std::vector<char> raw;
    try {
        session.get("/", &raw);
    } catch (const boost::system::system_error& error) {
        return LineOutcome{error.code(), std::string()};
    }
    ChunkedTransferFilter filter;
    ChunkedTransferFilter::Range input(raw.data(), raw.data() + raw.size());
    const ChunkedTransferFilter::Range decoded = filter.process(input);
    if (filter.outOfSync() || !filter.finished())
        return LineOutcome{boost::asio::error::invalid_argument, std::string()};
    return LineOutcome{boost::system::error_code(), std::string(decoded.begin(), decoded.end())};
}

} // namespace

TEST(ChunkSizeLine, BothClientsReadEachLineAlike) {
    const boost::system::error_code bad = boost::asio::error::invalid_argument;
    const boost::system::error_code none;
    const struct {
        const char* name;
        std::string line;
        boost::system::error_code result;
    } cases[] = {
        {"plain", "5", none},
        {"leading zeros, lower case", "0005", none},
        {"blanks after the digits", "5 \t", none},
        // Chunk extensions are allowed and mean nothing to either client.
        {"extension", "5;name=value", none},
        {"blank before extension", "5 ;x", none},
        {"quoted extension value", "5;name=\"a b;c\";other", none},
        {"empty", "", bad},
        {"blanks only", " \t ", bad},
        {"no digit", "x", bad},
        {"extension without a size", ";x", bad},
        {"hexadecimal prefix", "0x10", bad},
        {"digits then a letter", "5g", bad},
        {"digits, blank, digits", "5 5", bad},
        {"overflow", "100000005", bad},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = HEAD + chunkedBody(c.line);
        const LineOutcome async = asyncGet(answer);
        EXPECT_EQ(async.code, c.result) << async.code.message();
        if (!c.result) {
            EXPECT_EQ(async.body, "okhello");
        }
        const LineOutcome sync = syncGet(answer);
        EXPECT_EQ(sync.code, c.result) << sync.code.message();
        if (!c.result) {
            EXPECT_EQ(sync.body, "okhello");
        }
        // The filter alone, on the body bytes: out of sync after "ok".
        const std::string raw = chunkedBody(c.line);
        ChunkedTransferFilter filter;
        ChunkedTransferFilter::Range input(raw.data(), raw.data() + raw.size());
        const ChunkedTransferFilter::Range decoded = filter.process(input);
        EXPECT_EQ(filter.outOfSync(), static_cast<bool>(c.result));
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.result ? "ok" : "okhello");
    }
}
