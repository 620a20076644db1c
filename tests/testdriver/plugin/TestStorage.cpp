/*
 * Turns the "storage" section into a storage device that can play one RTSP recording and refuses
 * listings, searches and sources. The section is kept as an optional scenario, and each device
 * made from it takes its own copy, so a later load affects only devices made afterwards. A device
 * runs one thread over its I/O context and lends that context and its logger owner to the
 * playbacks it creates. Playbacks must therefore be gone before the device is.
 */
#include "TestStorage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "ErrorCodes.h"
#include "LoggerHelper.h"
#include "RecordingPlaybackRTSP.h"
#include "Scenario.h"
#include "TestDriver.h"

namespace TestDriver {

using namespace QRN8;

namespace {

struct StorageScenario {
    std::string url;
    // Framework time stamp of the recording's start; a playback with no seek plays from here.
    std::uint64_t origin = 0;
    std::string transport = "udp";
};
std::optional<StorageScenario> g_storage;

void readStorage(const Json::Value& section) {
    // Cleared before anything is parsed: a missing section, or one that throws below, leaves no
    // storage at all, not the previous one.
    g_storage.reset();
    if (section.isNull())
        return;
    expectKeys(section, "storage", {"url", "origin", "transport"});
    StorageScenario parsed;
    parsed.url = text(section, "url", "");
    if (section.isMember("origin")) {
        if (!section["origin"].isIntegral())
            throw ScenarioError("storage.origin: a number of milliseconds is expected");
        parsed.origin = section["origin"].asUInt64();
    }
    parsed.transport = text(section, "transport", "udp");
    // Checking the name at load time lets requestRTSPParams convert it again later without
    // handling an unknown transport.
    if (Utility::RTSPClient::getTransportProtocol(parsed.transport.c_str()) == Utility::RTSPClient::UNKNOWN_TRANSPORT)
        throw ScenarioError("storage.transport: unknown transport " + parsed.transport);
    g_storage = parsed;
}
ScenarioSection storageSection("storage", readStorage);

// Plays the scenario's URL from wherever the base wants to play.
class Playback : public Utility::RecordingPlaybackRTSP {
public:
    Playback(const std::string& id, LoggerOwner* parent, boost::asio::io_context& io,
             MFF::IMultimediaFrameFactory* factory, GDRV::Storage::ITrackIdEnumerator& tracks,
             GDRV::IRecordingPlaybackHandler* handler, const StorageScenario& storage)
        : RecordingPlaybackRTSP(id, parent, io, factory, tracks, handler), storage_(storage) {}

protected:
    // Answers at once, inside the request. A seek time of 0 counts as no seek: with an origin of
    // 5000, a seek time of 0 plays from 5000 and one of 8000 plays from 8000.
    void requestRTSPParams(const ParamsAnswer& answer) override {
        RTSPParams params;
        params.url = storage_.url;
        params.transport = Utility::RTSPClient::getTransportProtocol(storage_.transport.c_str());
        params.timeToPlay = seekTime() != 0 ? seekTime() : storage_.origin;
        answer(0, params);
    }

private:
    StorageScenario storage_;
};

class Storage : public GDRV::IStorageDevice {
public:
    explicit Storage(const StorageScenario& storage)
        : storage_(storage), work_(io_.get_executor()), thread_([this] { io_.run(); }) {}
    // Playbacks are destroyed by their host before the camera goes.
    ~Storage() override {
        // The guard keeps run() from returning while the context is idle. It must be dropped
        // before the join, which would otherwise wait forever.
        work_.reset();
        thread_.join();
    }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        return isContractKey<GDRV::IStorageDevice>(name) ? this : nullptr;
    }
    void RequestRecordings(GDRV::IRecordingsInfoHandler* handler) override {
        if (handler)
            handler->Failed(this, ERR_UNSUPPORTED);
    }
    void RequestRecordingInfo(const char*, GDRV::ISingleRecordingInfoHandler* handler) override {
        if (handler)
            handler->Failed(this, ERR_UNSUPPORTED);
    }
    GDRV::IRecordingSearch* CreateRecordingSearch(const char*) override { return nullptr; }
    GDRV::IRecordingSource* CreateRecordingSource(const char*, MFF::IMultimediaFrameFactory*) override {
        return nullptr;
    }
    GDRV::IRecordingPlayback* CreateRecordingPlayback(const char* recordingId, MFF::IMultimediaFrameFactory* factory,
                                                      GDRV::Storage::ITrackIdEnumerator* tracks,
                                                      GDRV::IRecordingPlaybackHandler* handler) override {
        // The id is recorded and passed on but does not select anything: every id plays the
        // scenario's URL. A null id becomes an empty one, while null tracks are refused, because
        // the playback takes them by reference.
        const std::string id = recordingId ? recordingId : "";
        probe("storage.CreateRecordingPlayback", id);
        if (tracks == nullptr)
            return nullptr;
        return new Playback(id, &owner_, io_, factory, *tracks, handler, storage_);
    }

private:
    StorageScenario storage_;
    LoggerOwner owner_{g_logger, "storage"};
    // The order of these members matters: the guard and the thread both use the context from their
    // construction on, so it must be declared before them, with the thread last.
    boost::asio::io_context io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::thread thread_;
};

} // namespace

std::unique_ptr<GDRV::IStorageDevice> createStorage() {
    if (!g_storage)
        return nullptr;
    return std::unique_ptr<GDRV::IStorageDevice>(new Storage(*g_storage));
}

} // namespace TestDriver
