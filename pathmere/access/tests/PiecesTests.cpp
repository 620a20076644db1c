// The pieces without a hub: the connection string, the description loader and
// the search and autodetect handlers.
#include "AccessFixture.h"
#include "ConnectionInfo.h"
#include "DeviceConnectionString.h"
#include "DriverInfoLoader.h"

namespace AccessTest {

namespace {

struct StringCase {
    const char* name;
    std::string address;
    int port;
    std::string user;
    std::string password;
    long code;
};

TEST(ConnectionString, RefusesWhatTheGrammarCannotCarryAndRoundTripsTheRest) {
    const StringCase cases[] = {
        {"plain", "192.0.2.1", 80, "admin", "secret", 0},
        {"empty credentials", "192.0.2.1", 1, "", "", 0},
        {"colon inside the password", "198.51.100.7", 65535, "admin", "a:b:c", 0},
        {"password starting with a colon", "203.0.113.9", 8080, "admin", ":secret", 0},
        {"blank and symbols", "192.0.2.1", 554, "user name", "p@ss w0rd!#$%", 0},
        {"utf-8", "192.0.2.1", 80, "\xd0\xb0\xd0\xb4", "\xd0\xbf", 0},
        {"colon in the user", "192.0.2.1", 80, "ad:min", "secret", 10},
        {"password ending in a colon", "192.0.2.1", 80, "admin", "secret:", 10},
        {"CR", "192.0.2.1", 80, "admin", "sec\rret", 10},
        {"LF in the user", "192.0.2.1", 80, "ad\nmin", "secret", 10},
        {"NUL", "192.0.2.1", 80, "admin", std::string("sec\0ret", 7), 10},
        {"host name", "camera.example", 80, "admin", "secret", 10},
        {"IPv6", "2001:db8::1", 80, "admin", "secret", 10},
        {"three octets", "192.0.2", 80, "admin", "secret", 10},
        {"empty address", "", 80, "admin", "secret", 10},
        {"address with port", "192.0.2.1:80", 80, "admin", "secret", 10},
        {"port 0", "192.0.2.1", 0, "admin", "secret", 10},
        {"port 65536", "192.0.2.1", 65536, "admin", "secret", 10},
        {"negative port", "192.0.2.1", -1, "admin", "secret", 10},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "untouched";
        ASSERT_EQ(makeConnectionString(c.address, c.port, c.user, c.password, text), c.code);
        if (c.code != 0) {
            EXPECT_EQ(text, "untouched");
            continue;
        }
        asio::ConnectionInfoPtr info = asio::parseConnectionInfo(text.c_str());
        ASSERT_TRUE(info);
        EXPECT_EQ(info->endpoint.address().to_string(), c.address);
        EXPECT_EQ(info->endpoint.port(), c.port);
        EXPECT_EQ(info->login, c.user);
        EXPECT_EQ(info->password(), c.password);
        EXPECT_FALSE(info->isDigestOnlyAuthorization());
    }
    EXPECT_EQ(connectionStringToLog("192.0.2.1", 80, "admin"), "192.0.2.1:80:admin");
}

TEST(DriverInfoLoader, ReadsEachFileOnceAndKeepsNoRecordOfAFailure) {
    OrlanTest::TempFolder folder("loader");
    const std::string good = folder.write("Good.rep", description("Driver.Good"));
    const std::string bad = folder.write("Bad.rep", "<repository>");
    const std::string other = folder.write("Other.rep", description("Driver.Other"));
    std::list<GDRV::DriverInfo> infos;
    {
        DriverInfoLoader loader(infos);
        const std::string files[] = {good, good, bad, other, bad, good};
        for (const std::string& file : files)
            loader.Write(file.c_str(), "ignored", GDRV::Version(), "b", "m", "f");
    }
    std::vector<std::string> names;
    for (const GDRV::DriverInfo& info : infos)
        names.push_back(info.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Driver.Good", "Driver.Other"}));
}

TEST(AccessHandlers, SearchResultsGoOnAsTheyAreOrAsAKeptCopy) {
    std::vector<MMD::IpDeviceSearchResult> kept;
    DeviceFoundSignal found;
    SearchFinishedSignal finished;
    std::vector<const MMD::IpDeviceSearchResult*> seen;
    found.connect([&](const MMD::IpDeviceSearchResult& result) { seen.push_back(&result); });
    int ends = 0;
    finished.connect([&] { ++ends; });
    DeviceSearchHandler handler(kept, found, finished);
    EXPECT_EQ(handler.QueryContract(contractKey<MMD::IDeviceSearchHandler>()),
              static_cast<MMD::IDeviceSearchHandler*>(&handler));
    EXPECT_EQ(handler.QueryContract(contractKey<IEventHandler>()), nullptr);

    MMD::IpDeviceSearchResultEx extended;
    extended.ipAddress = "192.0.2.1";
    MMD::IpDeviceDescription described;
    described.ipAddress = "192.0.2.2";
    MMD::IpDeviceSearchResult plain;
    plain.brand = "Acme";
    plain.model = "M";
    plain.firmware = "F";
    plain.ipAddress = "192.0.2.3";
    plain.extraInfo = "X";
    plain.macAddress = "00:11:22:33:44:55";
    plain.driverName = "D";
    plain.driverVersion = 7;
    plain.port = 81;

    handler.DeviceFound(nullptr, static_cast<MMD::IpDeviceSearchResult*>(&extended));
    handler.DeviceFound(nullptr, &described);
    handler.DeviceFound(nullptr, &plain);
    handler.DeviceFound(nullptr, nullptr);
    handler.Failed(nullptr, 5);
    handler.SearchFinished(nullptr);

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], static_cast<const MMD::IpDeviceSearchResult*>(&extended));
    EXPECT_EQ(seen[1], &described);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(seen[2], &kept[0]);
    EXPECT_TRUE(kept[0] == plain);
    EXPECT_EQ(ends, 1);
}

TEST(AccessHandlers, AutodetectReportsCarryTheAddress) {
    AutodetectedSignal detected;
    AutodetectFailedSignal failed;
    AutodetectFinishedSignal finished;
    std::vector<std::string> events;
    detected.connect([&](const MMD::IpDeviceSearchResult* result, const char* address) {
        events.push_back(std::string("found ") + (result ? result->ipAddress : "(null)") + " " + address);
    });
    failed.connect([&](const char* address, long code) {
        events.push_back(std::string("failed ") + address + " " + std::to_string(code));
    });
    finished.connect([&](const char* address) { events.push_back(std::string("end ") + address); });
    DeviceAutodetectHandler handler("192.0.2.4", detected, failed, finished);

    MMD::IpDeviceSearchResult result;
    result.ipAddress = "192.0.2.4";
    MMD::IpDeviceSearchResultEx extended; // answers the class name of its search-result part too
    extended.ipAddress = "192.0.2.5";
    handler.Autodetected(nullptr, &result);
    handler.Autodetected(nullptr, nullptr);
    handler.Failed(nullptr, 262);
    handler.AutodetectFinished(nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"found 192.0.2.4 192.0.2.4", "found (null) 192.0.2.4",
                                                "failed 192.0.2.4 262", "end 192.0.2.4"}));
}

} // namespace

} // namespace AccessTest
