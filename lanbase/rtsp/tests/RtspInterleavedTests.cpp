// The interleaved-stream filters and the blocking session against a scripted
// server on port 554 of the test's own namespace.
#include <gtest/gtest.h>

#include "BlockingRtspSession.h"
#include "ConnectionInfo.h"
#include "ScriptedServer.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/make_shared.hpp>

using namespace QRN8::http;

namespace {
// The range points into the caller's string, so the string must outlive it; a temporary would
// leave it dangling.
InterleavedRange rangeOf(const std::string& bytes) {
    return InterleavedRange(bytes.data(), bytes.data() + bytes.size());
}
// Builds '$', the channel, a 16-bit length with the high byte first, then the payload: frame(0,
// "ab") is 24 00 00 02 61 62 in hex. The length is right for payloads up to 65535 bytes.
std::string frame(int channel, const std::string& payload) {
    std::string bytes = "$";
    bytes += static_cast<char>(channel);
    bytes += static_cast<char>(payload.size() >> 8);
    bytes += static_cast<char>(payload.size() & 0xFF);
    return bytes + payload;
}
} // namespace

// One call to process() returns at most one payload and moves the start of the range it is given
// past the bytes it used. The interleaved filter also uses up a frame of another channel, but
// returns nothing for it.
TEST(RtspInterleaved, FiltersCutFramesAndSkipNoise) {
    struct Case {
        const char* name;
        std::string input;
        unsigned channel; // of the interleaved filter
        std::string deinterleaved;
        std::string interleaved;
        // In "incomplete frame" 8 bytes are cut to 7: the two noise bytes go and the 5 bytes of
        // the frame stay for a later call. In "foreign channel" the first 6-byte frame is used up
        // and the second stays.
        std::size_t left; // bytes left in the input after one call
    } cases[] = {
        {"noise before a frame", "xy" + frame(0, "ab"), 0, "ab", "ab", 0},
        {"incomplete frame", ("xy" + frame(0, "ab")).substr(0, 7), 0, "", "", 5},
        {"foreign channel", frame(0, "ab") + frame(1, "cd"), 1, "ab", "", 6},
        {"empty frame", frame(1, ""), 1, "", "", 0},
        {"no magic", "abc", 0, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterleavedRange one = rangeOf(c.input);
        RTSPDeInterleavingFilter deinterleaving;
        InterleavedRange out = deinterleaving.process(one);
        EXPECT_EQ(c.deinterleaved, std::string(out.begin(), out.end()));
        EXPECT_EQ(c.left, one.size());

        // A second range over the same input, as the other filter has moved the first one.
        InterleavedRange two = rangeOf(c.input);
        RTSPInterleavedFilter interleaved;
        interleaved.channel(c.channel);
        out = interleaved.process(two);
        EXPECT_EQ(c.interleaved, std::string(out.begin(), out.end()));
        EXPECT_EQ(c.left, two.size());
        // Holds for the foreign-channel row alone. The empty result still points into the input,
        // so its begin can be read.
        if (out.empty() && c.left == 6) {
            EXPECT_EQ('$', *out.begin()); // the dropped frame's first byte
        }
    }
}

// Nothing here runs the context: the session's constructor drives the requests up to PLAY itself,
// and leaving the inner block destroys the session, which sends TEARDOWN. The scripted replies
// follow that order.
TEST(RtspInterleaved, BlockingSessionPlaysAndTearsDown) {
    const std::string sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=x\r\nt=0 0\r\nm=video 0 RTP/AVP 96\r\n"
                            "a=rtpmap:96 H264/90000\r\n";
    auto reply = [](int cseq, const std::string& fields, const std::string& body) {
        return "RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(cseq) + "\r\n" + fields +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    // 302 counts as success; the body of DESCRIBE arrives with its head.
    OrlanTest::ScriptedServer server(
        {{"RTSP/1.0 302 Found\r\nCSeq: 1\r\n\r\n", OrlanTest::ScriptedServer::Reply::KeepOpen},
         {reply(2, "", sdp), OrlanTest::ScriptedServer::Reply::KeepOpen},
         {reply(3, "Session: s1;timeout=60\r\nTransport: RTP/AVP/TCP;unicast;interleaved=2-3\r\n", ""),
          OrlanTest::ScriptedServer::Reply::KeepOpen},
         {reply(4, "Session: s1\r\n", "") + frame(2, "rtp"), OrlanTest::ScriptedServer::Reply::KeepOpen},
         {reply(5, "", ""), OrlanTest::ScriptedServer::Reply::Close}},
        "127.0.0.1", 554);
    auto connection = boost::make_shared<QRN8::asio::ConnectionInfo>();
    // Port 8080 is not the one the session connects to: the server listens on 554 and gets the
    // requests there.
    connection->endpoint = boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 8080);
    boost::asio::io_context context;
    {
        RTSPSession session(context, connection, "/live");
        // The channel comes from the server's answer, interleaved=2-3, not from the 0-1 that SETUP
        // asked for.
        EXPECT_EQ(2u, session.channel());
        ASSERT_EQ(1u, session.sdp().size());
        EXPECT_EQ(1u, session.sdp().front().mediaDescriptions.size());
    }
    // Ends the test if a request is missing, since requests[4] is read below.
    ASSERT_TRUE(server.waitForRequests(5, std::chrono::seconds(10)));
    std::vector<std::string> requests = server.requests();
    EXPECT_EQ(0u, requests[0].find("OPTIONS rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 1\r\n")) << requests[0];
    // The description has no control attribute, and the session then asks for trackID=1.
    EXPECT_EQ(0u, requests[2].find("SETUP rtsp://127.0.0.1/live/trackID=1 RTSP/1.0\r\n")) << requests[2];
    EXPECT_NE(std::string::npos, requests[2].find("Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n"));
    EXPECT_NE(std::string::npos, requests[3].find("Session: s1\r\n"));
    EXPECT_EQ(0u, requests[4].find("TEARDOWN rtsp://127.0.0.1/live RTSP/1.0\r\n")) << requests[4];
    EXPECT_NE(std::string::npos, requests[4].find("Session: s1\r\n"));
}
