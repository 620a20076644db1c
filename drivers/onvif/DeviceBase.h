// The ONVIF device object: its connection policy (service table, digest store, event sources, RTSP port check,
// the connect attempt and the settings step) and the common device with its channel creators, storage and
// allowed-connections interfaces. The two variants (onvif2x/Device, generic/Device) keep the media profiles.
//
// Threading: the connect attempt, cancel, the RTSP check, the recordings request and the settings step run on the
// device thread. Channels read the service table and the profiles from their own threads: both are built aside and
// published whole, and readers get copies.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <boost/asio/ip/address.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "ApplicationManagementBase.h"
#include "AsyncConnectionPolicyBase.h"
#include "DeviceContracts.h"
#include "DeviceTemplate.h"
#include "RecordingRecords.h"
#include "SimpleAdjuster.h"
#include "TcpPortProbe.h"
#include "Url.h"
#include "onvif/BaseEventSource.h"
#include "onvif/MediaProfile.h"
#include "onvif/ServiceAddresses.h"
#include "onvif/gSoap/DigestSession.h"
#include "onvif/gSoap/SoapWrapper.h"

class DeviceBinding;

class MediaBinding;
class Media2Binding;

namespace QRN8 {
namespace Utility {
class RTSPClient;
} // namespace Utility
} // namespace QRN8

namespace OnvifUtil {

class ConnectionPolicyBase;

enum class EventSourceKind { Metadata, PullPoint };
// Makes a metadata source (for the video source) or the shared pull point (with the renewal mode).
using EventSourceFactory = std::function<std::shared_ptr<BaseEventSource>(
    EventSourceKind kind, ConnectionPolicyBase& device, int videoSource, bool reNewMode)>;

constexpr int RTSP_CHECK_SECONDS = 10;

class ConnectionPolicyBase : public QRN8::Utility::AsyncConnectionPolicyBase, public QRN8::Utility::SimpleAdjuster {
public:
    ConnectionPolicyBase(QRN8::GDRV::IDeviceHandler* handler, QRN8::ILogger* logger);
    ~ConnectionPolicyBase() override;

    // Raised by the settings step with the values a batch changed.
    boost::signals2::signal<void(const QRN8::Utility::ParameterMap&)> parametersChanged;

    GuaranteedEncoderInstances guaranteedEncoderInstances() const;
    void setGuaranteedEncoderInstances(const GuaranteedEncoderInstances& counts);

    // A copy of the table of the last connect attempt; before one built it, the empty table and an ERROR line.
    ServiceAddresses serviceAddresses() const;
    bool isMedia2Used() const;
    DigestSession& digestSession() { return digest_; }
    QRN8::Utility::ParametersContainer& parametersContainer() { return params(); }
    const QRN8::Utility::ParametersContainer& parametersContainer() const { return params(); }

    // Device parameters, read at each use.
    bool overrideServiceAddress() const;
    bool preferMedia2Service() const;
    std::string servicesSource() const;
    std::uint16_t getOverridedRTSPPort() const;

    void ApplySettings(QRN8::IAsyncActionHandler* handler) override;

    // A TCP connect to address:port on the device thread; a failure, or no answer before the deadline, sets
    // rtspPortUnreachable and logs one WARNING. Never fails the caller.
    void checkRtspPortReachable(const boost::asio::ip::address& address, std::uint16_t port);
    void setRtspCheckDeadline(const boost::posix_time::time_duration& deadline);

    // The event source a channel of that video source uses, by the "eventSource" parameter; any thread.
    std::shared_ptr<BaseEventSource> eventSource(int videoSource);
    // The default factory makes a MetadataSource per video source and one PullPoint; tests put doubles there.
    void setEventSourceFactory(EventSourceFactory factory);

    // Set, never cleared; shared by every channel of the device.
    std::atomic<bool> rtspPortUnreachable{false};
    std::atomic<bool> rtspOverHttpUnavailable{false};

    // Hands the device's TLS policy and pin to the RTSP client of one of its channels, for RTSP over TLS and the
    // tunnel over https: the certificate the SOAP calls pinned for a host is the one its streams must present.
    // Any channel thread.
    void trustAsDevice(QRN8::Utility::RTSPClient& client);

    // The stream URI of a channel's profile, the client trusting as the device. While the RTSP port is unreachable
    // (and the tunnel has not failed once) the RTSP-over-HTTP URI is asked first and the client switches to the
    // tunnel; otherwise the client's preferred transport. Made for MediaBinding and Media2Binding; any channel
    // thread.
    template <class Binding>
    QRN8::Utility::UrlInfo requestProfileRtspUriExt(Binding& binding, QRN8::Utility::RTSPClient& client,
                                                    const QRN8::Utility::ParametersContainer& params,
                                                    const std::string& profileToken);

    // Held by a generic channel's whole imaging exchange, so the channels of a device take turns.
    std::mutex& imagingLock() { return imagingLock_; }

    // The logger every binding of the device writes through: the module logger with the device's prefix.
    SoapWrapper::Logger soapLogger();
    // The media binding of the current connect attempt, made at first use for the table's address and dropped
    // when the attempt ends: its answers live as long. Device thread only.
    MediaBinding& connectMediaBinding(const QRN8::asio::ConnectionInfoPtr& connection);
    Media2Binding& connectMedia2Binding(const QRN8::asio::ConnectionInfoPtr& connection);

    virtual bool isSettingsApplyDisabled() const = 0;
    // A copy of the stored record; throws 2816 "Video streaming index is out of range" when there is none.
    virtual MediaProfile getMediaProfile(int videoSource, int stream) const = 0;
    virtual void initializeMediaProfiles(const QRN8::asio::ConnectionInfoPtr& connection) = 0;
    virtual void initializeMedia2Profiles(const QRN8::asio::ConnectionInfoPtr& connection) = 0;

protected:
    void tryConnect(const std::string& connectionString) override;
    void cancel() override;
    // Every call of the device in progress ends, and none begins until the next attempt.
    void interruptBlockingCalls() override;
    // One settings batch on the device thread.
    void applyPendingSettings();

private:
    void buildServiceTable(DeviceBinding& binding, const QRN8::asio::ConnectionInfoPtr& connection);
    void publishServiceTable(std::unique_ptr<ServiceAddresses> table);
    // The shared table for reads inside the class; before one is published, the empty table and the ERROR line.
    std::shared_ptr<const ServiceAddresses> publishedTable() const;
    QRN8::Utility::UrlInfo firstStreamUri(const QRN8::asio::ConnectionInfoPtr& connection);
    TlsPolicy tlsPolicyParameters() const;

    mutable std::mutex stateLock_;
    std::mutex imagingLock_;
    GuaranteedEncoderInstances encoderInstances_;
    std::shared_ptr<const ServiceAddresses> services_;
    const std::shared_ptr<const ServiceAddresses> emptyTable_ = std::make_shared<const ServiceAddresses>();

    // Before the event sources: a source dropped with the device uses it on its thread until that has ended.
    DigestSession digest_;
    std::map<int, std::shared_ptr<BaseEventSource>> eventSources_;
    std::shared_ptr<BaseEventSource> pullPoint_;
    std::shared_ptr<BaseEventSource> disabledEvents_;
    EventSourceFactory eventSourceFactory_;
    mutable boost::recursive_mutex eventSourceLock_;

    std::unique_ptr<MediaBinding> connectMedia_;
    std::unique_ptr<Media2Binding> connectMedia2_;
    boost::posix_time::time_duration rtspCheckDeadline_;
    std::vector<std::weak_ptr<QRN8::asio::TcpPortProbe>> portChecks_;
};

// Channel factories the device builds its channels with; a slot left empty gives null. The channel subsystems
// fill them; tests put doubles there.
struct ChannelFactories {
    std::function<QRN8::GDRV::IVideoSource*(QRN8::GDRV::IVideoSourceHandler*, unsigned int, unsigned int,
                                            QRN8::MFF::IMultimediaFrameFactory*)>
        videoSource;
    std::function<QRN8::GDRV::IAudioSource*(QRN8::GDRV::IAudioSourceHandler*, unsigned int,
                                            QRN8::MFF::IMultimediaFrameFactory*)>
        audioSource;
    std::function<QRN8::GDRV::IAudioDestination*(QRN8::GDRV::IAudioDestinationHandler*, unsigned int)> audioDestination;
    std::function<QRN8::GDRV::IIODevice*(QRN8::GDRV::IIODeviceHandler*, unsigned int)> ioDevice;
    std::function<QRN8::GDRV::ITelemetry*(unsigned int)> telemetry;
    std::function<QRN8::GDRV::IVideoAnalytics*(QRN8::GDRV::IVideoAnalyticsHandler*, unsigned int, const char*)>
        videoAnalytics;

    struct VideoSourceFactory {
        template <class... Args> static QRN8::GDRV::IVideoSource* create(const std::string&, Args&&... args) {
            return call(&ChannelFactories::videoSource, std::forward<Args>(args)...);
        }
    };
    struct AudioSourceFactory {
        template <class... Args> static QRN8::GDRV::IAudioSource* create(const std::string&, Args&&... args) {
            return call(&ChannelFactories::audioSource, std::forward<Args>(args)...);
        }
    };
    struct AudioDestinationFactory {
        template <class... Args> static QRN8::GDRV::IAudioDestination* create(const std::string&, Args&&... args) {
            return call(&ChannelFactories::audioDestination, std::forward<Args>(args)...);
        }
    };
    struct IODeviceFactory {
        template <class... Args> static QRN8::GDRV::IIODevice* create(const std::string&, Args&&... args) {
            return call(&ChannelFactories::ioDevice, std::forward<Args>(args)...);
        }
    };
    struct TelemetryFactory {
        template <class... Args> static QRN8::GDRV::ITelemetry* create(const std::string&, Args&&... args) {
            return call(&ChannelFactories::telemetry, std::forward<Args>(args)...);
        }
    };
    struct VideoAnalyticsFactory {
        template <class... Args> static QRN8::GDRV::IVideoAnalytics* create(const std::string&, Args&&... args) {
            return call(&ChannelFactories::videoAnalytics, std::forward<Args>(args)...);
        }
    };

private:
    // The host's arguments, then the device and the traits.
    template <class Slot, class... Args> static auto call(Slot slot, Args&&... args) {
        auto&& all = std::forward_as_tuple(std::forward<Args>(args)...);
        constexpr std::size_t n = sizeof...(Args);
        ChannelFactories& traits = std::get<n - 1>(all);
        return invokeSlot(traits.*slot, all, std::make_index_sequence<n - 2>());
    }
    template <class Function, class Tuple, std::size_t... I>
    static auto invokeSlot(Function& function, Tuple& all, std::index_sequence<I...>) {
        return function ? function(std::get<I>(all)...) : nullptr;
    }
};

using DeviceTemplate = QRN8::Utility::Device<ChannelFactories, ConnectionPolicyBase>;

class CommonDevice : public DeviceTemplate,
                     public QRN8::GDRV::IStorageDevice,
                     public QRN8::GDRV::IAllowedConnectionsRequester,
                     public QRN8::Utility::ApplicationManagementBase {
public:
    CommonDevice(QRN8::GDRV::IDeviceHandler* handler, const QRN8::GDRV::DeviceInfo* deviceType, const char* model,
                 const char* firmware, const QRN8::GDRV::DriverInfo* driver, QRN8::ILogger* logger);
    ~CommonDevice() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    // Serial ports, slot 13 and units: none.
    QRN8::GDRV::ISerialPort* CreateSerialPort(QRN8::GDRV::ISerialPortHandler* handler, unsigned int index) override;
    QRN8::GDRV::IDeviceChannel* CreateTextEventSource(QRN8::GDRV::IAsyncDeviceChannelHandler* handler,
                                                      unsigned int index) override;
    QRN8::GDRV::IUnit* CreateUnit(QRN8::GDRV::IAsyncDeviceChannelHandler* handler, QRN8::GDRV::IUnit* parent,
                                  const char* type, const char* id) override;

    // Device-type queries: only the presence of the property counts.
    // Not the channel creators' rule (first model named "generic"), which the template keeps.
    bool isGeneric3() const;
    bool isGeneric2() const;
    bool isGeneric() const;
    int getAllowedConnectionsCount() const;
    int GetAllowedConnectionsCount() override { return getAllowedConnectionsCount(); }

    // The recordings request runs an enumeration on the device thread; searches run there too, each playback on a
    // worker of its own. The host owns what the creators return.
    void RequestRecordings(QRN8::GDRV::IRecordingsInfoHandler* handler) override;
    void RequestRecordingInfo(const char* recordingId, QRN8::GDRV::ISingleRecordingInfoHandler* handler) override;
    QRN8::GDRV::IRecordingSearch* CreateRecordingSearch(const char* recordingId) override;
    QRN8::GDRV::IRecordingSource* CreateRecordingSource(const char* recordingId,
                                                        QRN8::MFF::IMultimediaFrameFactory* factory) override;
    QRN8::GDRV::IRecordingPlayback* CreateRecordingPlayback(const char* recordingId,
                                                            QRN8::MFF::IMultimediaFrameFactory* factory,
                                                            QRN8::GDRV::Storage::ITrackIdEnumerator* tracks,
                                                            QRN8::GDRV::IRecordingPlaybackHandler* handler) override;
    boost::shared_ptr<QRN8::Utility::RecordingInfo> findRecording(const std::string& id) const;

private:
    void doRecordingsRequest(QRN8::GDRV::IRecordingsInfoHandler* handler);
    mutable std::mutex recordingsLock_;
    std::shared_ptr<std::vector<boost::shared_ptr<QRN8::Utility::RecordingInfo>>> recordings_;
};

// The persistent text of the parameter, else its declared default, else the fallback; a stored value of another
// type throws boost::bad_any_cast.
std::string getStringParameter(const QRN8::Utility::ParametersContainer& params, const char* name,
                               const std::string& fallback);

// Integer property of that name, or null when absent or of another kind.
const QRN8::GDRV::PropertyInt* findTypedProperty(const QRN8::GDRV::PropertyMap& properties, const std::string& name);

} // namespace OnvifUtil
