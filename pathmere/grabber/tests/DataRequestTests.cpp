#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "DataHandlers.h"
#include "Fakes.h"
#include "Grabber.h"

namespace {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;
using namespace GrabberTest;

// Storage and device control that keep the handlers of their requests.
struct FakeStorage : GDRV::IStorageDevice,
                     GDRV::IDeviceControl,
                     GDRV::IDeviceSerialNumberProvider,
                     IDefaultPropertiesSetter {
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    void RequestRecordings(GDRV::IRecordingsInfoHandler* handler) override { recordings = handler; }
    void RequestRecordingInfo(const char* id, GDRV::ISingleRecordingInfoHandler* handler) override {
        recordingId = id;
        single = handler;
    }
    GDRV::IRecordingSearch* CreateRecordingSearch(const char*) override { return nullptr; }
    GDRV::IRecordingSource* CreateRecordingSource(const char*, MFF::IMultimediaFrameFactory*) override {
        return nullptr;
    }
    GDRV::IRecordingPlayback* CreateRecordingPlayback(const char*, MFF::IMultimediaFrameFactory*,
                                                      GDRV::Storage::ITrackIdEnumerator*,
                                                      GDRV::IRecordingPlaybackHandler*) override {
        return nullptr;
    }
    void Reboot(IAsyncActionHandler*) override {}
    void SoftwareDefault(IAsyncActionHandler*) override {}
    void FactoryDefault(IAsyncActionHandler*) override {}
    void FirmwareUpgrade(const char*, IAsyncActionHandler*) override {}
    void GetSystemDateTime(GDRV::IGetSystemDateTimeHandler* handler) override { dateTime = handler; }
    void SetSystemDateTime(const GDRV::ISystemDateAndTimeInfo&, IAsyncActionHandler*) override {}
    void GetNTPServer(GDRV::IGetNTPServerHandler* handler) override { ntp = handler; }
    void SetNTPServer(const GDRV::INTPServerInfo&, IAsyncActionHandler*) override {}
    void GetNetworkParams(GDRV::IGetNetworkParamsHandler* handler) override { network = handler; }
    void SetNetworkParams(const GDRV::INetworkParamsInfo&, IAsyncActionHandler*) override {}
    void RequestSerialNumber(GDRV::IDeviceSerialNumberHandler* handler) override { serial = handler; }
    void SetDefaultProperties(IDynamicParametersHandler* handler) override { defaults = handler; }

    GDRV::IRecordingsInfoHandler* recordings = nullptr;
    GDRV::ISingleRecordingInfoHandler* single = nullptr;
    std::string recordingId;
    GDRV::IGetSystemDateTimeHandler* dateTime = nullptr;
    GDRV::IGetNTPServerHandler* ntp = nullptr;
    GDRV::IGetNetworkParamsHandler* network = nullptr;
    GDRV::IDeviceSerialNumberHandler* serial = nullptr;
    IDynamicParametersHandler* defaults = nullptr;
};

class DataRequestTest : public testing::Test {
protected:
    DataRequestTest() {
        describe(driver);
        grabber = boost::make_shared<Grabber>(&driver.devices[0], &driver);
        device = new FakeDevice(log);
        grabber->setDevice(device);
    }
    void offerAll() {
        device->table.offer<GDRV::IStorageDevice>(&storage);
        device->table.offer<GDRV::IDeviceControl>(&storage);
        device->table.offer<GDRV::IDeviceSerialNumberProvider>(&storage);
        device->table.offer<IDefaultPropertiesSetter>(&storage);
    }

    GDRV::DriverInfo driver;
    CallLog log;
    boost::shared_ptr<Grabber> grabber;
    FakeDevice* device;
    FakeStorage storage;
};

TEST_F(DataRequestTest, MissingContractsAnswerUnsupportedWithEmptyValues) {
    std::vector<std::string> heard;
    grabber->getNTPServer([&](long code, const MMD::NTPServerInfo& info) {
        heard.push_back(std::to_string(code) + " ntp '" + info.GetAddress() + "' " + std::to_string(info.GetPort()));
    });
    grabber->getNetworkParams([&](long code, const MMD::NetworkParamsInfo& info) {
        heard.push_back(std::to_string(code) + " gateway '" + info.GetGateway() + "'");
    });
    grabber->getUsers([&](long code, GDRV::IUsersEnumerator* users) {
        heard.push_back(std::to_string(code) + (users && users->IsEmpty() ? " no users" : " ?"));
        users->Destroy();
    });
    grabber->getApplicationsList([&](long code, GDRV::IApplicationsEnumerator* applications) {
        heard.push_back(std::to_string(code) + (applications && applications->IsEmpty() ? " no apps" : " ?"));
        applications->Destroy();
    });
    grabber->requestRecordingsInfo(
        [&](long code, const RecordingInfoList& list) {
            heard.push_back(std::to_string(code) + " recordings " + std::to_string(list.size()));
        },
        -1);
    grabber->requestRecordingInfo("r1", [&](long code, const Utility::RecordingInfo& info) {
        heard.push_back(std::to_string(code) + " recording '" + info.GetId() + "'");
    });
    grabber->createRecording([&](long code, std::int32_t value) {
        heard.push_back(std::to_string(code) + " created " + std::to_string(value));
    });
    grabber->requestSerialNumber([&](long code, const std::string& serial) {
        heard.push_back(std::to_string(code) + " serial '" + serial + "'");
    });
    grabber->setDefaultProperties([&](long code, const std::string& json) {
        heard.push_back(std::to_string(code) + " defaults '" + json + "'");
    });
    EXPECT_EQ(heard,
              (std::vector<std::string>{"8 ntp '' 0", "8 gateway ''", "8 no users", "8 no apps", "8 recordings 0",
                                        "8 recording ''", "8 created 0", "8 serial ''", "8 defaults ''"}));
    EXPECT_THROW(grabber->getNTPServer({}), std::invalid_argument);
}

// A network record whose address list holds a null element between two addresses.
struct GappedParams : GDRV::INetworkParamsInfo {
    struct Addresses : GDRV::IPrefixedIPAddressEnumerator {
        void* QueryContract(const char*) override { return nullptr; }
        const void* QueryConstContract(const char*) const override { return nullptr; }
        bool MoveNext() override { return ++position <= 3; }
        void Reset() override { position = 0; }
        GDRV::IPrefixedIPAddress* GetCurrent() const override {
            if (position == 1)
                return &first;
            if (position == 3)
                return &second;
            return nullptr;
        }
        int position = 0;
        mutable MMD::PrefixedIPAddress first{"192.0.2.10", 24};
        mutable MMD::PrefixedIPAddress second{"198.51.100.7", 16};
    };
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    const char* GetGateway() const override { return "192.0.2.1"; }
    int GetDhcpMode() const override { return 1; }
    GDRV::IPrefixedIPAddressEnumerator* GetAddresses() const override { return &addresses; }
    GDRV::INetworkProtocolEnumerator* GetProtocols() const override { return nullptr; }
    mutable Addresses addresses;
};

TEST_F(DataRequestTest, AnswersAreCopiedBeforeTheCallbackRuns) {
    offerAll();
    std::vector<std::string> addresses;
    grabber->getNetworkParams([&](long code, const MMD::NetworkParamsInfo& info) {
        EXPECT_EQ(code, 0);
        EXPECT_STREQ(info.GetGateway(), "192.0.2.1");
        auto* list = info.GetAddresses();
        list->Reset();
        while (list->MoveNext())
            addresses.push_back(list->GetCurrent()->GetAddress());
    });
    ASSERT_NE(storage.network, nullptr);
    {
        GappedParams params;
        DriverThread([&] { storage.network->DataReady(device, params); });
    }
    EXPECT_EQ(addresses, (std::vector<std::string>{"192.0.2.10", "198.51.100.7"}));

    long failure = 0;
    grabber->getSystemDateTime([&](long code, const MMD::SystemDateAndTimeInfo& info) {
        failure = code;
        EXPECT_STREQ(info.GetDateTime(), "");
    });
    storage.dateTime->Failed(device, 257);
    EXPECT_EQ(failure, 257);

    std::string serial = "unset";
    grabber->requestSerialNumber([&](long code, const std::string& text) {
        EXPECT_EQ(code, 0);
        serial = text;
    });
    EXPECT_EQ(storage.serial->QueryContract(contractKey<GDRV::IDeviceSerialNumberHandler>()), storage.serial);
    EXPECT_EQ(storage.serial->QueryContract(contractKey<IContract>()), nullptr);
    storage.serial->SerialNumberReady(0, nullptr);
    EXPECT_EQ(serial, "");

    std::string json;
    grabber->setDefaultProperties([&](long, const std::string& text) { json = text; });
    const char unterminated[] = {'{', '}', 'x'};
    storage.defaults->Finished(device, unterminated, 2);
    EXPECT_EQ(json, "{}");
}

// A recording list of three recordings, the second null, each with two tracks.
struct Recordings : GDRV::Storage::IRecordingInfoEnumerator {
    Recordings() {
        for (const char* id : {"a", "b"}) {
            auto recording = boost::make_shared<Utility::RecordingInfo>();
            recording->setId(id);
            recording->setName(std::string("name ") + id);
            recording->setTimeRange({10, 20});
            recording->addTrack(Utility::TrackInfo("video", "Video track", GDRV::Storage::TRACK_MEDIA_VIDEO));
            recording->addTrack(Utility::TrackInfo("audio", "Audio track", GDRV::Storage::TRACK_MEDIA_AUDIO));
            items.push_back(recording);
        }
        items.insert(items.begin() + 1, nullptr);
    }
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    bool MoveNext() override { return enumerator.MoveNext(); }
    void Reset() override { enumerator.Reset(); }
    GDRV::Storage::IRecordingInfo* GetCurrent() const override { return enumerator.GetCurrent(); }

    std::vector<boost::shared_ptr<Utility::RecordingInfo>> items;
    Utility::BasicEnumeratorImpl<GDRV::Storage::IRecordingInfoEnumerator,
                                 std::vector<boost::shared_ptr<Utility::RecordingInfo>>>
        enumerator{&items};
};

TEST_F(DataRequestTest, RecordingListsAreCopiedInOrderWithoutNullElements) {
    offerAll();
    RecordingInfoList copies;
    grabber->requestRecordingsInfo([&](long, const RecordingInfoList& list) { copies = list; }, -1);
    ASSERT_NE(storage.recordings, nullptr);
    EXPECT_NE(storage.recordings->QueryContract(contractKey<GDRV::IRecordingsInfoHandler>()), nullptr);
    EXPECT_EQ(storage.recordings->QueryContract(contractKey<GDRV::IRecordingsInfoHandler2>()), nullptr);
    {
        Recordings recordings;
        storage.recordings->DataReady(device, &recordings);
    }
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_STREQ(copies[0]->GetId(), "a");
    EXPECT_STREQ(copies[1]->GetName(), "name b");
    EXPECT_EQ(copies[1]->GetTimeRange()->end, 20u);
    GDRV::Storage::ITrackInfoEnumerator* tracks = copies[0]->GetTracks();
    EXPECT_EQ(tracks->GetCurrent(), nullptr);
    ASSERT_TRUE(tracks->MoveNext());
    EXPECT_STREQ(tracks->GetCurrent()->GetId(), "video");
    ASSERT_TRUE(tracks->MoveNext());
    EXPECT_EQ(tracks->GetCurrent()->GetMediaType(), GDRV::Storage::TRACK_MEDIA_AUDIO);
    EXPECT_FALSE(tracks->MoveNext());
    EXPECT_STREQ(tracks->GetCurrent()->GetId(), "audio");
    tracks->Reset();
    EXPECT_EQ(tracks->GetCurrent(), nullptr);
    EXPECT_EQ(tracks->QueryContract(contractKey<GDRV::IBasicEnumerator>()), nullptr);

    grabber->requestRecordingsInfo([&](long, const RecordingInfoList&) {}, 5);
    auto* second = static_cast<GDRV::IRecordingsInfoHandler2*>(
        storage.recordings->QueryContract(contractKey<GDRV::IRecordingsInfoHandler2>()));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetRequestValue(), 5);
    EXPECT_NE(storage.recordings->QueryContract(contractKey<IEventHandler>()), nullptr);
    storage.recordings->Failed(device, 1);

    std::string id;
    grabber->requestRecordingInfo("b", [&](long, const Utility::RecordingInfo& info) { id = info.GetId(); });
    EXPECT_EQ(storage.recordingId, "b");
    {
        Recordings recordings;
        storage.single->DataReady(device, recordings.items[2].get());
    }
    EXPECT_EQ(id, "b");
}

TEST(UsersEnumerator, WalksItsUsersAfterReset) {
    auto* users = new MMD::UsersEnumerator;
    EXPECT_TRUE(users->IsEmpty());
    users->add(MMD::User("anna", "secret", 1));
    users->add(MMD::User("bob", "other", 2));
    users->Reset();
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(users->GetCurrent(), nullptr);
        ASSERT_TRUE(users->MoveNext());
        EXPECT_STREQ(users->GetCurrent()->GetName(), "anna");
        ASSERT_TRUE(users->MoveNext());
        EXPECT_EQ(users->GetCurrent()->GetAccessLevel(), 2);
        EXPECT_FALSE(users->MoveNext());
        users->Reset();
    }
    EXPECT_EQ(users->QueryContract(contractKey<MMD::UsersEnumerator>()), users);
    EXPECT_EQ(users->QueryContract(contractKey<GDRV::IBasicEnumerator>()), nullptr);
    users->Destroy();
}

} // namespace
