#include "norvane/Device.h"

#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <future>

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include "ErrorCodes.h"
#include "LoggerHelper.h"
#include "TlsChecks.h"
#include "Utility.h"
#include "norvane/CortiqTracker.h"
#include "norvane/HumanBoneDetection.h"
#include "norvane/MetadataReceiver.h"
#include "norvane/Upload.h"
#include "norvane/VideoAnalyticSettingsAdapter.h"
#include "norvane/VideoSource.h"
#include "onvif/ModuleHost.h"
#include "onvif/gSoap/TlsPeerCheck.h"

namespace Norvane {

const char* const LOADER_PATH = "Applications/loader";

namespace {

const char* const UPLOAD_FUNCTION = "Norvane::Device::doUploadApplication";
const char* const ANALYTICS_FUNCTION = "Norvane::Device::CreateVideoAnalytics";

} // namespace

Device::~Device() {
    // The session ends on the device thread, the only one that touches the RTSP client, after the jobs queued
    // before (a channel's Destroy leaves this receiver there); then no queued job runs on members already gone.
    if (isConnected() && !isCalledFromConnectionThread()) {
        std::promise<void> done;
        boost::asio::post(service(), [this, &done] {
            boost::shared_ptr<MetadataReceiver> receiver;
            {
                boost::lock_guard<boost::recursive_mutex> guard(receiverLock_);
                receiver.swap(metadataReceiver_);
            }
            if (receiver)
                receiver->shutdown();
            receiver.reset();
            // The RTSP client ends its session in a job of its own, queued behind this one; it must run before
            // the thread stops, or the session's own references keep it alive.
            boost::asio::post(service(), [&done] { done.set_value(); });
        });
        done.get_future().wait();
    }
    {
        boost::lock_guard<boost::recursive_mutex> guard(receiverLock_);
        metadataReceiver_.reset();
    }
    stopDeviceThread();
}

// Any index on a "generic" type (the camera says what it has), else only the declared ones.
QRN8::GDRV::IVideoSource* Device::CreateVideoSource(QRN8::GDRV::IVideoSourceHandler* handler, unsigned int videoSource,
                                                    unsigned int stream, QRN8::MFF::IMultimediaFrameFactory* factory) {
    const QRN8::GDRV::DeviceInfo* type = deviceType();
    const bool generic = type && !type->models.empty() && type->models.front().name == "generic";
    if (!generic && (!type || videoSource >= type->videoSources.size() ||
                     stream >= type->videoSources[videoSource].streamings.size()))
        return nullptr;
    return new VideoSource(handler, stream, videoSource, factory, this);
}

QRN8::GDRV::IVideoAnalytics* Device::CreateVideoAnalytics(QRN8::GDRV::IVideoAnalyticsHandler* handler,
                                                          unsigned int videoSource, const char* detectorId) {
    const std::string id(detectorId ? detectorId : "");
    QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, ANALYTICS_FUNCTION) << " Detector '" << id << "' creating";
    if (id != "HumanBoneDetector" && id != "EmbeddedTracker") {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, ANALYTICS_FUNCTION)
            << " Detector '" << id << "' is not implemented yet";
        return nullptr;
    }
    try {
        QRN8::GDRV::IModuleSettings* host = OnvifUtil::moduleHost();
        auto* provider = host ? QRN8::queryContract<QRN8::PLUGIN::IServiceProvider>(host) : nullptr;
        if (id == "HumanBoneDetector")
            return DetectorBase::adopt(
                boost::make_shared<HumanBoneDetection>(handler, videoSource, detectorId, this, provider));
        return DetectorBase::adopt(boost::make_shared<CortiqTracker>(handler, videoSource, detectorId, this, provider));
    } catch (const std::exception& failure) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, ANALYTICS_FUNCTION) << " Can not create '" << id << "' "
                                                                         << " type '" << id << "' " << failure.what();
        return nullptr;
    }
}

QRN8::IContract* Device::applicationSource() {
    return static_cast<QRN8::GDRV::IApplicationManagement*>(this);
}

void Device::UploadApplication(const char* json, QRN8::IAsyncActionHandler* handler) {
    if (isConnected()) {
        boost::asio::post(service(), [this, json, handler] { doUploadApplication(json, handler); });
        return;
    }
    // Before a connect the device thread does not run: the refusal is reported through the process-wide service,
    // and holds nothing of the device.
    QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, UPLOAD_FUNCTION)
        << " Failed to upload application, no connection info";
    if (!handler)
        return;
    QRN8::IContract* source = applicationSource();
    try {
        QRN8::Utility::GlobalService::post([source, handler] { handler->Finished(source, QRN8::ERR_CONNECTION); });
    } catch (const std::exception&) {
        handler->Finished(source, QRN8::ERR_CONNECTION);
    }
}

void Device::doUploadApplication(const char* json, QRN8::IAsyncActionHandler* handler) {
    long code = 1;
    try {
        code = [&]() -> long {
            QRN8::asio::ConnectionInfoPtr connection = getConnectionInfo();
            if (!connection) {
                QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, UPLOAD_FUNCTION)
                    << " Failed to upload application, no connection info";
                return QRN8::ERR_CONNECTION;
            }
            const std::filesystem::path loader = std::filesystem::path(pluginFolder()) / LOADER_PATH;
            struct stat info {};
            if (::stat(loader.c_str(), &info) != 0) {
                QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, UPLOAD_FUNCTION)
                    << " Loader is missing in " << loader.parent_path().string();
                return 1;
            }
            const UploadDocument document = readUploadDocument(json);
            if (!document.sshPass) {
                QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_WARNING, UPLOAD_FUNCTION)
                    << " SSH password not found, try to use SSH key";
                if (!document.sshKey) {
                    QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, UPLOAD_FUNCTION) << " SSH key path not found";
                    return 1;
                }
                if (document.sshPassphrase)
                    QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_INFO, UPLOAD_FUNCTION) << " Use SSH key with passphrase";
            }
            if (!document.path) {
                QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, UPLOAD_FUNCTION) << " Application path not found";
                return 1;
            }
            std::chrono::milliseconds limit;
            {
                boost::lock_guard<boost::recursive_mutex> guard(uploadLock_);
                limit = uploadLimit_;
            }
            const UploaderEnd end =
                runUploader(uploaderArguments(loader.string(), connection->endpoint.address().to_string(),
                                              connection->login, document),
                            uploaderSecrets(connection->password(), document), limit);
            if (end.how == UploaderEnd::How::TimedOut) {
                QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, UPLOAD_FUNCTION) << " Application uploading timed out";
                return 1;
            }
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, UPLOAD_FUNCTION)
                << " Application uploading complete with result : " << end.code;
            return end.how == UploaderEnd::How::Exited && end.code == 0 ? 0 : 1;
        }();
    } catch (const std::exception& error) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, UPLOAD_FUNCTION) << " std::exception - " << error.what();
        code = 1;
    }
    if (handler)
        handler->Finished(applicationSource(), code);
}

std::shared_ptr<VideoAnalyticSettingsAdapter> Device::getSettingsAdapter() {
    boost::lock_guard<boost::recursive_mutex> guard(adapterLock_);
    if (!settingsAdapter_) {
        // Each cycle takes the connection afresh, so a reconnect with new credentials reaches the adapter; its
        // requests check the certificate as the SOAP layer does, with the device's pin.
        OnvifUtil::DigestSession* store = &digestSession();
        QRN8::ILogger* log = logger();
        boost::asio::io_context& io = service();
        auto checks = [store, log](const QRN8::asio::ConnectionInfoPtr& connection) {
            return QRN8::http::TlsChecks{
                OnvifUtil::makeTlsPeerCheck(connection->host(), connection->endpoint.port(), store->tlsPolicy(), log)};
        };
        if (settingsGet_ && settingsPost_) {
            settingsAdapter_ = std::make_shared<VideoAnalyticSettingsAdapter>([this] { return getConnectionInfo(); },
                                                                              io, settingsGet_, settingsPost_);
            return settingsAdapter_;
        }
        settingsAdapter_ = std::make_shared<VideoAnalyticSettingsAdapter>(
            [this] { return getConnectionInfo(); }, io,
            [&io, checks](const QRN8::asio::ConnectionInfoPtr& connection, const std::string& path,
                          const QRN8::http::AsyncRequestHandler& handler) {
                QRN8::http::asyncGetEx(connection, path, io, handler, checks(connection));
            },
            [&io, checks](const QRN8::asio::ConnectionInfoPtr& connection, const std::string& path,
                          const std::string& body, const QRN8::http::AsyncRequestHandler& handler) {
                QRN8::http::asyncPostEx(connection, path, body, io, handler, QRN8::http::HttpHeaders(),
                                        checks(connection));
            });
    }
    return settingsAdapter_;
}

void Device::setSettingsTransport(VideoAnalyticSettingsAdapter::Get get, VideoAnalyticSettingsAdapter::Post post) {
    boost::lock_guard<boost::recursive_mutex> guard(adapterLock_);
    settingsGet_ = std::move(get);
    settingsPost_ = std::move(post);
}

boost::shared_ptr<MetadataReceiver> Device::getMetadataReceiver(unsigned int channel, bool fullDebugLogging) {
    boost::lock_guard<boost::recursive_mutex> guard(receiverLock_);
    if (!metadataReceiver_)
        metadataReceiver_ = boost::make_shared<MetadataReceiver>(channel, this, fullDebugLogging);
    return metadataReceiver_;
}

boost::shared_ptr<MetadataReceiver> Device::existingMetadataReceiver() {
    boost::lock_guard<boost::recursive_mutex> guard(receiverLock_);
    return metadataReceiver_;
}

void Device::setPluginFolder(const std::string& folder) {
    boost::lock_guard<boost::recursive_mutex> guard(uploadLock_);
    pluginFolder_ = folder;
}

void Device::setUploadLimit(std::chrono::milliseconds limit) {
    boost::lock_guard<boost::recursive_mutex> guard(uploadLock_);
    uploadLimit_ = limit;
}

std::string Device::pluginFolder() const {
    boost::lock_guard<boost::recursive_mutex> guard(uploadLock_);
    return pluginFolder_;
}

} // namespace Norvane
