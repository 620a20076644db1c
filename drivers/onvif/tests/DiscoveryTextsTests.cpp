// What the search reads of an answer, without a network: the Scopes, the XAddrs,
// the alias table and the repository match.
#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "RecordingLogger.h"
#include "onvif/DeviceSearch.h"
#include "onvif/DiscoveryTexts.h"
#include "onvif/ModelAlias.h"
#include "onvif/ModelMatch.h"
#include "soapH.h"

namespace {

using OnvifUtil::ScopeKind;

// Each inner list becomes one device type, and the types keep the order given. That order matters
// to the callers: matchDeviceModel stops at the first type that holds a model, so moving a list
// can change the brand a test expects.
boost::shared_ptr<QRN8::GDRV::DriverInfo> repository(const std::vector<std::vector<QRN8::GDRV::ModelInfo>>& types) {
    auto driver = boost::make_shared<QRN8::GDRV::DriverInfo>();
    driver->name = "Orlan.OnvifWrapper";
    driver->version.value = 0x030000;
    for (const auto& models : types) {
        QRN8::GDRV::DeviceInfo type;
        type.models = models;
        driver->devices.push_back(type);
    }
    return driver;
}

TEST(ScopeValue, EndsWhereTheNextScopeOrTheTextEnds) {
    struct Case {
        const char* scopes;
        ScopeKind kind;
        const char* value; // null: no value
    };
    const Case cases[] = {
        {"onvif://www.onvif.org/hardware/M1 onvif://www.onvif.org/name/N1", ScopeKind::Hardware, "M1"},
        {"onvif://www.onvif.org/hardware/M1 onvif://www.onvif.org/name/N1", ScopeKind::Name, "N1"},
        {"ONVIF://WWW.ONVIF.ORG/HARDWARE/M1", ScopeKind::Hardware, "M1"},
        {"onvif://www.onvif.org/name/Big Cam onvif://www.onvif.org/type/video", ScopeKind::Name, "Big Cam"},
        {"onvif://www.onvif.org/name/Big  Cam X", ScopeKind::Name, "Big  Cam X"},
        {"onvif://www.onvif.org/name/Big Cam  \t", ScopeKind::Name, "Big Cam"},
        {"onvif://www.onvif.org/name/A\nonvif://www.onvif.org/type/video", ScopeKind::Name, "A"},
        {"onvif://www.onvif.org/name/A \r\nrest", ScopeKind::Name, "A"},
        {"onvif://www.onvif.org/model/M2\thttp://example onvif://x", ScopeKind::Model, "M2"},
        {"onvif://www.onvif.org/model/M2 ://x", ScopeKind::Model, "M2 ://x"},
        {"onvif://www.onvif.org/hardware/M1%20X", ScopeKind::Hardware, "M1%20X"},
        {"onvif://www.onvif.org/hardware/\nonvif://www.onvif.org/hardware/M3", ScopeKind::Hardware, "M3"},
        {"onvif://www.onvif.org/hardware/ x", ScopeKind::Hardware, " x"},
        {"onvif://www.onvif.org/hardware/", ScopeKind::Hardware, nullptr},
        {"onvif://www.onvif.org/hardwareM1", ScopeKind::Hardware, nullptr},
        {"onvif://www.onvif.org/name/N1", ScopeKind::Hardware, nullptr},
        {"", ScopeKind::Model, nullptr},
    };
    for (const Case& c : cases) {
        // The preset text shows that a failed lookup leaves the caller's string alone; an empty
        // start could not tell "untouched" from "cleared".
        std::string value = "unchanged";
        const bool found = OnvifUtil::findScopeValue(c.scopes, c.kind, value);
        EXPECT_EQ(found, c.value != nullptr) << c.scopes;
        EXPECT_EQ(value, c.value ? c.value : "unchanged") << c.scopes;
    }
}

TEST(ScopeValue, StaysLinearOnLongBlankRuns) {
    // A backtracking matcher needs quadratic time here; the cursor passes once.
    const std::string scopes = "onvif://www.onvif.org/name/A" + std::string(15000, ' ') + "B";
    std::string value;
    ASSERT_TRUE(OnvifUtil::findScopeValue(scopes, ScopeKind::Name, value));
    // The inner blanks must survive uncollapsed: the value is A, 15000 blanks and B, 15002
    // characters, which is the whole text less its prefix.
    EXPECT_EQ(value.size(), scopes.size() - OnvifUtil::scopePrefix(ScopeKind::Name).size());
}

// A search fed ProbeMatch records directly; reports are recorded, not handed out.
class MatchFeeder : public OnvifUtil::DeviceSearch {
public:
    // The logger is a plain pointer that the search uses while it reads matches, so a test
    // declares its log before the feeder and thereby destroys it after.
    MatchFeeder(QRN8::Utility::DriverInfoPtr driver, QRN8::ILogger* logger)
        : DeviceSearch(nullptr, std::move(driver), logger) {}

    // Runs one match through processResults and returns a copy of what reportFoundDevice collected
    // during that call, so an earlier result survives the next feed. A null argument leaves the
    // matching field of the record null. modelSeen is not reset here; a caller that compares it
    // clears it first.
    std::vector<std::pair<std::string, int>> feed(const char* scopes, const char* xaddrs) {
        reports.clear();
        wsdd__ScopesType scopeRecord{};
        // The gSOAP fields are plain char pointers, hence the casts. The texts are often string
        // literals, so processResults must not write through them.
        scopeRecord.__item = const_cast<char*>(scopes);
        wsdd__ProbeMatchType match{};
        match.Scopes = scopes ? &scopeRecord : nullptr;
        match.XAddrs = const_cast<char*>(xaddrs);
        processResults(match);
        return reports;
    }
    // Reports are kept in call order, which lets the tests also check that addresses come out in
    // the order of the XAddrs text.
    void reportFoundDevice(const std::string& host, int port) override { reports.emplace_back(host, port); }
    // The model the repository accepted, after the alias table.
    bool checkFoundModel(const std::string& scopes, std::string& model, const QRN8::GDRV::DriverInfo& d) override {
        // The base call may replace the model in place through the alias table, so the name is
        // copied only after it returns: HDIPCAM is recorded as AN10-43V12NIL-P. A refused
        // candidate leaves modelSeen as it was.
        const bool known = DeviceSearch::checkFoundModel(scopes, model, d);
        if (known)
            modelSeen = model;
        return known;
    }

    std::vector<std::pair<std::string, int>> reports;
    std::string modelSeen;
};

// A scope that the repositories built below accept, so that the outcome depends on the XAddrs
// alone.
const char* const M1_SCOPES = "onvif://www.onvif.org/hardware/M1";

TEST(ProbeMatchReading, ReportsOneResultPerAcceptedHttpAddress) {
    using Reports = std::vector<std::pair<std::string, int>>;
    struct Case {
        const char* xaddrs;
        Reports reports;
    };
    std::string seventeen;
    Reports sixteen;
    // Seventeen good addresses go in and sixteen are expected back: one answer yields at most
    // sixteen reports, the first ones in the text. The string must outlive the case table, which
    // holds only its c_str pointer.
    for (int i = 1; i <= 17; ++i) {
        seventeen += "http://192.0.2." + std::to_string(i) + "/onvif/device_service ";
        if (i <= 16)
            sixteen.emplace_back("192.0.2." + std::to_string(i), 80);
    }
    // An address without a port gets 80. The port 4294967376 is 2^32 + 80, so a parser that
    // wrapped at 32 bits would take it for 80 and report the host. An unusable host, such as the
    // IPv6 one, costs only its own entry, whereas a scheme other than lower-case "http" discards
    // the good addresses beside it too.
    const Case cases[] = {
        {"http://192.0.2.7/onvif/device_service", {{"192.0.2.7", 80}}},
        {"http://192.0.2.7:8080/onvif/device_service", {{"192.0.2.7", 8080}}},
        {"http://192.0.2.7:8080", {{"192.0.2.7", 8080}}},
        {"http://192.0.2.7:65535/x", {{"192.0.2.7", 65535}}},
        {"http://[2001:db8::7]/onvif/device_service http://192.0.2.7/onvif/device_service", {{"192.0.2.7", 80}}},
        {"http://192.0.2.7/a http://198.51.100.7:81/b", {{"192.0.2.7", 80}, {"198.51.100.7", 81}}},
        {"  http://192.0.2.7/a\t\n", {{"192.0.2.7", 80}}},
        {"", {}},
        // Refused hosts: names are never resolved, and no loopback, multicast, broadcast or "this network" host.
        {"http://camera.example/onvif http://192.0.2.8/onvif", {{"192.0.2.8", 80}}},
        {"http://127.0.0.1/x http://0.1.2.3/x http://239.255.255.250/x http://224.0.0.1/x", {}},
        {"http://255.255.255.255/x http://192.0.2.300/x http://192.0.2/x http://01.2.3.4/x", {}},
        // A port outside 1-65535 drops that address alone.
        {"http://192.0.2.7:0/x http://192.0.2.8:65536/x http://192.0.2.9:4294967376/x http://192.0.2.10/x",
         {{"192.0.2.10", 80}}},
        {seventeen.c_str(), sixteen},
        // Not HTTP: the whole text is refused.
        {"http://192.0.2.7/x https://192.0.2.8/x", {}},
        {"HTTP://192.0.2.7/x", {}},
    };
    OrlanTest::RecordingLogger log;
    MatchFeeder search(repository({{{"Acme", "M1", {"1.0"}, false}}}), &log);
    for (const Case& c : cases)
        EXPECT_EQ(search.feed(M1_SCOPES, c.xaddrs), c.reports) << c.xaddrs;
    EXPECT_EQ(log.count("Could not parse Xadress = http://192.0.2.7/x https://192.0.2.8/x"), 1u);
    // Just the https and the HTTP rows log this line. The empty text and the rows whose hosts or
    // ports are all refused end without a report and without this message.
    EXPECT_EQ(log.count("Could not parse Xadress = "), 2u);
}

// The first kind whose value the repository knows wins, and the later kinds are not used: with X
// unknown, N1 is taken although model/M1 would match too. Names compare by exact case, so
// hardware/m1 fails and the search moves on to model/M1.
TEST(ProbeMatchReading, TriesHardwareThenNameThenModelAgainstTheRepository) {
    struct Case {
        const char* scopes;
        const char* model; // null: nothing reported
    };
    const Case cases[] = {
        {"onvif://www.onvif.org/hardware/M1 onvif://www.onvif.org/name/N1", "M1"},
        {"onvif://www.onvif.org/hardware/X onvif://www.onvif.org/name/N1 onvif://www.onvif.org/model/M1", "N1"},
        {"onvif://www.onvif.org/hardware/m1 onvif://www.onvif.org/model/M1", "M1"},
        {"onvif://www.onvif.org/Hardware/HDIPCAM", "AN10-43V12NIL-P"},
        {"onvif://www.onvif.org/name/Big Cam onvif://www.onvif.org/type/video", "Big Cam"},
        {"onvif://www.onvif.org/hardware/m1", nullptr},
        {"onvif://www.onvif.org/location/M1", nullptr},
    };
    OrlanTest::RecordingLogger log;
    MatchFeeder search(repository({{{"Acme", "M1", {}, false}, {"Acme", "AN10-43V12NIL-P", {}, false}},
                                   {{"Brand2", "N1", {}, true}, {"Brand2", "Big Cam", {}, false}}}),
                       &log);
    for (const Case& c : cases) {
        // Without this reset a row that expects no model would still see the one accepted by an
        // earlier row, here "Big Cam".
        search.modelSeen.clear();
        const auto reports = search.feed(c.scopes, "http://192.0.2.7/onvif/device_service");
        EXPECT_EQ(reports.size(), c.model ? 1u : 0u) << c.scopes;
        EXPECT_EQ(search.modelSeen, c.model ? c.model : "") << c.scopes;
    }
    // No Scopes or no XAddrs: nothing at all.
    EXPECT_TRUE(search.feed(nullptr, "http://192.0.2.7/").empty());
    // The scopes are acceptable here, so the null XAddrs alone must stop the report.
    EXPECT_TRUE(search.feed(M1_SCOPES, nullptr).empty());
}

TEST(ProbeMatchReading, DeviceTextsReachLogLinesPrintableAndCut) {
    OrlanTest::RecordingLogger log;
    MatchFeeder search(repository({{{"Acme", "M1", {}, false}}}), &log);
    // The CR and LF would start a second, forged log line if written raw. The log shows each as a
    // quote and two hex digits, '0D and '0A.
    const std::string forged =
        "onvif://www.onvif.org/hardware/X\r\n2026-12-17 ERROR forged line" + std::string(1000, 'A');
    search.feed(forged.c_str(), "http://192.0.2.7/");
    // The ftp scheme is refused, which sends the XAddrs text itself to the log. The temporary
    // string lives until the call ends.
    search.feed(M1_SCOPES, ("ftp://x\n" + std::string(1000, 'B')).c_str());
    // An empty log would let the loop below pass without checking a line.
    ASSERT_FALSE(log.texts().empty());
    for (const std::string& text : log.texts()) {
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
        EXPECT_LT(text.size(), 1100u) << text.substr(0, 80);
    }
    EXPECT_TRUE(log.contains("hardware/X'0D'0A2026-12-17 ERROR forged line"));
}

// Works out the expected alias apart from the table. For LTV-CNE-832-48 the first and third
// hyphens turn blank and the second stays, giving "LTV CNE-832 48".
std::string ltvValue(std::string key) {
    // First hyphen and every hyphen after the second become blanks.
    int hyphen = 0;
    for (char& c : key)
        if (c == '-' && ++hyphen != 2)
            c = ' ';
    return key;
}

TEST(ModelAlias, RowsFollowTheirRulesAndApplyOnce) {
    int ruled = 0;
    // Derives the value from the key for rows whose key fits a naming rule and compares it with
    // what applyModelAlias makes of that key. Rows outside the rules are skipped; the list further
    // down samples some of them.
    for (const auto& row : OnvifUtil::modelAliasTable()) {
        std::string expected;
        if (row.first.compare(0, 8, "LTV-CNE-") == 0)
            expected = ltvValue(row.first);
        else if (row.first.compare(0, 4, "IPT_") == 0 && row.first != "IPT_IPL1920_A" && row.first != "IPT_IPL2FM")
            expected = "IPT-" + row.first.substr(4) + " series";
        else if (row.first.compare(0, 5, "OMNY_") == 0 || row.first.compare(0, 8, "LTV_CNT-") == 0 ||
                 row.first == "NZR-IPC20_Vario") {
            // Only underscores change, so "NZR-IPC20_Vario" keeps its hyphen and becomes
            // "NZR-IPC20 Vario".
            expected = row.first;
            for (char& c : expected)
                if (c == '_')
                    c = ' ';
        } else
            continue;
        // The count guards against rows that vanish or stop fitting a rule, which the loop would
        // otherwise skip silently. Adding a ruled row means raising the expected total of 106.
        ++ruled;
        std::string model = row.first;
        OnvifUtil::applyModelAlias(model);
        EXPECT_EQ(model, expected) << row.first;
    }
    EXPECT_EQ(ruled, 93 + 5 + 8) << "rows of the three rules";

    // Keys match exactly: another case, a trailing blank or a doubled inner blank leaves the model
    // as it was, and so does an empty model.
    const std::pair<const char*, const char*> cases[] = {
        {"HDIPCAM", "AN10-43V12NIL-P"},
        {"hdipcam", "hdipcam"},
        {"HDIPCAM ", "HDIPCAM "},
        {"LTV-CNE-832-48", "LTV CNE-832 48"},
        {"LTV-CNE-222-62-LM3", "LTV CNE-222 62 LM3"},
        {"IPC6222ER-X30P-B-RU", "IPC6222ER-X30P-B"}, // itself a key: no second pass
        {"IPC", "IPT-IPL4FM(1,1)PIR"},
        {"IP_CAMERA", "IPTS-IP2320DMA(2,7-13,5)"},
        {"53H20L_S39", "R-2005"},
        {"Illustra Flex3 3MP Dome Out", "IFS03-D21-OI03"},
        {"Illustra  Flex3 3MP Dome Out", "Illustra  Flex3 3MP Dome Out"},
        {"FCS-5051-V2", "FCS-5051"},
        {"IPC815SR-DVSPF14-RU", "IPC815SR-DVSPF14"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string model = c.first;
        OnvifUtil::applyModelAlias(model);
        EXPECT_EQ(model, c.second) << c.first;
    }
}

// Within the deciding type, the entry that lists the firmware gives the brand, so "2.0" yields
// Acme2. If no entry lists it, the type's first entry for the model gives the brand and the
// firmware becomes "auto": "4.0" yields Acme and "auto".
TEST(ModelMatch, FirstTypeWithTheModelDecidesBrandAndFirmware) {
    auto driver = repository({{{"Other", "X", {}, false}},
                              {{"Acme", "M1", {"1.0"}, false}, {"Acme2", "M1", {"2.0", ""}, true}},
                              {{"Late", "M1", {"3.0"}, false}}});
    struct Case {
        const char* model;
        const char* firmware;
        bool matched;
        const char* brand;
        const char* firmwareAfter;
    };
    const Case cases[] = {
        {"M1", "1.0", true, "Acme", "1.0"},  {"M1", "2.0", true, "Acme2", "2.0"},
        {"M1", "3.0", true, "Acme", "auto"}, // the first type decides; a later one is never asked
        {"M1", "", true, "Acme2", ""}, // an empty firmware the list holds is a match
        {"M1", "4.0", true, "Acme", "auto"}, {"m1", "1.0", false, "before", "1.0"},
    };
    for (const Case& c : cases) {
        // A fresh result for each row, because a match rewrites brand and firmware. The preset
        // brand shows that a failed match, as for "m1", leaves both untouched.
        QRN8::MMD::IpDeviceSearchResult result;
        result.model = c.model;
        result.firmware = c.firmware;
        result.brand = "before";
        EXPECT_EQ(OnvifUtil::matchDeviceModel(*driver, result), c.matched) << c.model << " " << c.firmware;
        EXPECT_EQ(result.brand, c.brand);
        EXPECT_EQ(result.firmware, c.firmwareAfter);
    }
}

TEST(MessageId, IsARandomUuidUrn) {
    const std::string first = OnvifUtil::makeMessageId();
    ASSERT_EQ(first.size(), 5u + 36u);
    EXPECT_EQ(first.compare(0, 5, "uuid:"), 0);
    // After the five characters of "uuid:", index 14 of the 8-4-4-4-12 form is the version digit,
    // and 4 marks a random UUID.
    EXPECT_EQ(first[5 + 14], '4');
    EXPECT_NE(first, OnvifUtil::makeMessageId());
}

} // namespace
