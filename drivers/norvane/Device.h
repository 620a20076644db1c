// The brand's camera: the ONVIF generic (Media2) device plus the application upload and the per-device
// analytics configuration adapter. Connection, services, profiles and parameters are the generic device's.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "norvane/VideoAnalyticSettingsAdapter.h"
#include "onvif/generic/Device.h"

namespace Norvane {

class MetadataReceiver;

// The uploader below the plug-in folder, on Linux without the ".exe" of its Windows name.
extern const char* const LOADER_PATH;
// Pathmere's transfer limit; an upload that outlives it is ended.
constexpr std::chrono::milliseconds DEFAULT_UPLOAD_LIMIT = std::chrono::minutes(30);

class Device : public OnvifUtil::Generic::Device {
public:
    using OnvifUtil::Generic::Device::Device;
    ~Device() override;

    QRN8::GDRV::IVideoSource* CreateVideoSource(QRN8::GDRV::IVideoSourceHandler* handler, unsigned int videoSource,
                                                unsigned int stream,
                                                QRN8::MFF::IMultimediaFrameFactory* factory) override;
    QRN8::GDRV::IVideoAnalytics* CreateVideoAnalytics(QRN8::GDRV::IVideoAnalyticsHandler* handler,
                                                      unsigned int videoSource, const char* detectorId) override;

    // Queued on the device thread; the handler hears 0, 1 or 256 there. The caller keeps json valid until then.
    void UploadApplication(const char* json, QRN8::IAsyncActionHandler* handler) override;
    void doUploadApplication(const char* json, QRN8::IAsyncActionHandler* handler);

    // The device's one adapter, made on the first call; any thread.
    std::shared_ptr<VideoAnalyticSettingsAdapter> getSettingsAdapter();
    // Before the first getSettingsAdapter: the adapter sends through these (tests without a camera).
    void setSettingsTransport(VideoAnalyticSettingsAdapter::Get get, VideoAnalyticSettingsAdapter::Post post);
    // The device's one receiver, made by the first caller with its channel and flag; device thread.
    boost::shared_ptr<MetadataReceiver> getMetadataReceiver(unsigned int channel, bool fullDebugLogging);
    // The receiver if one was made and the device has not let it go; makes none.
    boost::shared_ptr<MetadataReceiver> existingMetadataReceiver();

    // The folder the uploader is looked for below; the module sets the plug-in's folder on every device it makes.
    void setPluginFolder(const std::string& folder);
    void setUploadLimit(std::chrono::milliseconds limit);

private:
    QRN8::IContract* applicationSource();
    std::string pluginFolder() const;

    std::shared_ptr<VideoAnalyticSettingsAdapter> settingsAdapter_;
    VideoAnalyticSettingsAdapter::Get settingsGet_;
    VideoAnalyticSettingsAdapter::Post settingsPost_;
    boost::shared_ptr<MetadataReceiver> metadataReceiver_;
    boost::recursive_mutex receiverLock_;
    boost::recursive_mutex adapterLock_;
    mutable boost::recursive_mutex uploadLock_;
    std::string pluginFolder_;
    std::chrono::milliseconds uploadLimit_ = DEFAULT_UPLOAD_LIMIT;
};

} // namespace Norvane
