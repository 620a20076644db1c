// The SADP search: world recorders listed with their serial number, activation
// and network parameters; raw reports turned into results by the brand, mask,
// port, flag and activation rules; the model filter; a plug-in folder without
// the SADP library; and the sample world shipped beside the driver.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "HCNetSDK.h"
#include "hikvisionnvr/DeviceSearch.h"
#include "hikvisionnvr/tests/NvrTestSupport.h"

namespace {

using namespace std::chrono_literals;
using HikvisionNvr::DeviceSearch;
using NvrTest::recorder;
using NvrTest::worldOf;

const char* const CAMERA_DESCRIPTION = R"(<?xml version="1.0" encoding="UTF-8"?>
<repository xmlns="http://schemas.orlan.example/3.0.0/types" type="at:orlan30" version="3">
  <driver name="Hikvision" version="1.0.0">
    <device><model><brand>Hikvision</brand><name>DS-2CD2</name><firmware>1</firmware></model></device>
  </driver>
</repository>
)";

class Search : public NvrTest::ModuleFixture {
protected:
    explicit Search(OrlanTest::SadpLibrary sadp = OrlanTest::SadpLibrary::Present, const std::string& camera = "")
        : ModuleFixture(sadp, camera) {}

    DeviceSearch* make() {
        auto* search = static_cast<DeviceSearch*>(module().CreateDeviceSearch(&handler));
        search->setPeriod(boost::posix_time::milliseconds(200));
        return search;
    }

    NvrTest::SearchRecorder handler;
};

TEST_F(Search, ListsEveryRecorderOfTheWorldWithItsNetworkParameters) {
    Json::Value fresh = recorder("NV0002", "44-19-b6-00-00-02", "192.0.2.12");
    fresh["activated"] = false;
    fresh["model"] = "YR-NVR16";
    fresh["oem"] = "NORVANE";
    fresh["dhcp"] = true;
    fresh["mask"] = "255.255.254.0";
    fresh["httpPort"] = 8080;
    fresh["sdkPort"] = 8001;
    writeWorld(worldOf({recorder("HK0001", "44-19-b6-00-00-01", "192.0.2.11"), fresh}));
    DeviceSearch* search = make();
    search->Start();
    ASSERT_TRUE(handler.waitFor("Found", 2, 10s));
    search->Stop();
    search->Destroy();
    const auto results = handler.results();
    ASSERT_EQ(results.size(), 2u);
    const auto& first = results[0];
    EXPECT_EQ(first.serialNumber, "HK0001");
    EXPECT_EQ(first.macAddress, "44-19-b6-00-00-01");
    EXPECT_EQ(first.brand, "Hikvision");
    EXPECT_EQ(first.model, "DS-7608NI");
    EXPECT_EQ(first.firmware, "V4.30.000");
    EXPECT_EQ(first.driverName, "HikvisionNvr");
    EXPECT_TRUE(first.activated);
    const auto& second = results[1];
    EXPECT_EQ(second.brand, "Norvane");
    EXPECT_FALSE(second.activated);
    EXPECT_EQ(second.ipAddress, "192.0.2.12");
    EXPECT_EQ(second.port, 8001);
    EXPECT_EQ(second.gateway, "192.0.2.1");
    EXPECT_EQ(second.dhcpMode, 1);
    ASSERT_EQ(second.addresses.size(), 1u);
    EXPECT_EQ(second.addresses[0].address, "192.0.2.12");
    EXPECT_EQ(second.addresses[0].prefixLength, 23);
    ASSERT_EQ(second.protocols.size(), 3u);
    EXPECT_EQ(second.protocols[0].type, 1);
    EXPECT_EQ(second.protocols[0].port, 8080);
    EXPECT_EQ(second.protocols[1].type, 4);
    EXPECT_EQ(second.protocols[1].port, 8001);
    EXPECT_EQ(second.protocols[2].type, 0);
}

// The shipped sample, copied with its files as a user's try copies it: four recorders, one not activated, and the
// first one's channel 1 gives the sample picture.
TEST_F(Search, TheShippedSampleWorldListsItsRecorders) {
    const std::string sample = ORLAN_NVR_SAMPLE;
    for (const char* name : {"channel1.jpg", "YRN0420260001.key", "firmware-V4.40.000.bin"})
        std::filesystem::copy_file(sample + "/" + name, folder.file(name));
    world->write(OrlanTest::readFile(sample + "/world.json"));
    DeviceSearch* search = make();
    search->Start();
    ASSERT_TRUE(handler.waitFor("Found", 4, 10s));
    search->Stop();
    search->Destroy();
    std::vector<std::string> listed;
    for (const auto& result : handler.results())
        listed.push_back(result.serialNumber + " " + result.brand + " " + result.ipAddress +
                         (result.activated ? " activated" : " new"));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"DS7608202600004 Hikvision 192.0.2.24 activated",
                                                "YRN0420260001 Norvane 192.0.2.21 activated",
                                                "YRN0820260002 Norvane 192.0.2.22 activated",
                                                "YRN1620260003 Norvane 192.0.2.23 new"}));

    NET_DVR_DEVICEINFO_V30 record{};
    const int id = NET_DVR_Login_V30("192.0.2.21", 8000, "admin", "Sample1Pass", &record);
    ASSERT_GE(id, 0) << NET_DVR_GetLastError();
    NET_DVR_JPEGPARA parameters{255, 0};
    std::vector<char> buffer(1 << 20);
    unsigned returned = 0;
    EXPECT_TRUE(NET_DVR_CaptureJPEGPicture_NEW(id, 1, &parameters, buffer.data(), buffer.size(), &returned));
    EXPECT_EQ(std::string(buffer.data(), returned), OrlanTest::readFile(sample + "/channel1.jpg"));
    NET_DVR_Logout_V30(id);
}

// A raw report as SADP hands it over, each text written without a terminator when it fills its field.
struct RawReport {
    tagSADP_DEVICE_INFO record;
    RawReport() { std::memset(&record, 0, sizeof record); }
    RawReport& text(char* field, std::size_t size, const std::string& value) {
        std::memcpy(field, value.data(), std::min(size, value.size()));
        return *this;
    }
};

RawReport report(const std::string& model, const std::string& oem, const std::string& mask) {
    RawReport raw;
    raw.text(raw.record.serialNumber, sizeof raw.record.serialNumber, "SN1");
    raw.text(raw.record.macAddress, sizeof raw.record.macAddress, "44-19-b6-00-00-09");
    raw.text(raw.record.ipv4Address, sizeof raw.record.ipv4Address, "192.0.2.30");
    raw.text(raw.record.ipv4SubnetMask, sizeof raw.record.ipv4SubnetMask, mask);
    raw.text(raw.record.deviceDescription, sizeof raw.record.deviceDescription, model);
    raw.text(raw.record.oemInfo, sizeof raw.record.oemInfo, oem);
    raw.record.devicePort = 8000;
    return raw;
}

TEST_F(Search, TurnsRawReportsIntoResultsByTheBrandMaskPortFlagAndActivationRules) {
    struct Case {
        const char* name;
        RawReport raw;
        std::string brand;
        unsigned short prefix;
    };
    Case cases[] = {
        {"OEM in capitals", report("DS-1", "NORVANE", "255.255.255.0"), "Norvane", 24},
        {"OEM capitalised", report("DS-1", "Norvane", "255.255.255.255"), "Norvane", 32},
        {"model YR-", report("YR-NVR08", "Hikvision", "255.255.254.0"), "Norvane", 23},
        {"model yr-", report("yr-NVR08", "Acme", "255.255.255.252"), "Hikvision", 30},
        {"empty mask", report("DS-1", "", ""), "Hikvision", 0},
        {"mask 0.0.0.0", report("DS-1", "", "0.0.0.0"), "Hikvision", 0},
        {"mask above 255", report("DS-1", "", "255.256.0.0"), "Hikvision", 0},
        {"mask in text", report("DS-1", "", "m=255.255.0.0;"), "Hikvision", 16},
        {"mask of 16 digits", report("DS-1", "", "1111111111111111"), "Hikvision", 0},
    };
    cases[0].raw.record.devicePort = 73536;
    cases[0].raw.record.firstFlags = 1;
    cases[0].raw.record.secondFlags = 1;
    cases[0].raw.record.activation = 1;
    // Texts that fill their fields: each read ends where the next member starts.
    cases[1].raw.text(cases[1].raw.record.serialNumber, 48, std::string(48, 'S'));
    cases[1].raw.text(cases[1].raw.record.softwareVersion, 148, std::string(148, 'V'));
    cases[1].raw.text(cases[1].raw.record.ipv4Gateway, 109, std::string(109, 'G'));
    DeviceSearch* search = make();
    search->Start();
    for (Case& c : cases)
        DeviceSearch::foundCallback(&c.raw.record, search);
    DeviceSearch::foundCallback(nullptr, search);
    DeviceSearch::foundCallback(&cases[0].raw.record, nullptr);
    ASSERT_TRUE(handler.waitFor("Found", std::size(cases), 10s));
    search->Stop();
    search->Destroy();
    const auto results = handler.results();
    ASSERT_EQ(results.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(results[i].brand, cases[i].brand);
        ASSERT_EQ(results[i].addresses.size(), 1u);
        EXPECT_EQ(results[i].addresses[0].prefixLength, cases[i].prefix);
    }
    EXPECT_EQ(results[0].port, 8000);
    EXPECT_EQ(results[0].protocols[1].port, 8000);
    EXPECT_EQ(results[0].protocols[2].port, 257);
    EXPECT_FALSE(results[0].activated);
    EXPECT_TRUE(results[1].activated);
    EXPECT_EQ(results[1].serialNumber, std::string(48, 'S'));
    EXPECT_EQ(results[1].macAddress, "44-19-b6-00-00-09");
    EXPECT_EQ(results[1].firmware, std::string(148, 'V'));
    EXPECT_EQ(results[1].gateway, std::string(109, 'G'));
}

class FilteredSearch : public Search {
protected:
    FilteredSearch() : Search(OrlanTest::SadpLibrary::Present, CAMERA_DESCRIPTION) {}
};

TEST_F(FilteredSearch, DeliversOnlyModelsOfItsOwnDescriptionWhenTheCameraDriverListsTypes) {
    DeviceSearch* search = make();
    search->Start();
    for (const char* model : {"DS-7608NI", "DS-7608NI-X", "ds-7608ni", "YR-NVR32"}) {
        RawReport raw = report(model, "", "255.255.255.0");
        DeviceSearch::foundCallback(&raw.record, search);
    }
    ASSERT_TRUE(handler.waitFor("Found", 2, 10s));
    search->Stop();
    search->Destroy();
    const auto results = handler.results();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].model, "DS-7608NI");
    EXPECT_EQ(results[1].model, "YR-NVR32");
    EXPECT_EQ(log.count("This device is not supported by NVR driver, model:DS-7608NI-X"), 1u);
    EXPECT_EQ(log.count("This device is not supported by NVR driver, model:ds-7608ni"), 1u);
}

TEST_F(Search, DeliversEveryModelWithoutTheCameraDescription) {
    DeviceSearch* search = make();
    search->Start();
    for (const char* model : {"DS-7608NI", "Unlisted-1"}) {
        RawReport raw = report(model, "", "255.255.255.0");
        DeviceSearch::foundCallback(&raw.record, search);
    }
    EXPECT_TRUE(handler.waitFor("Found", 2, 10s));
    search->Stop();
    search->Destroy();
}

class SearchWithoutSadp : public Search {
protected:
    SearchWithoutSadp() : Search(OrlanTest::SadpLibrary::Missing) {}
};

// The binding is process-wide: this test needs a process of its own, as ctest runs every test.
TEST_F(SearchWithoutSadp, RunsItsPeriodsFindsNothingAnswersEightAndLoadsTheLibraryLater) {
    writeWorld(worldOf({recorder("HK0001", "44-19-b6-00-00-01", "192.0.2.11")}));
    DeviceSearch* search = make();
    EXPECT_TRUE(log.contains("Can`t load SADP library, error = Can`t load " + folder.path() + "/libsadp.so"));
    search->Start();
    EXPECT_TRUE(handler.waitFor("SearchFinished", 2, 10s));
    DriverTest::ActionHandler action;
    QRN8::MMD::IpDeviceSearchResultEx device;
    device.serialNumber = "HK0001";
    search->ActivateDevice("", "pw", &device, &action);
    NvrTest::ConfigHandler config;
    search->GetDeviceConfig("", "", 1, &device, &config);
    EXPECT_TRUE(action.waitFor("Finished", 1, 10s));
    EXPECT_TRUE(config.waitFor("Failed", 1, 10s));
    search->Stop();
    search->Destroy();
    EXPECT_EQ(handler.count("Found"), 0u);
    ASSERT_EQ(action.reports().size(), 1u);
    EXPECT_EQ(action.reports().front().code, 8);
    ASSERT_EQ(config.reports().size(), 1u);
    EXPECT_EQ(config.reports().front().code, 8);

    std::filesystem::copy_file(OrlanTest::hikvisionNvrFolder() + "/libsadp.so", folder.file("libsadp.so"));
    NvrTest::SearchRecorder later;
    QRN8::GDRV::IDeviceSearch* again = module().CreateDeviceSearch(&later);
    again->Start();
    EXPECT_TRUE(later.waitFor("Found", 1, 10s));
    again->Stop();
    again->Destroy();
}

TEST_F(Search, ReportsMeetStopAndNoneComesAfterIt) {
    Json::Value world = worldOf({});
    for (int i = 0; i < 8; ++i)
        world["devices"].append(recorder("HK000" + std::to_string(i), "44-19-b6-00-00-0" + std::to_string(i),
                                         "192.0.2.1" + std::to_string(i)));
    writeWorld(world);
    DeviceSearch* search = make();
    for (int round = 0; round < 10; ++round) {
        search->Start();
        if (round % 2)
            handler.waitFor("Found", 1, 10s);
        search->Stop();
        const std::size_t seen = handler.count("Found");
        std::this_thread::yield();
        EXPECT_EQ(handler.count("Found"), seen);
    }
    search->Destroy();
}

TEST(SearchTables, MaskTextsAndPrefixLengths) {
    const struct {
        const char* mask;
        unsigned short prefix;
    } cases[] = {{"255.255.255.0", 24}, {"255.255.254.0", 23}, {"255.255.255.255", 32},
                 {"128.0.0.0", 1},      {"0.0.0.0", 0},        {"", 0},
                 {"255.255.255", 0},    {"300.0.0.0", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(HikvisionNvr::prefixFromMask(c.mask, 16), c.prefix);
    }
    EXPECT_EQ(HikvisionNvr::maskFromPrefix(0), "0.0.0.0");
    EXPECT_EQ(HikvisionNvr::maskFromPrefix(23), "255.255.254.0");
    EXPECT_EQ(HikvisionNvr::maskFromPrefix(32), "255.255.255.255");
    const struct {
        unsigned int sadp;
        long code;
    } errors[] = {{2000, 1},   {2005, 2816}, {2024, 265}, {2009, 257}, {2012, 256},
                  {2016, 256}, {2011, 3073}, {2001, 1},   {0, 1}};
    for (const auto& e : errors)
        EXPECT_EQ(HikvisionNvr::sadpErrorToCode(e.sadp), e.code) << e.sadp;
}

} // namespace
