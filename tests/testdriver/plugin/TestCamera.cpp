// The test driver's camera: a device type with video source 0 / stream 0 whose
// device connects at once, takes firmware upgrades and application uploads,
// and answers snapshots from its own thread, as the scenario's "device" section
// chooses. Every request is recorded in the probe.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DriverInfo.h"
#include "ErrorCodes.h"
#include "MultimediaFrames.h"
#include "Scenario.h"
#include "TestDriver.h"
#include "TestProbe.h"
#include "TestStorage.h"
#include "TimeStamp.h"
#include "Worker.h"

namespace TestDriver {

using namespace QRN8;

namespace {

// How one camera behaves, as parsed from the scenario. The defaults below are what a scenario
// without a "device" section gives, because readDevice starts from a default-constructed object.
// Cameras and their video channels keep copies, so a copy already taken doesn't change at the next
// load.
struct CameraScenario {
    std::string connect = "ok"; // "ok", "fail" (Failed with connectCode) or "silent"
    int connectCode = 256;
    bool disconnectReport = true; // false: Disconnect reports nothing
    int firmwareCode = 0;
    int uploadCode = 0;
    std::string snapshot = "frame"; // "frame", "failed" or "empty"
    int snapshotCode = ERR_UNSUPPORTED;
    // Size in bytes of the generated picture; zero is accepted and gives an empty one, a negative
    // number fails the load.
    int frameSize = 1024;
    // When set, a "frame" snapshot holds this file's bytes instead.
    std::string snapshotFile;
    bool deviceControl = true;
    bool applications = true;
    bool videoSource = true;
};

// The camera for addresses "byAddress" doesn't name. A Camera copies it at construction, before it
// knows which address it will connect to.
CameraScenario g_camera;

// The accepted keys; expectKeys gets this list for a "byAddress" entry. A new setting needs its
// key here, a field in CameraScenario and a line in readCamera, or it is refused or dropped.
const std::vector<std::string> CAMERA_KEYS = {"connect",           "connectCode",  "disconnect",   "FirmwareUpgrade",
                                              "UploadApplication", "snapshot",     "snapshotCode", "frameSize",
                                              "deviceControl",     "applications", "videoSource",  "snapshotFile"};
// The section itself is a camera and may name other addresses' cameras.
const std::vector<std::string> DEVICE_KEYS = [] {
    // CAMERA_KEYS is defined above in the same file, so it is already built when this initialiser
    // runs; moving it below would copy an unbuilt vector. Since "byAddress" is added just to this
    // copy, an entry of "byAddress" can't hold another "byAddress".
    std::vector<std::string> keys = CAMERA_KEYS;
    keys.push_back("byAddress");
    return keys;
}();

// Missing keys keep the values of base.
CameraScenario readCamera(const Json::Value& section, const CameraScenario& base) {
    // Starts from the struct's defaults, not from base, so a field without a line here would
    // silently lose the value inherited from base.
    CameraScenario parsed;
    parsed.connect = text(section, "connect", base.connect);
    if (parsed.connect != "ok" && parsed.connect != "fail" && parsed.connect != "silent")
        throw ScenarioError("device.connect: ok, fail or silent");
    parsed.connectCode = number(section, "connectCode", base.connectCode);
    // The scenario uses a word and the struct a bool, so base is turned back into its word to
    // serve as the fallback. A base of false becomes "silent", passes the check and ends as false
    // again.
    const std::string disconnect = text(section, "disconnect", base.disconnectReport ? "report" : "silent");
    if (disconnect != "report" && disconnect != "silent")
        throw ScenarioError("device.disconnect: report or silent");
    parsed.disconnectReport = disconnect == "report";
    parsed.firmwareCode = number(section, "FirmwareUpgrade", base.firmwareCode);
    parsed.uploadCode = number(section, "UploadApplication", base.uploadCode);
    parsed.snapshot = text(section, "snapshot", base.snapshot);
    if (parsed.snapshot != "frame" && parsed.snapshot != "failed" && parsed.snapshot != "empty")
        throw ScenarioError("device.snapshot: frame, failed or empty");
    parsed.snapshotCode = number(section, "snapshotCode", base.snapshotCode);
    parsed.frameSize = number(section, "frameSize", base.frameSize);
    if (parsed.frameSize < 0)
        throw ScenarioError("device.frameSize: not negative");
    parsed.snapshotFile = text(section, "snapshotFile", base.snapshotFile);
    parsed.deviceControl = flag(section, "deviceControl", base.deviceControl);
    parsed.applications = flag(section, "applications", base.applications);
    parsed.videoSource = flag(section, "videoSource", base.videoSource);
    return parsed;
}

// The cameras of the addresses "byAddress" names differ from the section's own.
std::map<std::string, CameraScenario> g_cameraByAddress;

// Parses into locals and replaces both globals at the end, so a ScenarioError thrown halfway
// leaves the cameras of the previous load in place.
void readDevice(const Json::Value& section) {
    expectKeys(section, "device", DEVICE_KEYS);
    // The base is a fresh CameraScenario and not g_camera, so nothing carries over from an earlier
    // load.
    const CameraScenario parsed = readCamera(section, CameraScenario());
    std::map<std::string, CameraScenario> byAddress;
    // The section is null when the scenario lacks it, hence the type check before the member
    // lookup.
    if (section.isObject() && section.isMember("byAddress")) {
        const Json::Value& addresses = section["byAddress"];
        if (!addresses.isObject())
            throw ScenarioError("device.byAddress: an object");
        for (const std::string& address : addresses.getMemberNames()) {
            expectKeys(addresses[address], "device.byAddress", CAMERA_KEYS);
            // An entry inherits from the section around it, not from the built-in defaults. With
            // "connect": "fail" and "connectCode": 5 in the section and just "connectCode": 7
            // under "camA", camA fails with 7 and other addresses fail with 5.
            byAddress[address] = readCamera(addresses[address], parsed);
        }
    }
    // Assigned together, even when "byAddress" is absent: the map is then empty, which clears the
    // addresses of the previous load.
    g_camera = parsed;
    g_cameraByAddress = byAddress;
}

ScenarioSection deviceSection("device", readDevice);

// Writes an address as text, so that a test can match a handler, factory or frame it holds against
// the probe's record.
std::string pointer(const void* address) {
    return TestProbe::pointerText(address);
}

// The video channel: snapshots are answered on the device's thread.
class CameraVideo : public GDRV::IVideoSource {
public:
    // The worker is borrowed from the Camera that creates this channel, so the channel must not
    // post to it after that device is destroyed. The scenario is copied as it stands at creation,
    // which includes what Connect chose for the address.
    CameraVideo(Utility::Worker& worker, MFF::IMultimediaFrameFactory* factory, unsigned int channel, unsigned int stream,
                const CameraScenario& camera)
        : worker_(worker), factory_(factory), channel_(channel), stream_(stream), camera_(camera) {}

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        return answerContracts<ContractsAs<GDRV::IVideoSource, GDRV::IVideoSource, GDRV::IDeviceChannel>>(this, name);
    }
    void Destroy() override {
        probe("video.Destroy");
        delete this;
    }
    unsigned int GetChannelId() override { return channel_; }
    // Start and Stop are recorded and nothing more: no frames flow from this channel except as
    // answers to MakeSnapshot.
    void Start() override { probe("video.Start"); }
    void Stop() override { probe("video.Stop"); }
    void MakeSnapshot(GDRV::ISnapshotHandler* handler) override {
        probe("video.MakeSnapshot", pointer(handler));
        // The posted task takes copies and reads no member of the channel, because the host may
        // destroy the channel before the answer is due. The pointer self is merely handed to the
        // handler to say which source answers.
        const CameraScenario answer = camera_;
        MFF::IMultimediaFrameFactory* factory = factory_;
        GDRV::IVideoSource* self = this;
        worker_.post([answer, factory, handler, self] {
            // Waits on the worker's thread, so a held gate delays the answer without blocking the
            // caller of MakeSnapshot.
            gate("video.MakeSnapshot");
            if (answer.snapshot == "failed") {
                // Returns at once, so a request gets either Failed or SnapshotTaken and not both.
                handler->Failed(self, answer.snapshotCode);
                return;
            }
            // Stays null for "empty", and also for "frame" when there is no factory or the factory
            // returns null. The handler then gets SnapshotTaken with a null frame, not Failed.
            MFF::ICompressedBuffer* frame = nullptr;
            if (answer.snapshot == "frame") {
                std::string picture;
                if (!answer.snapshotFile.empty()) {
                    // A file that can't be opened raises no error here; it reads as zero bytes and
                    // a frame of size 0 is requested.
                    std::ifstream file(answer.snapshotFile, std::ios::binary);
                    picture.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
                } else {
                    // A repeating byte pattern a test can predict: byte i holds i modulo 256, so
                    // byte 255 is 0xFF, byte 256 is 0 again and byte 300 is 44. The default 1024
                    // bytes are four full rounds.
                    for (int i = 0; i < answer.frameSize; ++i)
                        picture += static_cast<char>(i);
                }
                // As the recorder driver does: the JPEG picture as a key frame.
                frame = factory ? factory->AllocateCompressedFrame("MJPEG", static_cast<unsigned int>(picture.size()),
                                                                   Utility::timeStamp(), true)
                                : nullptr;
                if (frame)
                    std::copy(picture.begin(), picture.end(), frame->GetData());
                // Recorded before the handler is called, so the frame's address is already in the
                // probe when the host receives the frame.
                probe("video.Frame", pointer(frame));
            }
            handler->SnapshotTaken(self, frame);
        });
    }
    void BlockConfiguration(bool) override {}
    unsigned int GetStreamId() override { return stream_; }

private:
    // Owned by the Camera; the other pointers here are borrowed too, and Destroy frees none of
    // them.
    Utility::Worker& worker_;
    MFF::IMultimediaFrameFactory* factory_;
    unsigned int channel_;
    unsigned int stream_;
    CameraScenario camera_;
};

// The device with its control and application interfaces in one object. Requests arrive on the
// host's thread and are answered from worker_. Callbacks cast to IDevice explicitly: with three
// bases the object has several interface addresses, and the host knows the device by that one.
class Camera : public GDRV::IDevice, public GDRV::IDeviceControl, public GDRV::IApplicationManagement {
public:
    // The worker starts in the body, when all members exist, since its tasks use them. The type
    // description is kept as a bare pointer and read again in CreateVideoSource, so it must
    // outlive the camera.
    Camera(GDRV::IDeviceHandler* handler, const GDRV::DeviceInfo* type, const GDRV::DriverInfo* driver)
        : handler_(handler), type_(type), camera_(g_camera), detectors_(makeDetectorSupport(driver)) {
        worker_->start();
    }
    // The worker goes last: what it still runs may use the device.
    ~Camera() override {
        // Done in the body, while the members and the interfaces are still whole, because queued
        // tasks read handler_ and pass this on. Resetting the detector support first joins the
        // units' thread, so that thread has ended before the worker goes.
        detectors_.reset();
        worker_.reset();
    }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        // Each cast picks the address of the interface asked for. The result travels as a void
        // pointer, so returning plain this would give the caller the wrong base.
        if (isContractKey<GDRV::IDevice>(name))
            return static_cast<const GDRV::IDevice*>(this);
        // With "deviceControl": false the host is told the interface doesn't exist, although the
        // class implements it; "applications" works alike. Connect may replace camera_, so the
        // reply can differ before and after it.
        if (camera_.deviceControl && isContractKey<GDRV::IDeviceControl>(name))
            return static_cast<const GDRV::IDeviceControl*>(this);
        if (camera_.applications && isContractKey<GDRV::IApplicationManagement>(name))
            return static_cast<const GDRV::IApplicationManagement*>(this);
        if (storage_ && isContractKey<GDRV::IStorageDevice>(name))
            return storage_.get();
        return nullptr;
    }

    // "device.Connect" holds only the address; the login the test checks
    // goes to an event of its own that no test prints.
    void Connect(const char* connectionString) override {
        // The string is read as address, port and login, split at the first two colons. From
        // "cam:80:user:pass" the address is "cam", the colons are at 3 and 6, and the login is
        // "user:pass", whose own colon stays. With "cam" or "cam:80" the login is empty, and a
        // null string gives an empty address.
        const std::string text = connectionString ? connectionString : "";
        const std::string address = text.substr(0, text.find(':'));
        probe("device.Connect", address);
        const std::size_t port = text.find(':');
        const std::size_t login = port == std::string::npos ? port : text.find(':', port + 1);
        probe("device.Credentials", login == std::string::npos ? std::string() : text.substr(login + 1));
        // Must come before the answer is chosen below, and it also sets what later requests and
        // newly created video channels use. An address the map lacks leaves camera_ as it is.
        const auto special = g_cameraByAddress.find(address);
        if (special != g_cameraByAddress.end())
            camera_ = special->second;
        // The host gets neither Connected nor Failed, which lets a test exercise its waiting for
        // an answer.
        if (camera_.connect == "silent")
            return;
        // Both values are read on the caller's thread and captured by value, so the task doesn't
        // depend on later changes to camera_.
        const bool fail = camera_.connect == "fail";
        const long code = camera_.connectCode;
        worker_->post([this, fail, code] {
            gate("device.Connect");
            probe("device.ConnectedThread");
            if (fail)
                handler_->Failed(static_cast<GDRV::IDevice*>(this), code);
            else
                handler_->Connected(static_cast<GDRV::IDevice*>(this));
        });
    }
    // With "disconnect": "silent" the request is recorded but the host never hears Disconnected.
    void Disconnect() override {
        probe("device.Disconnect");
        if (camera_.disconnectReport)
            worker_->post([this] { handler_->Disconnected(static_cast<GDRV::IDevice*>(this)); });
    }
    // Ends the object's life; the destructor waits for the worker, and the host must not use the
    // pointer afterwards.
    void Destroy() override {
        probe("device.Destroy");
        delete this;
    }
    GDRV::IVideoSource* CreateVideoSource(GDRV::IVideoSourceHandler*, unsigned int videoSource, unsigned int stream,
                                          MFF::IMultimediaFrameFactory* factory) override {
        probe("device.CreateVideoSource",
              std::to_string(videoSource) + "|" + std::to_string(stream) + "|" + pointer(factory));
        // The order matters: the source index is checked before it is used to look up its streams.
        // For a type with one source of one stream, 0/0 gives a channel while 0/1 and 1/0 give
        // null. The probe above has recorded refused requests as well.
        if (!camera_.videoSource || videoSource >= type_->videoSources.size() ||
            stream >= type_->videoSources[videoSource].streamings.size())
            return nullptr;
        return new CameraVideo(*worker_, factory, videoSource, stream, camera_);
    }
    // This camera has no audio, so the host gets null; the other factories below that return null
    // follow the same rule.
    GDRV::IAudioSource* CreateAudioSource(GDRV::IAudioSourceHandler*, unsigned int,
                                          MFF::IMultimediaFrameFactory*) override {
        return nullptr;
    }
    GDRV::IAudioDestination* CreateAudioDestination(GDRV::IAudioDestinationHandler*, unsigned int) override {
        return nullptr;
    }
    GDRV::IIODevice* CreateIODevice(GDRV::IIODeviceHandler*, unsigned int) override { return nullptr; }
    GDRV::ITelemetry* CreateTelemetry(unsigned int) override { return nullptr; }
    GDRV::ISerialPort* CreateSerialPort(GDRV::ISerialPortHandler*, unsigned int) override { return nullptr; }
    // The detector gets pointers into detectors_ (logger owner, description), so it must be
    // destroyed before the device. The result is null when its construction fails.
    GDRV::IVideoAnalytics* CreateVideoAnalytics(GDRV::IVideoAnalyticsHandler* handler, unsigned int videoSource,
                                                const char* detectorId) override {
        return createDetector(*detectors_, handler, videoSource, detectorId);
    }
    GDRV::IDeviceChannel* CreateTextEventSource(GDRV::IAsyncDeviceChannelHandler*, unsigned int) override {
        return nullptr;
    }
    // Units share the same support object and use its thread for their operations, not worker_.
    GDRV::IUnit* CreateUnit(GDRV::IAsyncDeviceChannelHandler* handler, GDRV::IUnit* parent, const char* type,
                            const char* id) override {
        return createUnit(*detectors_, handler, parent, type, id);
    }

    // Device control: the firmware upgrade answers the scenario's code, the rest 8.
    void Reboot(IAsyncActionHandler* handler) override { answer(handler, ERR_UNSUPPORTED); }
    void SoftwareDefault(IAsyncActionHandler* handler) override { answer(handler, ERR_UNSUPPORTED); }
    void FactoryDefault(IAsyncActionHandler* handler) override { answer(handler, ERR_UNSUPPORTED); }
    // The file name is recorded but the file is never opened. The answer waits at the gate of the
    // same name, so a test can look at the host while an upgrade is in progress.
    void FirmwareUpgrade(const char* firmwareFile, IAsyncActionHandler* handler) override {
        probe("device.FirmwareUpgrade", firmwareFile ? firmwareFile : "(null)");
        answer(handler, camera_.firmwareCode, "device.FirmwareUpgrade");
    }
    // The getters have handlers of their own for a result, so a refusal goes through Failed; the
    // actions report theirs as the code of Finished.
    void GetSystemDateTime(GDRV::IGetSystemDateTimeHandler* handler) override { fail(handler); }
    void SetSystemDateTime(const GDRV::ISystemDateAndTimeInfo&, IAsyncActionHandler* handler) override {
        answer(handler, ERR_UNSUPPORTED);
    }
    void GetNTPServer(GDRV::IGetNTPServerHandler* handler) override { fail(handler); }
    void SetNTPServer(const GDRV::INTPServerInfo&, IAsyncActionHandler* handler) override {
        answer(handler, ERR_UNSUPPORTED);
    }
    void GetNetworkParams(GDRV::IGetNetworkParamsHandler* handler) override { fail(handler); }
    void SetNetworkParams(const GDRV::INetworkParamsInfo&, IAsyncActionHandler* handler) override {
        answer(handler, ERR_UNSUPPORTED);
    }

    // Application management: slot 4 answers the scenario's code, the rest 8.
    void GetApplicationsList(GDRV::IGetApplicationsListHandler* handler) override { fail(handler); }
    // Works like FirmwareUpgrade: the JSON is recorded unparsed, and the gate holds the answer.
    void UploadApplication(const char* uploadJson, IAsyncActionHandler* handler) override {
        probe("device.UploadApplication", uploadJson ? uploadJson : "(null)");
        answer(handler, camera_.uploadCode, "device.UploadApplication");
    }
    void RemoveApplication(const char*, IAsyncActionHandler* handler) override { answer(handler, ERR_UNSUPPORTED); }
    void ConfigureApplication(const char*, const char*, IAsyncActionHandler* handler) override {
        answer(handler, ERR_UNSUPPORTED);
    }
    void StartApplication(const char*, IAsyncActionHandler* handler) override { answer(handler, ERR_UNSUPPORTED); }
    void StopApplication(const char*, IAsyncActionHandler* handler) override { answer(handler, ERR_UNSUPPORTED); }
    void RestartApplication(const char*, IAsyncActionHandler* handler) override { answer(handler, ERR_UNSUPPORTED); }

private:
    // The gate, when named, holds the answer until the test releases it.
    void answer(IAsyncActionHandler* handler, long code, const char* gateName = nullptr) {
        // A null gateName becomes an empty string, which stands for no gate. The task captures the
        // copy, so it doesn't depend on the caller's pointer.
        const std::string name = gateName ? gateName : "";
        worker_->post([this, handler, code, name] {
            if (!name.empty())
                gate(name);
            // Recorded on the worker before Finished is called, so the event is there by the time
            // the host reacts.
            probe("device.FinishedThread");
            handler->Finished(static_cast<GDRV::IDevice*>(this), code);
        });
    }
    // Takes the common base of the getters' handlers, so one function refuses all of them. No gate
    // applies here.
    void fail(IEventHandler* handler) {
        worker_->post([this, handler] { handler->Failed(static_cast<GDRV::IDevice*>(this), ERR_UNSUPPORTED); });
    }

    // Borrowed from the host and called from the worker's thread; it must live until the
    // destructor has ended the worker.
    GDRV::IDeviceHandler* handler_;
    const GDRV::DeviceInfo* type_;
    CameraScenario camera_;
    // May be null, and the camera then doesn't offer the storage contract at all.
    std::unique_ptr<QRN8::GDRV::IStorageDevice> storage_ = createStorage();
    // Held by pointer so that the destructor can end it at a chosen moment, before the other
    // members go.
    std::unique_ptr<Utility::Worker> worker_{new Utility::Worker};
    // The deleter is a function supplied by makeDetectorSupport, because DetectorSupport is
    // defined in TestDetector.cpp and can't be deleted from here.
    std::unique_ptr<DetectorSupport, void (*)(DetectorSupport*)> detectors_;
};

} // namespace

// The caller ends the camera through Destroy, not with delete.
GDRV::IDevice* createCamera(GDRV::IDeviceHandler* handler, const GDRV::DeviceInfo* type,
                            const GDRV::DriverInfo* driver) {
    return new Camera(handler, type, driver);
}

} // namespace TestDriver
