// The Session and Transport header parsers and the URL helpers, as tables.
#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include "RecordingLogger.h"
#include "RtspCommon.h"

using namespace QRN8;

// Each row starts with id "old" and timeout 99, so the table can tell a value that was written
// from one left alone. Blanks around the id and after the number are dropped, as "abc ; timeout=30
// " gives "abc" and 30, yet a blank right after "timeout=" refuses the header.
TEST(RtspHeaders, SessionHeader) {
    struct Case {
        const char* header;
        bool ok;
        const char* id;
        int timeout; // 99 = left as it was
    } cases[] = {
        {"12345678;timeout=60", true, "12345678", 60},
        {"abc ; timeout=30 ", true, "abc", 30},
        {"abc", true, "abc", 99},
        {"abc;timeout= 60", false, "", 99},
        {"abc;timeout=xyz", false, "", 99}, // taken whole, then refused for its ";"
        {"", false, "", 99},
        {";timeout=60", false, "", 99},
        {"id with blank", false, "", 99},
        {"caf\xc3\xa9", false, "", 99},
    };
    for (const Case& c : cases) {
        std::string id = "old";
        int timeout = 99;
        EXPECT_EQ(c.ok, http::parseSessionHeader(c.header, id, timeout)) << c.header;
        // What a refused header leaves in id is not checked, so the empty ids in those rows are
        // fillers; the timeout below is checked for them too.
        if (c.ok) {
            EXPECT_EQ(c.id, id) << c.header;
        }
        EXPECT_EQ(c.timeout, timeout) << c.header;
    }
    std::string id;
    int timeout = 0;
    // The longest id accepted is 255 characters; one more is refused.
    EXPECT_TRUE(http::parseSessionHeader(std::string(255, 'a'), id, timeout));
    EXPECT_FALSE(http::parseSessionHeader(std::string(256, 'a'), id, timeout));
}

// The calls share the three variables, so each check depends on the calls before it. Starting them
// at 7 shows what the parser touches: the TCP header resets client to -1 but leaves server at 7.
TEST(RtspHeaders, OlderTransportHeader) {
    int channel = 7, client = 7, server = 7;
    EXPECT_TRUE(http::parseTransportHeader("RTP/AVP/TCP;unicast;interleaved=0-1", channel, client, &server));
    EXPECT_EQ(0, channel);
    EXPECT_EQ(-1, client);
    EXPECT_EQ(7, server);
    EXPECT_FALSE(http::parseTransportHeader("RTP/AVP;unicast;client_port=5000-5001", channel, client, &server));
    // The header refused just above now passes: a missing server_port is a failure when the caller
    // gives a pointer to receive it, and none with a null one.
    EXPECT_TRUE(http::parseTransportHeader("RTP/AVP;unicast;client_port=5000-5001", channel, client, nullptr));
    EXPECT_EQ(5000, client);
    EXPECT_TRUE(http::parseTransportHeader("RTP/AVP;unicast;client_port=5000-5001;server_port=6970-6971", channel,
                                           client, &server));
    EXPECT_EQ(6970, server);
    EXPECT_FALSE(http::parseTransportHeader("", channel, client, &server));
}

// The outputs are checked for refused headers as well, which fixes how far the parser got: with
// server_port=0-1 the client port 5000 is already stored when the call fails.
TEST(RtspHeaders, TransportHeaderEx) {
    struct Case {
        const char* header;
        bool ok;
        // Here -1 means no value. With a destination, port=5000-5001 ends up in server and client
        // stays -1; of a port pair the first number is taken.
        int channel, client, server;
        // Read as hexadecimal. An ssrc that is empty or, like 123456789, too long for 32 bits
        // gives none without failing the header.
        boost::optional<unsigned> ssrc;
        const char* destination; // null = none
        const char* warning;     // a fragment of the expected warning, or null
    } cases[] = {
        {"RTP/AVP;unicast;client_port=5000-5001;server_port=6970-6971;ssrc=1A2B3C4D", true, -1, 5000, 6970, 0x1A2B3C4Du,
         nullptr, nullptr},
        {"RTP/AVP; unicast ; client_port = 5000-5001; server_port=6970", true, -1, 5000, 6970, boost::none, nullptr,
         nullptr},
        {"RTP/AVP;multicast;destination=239.1.2.3;port=5000-5001;ttl=1", true, -1, -1, 5000, boost::none, "239.1.2.3",
         nullptr},
        {"RTP/AVP;destination=239.1.2.3;port=5000-5001", true, -1, -1, 5000, boost::none, "239.1.2.3", nullptr},
        {"RTP/AVP;multicast;port=5000-5001", false, -1, -1, -1, boost::none, nullptr, nullptr},
        {"RTP/AVP/TCP;unicast;interleaved=2-3", true, 2, -1, -1, boost::none, nullptr, nullptr},
        {"RTP/AVP/TCP;unicast", false, -1, -1, -1, boost::none, nullptr, nullptr},
        {"RTP/AVP;unicast;client_port=5000-5001", true, -1, 5000, -1, boost::none, nullptr,
         "No server port is defined in sdp."},
        {"RTP/AVP;unicast;client_port=5000-5001;server_port=0-1", false, -1, 5000, -1, boost::none, nullptr,
         "Incorrect server port is defined in sdp : 0-1"},
        {"RTP/AVP;unicast;client_port=abc", false, -1, -1, -1, boost::none, nullptr,
         "Can't parse sdp value. Error: runtime_error can't find integer values in abc"},
        {"RTP/AVP;unicast;client_port=99999999999", false, -1, -1, -1, boost::none, nullptr,
         "Can't parse sdp value. Error: bad_lexical_cast"},
        {"RTP/AVP;unicast;client_port=5000;server_port=6970;ssrc=123456789", true, -1, 5000, 6970, boost::none, nullptr,
         nullptr},
        {"RTP/AVP;unicast;client_port=5000;server_port=6970;ssrc=", true, -1, 5000, 6970, boost::none, nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        OrlanTest::RecordingLogger logger;
        int channel = -1, client = -1, server = -1;
        boost::optional<unsigned> ssrc;
        boost::optional<std::string> destination;
        EXPECT_EQ(c.ok, http::parseTransportHeaderEx(c.header, channel, client, ssrc, destination, server, &logger))
            << c.header;
        EXPECT_EQ(c.channel, channel) << c.header;
        EXPECT_EQ(c.client, client) << c.header;
        EXPECT_EQ(c.server, server) << c.header;
        EXPECT_EQ(c.ssrc, ssrc) << c.header;
        EXPECT_EQ(c.destination != nullptr, static_cast<bool>(destination)) << c.header;
        // The check above does not end the test, so a destination that is unexpectedly absent must
        // not be dereferenced here.
        if (c.destination != nullptr && destination) {
            EXPECT_EQ(c.destination, *destination);
        }
        if (c.warning != nullptr) {
            EXPECT_TRUE(logger.contains(c.warning)) << c.header;
        }
    }
}

TEST(RtspUrls, TestsAndJoin) {
    EXPECT_TRUE(Utility::isRtspUrl("RTSP://host/x"));
    EXPECT_TRUE(Utility::isRtspUrl("rtsp://"));
    EXPECT_FALSE(Utility::isRtspUrl(" rtsp://host"));
    EXPECT_FALSE(Utility::isRtspUrl("rtsp:/host"));
    EXPECT_TRUE(Utility::isHttpUrl("HTTPS://host"));
    EXPECT_TRUE(Utility::isHttpUrl("http://host"));
    EXPECT_FALSE(Utility::isHttpUrl("rtsp://host"));

    // The join leaves one slash between two non-empty parts, even if both bring their own. An
    // empty relative part still makes the base end in a slash, and an empty base drops the leading
    // slash of "/track1".
    struct Case {
        const char* base;
        const char* relative;
        const char* joined;
    } cases[] = {
        {"rtsp://h/a", "track1", "rtsp://h/a/track1"},
        {"rtsp://h/a/", "/track1", "rtsp://h/a/track1"},
        {"", "/track1", "track1"},
        {"rtsp://h/a", "", "rtsp://h/a/"},
        {"rtsp://h/a/", "", "rtsp://h/a/"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // The old text shows that the result is replaced and not appended to, even when both parts
        // are empty.
        std::string result = "stale";
        Utility::joinUrl(result, c.base, c.relative);
        EXPECT_EQ(c.joined, result) << c.base << " + " << c.relative;
    }
}
