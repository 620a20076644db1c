// The recorder device: what the login reads, the connection policy's retries,
// the recordings list and ids, and firmware upgrade over an injected poll.
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ManualClock.h"
#include "StorageContracts.h"
#include "hikvisionnvr/Device.h"
#include "hikvisionnvr/tests/NvrTestSupport.h"

namespace {

using namespace std::chrono_literals;
using HikvisionNvr::Device;
using NvrTest::recorder;
using NvrTest::worldOf;

class DeviceFixture : public NvrTest::ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        writeWorld(worldOf({recorder("HK0001", "44-19-b6-00-00-01", "192.0.2.11")}));
    }
    std::unique_ptr<Device, void (*)(Device*)> make(const char* model = "DS-7604NI") {
        auto* device = static_cast<Device*>(module().CreateDevice(&handler, "Hikvision", model, "V4.30.000"));
        return {device, [](Device* d) {
                    if (d)
                        d->Destroy();
                }};
    }
    void change(const std::function<void(Json::Value&)>& edit) {
        Json::Value value = readWorld();
        edit(value["devices"][0]);
        writeWorld(value);
    }
    bool connect(Device& device, const char* credentials = ":admin:Secret123") {
        device.Connect((std::string("192.0.2.11:8000") + credentials).c_str());
        return handler.waitFor("Connected", 1, 10s);
    }

    DriverTest::DeviceHandler handler;
};

TEST_F(DeviceFixture, LoginReadsTheTimeZoneAndTheFirstChannel) {
    const struct {
        int hours, minutes, analog, ip, start;
        int offset, startChannel;
    } cases[] = {{-3, 30, 0, 8, 33, -12600000, 33},
                 {5, 30, 0, 8, 33, 19800000, 33},
                 {0, 0, 16, 8, 33, 0, 1},
                 {1, 0, 0, 0, 33, 3600000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hours) + ":" + std::to_string(c.minutes));
        change([&](Json::Value& d) {
            d["timeZone"]["hours"] = c.hours;
            d["timeZone"]["minutes"] = c.minutes;
            d["channels"]["analog"] = c.analog;
            d["channels"]["ip"] = c.ip;
            d["channels"]["start"] = c.start;
        });
        handler.clear();
        auto device = make();
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->getLoginId(), -1);
        EXPECT_EQ(device->getStartChannel(), 1);
        EXPECT_EQ(device->getTimeZoneOffset(), 0);
        ASSERT_TRUE(connect(*device));
        EXPECT_GE(device->getLoginId(), 0);
        EXPECT_EQ(device->getTimeZoneOffset(), c.offset);
        EXPECT_EQ(device->getStartChannel(), c.startChannel);
        device->Disconnect();
    }
}

TEST_F(DeviceFixture, AFailedReconnectKeepsTheEarlierLoginAndRetries) {
    auto device = make();
    auto clock = std::make_shared<DriverTest::ManualClock>();
    device->setReconnectClock(clock);
    ASSERT_TRUE(connect(*device));
    const long first = device->getLoginId();
    device->Disconnect();
    // Not a refused password, which would be final: the recorder does not answer.
    change([](Json::Value& d) { d["failures"]["NET_DVR_Login_V30"] = 7; });
    device->Connect("192.0.2.11:8000:admin:Secret123");
    ASSERT_TRUE(handler.waitFor("Failed", 1, 10s));
    EXPECT_EQ(handler.reports().back().code, 256);
    EXPECT_EQ(device->getLoginId(), first);
    EXPECT_TRUE(log.contains("Cannot init connection: cannot login to device, with using \"NET_DVR_Login_V30\" Sdk "
                             "function, last error = 7"));
    ASSERT_TRUE(clock->waitScheduled());
    change([](Json::Value& d) { d.removeMember("failures"); });
    clock->advance(boost::posix_time::seconds(10));
    ASSERT_TRUE(handler.waitFor("Connected", 2, 10s));
    EXPECT_NE(device->getLoginId(), first);
    device->Disconnect();
}

// A refused user or password is the user's to mend, not the network's.
TEST_F(DeviceFixture, RefusedLoginsNameTheirCause) {
    const struct {
        const char* name;
        const char* connection;
        unsigned int error;
        long code;
    } cases[] = {{"unknown address", "192.0.2.99:8000:admin:Secret123", 7, 256},
                 {"other port", "192.0.2.11:8001:admin:Secret123", 7, 256},
                 {"wrong user", "192.0.2.11:8000:root:Secret123", 1, 265},
                 {"wrong password", "192.0.2.11:8000:admin:Secret124", 1, 265}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        handler.clear();
        auto device = make();
        device->Connect(c.connection);
        ASSERT_TRUE(handler.waitFor("Failed", 1, 10s));
        EXPECT_EQ(handler.reports().front().code, c.code);
        EXPECT_TRUE(log.contains("last error = " + std::to_string(c.error)));
        device->Disconnect();
    }
    change([](Json::Value& d) { d["activated"] = false; });
    handler.clear();
    auto device = make();
    device->Connect("192.0.2.11:8000:admin:Secret123");
    ASSERT_TRUE(handler.waitFor("Failed", 1, 10s));
    EXPECT_TRUE(log.contains("last error = " + std::to_string(NET_DVR_DEVICE_NOT_ACTIVATED)));
    device->Disconnect();
}

TEST_F(DeviceFixture, FindsTheTypeByModelWhenNoEntryListsTheFirmware) {
    auto byModel = std::unique_ptr<QRN8::GDRV::IDevice, void (*)(QRN8::GDRV::IDevice*)>(
        module().CreateDevice(&handler, "", "YR-NVR16", "V9.9"), [](QRN8::GDRV::IDevice* d) { d->Destroy(); });
    ASSERT_NE(byModel, nullptr);
    EXPECT_EQ(static_cast<Device*>(byModel.get())->deviceType()->videoSources.size(), 16u);
    EXPECT_EQ(module().CreateDevice(&handler, "", "DS-0000", "V4.30.000"), nullptr);
    EXPECT_EQ(module().CreateDevice(&handler, "", nullptr, nullptr), nullptr);
}

class Recordings : public DriverTest::ContractOf<QRN8::GDRV::IRecordingsInfoHandler>, public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void DataReady(QRN8::IContract* source, QRN8::GDRV::Storage::IRecordingInfoEnumerator* list) override {
        list->Reset();
        while (list->MoveNext()) {
            const auto* info = list->GetCurrent();
            ids.push_back(info->GetId());
            names.push_back(info->GetName());
            auto* tracks = info->GetTracks();
            tracks->Reset();
            while (tracks->MoveNext())
                trackIds.push_back(std::string(tracks->GetCurrent()->GetId()) + "/" +
                                   tracks->GetCurrent()->GetDescription() + "/" +
                                   std::to_string(tracks->GetCurrent()->GetMediaType()));
        }
        add("DataReady", source);
    }
    std::vector<std::string> ids, names, trackIds;
};

class OneRecording : public DriverTest::ContractOf<QRN8::GDRV::ISingleRecordingInfoHandler>,
                     public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void DataReady(QRN8::IContract* source, QRN8::GDRV::Storage::IRecordingInfo* info) override {
        id = info->GetId();
        add("DataReady", source);
    }
    std::string id;
};

TEST_F(DeviceFixture, ListsOneRecordingPerVideoSourceAndParsesRecordingIds) {
    auto device = make("DS-7604NI");
    auto* storage = static_cast<QRN8::GDRV::IStorageDevice*>(
        device->QueryContract(QRN8::contractKey<QRN8::GDRV::IStorageDevice>()));
    ASSERT_NE(storage, nullptr);
    Recordings all;
    storage->RequestRecordings(&all);
    EXPECT_EQ(all.ids, (std::vector<std::string>{"channel0", "channel1", "channel2", "channel3"}));
    EXPECT_EQ(all.names.back(), "Recording for channel #3");
    EXPECT_EQ(all.trackIds.front(), "video_track/Video track/1");
    storage->RequestRecordings(nullptr);
    const struct {
        const char* id;
        const char* answer;
    } cases[] = {
        {"channel2", "channel2"}, {"channel02", "channel2"}, {"channel3x", "channel3"}, {"channel4", nullptr},
        {"chan1", nullptr},       {"channel", nullptr},      {"channel-1", nullptr},    {"channel2147483648", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        OneRecording one;
        storage->RequestRecordingInfo(c.id, &one);
        ASSERT_EQ(one.reports().size(), 1u);
        if (c.answer) {
            EXPECT_EQ(one.id, c.answer);
        } else {
            EXPECT_EQ(one.reports().front().what, "Failed");
            EXPECT_EQ(one.reports().front().code, 10);
        }
    }
    EXPECT_TRUE(log.contains("Hikvision Fatal error : Could not parse recording id for obtain channel number. Passed "
                             "string = chan1"));
    EXPECT_EQ(HikvisionNvr::parseChannelNumberFromId("channel2147483647"), 2147483647);
    EXPECT_EQ(HikvisionNvr::parseChannelNumberFromId("channel4294967295"), -1);
    // Search and playback are offered; a recording source is not.
    QRN8::GDRV::IRecordingSearch* search = storage->CreateRecordingSearch("channel0");
    ASSERT_NE(search, nullptr);
    search->Destroy();
    QRN8::GDRV::IRecordingPlayback* playback = storage->CreateRecordingPlayback("channel0", nullptr, nullptr, nullptr);
    ASSERT_NE(playback, nullptr);
    playback->Destroy();
    EXPECT_EQ(storage->CreateRecordingSource("channel0", nullptr), nullptr);
}

TEST(NetTime, ConvertsFrameworkTimesToSdkRecordsAndBack) {
    const HikvisionNvr::NetTime time = HikvisionNvr::toNetTime(951782400123ull); // 2000-02-29 00:00:00.123
    EXPECT_EQ(time.year, 2000u);
    EXPECT_EQ(time.month, 2u);
    EXPECT_EQ(time.day, 29u);
    EXPECT_EQ(HikvisionNvr::fromNetTime(time), 951782400000ull);
    EXPECT_EQ(HikvisionNvr::fromNetTime(HikvisionNvr::toNetTime(253402300799000ull)), 253402300799000ull);
    EXPECT_THROW(HikvisionNvr::toNetTime(253402300800000ull), std::out_of_range);
}

class Upgrade : public DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        image = folder.write("firmware.dav", "image");
    }
    void states(std::initializer_list<int> sequence) {
        change([&](Json::Value& d) {
            d["upgrade"]["states"] = Json::Value(Json::arrayValue);
            for (int s : sequence)
                d["upgrade"]["states"].append(s);
            d["upgrade"]["firmwareAfter"] = "V4.40.000";
        });
    }
    std::unique_ptr<Device, void (*)(Device*)> connected() {
        auto device = make();
        device->setUpgradePollPeriod(boost::posix_time::milliseconds(20));
        EXPECT_TRUE(connect(*device));
        return device;
    }
    std::string image;
};

TEST_F(Upgrade, PollsTheStateUntilTheRecorderAnswers) {
    const struct {
        std::initializer_list<int> states;
        long code;
        const char* line;
    } cases[] = {{{2, 2, 1}, 0, "Upgrading complete"},
                 {{3}, 1, "Error: Upgrading firmware process failed: - 3"},
                 {{2, 4}, 1, "Error: Upgrading firmware process failed: - 4"},
                 {{5}, 1, "Error: Upgrading firmware process failed: - 5"},
                 {{6}, 1, "Error: Upgrading firmware process failed: - 6"},
                 {{0}, 1, "Error: Upgrading firmware process failed: - 0"},
                 {{2, -1}, 1, "Error : Upgrading failed - -1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        states(c.states);
        log.clear();
        handler.clear();
        auto device = connected();
        DriverTest::ActionHandler action;
        device->FirmwareUpgrade(image.c_str(), &action);
        ASSERT_TRUE(action.waitFor("Finished", 1, 10s));
        EXPECT_EQ(action.reports().front().code, c.code);
        EXPECT_EQ(action.reports().front().source, device->controlSource());
        EXPECT_TRUE(log.contains(c.line));
        device->Disconnect();
        EXPECT_EQ(action.reports().size(), 1u);
    }
    EXPECT_EQ(device(0)["firmware"].asString(), "V4.40.000");
}

TEST_F(Upgrade, FailsWithoutLoginOrReadableImage) {
    states({1});
    auto device = make();
    DriverTest::ActionHandler offline;
    device->FirmwareUpgrade(image.c_str(), &offline);
    ASSERT_TRUE(connect(*device));
    ASSERT_TRUE(offline.waitFor("Finished", 1, 10s));
    EXPECT_EQ(offline.reports().front().code, 1);
    DriverTest::ActionHandler unreadable;
    device->FirmwareUpgrade(folder.file("missing.dav").c_str(), &unreadable);
    ASSERT_TRUE(unreadable.waitFor("Finished", 1, 10s));
    EXPECT_EQ(unreadable.reports().front().code, 1);
    device->FirmwareUpgrade(image.c_str(), nullptr);
    DriverTest::ActionHandler reboot;
    auto* control = static_cast<QRN8::GDRV::IDeviceControl*>(
        device->QueryContract(QRN8::contractKey<QRN8::GDRV::IDeviceControl>()));
    control->Reboot(&reboot);
    ASSERT_EQ(reboot.reports().size(), 1u);
    EXPECT_EQ(reboot.reports().front().code, 8);
    device->Disconnect();
}

TEST_F(Upgrade, EndsEarlierPollingWithTwelveOnASecondUpgradeDisconnectAndDestruction) {
    states({2});
    auto device = connected();
    DriverTest::ActionHandler first;
    DriverTest::ActionHandler second;
    device->FirmwareUpgrade(image.c_str(), &first);
    device->FirmwareUpgrade(image.c_str(), &second);
    ASSERT_TRUE(first.waitFor("Finished", 1, 10s));
    EXPECT_EQ(first.reports().front().code, 12);
    device->Disconnect();
    ASSERT_EQ(second.reports().size(), 1u);
    EXPECT_EQ(second.reports().front().code, 12);

    handler.clear();
    ASSERT_TRUE(connect(*device));
    DriverTest::ActionHandler destroyed;
    device->FirmwareUpgrade(image.c_str(), &destroyed);
    device.reset();
    ASSERT_EQ(destroyed.reports().size(), 1u);
    EXPECT_EQ(destroyed.reports().front().code, 12);
}

TEST_F(DeviceFixture, GettersMeetALoginBeingReplaced) {
    auto device = make();
    auto clock = std::make_shared<DriverTest::ManualClock>();
    device->setReconnectClock(clock);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            const long id = device->getLoginId();
            EXPECT_GE(id, -1);
            EXPECT_GE(device->getStartChannel(), 1);
            std::this_thread::yield();
        }
    });
    for (int round = 0; round < 5; ++round) {
        handler.clear();
        ASSERT_TRUE(connect(*device));
        device->Disconnect();
    }
    done = true;
    reader.join();
}

} // namespace
