// In-test drivers: a device and channels that record what the host asked and
// report from threads the test starts, for the cases the test plug-in cannot
// produce on cue.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DebugOutput.h"
#include "DriverInfo.h"
#include "DriverModule.h"
#include "GrabberSupport.h"
#include "MultimediaFrames.h"
#include "StorageContracts.h"

namespace GrabberTest {

// Every bounded wait of a test ends within a short injected period.
class ShortWaits {
public:
    explicit ShortWaits(std::chrono::milliseconds limit = std::chrono::milliseconds(50))
        : previous_(QRN8::Grabber_3_0::waitLimit()) {
        QRN8::Grabber_3_0::setWaitLimit(limit);
    }
    ~ShortWaits() { QRN8::Grabber_3_0::setWaitLimit(previous_); }
    ShortWaits(const ShortWaits&) = delete;
    ShortWaits& operator=(const ShortWaits&) = delete;

private:
    std::chrono::milliseconds previous_;
};

using namespace QRN8;

// Every operation the host calls, in order.
class CallLog {
public:
    void add(const std::string& call) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
    }
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    int count(const std::string& call) const {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const std::string& c : calls_)
            n += c == call;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Counts what it hands out and what comes back; can be told to fail.
class CountingAllocator : public MFF::IAllocator {
public:
    void* allocate(unsigned int size) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failAfter_ == 0)
            return nullptr;
        if (failAfter_ > 0)
            --failAfter_;
        void* memory = ::operator new(size == 0 ? 1 : size);
        blocks_[memory] = size;
        ++allocations;
        return memory;
    }
    void free(void* memory) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (blocks_.erase(memory) != 1)
            ADD_FAILURE() << "freed twice or never allocated";
        ::operator delete(memory);
    }
    std::size_t outstanding() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return blocks_.size();
    }
    unsigned int sizeOf(void* memory) const { return blocks_.at(memory); }
    void failAfter(int count) { failAfter_ = count; }

    int allocations = 0;

private:
    mutable std::mutex mutex_;
    std::map<void*, unsigned int> blocks_;
    int failAfter_ = -1;
};

// A driver thread: runs its job at once and is joined by the destructor.
class DriverThread {
public:
    explicit DriverThread(std::function<void()> job) : thread_(std::move(job)) {}
    ~DriverThread() { join(); }
    void join() {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::thread thread_;
};

// Captures the debugger output while it lives.
class DebugCapture {
public:
    DebugCapture() {
        OrlanPlatform::setDebugOutputHook([this](const char* text) {
            std::lock_guard<std::mutex> lock(mutex_);
            texts_.push_back(text);
        });
    }
    ~DebugCapture() { OrlanPlatform::setDebugOutputHook({}); }
    std::vector<std::string> texts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }
    bool contains(const std::string& part) const {
        for (const std::string& text : texts())
            if (text.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// Answers the contracts it is given by key; everything else is null.
class ContractTable {
public:
    template <class T> void offer(T* object) { table_[contractKey<T>()] = static_cast<void*>(object); }
    void* find(const char* typeName) const {
        if (typeName == nullptr)
            return nullptr;
        auto found = table_.find(typeName);
        return found == table_.end() ? nullptr : found->second;
    }

private:
    std::map<std::string, void*> table_;
};

template <class Channel> class FakeChannelBase : public Channel {
public:
    FakeChannelBase(CallLog& log, const std::string& name) : log_(log), name_(name) { table.offer<Channel>(this); }

    void* QueryContract(const char* typeName) override { return table.find(typeName); }
    const void* QueryConstContract(const char* typeName) const override { return table.find(typeName); }

    ContractTable table;

protected:
    void record(const std::string& call) { log_.add(name_ + "." + call); }

    CallLog& log_;
    std::string name_;
};

// A video channel that records Start, Stop, snapshots and its Destroy.
class FakeVideoSource : public FakeChannelBase<GDRV::IVideoSource> {
public:
    using FakeChannelBase::FakeChannelBase;
    void Destroy() override {
        record("Destroy");
        delete this;
    }
    unsigned int GetChannelId() override { return 3; }
    void Start() override { record("Start"); }
    void Stop() override { record("Stop"); }
    void MakeSnapshot(GDRV::ISnapshotHandler* handler) override {
        record("MakeSnapshot");
        snapshotHandler = handler;
    }
    void BlockConfiguration(bool block) override { record(block ? "Block" : "Unblock"); }
    unsigned int GetStreamId() override { return 4; }

    GDRV::ISnapshotHandler* snapshotHandler = nullptr;
};

// A device whose creators hand out what the test prepared, and record every call.
class FakeDevice : public GDRV::IDevice {
public:
    explicit FakeDevice(CallLog& log) : log_(log) { table.offer<GDRV::IDevice>(this); }

    void* QueryContract(const char* typeName) override { return table.find(typeName); }
    const void* QueryConstContract(const char* typeName) const override { return table.find(typeName); }

    void Connect(const char* connectionString) override { log_.add(std::string("Connect ") + connectionString); }
    void Disconnect() override { log_.add("Disconnect"); }
    void Destroy() override {
        log_.add("device.Destroy");
        if (onDestroy)
            onDestroy();
        delete this;
    }
    GDRV::IVideoSource* CreateVideoSource(GDRV::IVideoSourceHandler* handler, unsigned int videoSource,
                                          unsigned int stream, MFF::IMultimediaFrameFactory* factory) override {
        log_.add("CreateVideoSource " + std::to_string(videoSource) + " " + std::to_string(stream));
        videoHandler = handler;
        lastFactory = factory;
        return takeVideo();
    }
    GDRV::IAudioSource* CreateAudioSource(GDRV::IAudioSourceHandler* handler, unsigned int index,
                                          MFF::IMultimediaFrameFactory* factory) override {
        log_.add("CreateAudioSource " + std::to_string(index));
        audioHandler = handler;
        lastFactory = factory;
        return take(audioSource);
    }
    GDRV::IAudioDestination* CreateAudioDestination(GDRV::IAudioDestinationHandler* handler,
                                                    unsigned int index) override {
        log_.add("CreateAudioDestination " + std::to_string(index));
        destinationHandler = handler;
        return take(audioDestination);
    }
    GDRV::IIODevice* CreateIODevice(GDRV::IIODeviceHandler* handler, unsigned int index) override {
        log_.add("CreateIODevice " + std::to_string(index));
        ioHandler = handler;
        return take(ioDevice);
    }
    GDRV::ITelemetry* CreateTelemetry(unsigned int index) override {
        log_.add("CreateTelemetry " + std::to_string(index));
        return take(telemetry);
    }
    GDRV::ISerialPort* CreateSerialPort(GDRV::ISerialPortHandler* handler, unsigned int index) override {
        log_.add("CreateSerialPort " + std::to_string(index));
        serialHandler = handler;
        return take(serialPort);
    }
    GDRV::IVideoAnalytics* CreateVideoAnalytics(GDRV::IVideoAnalyticsHandler* handler, unsigned int videoSource,
                                                const char* detectorId) override {
        log_.add("CreateVideoAnalytics " + std::to_string(videoSource) + " " + detectorId);
        analyticsHandler = handler;
        return take(analytics);
    }
    GDRV::IDeviceChannel* CreateTextEventSource(GDRV::IAsyncDeviceChannelHandler*, unsigned int) override {
        return nullptr;
    }
    GDRV::IUnit* CreateUnit(GDRV::IAsyncDeviceChannelHandler* handler, GDRV::IUnit* parent, const char* type,
                            const char* id) override {
        log_.add(std::string("CreateUnit ") + type + " " + id + (parent ? " child" : ""));
        return unitFactory ? unitFactory(handler, type, id) : nullptr;
    }

    template <class T> static T* take(T*& prepared) {
        T* result = prepared;
        prepared = nullptr;
        return result;
    }
    GDRV::IVideoSource* takeVideo() {
        if (videoSources.empty())
            return nullptr;
        GDRV::IVideoSource* result = videoSources.front();
        videoSources.erase(videoSources.begin());
        return result;
    }

    ContractTable table;
    std::vector<GDRV::IVideoSource*> videoSources; // handed out in order, then null
    GDRV::IAudioSource* audioSource = nullptr;
    GDRV::IAudioDestination* audioDestination = nullptr;
    GDRV::IIODevice* ioDevice = nullptr;
    GDRV::ITelemetry* telemetry = nullptr;
    GDRV::ISerialPort* serialPort = nullptr;
    GDRV::IVideoAnalytics* analytics = nullptr;
    std::function<GDRV::IUnit*(GDRV::IAsyncDeviceChannelHandler*, const char*, const char*)> unitFactory;
    std::function<void()> onDestroy;

    GDRV::IVideoSourceHandler* videoHandler = nullptr;
    GDRV::IAudioSourceHandler* audioHandler = nullptr;
    GDRV::IAudioDestinationHandler* destinationHandler = nullptr;
    GDRV::IIODeviceHandler* ioHandler = nullptr;
    GDRV::ISerialPortHandler* serialHandler = nullptr;
    GDRV::IVideoAnalyticsHandler* analyticsHandler = nullptr;
    MFF::IMultimediaFrameFactory* lastFactory = nullptr;

private:
    CallLog& log_;
};

// A driver description with one device type: video source 0 with streams 0
// and 1 (stream 1 names no definition), audio, I/O, serial, telemetry,
// detector and unit references.
inline void describe(GDRV::DriverInfo& driver) {
    driver.name = "Orlan.Fake";
    driver.videoCodecs["mjpeg"].name = "MJPEG";
    driver.videoSources["vs0"];
    driver.videoStreamings["main"].codecs = {"mjpeg"};
    driver.audioCodecs["g711"].name = "G711";
    driver.audioSources["mic"].codecs = {"g711"};
    driver.audioSources["mute"].codecs = {"none"};
    driver.audioDestinations["speaker"];
    driver.ioDevices["io"];
    driver.serialPorts["rs485"];
    driver.telemetries["ptz"];
    driver.detectors["motion"].id = "motion";
    GDRV::UnitInfo zone;
    zone.id = "zone";
    zone.operations["calibrate"].id = "calibrate";
    driver.units["zone"] = zone;
    GDRV::UnitInfo lamp;
    lamp.id = "lamp";
    driver.units["lamp"] = lamp;
    GDRV::DeviceInfo type;
    GDRV::VideoSourceRef source;
    source.id = "vs0";
    source.streamings = {"main", "missing"};
    source.detectors = {"motion"};
    type.videoSources = {source};
    GDRV::VideoSourceRef bare;
    bare.id = "vs0";
    bare.streamings = {"main"};
    type.videoSources.push_back(bare);
    type.audioSources = {"mic", "mute"};
    type.audioDestinations = {"speaker"};
    type.ioDevices = {"io"};
    type.serialPorts = {"rs485"};
    type.telemetries = {"ptz"};
    GDRV::UnitRef zoneRef;
    zoneRef.id = "zone";
    GDRV::UnitRef lampRef;
    lampRef.id = "lamp";
    zoneRef.children = {lampRef};
    type.units = {zoneRef, lampRef};
    driver.devices = {type};
}

} // namespace GrabberTest
