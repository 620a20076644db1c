// Driver parameters applied to a client, and which of them need a new session.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include "DriverInfo.h"
#include "ParametersContainer.h"
#include "RTSPClient.h"
#include "RecordingLogger.h"

using namespace QRN8;
using namespace QRN8::Utility;

// Each row gets a new client, fills the two sources a setting can come from, the persistent values
// and the driver description, applies them once and reads the result back. The first row fixes the
// defaults: UDP, "npt=now-", OPTIONS and both flags off. A transport name that is unknown or in
// the wrong case leaves UDP in place and is logged, not thrown.
TEST(RtspParameters, AppliedToTheClient) {
    typedef std::vector<std::pair<const char*, boost::any>> Values;
    struct Case {
        const char* name;
        Values persistent;
        // The rows give the parameter's name and descriptor type; the loop below fills in the
        // value, "tcp" for a string and true for a bool.
        Values defaults; // from the driver description
        RTSPClient::TransportProtocol transport;
        const char* range;
        const char* keepAlive;
        bool reorderer;
        bool emptySsrc;
        // A fragment the log must contain; null leaves the log unchecked.
        const char* logged;
    } cases[] = {
        {"nothing set", {}, {}, RTSPClient::UDP, "npt=now-", "OPTIONS", false, false, nullptr},
        {"known transport",
         {{"transportProtocol", std::string("rtspoverhttp")}},
         {},
         RTSPClient::RTSP_OVER_HTTP,
         "npt=now-",
         "OPTIONS",
         false,
         false,
         "Initializing RTSPClient transport protocol to rtspoverhttp"},
        // The descriptions offer the tunnels as "http" and "https".
        {"the description's http",
         {{"transportProtocol", std::string("http")}},
         {},
         RTSPClient::RTSP_OVER_HTTP,
         "npt=now-",
         "OPTIONS",
         false,
         false,
         "Initializing RTSPClient transport protocol to http"},
        {"the description's https",
         {{"transportProtocol", std::string("https")}},
         {},
         RTSPClient::RTSP_OVER_HTTPS,
         "npt=now-",
         "OPTIONS",
         false,
         false,
         nullptr},
        {"the description's names are case-sensitive too",
         {{"transportProtocol", std::string("HTTP")}},
         {},
         RTSPClient::UDP,
         "npt=now-",
         "OPTIONS",
         false,
         false,
         "Uknown RTSPClient transport protocol: HTTP"},
        {"names are case-sensitive",
         {{"transportProtocol", std::string("RtspOverHttp")}},
         {},
         RTSPClient::UDP,
         "npt=now-",
         "OPTIONS",
         false,
         false,
         "Uknown RTSPClient transport protocol: RtspOverHttp"},
        {"transport from the description",
         {},
         {{"transportProtocol", GDRV::PropertyString()}},
         RTSPClient::TCP,
         "npt=now-",
         "OPTIONS",
         false,
         false,
         nullptr},
        {"custom range without its value",
         {{"rtspRangeLive", std::string("custom")}},
         {},
         RTSPClient::UDP,
         "npt=now-",
         "OPTIONS",
         false,
         false,
         " Initializing RTSPClient rtspRangeLive=npt=now-"},
        {"custom range with its value",
         {{"rtspRangeLive", std::string("custom")}, {"rtspRangeValue", std::string("clock=20261217T070000Z-")}},
         {},
         RTSPClient::UDP,
         "clock=20261217T070000Z-",
         "OPTIONS",
         false,
         false,
         nullptr},
        {"any other range as it is",
         {{"rtspRangeLive", std::string("npt=0.000-")}},
         {},
         RTSPClient::UDP,
         "npt=0.000-",
         "OPTIONS",
         false,
         false,
         nullptr},
        {"keep-alive and flags",
         {{"keepAliveCommand", std::string("GET_PARAMETER")}, {"useRtpReorderer", true}, {"initEmptySsrc", true}},
         {},
         RTSPClient::UDP,
         "npt=now-",
         "GET_PARAMETER",
         true,
         true,
         " Initializing RTSPClient useRtpReorderer=1"},
        {"an empty keep-alive and a reorderer flag that is no bool",
         {{"keepAliveCommand", std::string()}, {"useRtpReorderer", 1}},
         {},
         RTSPClient::UDP,
         "npt=now-",
         "OPTIONS",
         false,
         false,
         nullptr},
        {"flags from the description",
         {},
         {{"useRtpReorderer", GDRV::PropertyBool()}, {"initEmptySsrc", GDRV::PropertyBool()}},
         RTSPClient::UDP,
         "npt=now-",
         "OPTIONS",
         true,
         true,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boost::asio::io_context context;
        OrlanTest::RecordingLogger logger(0);
        RTSPClient client(context, &logger);
        ParametersContainer params;
        // A reference into params: the entries written through it are what
        // initializeRTSPClientFromParams finds as the description.
        PropertySet& description = params.addArtificalPropertiesSet();
        for (const auto& entry : c.defaults) {
            // Copied because the row is const and the value has to be set before the descriptor is
            // stored.
            boost::any descriptor = entry.second;
            // The pointer form of any_cast gives null for another type instead of throwing, so a
            // descriptor takes the branch that fits it and skips the other.
            if (auto* text = boost::any_cast<GDRV::PropertyString>(&descriptor))
                text->value = "tcp";
            if (auto* flag = boost::any_cast<GDRV::PropertyBool>(&descriptor))
                flag->value = true;
            description[entry.first] = descriptor;
        }
        for (const auto& entry : c.persistent)
            params.setPersistentParam(entry.first, entry.second);
        initializeRTSPClientFromParams(client, params);
        EXPECT_EQ(c.transport, client.getPreferredTransportProtocol());
        // rtspRangeLive is used as it stands unless it is "custom"; then rtspRangeValue replaces
        // it, and without one the range stays "npt=now-".
        EXPECT_EQ(c.range, client.settings().rangeLive);
        // An empty keepAliveCommand counts as not set, so OPTIONS remains.
        EXPECT_EQ(c.keepAlive, client.keepAliveCommand());
        // An int 1 in useRtpReorderer is ignored and the flag stays off, unlike initEmptySsrc,
        // where an int throws.
        EXPECT_EQ(c.reorderer, client.settings().useRtpReorderer);
        EXPECT_EQ(c.emptySsrc, client.settings().initEmptySsrc);
        if (c.logged) {
            EXPECT_TRUE(logger.contains(c.logged)) << c.logged;
        }
    }
}

// A value of the wrong type throws; what came before it is already applied.
TEST(RtspParameters, WrongTypesThrow) {
    struct Case {
        const char* name;
        const char* parameter;
        // Held as a boost::any, so the wrong type shows up at the cast inside
        // initializeRTSPClientFromParams and not when the parameter is set.
        boost::any value;
    } cases[] = {
        {"initEmptySsrc as an int", "initEmptySsrc", 1},
        {"keepAliveCommand as a bool", "keepAliveCommand", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boost::asio::io_context context;
        // The client has no logger here, so applying the parameters has to work with a null one.
        RTSPClient client(context, nullptr);
        ParametersContainer params;
        // A valid transport goes in beside the bad value so that the last check can see a setting
        // made before the throw.
        params.setPersistentParam("transportProtocol", std::string("tcp"));
        params.setPersistentParam(c.parameter, c.value);
        EXPECT_THROW(initializeRTSPClientFromParams(client, params), boost::bad_any_cast);
        // There is no rollback: the client keeps TCP after the exception, so a caller that catches
        // it holds a partly configured client.
        EXPECT_EQ(RTSPClient::TCP, client.getPreferredTransportProtocol());
    }
}

// The answer depends on the names of the changed parameters. One that needs a new session is
// enough, as in the last row, where transportProtocol comes with rtspRangeLive; an empty set needs
// none, and "TransportProtocol" does not match because names are case-sensitive.
TEST(RtspParameters, OnlyTransportAndReordererNeedANewSession) {
    struct Case {
        std::vector<const char*> changed;
        bool reconnect;
    } cases[] = {
        {{}, false},
        {{"useRtpReorderer"}, true},
        {{"transportProtocol"}, true},
        {{"keepAliveCommand", "rtspRangeLive"}, false},
        {{"initEmptySsrc", "rtspRangeValue", "TransportProtocol"}, false},
        {{"rtspRangeLive", "transportProtocol"}, true},
    };
    for (const Case& c : cases) {
        std::map<std::string, boost::any> changed;
        std::string names;
        for (const char* name : c.changed) {
            // The same string for each name, even for the flag useRtpReorderer, shows that the
            // type of the value does not matter here.
            changed[name] = std::string("x");
            names += std::string(name) + " ";
        }
        EXPECT_EQ(c.reconnect, parametersRequireRTSPClientReconnect(changed)) << names;
    }
}
