// The recorder autodetect: the brands it takes, the device-information
// document that sends a camera to the other driver (lighttpd with Digest), and
// the SDK login whose serial number or model names the model entry.
#include <cstring>

#include <boost/make_shared.hpp>

#include "HttpPeers.h"
#include "WaitUntil.h"
#include "hikvisionnvr/AutodetectTool.h"
#include "hikvisionnvr/ConnectionPolicySDK.h"
#include "hikvisionnvr/tests/NvrTestSupport.h"

namespace {

using namespace std::chrono_literals;
using HikvisionNvr::AutodetectTool;
using NvrTest::recorder;
using NvrTest::worldOf;

// The camera driver's repository given to the fixture. Its one entry, ABC with V5.5.0, is the pair
// the step-aside cases below are built on, so the two have to change together.
const char* const CAMERA = R"(<?xml version="1.0" encoding="UTF-8"?>
<repository xmlns="http://schemas.orlan.example/3.0.0/types" type="at:orlan30" version="3">
  <driver name="Hikvision" version="1.0.0">
    <device><model><brand>Hikvision</brand><name>ABC</name><firmware>V5.5.0</firmware></model></device>
  </driver>
</repository>
)";

// A null brand is taken but an empty one is not. The comparison is exact: a lower-case first
// letter or a trailing blank is enough to be refused.
TEST(NvrAutodetect, TakesItsBrandsExactly) {
    const struct {
        const char* brand;
        bool taken;
    } cases[] = {{nullptr, true},       {"Hikvision", true}, {"LTV", true},     {"Visiocom", true},
                 {"TBK", true},         {"CERTIS", true},    {"BestDVR", true}, {"hikvision", false},
                 {"Hikvision ", false}, {"Norvane", false},  {"", false}};
    QRN8::GDRV::DriverInfo driver;
    AutodetectTool tool(nullptr, boost::make_shared<QRN8::GDRV::DriverInfo>(driver));
    for (const auto& c : cases)
        EXPECT_EQ(tool.checkBrand(c.brand), c.taken) << (c.brand ? c.brand : "null");
}

// Keeps a copy of the search result beside the report log, so a test can check it after the tool
// is gone.
class AutodetectHandler : public DriverTest::ContractOf<QRN8::GDRV::IAutodetectHandler>, public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void Autodetected(QRN8::IContract* source, QRN8::GDRV::IDeviceSearchResult* result) override {
        // A result that does not offer the IP contract leaves found as it was; the report is still
        // added.
        auto* ip = static_cast<QRN8::GDRV::IIpDeviceSearchResult*>(
            result->QueryContract(QRN8::contractKey<QRN8::GDRV::IIpDeviceSearchResult>()));
        if (ip) {
            std::lock_guard<std::mutex> guard(lock);
            found.assign(*ip);
        }
        // Added after the copy: run() wakes on the first report, and by then found has to be
        // filled.
        add("Autodetected", source);
    }
    std::mutex lock;
    QRN8::MMD::IpDeviceSearchResultEx found;
};

class Autodetect : public NvrTest::ModuleFixture {
protected:
    Autodetect() : ModuleFixture(OrlanTest::SadpLibrary::Present, CAMERA) {}

    // The recorder at 127.0.0.1 with its SDK port equal to the HTTP port.
    void recorderAt(unsigned short port, const std::string& serial = "DS-7608NI0120240101",
                    const std::string& model = "DS-7608NI") {
        // The address passed to the tool carries a single port, so the HTTP peer and the
        // recorder's SDK port must share it. Each call writes the world anew with this one
        // recorder.
        Json::Value nvr = recorder(serial, "44-19-b6-00-00-01", "127.0.0.1");
        nvr["sdkPort"] = port;
        nvr["model"] = model;
        writeWorld(worldOf({nvr}));
    }
    // "Autodetected" or "Failed", with the code.
    std::pair<std::string, long> run(unsigned short port, const char* password = "Secret123") {
        // Start answers through the handler, so this waits up to 60 s for a first report and
        // destroys the tool before reading it. With no report the outcome is an empty string,
        // which matches neither expected name and fails the caller's check too.
        QRN8::GDRV::IAutodetect* tool = module().CreateAutodetect(&handler);
        const std::string address = "127.0.0.1:" + std::to_string(port) + ":admin:" + password;
        tool->Start(address.c_str(), "Hikvision");
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return !handler.reports().empty(); }, 60s));
        tool->Destroy();
        const auto reports = handler.reports();
        return reports.empty() ? std::make_pair(std::string(), 0L) : std::make_pair(reports[0].what, reports[0].code);
    }
    std::string document(const std::string& model, const std::string& firmware) {
        return "<?xml version=\"1.0\"?><DeviceInfo><deviceName>x</deviceName><model>" + model +
               "</model><firmwareVersion>" + firmware + "</firmwareVersion></DeviceInfo>";
    }

    // Shared by all cases of one test, which is why each case clears it before its run.
    AutodetectHandler handler;
};

TEST_F(Autodetect, StepsAsideOnlyForTheCameraDriversModelAndFirmware) {
    const struct {
        const char* name;
        const char* path; // where the document lies; null for none
        std::string model;
        std::string firmware;
        const char* outcome;
        long code;
    } cases[] = {
        {"camera model and firmware", "ISAPI/System/deviceInfo", "ABC", "V5.5.0", "Failed", 769},
        {"on the old path", "System/deviceInfo", "ABC", "V5.5.0", "Failed", 769},
        {"another firmware", "ISAPI/System/deviceInfo", "ABC", "V5.6.0", "Autodetected", 0},
        {"a recorder's document", "ISAPI/System/deviceInfo", "DS-7608NI", "V4.30.000", "Autodetected", 0},
        {"404 on both paths", nullptr, "", "", "Autodetected", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case, so no document from an earlier one remains. Both paths ask
        // for Digest with the same user and password that run() puts into the address.
        OrlanTest::LighttpdSite site;
        site.auth = {{"/ISAPI/", "digest"}, {"/System/", "digest"}};
        site.users = {{"admin", "Secret123"}};
        OrlanTest::LighttpdPeer http(nullptr, site);
        if (c.path)
            http.addDocument(c.path, document(c.model, c.firmware));
        // The port is known only once the server exists, so the world is written after it.
        recorderAt(http.port());
        handler.clear();
        const auto outcome = run(http.port());
        EXPECT_EQ(outcome.first, c.outcome);
        EXPECT_EQ(outcome.second, c.code);
        if (outcome.first == "Autodetected") {
            std::lock_guard<std::mutex> guard(handler.lock);
            EXPECT_EQ(handler.found.brand, "Hikvision");
            // The login's values, not the document's: in the "another firmware" case the document
            // said ABC and V5.6.0.
            EXPECT_EQ(handler.found.model, "DS-7608NI");
            EXPECT_EQ(handler.found.firmware, "V4.30.000");
        }
    }
}

// No HTTP server is started on this port, so each outcome comes from the SDK login. A serial that
// begins with a model name is enough even when the model text is unknown, and the model text is
// enough when the serial matches nothing. With neither, the code is 768; a wrong password gives 1.
TEST_F(Autodetect, GoesToTheLoginWhenHttpIsRefusedAndReportsItsFailures) {
    const unsigned short port = OrlanTest::freeLoopbackPort();
    const struct {
        const char* name;
        std::string serial;
        std::string model;
        const char* password;
        const char* outcome;
        long code;
    } cases[] = {
        {"serial prefix", "DS-7616NI0120240101", "unknown", "Secret123", "Autodetected", 0},
        {"model text", "XX0001", "YR-NVR08", "Secret123", "Autodetected", 0},
        {"no entry", "XX0001", "ZZ-1", "Secret123", "Failed", 768},
        {"refused login", "XX0001", "YR-NVR08", "Wrong", "Failed", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorderAt(port, c.serial, c.model);
        handler.clear();
        const auto outcome = run(port, c.password);
        EXPECT_EQ(outcome.first, c.outcome);
        EXPECT_EQ(outcome.second, c.code);
    }
}

// An entry matches when its name begins the serial or equals the model text. Against a serial of
// 48 S, "SSS" and all 48 match, while 49 are longer than the serial. The empty name would be a
// prefix of anything, so it must be refused explicitly. "NAME" matches through the model text
// alone.
TEST_F(Autodetect, SerialRuleSkipsEmptyAndOverlongNames) {
    recorderAt(8000, std::string(48, 'S'), "NAME");
    HikvisionNvr::SdkLogin login("127.0.0.1:8000:admin:Secret123");
    const struct {
        std::string name;
        bool matches;
    } cases[] = {
        {"", false}, {"SSS", true}, {std::string(48, 'S'), true}, {std::string(49, 'S'), false}, {"NAME", true}};
    for (const auto& c : cases) {
        QRN8::GDRV::ModelInfo entry;
        entry.brand = "Norvane";
        entry.name = c.name;
        QRN8::MMD::IpDeviceSearchResult result;
        EXPECT_EQ(AutodetectTool::matchModelEntry(entry, result, login), c.matches) << c.name.size();
        // A match writes the entry's name into the result; without one the model stays empty.
        EXPECT_EQ(result.model, c.matches ? c.name : std::string());
    }
}

} // namespace
