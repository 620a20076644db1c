// The broadcast search's reply handling: decoding, the alias and prefix rules and the rulings on addresses, ports
// and log texts, fed to handlePacket directly; then the search itself against the responder in a lab.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "Base64.h"
#include "DiscoveryLab.h"
#include "InputSweeps.h"
#include "RecordingLogger.h"
#include "SearchResults.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "TestPaths.h"
#include "WaitUntil.h"
#include "dynacolor/DeviceSearch.h"
#include "dynacolor/ModelNames.h"
#include "dynacolor/ModuleSettings.h"
#include "dynacolor/SearchConstants.h"
#include "dynacolor/SearchReply.h"
#include "dynacolor/tests/DynacolorSim.h"
#include "dynacolor/tests/TestRepository.h"

using namespace Dynacolor;
using namespace std::chrono_literals;

namespace {

// Builds one datagram as the decoder expects it: SIGNATURE_SIZE signature bytes left as they are,
// then the comma-joined fields with their bits inverted, and the whole in base64. The signature
// argument must hold at least SIGNATURE_SIZE bytes, since that many are read whatever they
// contain. An empty list gives the signature alone, and a comma inside a field would look like a
// separator.
std::string reply(const char* signature, const std::vector<std::string>& fields) {
    std::string body;
    for (std::size_t i = 0; i < fields.size(); ++i)
        body += (i ? "," : "") + fields[i];
    std::string bytes(signature, SIGNATURE_SIZE);
    // The byte is inverted as unsigned and narrowed back, because the operator works on a promoted
    // int. A comma, 0x2C, is sent as 0xD3.
    for (char c : body)
        bytes.push_back(static_cast<char>(~static_cast<unsigned char>(c)));
    return QRN8::Base64::base64Encode(bytes);
}

// Ten fields, the smallest count the decoder takes. The tests rely on the positions: 1 is the
// model, 4 the address, 5 the port and 9 the MAC. The "x" entries fill places whose content must
// not turn up in a result.
std::vector<std::string> fields(const std::string& model, const std::string& address = "192.0.2.2",
                                const std::string& port = "80", const std::string& mac = "00:11:22:33:44:55") {
    return {"DYN", model, "x", "x", address, port, "x", "x", "x", mac};
}

// Collects what the search reports. In the lab test the callbacks come while the test is polling,
// so the results have their own lock next to the report log's.
class Results : public DriverTest::ContractOf<QRN8::GDRV::IDeviceSearchHandler>, public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void DeviceFound(QRN8::IContract* source, QRN8::GDRV::IDeviceSearchResult* result) override {
        // QueryContract hands back an untyped pointer, so the key and the cast must name the same
        // interface.
        auto* ip = static_cast<QRN8::GDRV::IIpDeviceSearchResult*>(
            result->QueryContract(QRN8::contractKey<QRN8::GDRV::IIpDeviceSearchResult>()));
        {
            // The entry is stored first and the lock released before the report is added. A test
            // that wakes up on "Found" therefore sees the result in found().
            std::lock_guard<std::mutex> guard(lock_);
            found_.emplace_back(*ip);
        }
        add("Found", source);
    }
    void SearchFinished(QRN8::IContract* source) override { add("SearchFinished", source); }
    // Reports and results are cleared in two separate steps, so call this between replies and not
    // while a search is reporting.
    void reset() {
        clear();
        std::lock_guard<std::mutex> guard(lock_);
        found_.clear();
    }
    // Returns a copy, so the caller can go through the results without the lock while new ones
    // arrive.
    std::vector<QRN8::MMD::IpDeviceSearchResult> found() {
        std::lock_guard<std::mutex> guard(lock_);
        return found_;
    }

private:
    std::mutex lock_;
    std::vector<QRN8::MMD::IpDeviceSearchResult> found_;
};

// The search with its reply step in reach and a short round.
class TestSearch : public DeviceSearch {
public:
    using DeviceSearch::DeviceSearch;
    // Runs the reply step on the calling thread, without a socket. The table test relies on this:
    // it reads results and log right after the call.
    void feed(const std::string& datagram) { handlePacket(datagram.data(), datagram.data() + datagram.size()); }

protected:
    // With half a second per round, the lab test's wait for two SearchFinished reports stays far
    // below its limit of 20 s.
    boost::posix_time::time_duration getBroadcastTimeout() override { return boost::posix_time::milliseconds(500); }
};

struct SearchFixture : ::testing::Test {
    SearchFixture() {
        // Each type holds a pair for one rule. "AB" and "AB-1" both begin the model "AB-1", and
        // the later entry must win. "CD-2 " with its blank must win over the later prefix "CD"
        // when the case matches.
        driver = boost::make_shared<QRN8::GDRV::DriverInfo>(DynacolorTest::description(
            {DynacolorTest::deviceType({{"Dynacolor", "W2S1-6(W6)", {}}, {"InMotion", "HD WDR", {}}}),
             DynacolorTest::deviceType({{"Short", "AB", {}}, {"Later", "AB-1", {}}}),
             DynacolorTest::deviceType({{"Blank", "CD-2 ", {}}, {"Prefix", "CD", {}}})}));
        ModuleSettings::instance().assign(nullptr, &log, nullptr);
    }
    // The settings are a singleton and outlive the fixture, so the pointer to log is taken out
    // here, before the member itself is destroyed.
    ~SearchFixture() override { ModuleSettings::instance().assign(nullptr, nullptr, nullptr); }
    OrlanTest::RecordingLogger log{0};
    boost::shared_ptr<QRN8::GDRV::DriverInfo> driver;
    Results results;
};

TEST(DynacolorSearchReply, DecodesTheTextBeforeTheFirstZeroByte) {
    const std::string valid = reply(FIRST_SIGNATURE, fields("NH063"));
    auto decoded = decodeSearchReply(valid.data(), valid.data() + valid.size(), SearchValues());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->signature, 1);
    EXPECT_EQ(decoded->fields, fields("NH063"));
    // The explicit length of 4 keeps the zero byte that starts the literal; without it nothing
    // would be appended. The empty MAC makes the text end in a comma, and that last empty field
    // must still count as the tenth.
    const std::string junk = reply(SECOND_SIGNATURE, fields("NH063", "192.0.2.2", "80", "")) + std::string("\0!@#", 4);
    decoded = decodeSearchReply(junk.data(), junk.data() + junk.size(), SearchValues());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->signature, 2);
    EXPECT_EQ(decoded->fields.back(), "");
    // Refused in turn: a signature without fields, nine fields instead of ten, a foreign
    // signature, text that is not base64, and an empty datagram.
    for (const std::string& ignored :
         {reply(FIRST_SIGNATURE, {}), reply(FIRST_SIGNATURE, std::vector<std::string>(9, "x")),
          reply("OTHERSIG10", fields("NH063")), std::string("!!not base64!!"), std::string()}) {
        EXPECT_FALSE(decodeSearchReply(ignored.data(), ignored.data() + ignored.size(), SearchValues())) << ignored;
    }
    // A cut datagram may be refused or may still decode, for example when only the MAC, the last
    // field, is shortened. What must hold is that a decoded reply has its ten fields, because the
    // later steps index them.
    OrlanTest::forEachPrefix(valid, [](const std::string& prefix) {
        auto cut = decodeSearchReply(prefix.data(), prefix.data() + prefix.size(), SearchValues());
        if (cut) {
            EXPECT_GE(cut->fields.size(), 10u);
        }
    });

    for (const char* address : {"192.0.2.2", "10.0.0.1", "223.255.255.254", "240.0.0.1"})
        EXPECT_TRUE(isDeviceAddress(address)) << address;
    for (const char* address : {"0.1.2.3", "127.0.0.1", "224.0.0.1", "239.255.255.250", "255.255.255.255", "192.0.2",
                                "192.0.2.2.1", "192.0.2.256", "192.0.2.0002", "host.example", "", " 1.2.3.4"})
        EXPECT_FALSE(isDeviceAddress(address)) << address;
}

TEST_F(SearchFixture, ReportsNormalisedModelsAndDropsWhatTheRulesRefuse) {
    TestSearch search(&results, driver);
    // Each row feeds one reply. "NH063" is replaced by its alias, while "ab-1" matches the
    // prefixes "AB" and "AB-1" without regard to case and takes the later one. "CD-2" finds the
    // entry with the blank, but "cd-2" does not and falls back to the prefix "CD". An unlisted
    // model is dropped under signature 1 and reported with a fixed brand under signature 2.
    struct Row {
        int signature;
        std::vector<std::string> fields;
        const char* brand; // null: not reported
        // Null next to a brand leaves the model unchecked; the row with 300 characters only asks
        // that the reply is reported.
        const char* model;
        // "+8080" converts to 8080. "8a" and the empty text fail in the conversion, while 70000
        // and -5 convert and are then refused by the range check. Rows that report nothing do not
        // use this value.
        int port;
        // A part of the expected log line. Null means that the log is not looked at, not that it
        // must be empty.
        const char* line;
    } rows[] = {
        {1, fields("NH063"), "Dynacolor", "W2S1-6(W6)", 80, nullptr},
        {1, fields("NH221"), "InMotion", "HD WDR", 80, nullptr},
        {1, fields("ab-1", "192.0.2.2", "+8080"), "Later", "AB-1", 8080, nullptr},
        {1, fields("CD-2"), "Blank", "CD-2 ", 80, nullptr},
        {1, fields("cd-2"), "Prefix", "CD", 80, nullptr},
        {1, fields("unknown"), nullptr, nullptr, 0, ": device not found in repository: unknown"},
        {2, fields("unknown"), "Norvane", "unknown", 80, ": device not found in repository: unknown"},
        {1, fields("NH063", "192.0.2.2", "8a"), nullptr, nullptr, 0,
         ": Exception while searching: bad lexical cast: source type value could not be interpreted as target"},
        {1, fields("NH063", "192.0.2.2", ""), nullptr, nullptr, 0, ": Exception while searching: bad lexical cast"},
        {1, fields("NH063", "192.0.2.2", "70000"), nullptr, nullptr, 0, "port out of range: 70000"},
        {1, fields("NH063", "192.0.2.2", "-5"), nullptr, nullptr, 0, "port out of range: -5"},
        {1, fields("NH063", "127.0.0.1"), nullptr, nullptr, 0, ": reply without a device address: 127.0.0.1"},
        {2, fields("NH063", "255.255.255.255"), nullptr, nullptr, 0, ": reply without a device address"},
        {2, fields(std::string(300, 'M') + "\x01"), "Norvane", nullptr, 80, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fields[1] + " " + row.fields[4] + ":" + row.fields[5]);
        results.reset();
        log.clear();
        search.feed(reply(row.signature == 2 ? SECOND_SIGNATURE : FIRST_SIGNATURE, row.fields));
        const auto found = results.found();
        // Checked before the brand, since a refused reply has a line too and the unlisted model of
        // signature 2 has both a line and a result.
        if (row.line) {
            EXPECT_TRUE(log.contains(row.line)) << ::testing::PrintToString(log.texts());
        }
        if (!row.brand) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].brand, row.brand);
        if (row.model) {
            EXPECT_EQ(found[0].model, row.model);
        }
        EXPECT_EQ(found[0].port, row.port);
        // The places without a meaning in these replies hold "x", so an empty firmware shows that
        // none of them was taken for it.
        EXPECT_EQ(found[0].firmware, "");
        EXPECT_EQ(found[0].ipAddress, row.fields[4]);
        EXPECT_EQ(found[0].macAddress, row.fields[9]);
        EXPECT_EQ(found[0].driverName, "Orlan.Dynacolor");
        EXPECT_EQ(found[0].driverVersion, static_cast<int>(driver->version.value));
    }
    // A device text reaches the log escaped and cut.
    log.clear();
    search.feed(reply(FIRST_SIGNATURE, fields(std::string(300, 'Q') + "\x01")));
    std::vector<std::string> lines;
    for (const std::string& text : log.texts())
        if (text.find("device not found in repository") != std::string::npos)
            lines.push_back(text);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find('\x01'), std::string::npos);
    // The two checks together fix the cut: a run of 256 characters is there and one of 257 is not,
    // out of the 300 sent.
    EXPECT_NE(lines[0].find(std::string(256, 'Q')), std::string::npos);
    EXPECT_EQ(lines[0].find(std::string(257, 'Q')), std::string::npos);
}

// A site's probe and signatures come from the description's "search" element; the shipped one holds the defaults.
TEST(DynacolorSearchValues, ReadFromTheDescriptionWithTheDefaultsForWhatIsMissingOrMalformed) {
    const SearchValues defaults;
    OrlanTest::RecordingLogger log{0};
    // Equal values alone could also come from falling back to the defaults, so the log must be
    // empty at level 3 as well.
    const SearchValues shipped =
        readSearchValues(std::string(TestPaths::pluginFolder()) + "/Orlan.Dynacolor.rep", &log);
    EXPECT_EQ(shipped.probe, defaults.probe);
    EXPECT_EQ(shipped.firstSignature, defaults.firstSignature);
    EXPECT_EQ(shipped.secondSignature, defaults.secondSignature);
    EXPECT_TRUE(log.texts(3).empty()) << ::testing::PrintToString(log.texts(3));

    // The probe is kept as the text it is, while the signatures are hexadecimal for ten bytes:
    // "00ff53495445534947f1" becomes 00 ff, the seven letters SITESIG and f1. The expected strings
    // are built with their length because the first byte is zero.
    const std::string site = R"(probe="U2l0ZVByb2JlVmFsdWVzMDEy" firstSignature="00ff53495445534947f1"
        secondSignature="5349544553494732a0b0")";
    struct Row {
        const char* name;
        std::string driverContent;
        std::string probe, first, second;
        // Counts malformed attributes; a missing one or a missing element is no error. The
        // malformed row has three: a probe one character short of whole base64 groups, an "x"
        // among the hexadecimal digits, and a signature of 7 bytes instead of 10.
        std::size_t errors;
    } rows[] = {
        {"site values", R"(<search xmlns="urn:orlan:dynacolor:search" )" + site + "/>", "U2l0ZVByb2JlVmFsdWVzMDEy",
         std::string("\x00\xff"
                     "SITESIG\xf1",
                     10),
         "SITESIG2\xa0\xb0", 0},
        {"prefixed", R"(<d:search xmlns:d="urn:orlan:dynacolor:search" )" + site + "/>", "U2l0ZVByb2JlVmFsdWVzMDEy",
         std::string("\x00\xff"
                     "SITESIG\xf1",
                     10),
         "SITESIG2\xa0\xb0", 0},
        {"another namespace", R"(<search xmlns="urn:other" )" + site + "/>", defaults.probe, defaults.firstSignature,
         defaults.secondSignature, 0},
        {"no element", "", defaults.probe, defaults.firstSignature, defaults.secondSignature, 0},
        {"one attribute", R"(<search xmlns="urn:orlan:dynacolor:search" secondSignature="5349544553494732a0b0"/>)",
         defaults.probe, defaults.firstSignature, "SITESIG2\xa0\xb0", 0},
        {"malformed", R"(<search xmlns="urn:orlan:dynacolor:search" probe="U2l0ZVByb2JlVmFsdWVzMDE"
             firstSignature="00ff53495445534947fx" secondSignature="53495445534947"/>)",
         defaults.probe, defaults.firstSignature, defaults.secondSignature, 3},
    };
    OrlanTest::TempFolder folder("dynacolor-search-values");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.clear();
        // The same file is written anew for each row. The comment after the root element has to be
        // tolerated by the reader.
        const std::string path = folder.write("Orlan.Dynacolor.rep",
                                              R"(<?xml version="1.0" encoding="UTF-8"?>
<repository xmlns="http://schemas.orlan.example/3.0.0/types" type="at:orlan30" version="3">
  <driver name="Orlan.Dynacolor" version="1.0.0">)" +
                                                  row.driverContent + R"(</driver></repository><!--c2lnbmF0dXJl-->)");
        const SearchValues values = readSearchValues(path, &log);
        EXPECT_EQ(values.probe, row.probe);
        EXPECT_EQ(values.firstSignature, row.first);
        EXPECT_EQ(values.secondSignature, row.second);
        EXPECT_EQ(log.count(" in the description is malformed; the default is used"), row.errors);
    }
    log.clear();
    EXPECT_EQ(readSearchValues(folder.file("missing.rep"), &log).probe, defaults.probe);
    EXPECT_EQ(log.count(" Dynacolor: the description does not read"), 1u);
}

TEST(DynacolorModelNames, AliasTablesAndTheRepositoryPrefixRule) {
    // The alias table compares exactly: "nh053" in lower case and "NH053 " with a blank stay as
    // they are.
    for (auto pair : std::vector<std::pair<std::string, std::string>>{{"NH053", "W2S1-5(W5)"},
                                                                      {"IP PTZ", "Apix-Bullet/M23312"},
                                                                      {"Quasar Camera", "CM-6206-H1-I"},
                                                                      {"nh053", "nh053"},
                                                                      {"NH053 ", "NH053 "}}) {
        std::string model = pair.first;
        normalizeModel(model);
        EXPECT_EQ(model, pair.second);
    }
    std::string model = "NH221";
    EXPECT_TRUE(normalizeInMotionModel(model));
    EXPECT_EQ(model, "HD WDR");
    // The second call gets "HD WDR", which is a result and not an alias, so it returns false.
    EXPECT_FALSE(normalizeInMotionModel(model));

    // The entry with the blank wins whatever its place; without it the last prefix in repository order.
    for (bool blankFirst : {true, false}) {
        // The loop swaps the two entries. "XY" is a prefix of "XY-9" in both orders, yet the
        // result must be "XY-9 " each time.
        QRN8::GDRV::DriverInfo driver = DynacolorTest::description(
            {DynacolorTest::deviceType({{blankFirst ? "Blank" : "Short", blankFirst ? "XY-9 " : "XY", {}}}),
             DynacolorTest::deviceType({{blankFirst ? "Short" : "Blank", blankFirst ? "XY" : "XY-9 ", {}}})});
        QRN8::MMD::IpDeviceSearchResult result;
        result.model = "XY-9";
        normalizeRepositoryModel(result, driver);
        EXPECT_EQ(result.model, "XY-9 ");
        EXPECT_EQ(result.brand, "Blank");
    }
    // Both "xy" and "XY-" begin "XY-9" when case is ignored, so the second entry wins. The result
    // takes the entry's own spelling, "XY-", in place of the received model.
    QRN8::GDRV::DriverInfo prefixes =
        DynacolorTest::description({DynacolorTest::deviceType({{"One", "xy", {}}, {"Two", "XY-", {}}})});
    QRN8::MMD::IpDeviceSearchResult result;
    result.model = "XY-9";
    normalizeRepositoryModel(result, prefixes);
    EXPECT_EQ(result.brand + "/" + result.model, "Two/XY-");
}

TEST_F(SearchFixture, FindsTheResponderOnEveryInterfaceAndStopsWhileReporting) {
    DiscoveryTest::DiscoveryLab lab(2);
    DynacolorTest::DynacolorSim first(*lab.network(0).ns, lab.network(0).deviceAddress);
    DynacolorTest::DynacolorSim flood(*lab.network(1).ns, lab.network(1).deviceAddress);
    first.startResponder(1, "NH063");
    // The flood answers with an unlisted model under signature 2, which is still reported, so
    // results keep coming in at the moment of Stop.
    flood.startResponder(2, "unlisted", {"--flood", "200", "--pace", "0.002"});
    lab.host().run([&] {
        auto* search = new TestSearch(&results, driver);
        EXPECT_EQ(search->broadcastPort(), 6666);
        EXPECT_EQ(search->bindPort(), 6667);
        search->Start();
        EXPECT_TRUE(results.waitFor("SearchFinished", 2, 20s));
        EXPECT_TRUE(OrlanTest::waitUntil(
            [&] {
                const auto found = results.found();
                return std::any_of(found.begin(), found.end(), [](const auto& r) { return r.model == "W2S1-6(W6)"; }) &&
                       std::any_of(found.begin(), found.end(), [](const auto& r) { return r.brand == "Norvane"; });
            },
            20s));
        // Stop and Destroy while the flood still comes in.
        search->Stop();
        // Taken as soon as Stop has returned. A result delivered after that, even during Destroy,
        // would raise the count and fail the comparison.
        const std::size_t stopped = results.found().size();
        search->Destroy();
        EXPECT_EQ(results.found().size(), stopped);
    });
    // Each responder must have seen a probe from the host's address in its own network. This shows
    // that the search sends on both interfaces and not just on the default one.
    EXPECT_NE(first.responderOutput().find("probe " + lab.network(0).hostAddress), std::string::npos);
    EXPECT_NE(flood.responderOutput().find("probe " + lab.network(1).hostAddress), std::string::npos);
}

} // namespace
