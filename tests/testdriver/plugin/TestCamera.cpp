// The test driver's camera: a device type with video source 0 / stream 0 whose
// device connects at once, takes firmware upgrades and application uploads,
// and answers snapshots from its own thread, as the scenario's "device" section
// chooses. Every request is recorded in the probe.
#include <memory>
#include <string>

#include "DriverInfo.h"
#include "ErrorCodes.h"
#include "MultimediaFrames.h"
#include "Scenario.h"
#include "TestDriver.h"
#include "TestProbe.h"
#include "TimeStamp.h"
#include "Worker.h"

namespace TestDriver {

using namespace QRN8;

namespace {

struct CameraScenario {
    int firmwareCode = 0;
    int uploadCode = 0;
    std::string snapshot = "frame"; // "frame", "failed" or "empty"
    int snapshotCode = ERR_UNSUPPORTED;
    int frameSize = 1024;
    bool deviceControl = true;
    bool applications = true;
    bool videoSource = true;
};

CameraScenario g_camera;

void readDevice(const Json::Value& section) {
    expectKeys(section, "device",
               {"FirmwareUpgrade", "UploadApplication", "snapshot", "snapshotCode", "frameSize", "deviceControl",
                "applications", "videoSource"});
    CameraScenario parsed;
    parsed.firmwareCode = number(section, "FirmwareUpgrade", 0);
    parsed.uploadCode = number(section, "UploadApplication", 0);
    parsed.snapshot = text(section, "snapshot", "frame");
    if (parsed.snapshot != "frame" && parsed.snapshot != "failed" && parsed.snapshot != "empty")
        throw ScenarioError("device.snapshot: frame, failed or empty");
    parsed.snapshotCode = number(section, "snapshotCode", ERR_UNSUPPORTED);
    parsed.frameSize = number(section, "frameSize", 1024);
    if (parsed.frameSize < 0)
        throw ScenarioError("device.frameSize: not negative");
    parsed.deviceControl = flag(section, "deviceControl", true);
    parsed.applications = flag(section, "applications", true);
    parsed.videoSource = flag(section, "videoSource", true);
    g_camera = parsed;
}

ScenarioSection deviceSection("device", readDevice);

std::string pointer(const void* address) {
    return TestProbe::pointerText(address);
}

// The video channel: snapshots are answered on the device's thread.
class CameraVideo : public GDRV::IVideoSource {
public:
    CameraVideo(Worker& worker, MFF::IMultimediaFrameFactory* factory, unsigned int channel, unsigned int stream)
        : worker_(worker), factory_(factory), channel_(channel), stream_(stream) {}

    void* QueryContract(const char* name) override { return const_cast<void*>(QueryConstContract(name)); }
    const void* QueryConstContract(const char* name) const override {
        if (isContractKey<GDRV::IVideoSource>(name) || isContractKey<GDRV::IDeviceChannel>(name))
            return static_cast<const GDRV::IVideoSource*>(this);
        return nullptr;
    }
    void Destroy() override {
        probe("video.Destroy");
        delete this;
    }
    unsigned int GetChannelId() override { return channel_; }
    void Start() override { probe("video.Start"); }
    void Stop() override { probe("video.Stop"); }
    void MakeSnapshot(GDRV::ISnapshotHandler* handler) override {
        probe("video.MakeSnapshot", pointer(handler));
        const CameraScenario answer = g_camera;
        MFF::IMultimediaFrameFactory* factory = factory_;
        GDRV::IVideoSource* self = this;
        worker_.post([answer, factory, handler, self] {
            if (answer.snapshot == "failed") {
                handler->Failed(self, answer.snapshotCode);
                return;
            }
            MFF::ICompressedBuffer* frame = nullptr;
            if (answer.snapshot == "frame") {
                // As the recorder driver does: the JPEG picture as a key frame.
                frame = factory ? factory->AllocateCompressedFrame("MJPEG", static_cast<unsigned int>(answer.frameSize),
                                                                   Utility::timeStamp(), true)
                                : nullptr;
                if (frame) {
                    unsigned char* data = frame->GetData();
                    for (int i = 0; i < answer.frameSize; ++i)
                        data[i] = static_cast<unsigned char>(i);
                }
                probe("video.Frame", pointer(frame));
            }
            handler->SnapshotTaken(self, frame);
        });
    }
    void BlockConfiguration(bool) override {}
    unsigned int GetStreamId() override { return stream_; }

private:
    Worker& worker_;
    MFF::IMultimediaFrameFactory* factory_;
    unsigned int channel_;
    unsigned int stream_;
};

class Camera : public GDRV::IDevice, public GDRV::IDeviceControl, public GDRV::IApplicationManagement {
public:
    Camera(GDRV::IDeviceHandler* handler, const GDRV::DeviceInfo* type) : handler_(handler), type_(type) {}
    // The worker goes last: what it still runs may use the device.
    ~Camera() override { worker_.reset(); }

    void* QueryContract(const char* name) override { return const_cast<void*>(QueryConstContract(name)); }
    const void* QueryConstContract(const char* name) const override {
        if (isContractKey<GDRV::IDevice>(name))
            return static_cast<const GDRV::IDevice*>(this);
        if (g_camera.deviceControl && isContractKey<GDRV::IDeviceControl>(name))
            return static_cast<const GDRV::IDeviceControl*>(this);
        if (g_camera.applications && isContractKey<GDRV::IApplicationManagement>(name))
            return static_cast<const GDRV::IApplicationManagement*>(this);
        return nullptr;
    }

    void Connect(const char* connectionString) override {
        probe("device.Connect");
        (void)connectionString; // it holds the password: never recorded
        worker_->post([this] {
            probe("device.ConnectedThread");
            handler_->Connected(static_cast<GDRV::IDevice*>(this));
        });
    }
    void Disconnect() override {
        probe("device.Disconnect");
        worker_->post([this] { handler_->Disconnected(static_cast<GDRV::IDevice*>(this)); });
    }
    void Destroy() override {
        probe("device.Destroy");
        delete this;
    }
    GDRV::IVideoSource* CreateVideoSource(GDRV::IVideoSourceHandler*, unsigned int videoSource, unsigned int stream,
                                          MFF::IMultimediaFrameFactory* factory) override {
        probe("device.CreateVideoSource",
              std::to_string(videoSource) + "|" + std::to_string(stream) + "|" + pointer(factory));
        if (!g_camera.videoSource || videoSource >= type_->videoSources.size() ||
            stream >= type_->videoSources[videoSource].streamings.size())
            return nullptr;
        return new CameraVideo(*worker_, factory, videoSource, stream);
    }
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
    GDRV::IVideoAnalytics* CreateVideoAnalytics(GDRV::IVideoAnalyticsHandler*, unsigned int, const char*) override {
        return nullptr;
    }
    GDRV::IDeviceChannel* CreateTextEventSource(GDRV::IAsyncDeviceChannelHandler*, unsigned int) override {
        return nullptr;
    }
    GDRV::IUnit* CreateUnit(GDRV::IAsyncDeviceChannelHandler*, GDRV::IUnit*, const char*, const char*) override {
        return nullptr;
    }

    // Device control: the firmware upgrade answers the scenario's code, the rest 8.
    void Reboot(IAsyncActionHandler* handler) override { answer(handler, ERR_UNSUPPORTED); }
    void SoftwareDefault(IAsyncActionHandler* handler) override { answer(handler, ERR_UNSUPPORTED); }
    void FactoryDefault(IAsyncActionHandler* handler) override { answer(handler, ERR_UNSUPPORTED); }
    void FirmwareUpgrade(const char* firmwareFile, IAsyncActionHandler* handler) override {
        probe("device.FirmwareUpgrade", firmwareFile ? firmwareFile : "(null)");
        answer(handler, g_camera.firmwareCode);
    }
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
    void UploadApplication(const char* uploadJson, IAsyncActionHandler* handler) override {
        probe("device.UploadApplication", uploadJson ? uploadJson : "(null)");
        answer(handler, g_camera.uploadCode);
    }
    void RemoveApplication(const char*, IAsyncActionHandler* handler) override { answer(handler, ERR_UNSUPPORTED); }
    void ConfigureApplication(const char*, const char*, IAsyncActionHandler* handler) override {
        answer(handler, ERR_UNSUPPORTED);
    }
    void StartApplication(const char*, IAsyncActionHandler* handler) override { answer(handler, ERR_UNSUPPORTED); }
    void StopApplication(const char*, IAsyncActionHandler* handler) override { answer(handler, ERR_UNSUPPORTED); }
    void RestartApplication(const char*, IAsyncActionHandler* handler) override { answer(handler, ERR_UNSUPPORTED); }

private:
    void answer(IAsyncActionHandler* handler, long code) {
        worker_->post([this, handler, code] {
            probe("device.FinishedThread");
            handler->Finished(static_cast<GDRV::IDevice*>(this), code);
        });
    }
    void fail(IEventHandler* handler) {
        worker_->post([this, handler] { handler->Failed(static_cast<GDRV::IDevice*>(this), ERR_UNSUPPORTED); });
    }

    GDRV::IDeviceHandler* handler_;
    const GDRV::DeviceInfo* type_;
    std::unique_ptr<Worker> worker_{new Worker};
};

} // namespace

GDRV::IDevice* createCamera(GDRV::IDeviceHandler* handler, const GDRV::DeviceInfo* type) {
    return new Camera(handler, type);
}

} // namespace TestDriver
