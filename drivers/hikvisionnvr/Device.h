// One recorder: the SDK connection policy, the recordings list of its channels
// and firmware upgrade with a polled upgrade state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/deadline_timer.hpp>

#include "BaseDeviceControl.h"
#include "DeviceContracts.h"
#include "DeviceTemplate.h"
#include "hikvisionnvr/AudioSource.h"
#include "hikvisionnvr/ConnectionPolicySDK.h"
#include "hikvisionnvr/MediaSource.h"
#include "hikvisionnvr/VideoSource.h"

namespace HikvisionNvr {

class Device;

// The device's channel factories for alarms and relays, PTZ and talk.
QRN8::GDRV::IIODevice* createIODevice(QRN8::GDRV::IIODeviceHandler* handler, unsigned int index, Device* device);
QRN8::GDRV::ITelemetry* createTelemetry(unsigned int index, Device* device);
QRN8::GDRV::IAudioDestination* createAudioDestination(QRN8::GDRV::IAudioDestinationHandler* handler, unsigned int index,
                                                      Device* device);

// The factories the device template calls; each hands the device on to the channel's factory.
struct IODeviceFactory {
    template <class D, class T>
    static QRN8::GDRV::IIODevice* create(const std::string&, QRN8::GDRV::IIODeviceHandler* handler, unsigned int index,
                                         D& device, T&) {
        return createIODevice(handler, index, &static_cast<Device&>(device));
    }
};
struct TelemetryFactory {
    template <class D, class T>
    static QRN8::GDRV::ITelemetry* create(const std::string&, unsigned int index, D& device, T&) {
        return createTelemetry(index, &static_cast<Device&>(device));
    }
};
struct AudioDestinationFactory {
    template <class D, class T>
    static QRN8::GDRV::IAudioDestination* create(const std::string&, QRN8::GDRV::IAudioDestinationHandler* handler,
                                                 unsigned int index, D& device, T&) {
        return createAudioDestination(handler, index, &static_cast<Device&>(device));
    }
};

// The device's channel factories.
struct DeviceTraits {
    // Live media.
    using VideoSourceFactory = HikvisionNvr::VideoSourceFactory;
    using AudioSourceFactory = HikvisionNvr::AudioSourceFactory;
    typedef HikvisionNvr::IODeviceFactory IODeviceFactory;
    typedef HikvisionNvr::TelemetryFactory TelemetryFactory;
    typedef HikvisionNvr::AudioDestinationFactory AudioDestinationFactory;
};

class Device : public QRN8::Utility::Device<DeviceTraits, ConnectionPolicySDK>,
               public QRN8::GDRV::IStorageDevice,
               public QRN8::Utility::BaseDeviceControl {
public:
    using Base = QRN8::Utility::Device<DeviceTraits, ConnectionPolicySDK>;

    // The device type of (model, firmware), else of the model alone; null when the description lists neither.
    static Device* create(QRN8::GDRV::IDeviceHandler* handler, const char* model, const char* firmware,
                          const QRN8::GDRV::DriverInfo* driver, QRN8::ILogger* logger);

    Device(QRN8::GDRV::IDeviceHandler* handler, const QRN8::GDRV::DeviceInfo* type, const char* model,
           const char* firmware, const QRN8::GDRV::DriverInfo* driver, QRN8::ILogger* logger);
    ~Device() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    void RequestRecordings(QRN8::GDRV::IRecordingsInfoHandler* handler) override;
    void RequestRecordingInfo(const char* recordingId, QRN8::GDRV::ISingleRecordingInfoHandler* handler) override;
    QRN8::GDRV::IRecordingSearch* CreateRecordingSearch(const char* recordingId) override;
    QRN8::GDRV::IRecordingSource* CreateRecordingSource(const char* recordingId,
                                                        QRN8::MFF::IMultimediaFrameFactory* factory) override;
    QRN8::GDRV::IRecordingPlayback* CreateRecordingPlayback(const char* recordingId,
                                                            QRN8::MFF::IMultimediaFrameFactory* factory,
                                                            QRN8::GDRV::Storage::ITrackIdEnumerator* tracks,
                                                            QRN8::GDRV::IRecordingPlaybackHandler* handler) override;

    // Queues the upgrade on the device thread and returns. Exactly one Finished per call: 0 done, 1 failed, the
    // recorder's state code, or 12 when a second upgrade, Disconnect or destruction ends the polling.
    void FirmwareUpgrade(const char* firmwareFile, QRN8::IAsyncActionHandler* handler) override;

    // The wait between upgrade-state polls; 500 ms unless set.
    void setUpgradePollPeriod(boost::posix_time::time_duration period) { pollPeriod_ = period; }

    QRN8::IContract* controlSource() { return static_cast<QRN8::GDRV::IDeviceControl*>(this); }

    // The live media sources of the recorder's channels.
    MediaSourceChannel& mediaRegistry() { return media_; }

protected:
    void cancel() override;

private:
    struct UpgradeReport;

    void doFirmwareUpgrade(long loginId, const std::string& path, std::shared_ptr<UpgradeReport> report);
    void scheduleUpgradeTimer(int handle, std::shared_ptr<UpgradeReport> report);
    std::size_t recordingCount() const;

    boost::asio::deadline_timer upgradeTimer_;
    boost::posix_time::time_duration pollPeriod_;
    MediaSourceChannel media_;
};

// The number after "channel" in a recording id; -1 after an ERROR when there is none.
int parseChannelNumberFromId(const std::string& recordingId);

// The SDK's time record (UTC) of a framework time in milliseconds, and back; milliseconds are dropped.
struct NetTime {
    std::uint32_t year, month, day, hour, minute, second;
};
// Throws std::out_of_range after the year 9999.
NetTime toNetTime(std::uint64_t milliseconds);
std::uint64_t fromNetTime(const NetTime& time);

// The one track of every recording, "video_track".
extern const char* const VIDEO_TRACK_ID;

} // namespace HikvisionNvr
