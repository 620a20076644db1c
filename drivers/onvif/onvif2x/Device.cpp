#include "onvif/onvif2x/Device.h"

#include <algorithm>

#include "onvif/ModuleLog.h"
#include "onvif/Requests.h"

namespace OnvifUtil {
namespace Spec2x {

namespace {

void useProfile(const tt__Profile* profile, MediaProfile& record) {
    record.profileToken = profile->token;
    if (profile->VideoSourceConfiguration) {
        record.videoSourceToken = profile->VideoSourceConfiguration->SourceToken;
        record.videoSourceConfigurationToken = profile->VideoSourceConfiguration->token;
    }
}

bool holdsToken(const std::vector<tt__Profile*>& profiles, const std::string& token) {
    return findByToken(profiles, &tt__Profile::token, token) != nullptr;
}

} // namespace

void initializeUsingFirstProfile(const std::vector<tt__Profile*>& profiles, MediaProfile& record) {
    QRN8_LOG_DEBUG(moduleLogger()) << "OnvifUtil Try to use first media profile on device.";
    if (profiles.empty() || !profiles[0])
        throwError(ERR_IMPOSSIBLE_REQUEST, "Media profiles list is empty. Can't connect to device.");
    useProfile(profiles[0], record);
}

void initializeUsingSecondProfile(const std::vector<tt__Profile*>& profiles, MediaProfile& record) {
    QRN8_LOG_DEBUG(moduleLogger()) << "OnvifUtil Try to use second media profile on device.";
    if (profiles.size() < 2 || !profiles[1])
        throwError(ERR_IMPOSSIBLE_REQUEST, "Media profiles list is poor. Can't connect to device.");
    useProfile(profiles[1], record);
}

Device::Device(QRN8::GDRV::IDeviceHandler* handler, const QRN8::GDRV::DeviceInfo* deviceType, const char* model,
               const char* firmware, const QRN8::GDRV::DriverInfo* driver, QRN8::ILogger* logger)
    : CommonDevice(handler, deviceType, model, firmware, driver, logger) {}

Device::~Device() {
    // Nothing queued may run on members already gone.
    stopDeviceThread();
}

unsigned int Device::videoStreamingCount(unsigned int videoSource) const {
    if (deviceType() && videoSource < deviceType()->videoSources.size())
        return static_cast<unsigned int>(deviceType()->videoSources[videoSource].streamings.size());
    return 1;
}

MediaProfile Device::getMediaProfile(int videoSource, int stream) const {
    const std::shared_ptr<const Pairs> pairs = mediaProfiles_.current();
    if (videoSource >= 0 && stream >= 0 && static_cast<unsigned int>(stream) < videoStreamingCount(videoSource) &&
        static_cast<std::size_t>(videoSource) < pairs->size())
        return stream == 0 ? (*pairs)[videoSource].first : (*pairs)[videoSource].second;
    throwError(ERR_IMPOSSIBLE_REQUEST, "Video streaming index is out of range");
}

MediaProfile Device::createMainStreamMP(MediaBinding& binding, const std::vector<tt__Profile*>& profiles,
                                        const std::vector<tt__VideoSource*>& sources, const ServiceAddresses& addresses,
                                        unsigned int index, const QRN8::asio::ConnectionInfoPtr& connection) {
    try {
        return createMediaProfile(binding, profiles, sources, addresses, index, connection, initializeMainStreamProfile,
                                  "profile" + std::to_string(index) + "F");
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil Can't create new media profile for main stream. "
                                       << std::string(10, '\t')
                                       << "Failing back to existing media profiles. Error message : " << e.what();
    }
    MediaProfile record;
    initializeUsingFirstProfile(profiles, record);
    return record;
}

MediaProfile Device::createSubStreamMP(MediaBinding& binding, const std::vector<tt__Profile*>& profiles,
                                       const std::vector<tt__VideoSource*>& sources, const ServiceAddresses& addresses,
                                       unsigned int index, const QRN8::asio::ConnectionInfoPtr& connection) {
    try {
        return createMediaProfile(binding, profiles, sources, addresses, index, connection,
                                  initializeSecondaryStreamProfile, "profile" + std::to_string(index) + "S");
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil Can't create new media profile for sub stream. "
                                       << std::string(10, '\t')
                                       << "Failing back to existing media profiles. Error message : " << e.what();
    }
    MediaProfile record;
    initializeUsingSecondProfile(profiles, record);
    return record;
}

void Device::initializeMediaProfiles(const QRN8::asio::ConnectionInfoPtr& connection) {
    Pairs pairs;
    mediaProfiles_.rebuild(pairs, [&] {
        const ServiceAddresses addresses = serviceAddresses();
        MediaBinding& binding = connectMediaBinding(connection);
        const std::vector<tt__Profile*> profiles = requestMediaProfiles(binding);
        const std::vector<tt__VideoSource*> sources = requestVideoSources(binding);
        for (unsigned int i = 0; i < sources.size(); ++i) {
            const bool sub = videoStreamingCount(i) > 1;
            MediaProfile main = createMainStreamMP(binding, profiles, sources, addresses, i, connection);
            MediaProfile second;
            if (sub)
                second = createSubStreamMP(binding, profiles, sources, addresses, i, connection);
            const std::vector<tt__Profile*> current = requestMediaProfiles(binding);
            if (!holdsToken(current, main.profileToken)) {
                main = MediaProfile();
                initializeUsingFirstProfile(profiles, main);
            }
            if (sub && !holdsToken(current, second.profileToken)) {
                second = MediaProfile();
                initializeUsingSecondProfile(profiles, second);
            }
            pairs.emplace_back(main, second);
        }
    });
}

void Device::initializeMedia2Profiles(const QRN8::asio::ConnectionInfoPtr& connection) {
    const ServiceAddresses addresses = serviceAddresses();
    if (!addresses.media.address.empty()) {
        initializeMediaProfiles(connection);
        return;
    }
    Pairs pairs;
    mediaProfiles_.rebuild(pairs, [&] {
        Media2Binding& binding = connectMedia2Binding(connection);
        const std::vector<ns2__MediaProfile*> profiles = requestMedia2Profiles(binding);
        const auto sourceOf = [](const ns2__MediaProfile* p) {
            return p && p->Configurations && p->Configurations->VideoSource
                       ? p->Configurations->VideoSource->SourceToken
                       : std::string();
        };
        std::vector<std::string> tokens;
        if (!addresses.deviceIO.address.empty()) {
            DeviceIOBinding io(addresses.deviceIO.address, connection, soapLogger(), &digestSession());
            tokens = requestDeviceIOVideoSources(io);
        }
        if (tokens.empty())
            for (const ns2__MediaProfile* p : profiles) {
                const std::string token = sourceOf(p);
                if (!token.empty() && std::find(tokens.begin(), tokens.end(), token) == tokens.end())
                    tokens.push_back(token);
            }
        std::vector<const ns2__MediaProfile*> all;
        for (const ns2__MediaProfile* p : profiles)
            if (p)
                all.push_back(p);
        for (unsigned int i = 0; i < tokens.size(); ++i) {
            std::vector<const ns2__MediaProfile*> own;
            for (const ns2__MediaProfile* p : all)
                if (sourceOf(p) == tokens[i])
                    own.push_back(p);
            // As the ver10 fall-back: without profiles of its own a source takes the device's first and second.
            const auto pick = [&](std::size_t n, const char* poor) {
                QRN8_LOG_DEBUG(moduleLogger())
                    << "OnvifUtil Try to use " << (n == 0 ? "first" : "second") << " media profile on device.";
                if (n < own.size())
                    return media2ProfileRecord(*own[n]);
                if (n < all.size())
                    return media2ProfileRecord(*all[n]);
                throwError(ERR_IMPOSSIBLE_REQUEST, poor);
            };
            MediaProfile main = pick(0, "Media profiles list is empty. Can't connect to device.");
            MediaProfile second;
            if (videoStreamingCount(i) > 1)
                second = pick(1, "Media profiles list is poor. Can't connect to device.");
            pairs.emplace_back(main, second);
        }
    });
}

} // namespace Spec2x
} // namespace OnvifUtil
