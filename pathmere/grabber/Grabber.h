// The host-side object around one driver device: it receives the device's
// reports and publishes them as signals, forwards connect and the device
// contracts' operations (8, "Command is unsupported", when a contract is
// missing), builds the host-side channel objects and keeps the unit registry.
// It holds no lock: reports arrive on driver threads and its signals run their
// subscribers there. Channel objects it hands out must go before it does.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "DeviceContracts.h"
#include "DeviceRecords.h"
#include "DriverInfo.h"
#include "DriverModule.h"
#include "GrabberSupport.h"
#include "RecordingRecords.h"
#include "SearchResults.h"
#include "UnitHolder.h"

namespace QRN8 {
namespace MFF {
class MultimediaFrameFactory;
} // namespace MFF

namespace MMD {
class UsersEnumerator;
class ApplicationsEnumerator;
} // namespace MMD

namespace Grabber_3_0 {

class VideoSourceGeneric;
class VideoSource;
class AudioSourceGeneric;
class AudioSource;
class AudioDestinationGeneric;
class AudioDestination;
class IODeviceGeneric;
class IODevice;
class SerialPortGeneric;
class SerialPort;
class TelemetryChannel;
class VideoAnalyticsGeneric;
class VideoAnalytics;
class RecordingSearch;
class RecordingSource;
class RecordingPlayback;
class RecordingDownload;
class RecordingControl;

class Grabber : public GDRV::IDeviceHandler,
                public UnitHolder,
                public IAsyncActionHandler,
                public IDynamicParametersHandler {
public:
    typedef std::function<void(long)> Callback;

    Grabber(const GDRV::DeviceInfo* deviceType, const GDRV::DriverInfo* driverInfo);
    ~Grabber() override;
    Grabber(const Grabber&) = delete;
    Grabber& operator=(const Grabber&) = delete;

    boost::signals2::signal<void()> connected;
    boost::signals2::signal<void()> disconnected;
    boost::signals2::signal<void(int)> stateChanged;
    boost::signals2::signal<void(long)> failed;
    OneShotSignal<boost::system::error_code, const char*, unsigned int> dynamicParametersReceived;
    OneShotSignal<boost::system::error_code> actionFinished;

    // The creator puts the device that CreateDevice returned here; the Grabber
    // is its only owner and destroys it.
    void setDevice(GDRV::IDevice* device);
    const boost::shared_ptr<GDRV::IDevice>& device() const { return device_; }
    const GDRV::DeviceInfo* deviceInfo() const { return deviceType_; }
    const GDRV::DriverInfo* driverInfo() const { return driverInfo_; }
    // Null until a channel that delivers media needed it.
    MFF::MultimediaFrameFactory* frameFactory() const { return frameFactory_.get(); }

    void connect(const char* connectionString);
    void disconnect();

    // Action operations: the callback (never empty) hears exactly one code,
    // the driver's or, at once on this thread, 8 when the contract is missing.
    void reboot(const Callback& callback);
    void softwareDefault(const Callback& callback);
    void factoryDefault(const Callback& callback);
    void upgradeFirmware(const std::string& path, const Callback& callback);
    void setSystemDateTime(const GDRV::ISystemDateAndTimeInfo& info, const Callback& callback);
    void setNTPServer(const GDRV::INTPServerInfo& info, const Callback& callback);
    void setNetworkParams(const GDRV::INetworkParamsInfo& info, const Callback& callback);
    void uploadApplication(const std::string& json, const Callback& callback);
    void removeApplication(const std::string& application, const Callback& callback);
    void configureApplication(const std::string& application, const std::string& configuration,
                              const Callback& callback);
    void startApplication(const std::string& application, const Callback& callback);
    void stopApplication(const std::string& application, const Callback& callback);
    void restartApplication(const std::string& application, const Callback& callback);
    void addUser(const GDRV::IUser& user, const Callback& callback);
    void updateUser(const GDRV::IUser& user, const Callback& callback);
    void removeUser(const std::string& name, const Callback& callback);
    void deleteRecording(const std::string& recordingId, const Callback& callback);

    bool supportsDeviceControl() const;
    bool supportsSerialNumber() const;
    bool supportsDefaultProperties() const;

    // True when the request went to the device; the answer comes as
    // dynamicParametersReceived, a failure as failed.
    bool acquireDynamicParameters();
    // The completion comes as actionFinished; nothing without IAsyncAdjuster.
    void applySettings();

    long personsDBRequest(const std::string& text);
    std::vector<std::string> personsDBList();

    // Data requests: the callback (never empty) hears one code and a copy of
    // the driver's answer, or 8 and an empty value at once.
    void getNTPServer(const std::function<void(long, const MMD::NTPServerInfo&)>& callback);
    void getNetworkParams(const std::function<void(long, const MMD::NetworkParamsInfo&)>& callback);
    void getSystemDateTime(const std::function<void(long, const MMD::SystemDateAndTimeInfo&)>& callback);
    void getUsers(const std::function<void(long, GDRV::IUsersEnumerator*)>& callback);
    void getApplicationsList(const std::function<void(long, GDRV::IApplicationsEnumerator*)>& callback);
    void requestRecordingsInfo(
        const std::function<void(long, const std::vector<boost::shared_ptr<Utility::RecordingInfo>>&)>& callback,
        int value);
    void requestRecordingInfo(const std::string& recordingId,
                              const std::function<void(long, const Utility::RecordingInfo&)>& callback);
    void createRecording(const std::function<void(long, std::int32_t)>& callback);
    void requestSerialNumber(const std::function<void(long, const std::string&)>& callback);
    void setDefaultProperties(const std::function<void(long, const std::string&)>& callback);

    // Channel creators: an empty pointer when the driver gives no channel, and,
    // for the creators that look up a description, when the index lies outside
    // the device type's lists (no driver call then).
    boost::shared_ptr<VideoSource> createVideoSource(int videoSource, int stream);
    boost::shared_ptr<VideoSourceGeneric> createVideoSourceGeneric(int videoSource, int stream);
    boost::shared_ptr<AudioSource> createAudioSource(int index);
    boost::shared_ptr<AudioSourceGeneric> createAudioSourceGeneric(int index);
    boost::shared_ptr<AudioDestination> createAudioDestination(int index);
    boost::shared_ptr<AudioDestinationGeneric> createAudioDestinationGeneric(int index);
    boost::shared_ptr<IODevice> createIODevice(int index);
    boost::shared_ptr<IODeviceGeneric> createIODeviceGeneric(int index);
    boost::shared_ptr<SerialPort> createSerialPort(int index);
    boost::shared_ptr<SerialPortGeneric> createSerialPortGeneric(int index);
    boost::shared_ptr<TelemetryChannel> createTelemetry(int index);
    boost::shared_ptr<TelemetryChannel> createTelemetryChannel(int index);
    boost::shared_ptr<VideoAnalytics> createVideoAnalytics(int videoSource, const std::string& detectorId);
    boost::shared_ptr<VideoAnalyticsGeneric> createVideoAnalyticsGeneric(int videoSource,
                                                                         const std::string& detectorId);
    boost::shared_ptr<Unit> createUnit(const GDRV::UnitRef& reference, const boost::shared_ptr<Unit>& parent);
    // The recording creators: empty without the storage contract; otherwise a
    // wrapper around whatever the driver returned.
    boost::shared_ptr<RecordingSearch> createRecordingSearch(const std::string& recordingId);
    boost::shared_ptr<RecordingSource> createRecordingSource(const std::string& recordingId);
    boost::shared_ptr<RecordingPlayback> createRecordingPlayback(const std::string& recordingId,
                                                                 const std::vector<std::string>& trackIds);
    boost::shared_ptr<RecordingDownload> createRecordingDownload(const std::string& identifier);
    boost::shared_ptr<RecordingControl> createRecordingControl(const std::string& identifier);

    // The unit registry.
    void registerUnit(Unit* unit);
    void unregisterUnit(Unit* unit);
    unsigned int freeUnitIndex(const std::string& type) const;
    bool unitsInfo(std::vector<std::pair<const GDRV::UnitRef*, unsigned int>>& out) const;
    const GDRV::UnitRef* findUnitRef(const boost::shared_ptr<Unit>& parent, const std::string& type) const;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    void Failed(IContract* source, long code) override;
    void Connected(IContract* source) override;
    void StateChanged(IContract* source, int state) override;
    void Disconnected(IContract* source) override;
    void Finished(IContract* source, long code) override;
    void Finished(IContract* source, const char* json, unsigned int length) override;

private:
    template <class Contract> Contract* deviceContract() const;
    template <class Contract, class Call> void action(const Callback& callback, Call&& call);
    MFF::MultimediaFrameFactory* ensureFrameFactory();

    std::unique_ptr<MFF::MultimediaFrameFactory> frameFactory_;
    boost::shared_ptr<GDRV::IDevice> device_;
    const GDRV::DeviceInfo* deviceType_;
    const GDRV::DriverInfo* driverInfo_;
    std::map<std::string, std::set<Unit*>> unitsByType_;
};

} // namespace Grabber_3_0
} // namespace QRN8
