/*
 * Chooses the media profiles a device streams with and keeps one pair, main and sub, per video
 * source. initializeMediaProfiles builds the pairs over the media service: it tries to create
 * profiles of its own and falls back to those already on the device. getMediaProfile later serves
 * them by source and stream index, so it throws until the pairs have been built.
 */
#include "onvif2x/Device.h"

#include "ModuleSettings.h"
#include "Requests.h"

namespace OnvifUtil {
namespace Spec2x {

namespace {

QRN8::ILogger* moduleLogger() {
    return ModuleSettings::instance().logger();
}

// Without a video source configuration the two source tokens keep their old values, so callers
// pass a fresh record.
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

// The last resort for a main stream: an empty list or a null first entry throws, as there is
// nothing left to fall back on.
void initializeUsingFirstProfile(const std::vector<tt__Profile*>& profiles, MediaProfile& record) {
    QRN8_LOG_DEBUG(moduleLogger()) << "OnvifUtil Try to use first media profile on device.";
    if (profiles.empty() || !profiles[0])
        throwError(ERR_IMPOSSIBLE_REQUEST, "Media profiles list is empty. Can't connect to device.");
    useProfile(profiles[0], record);
}

// Needs two profiles on the device. With only one it throws instead of using the first for the sub
// stream.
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

// Falls back to one stream when the type is unknown or lists fewer sources than the device
// reports, so such a source gets no sub stream.
unsigned int Device::videoStreamingCount(unsigned int videoSource) const {
    if (deviceType() && videoSource < deviceType()->videoSources.size())
        return static_cast<unsigned int>(deviceType()->videoSources[videoSource].streamings.size());
    return 1;
}

MediaProfile Device::getMediaProfile(int videoSource, int stream) const {
    // Holding the shared pointer keeps this set of pairs alive while it is read, even if a rebuild
    // puts another in its place.
    const std::shared_ptr<const Pairs> pairs = mediaProfiles_.current();
    // The signs are tested first, because a negative index cast to unsigned would become a huge
    // number. Stream 0 gives the main profile, any other stream within the count the sub profile.
    if (videoSource >= 0 && stream >= 0 && static_cast<unsigned int>(stream) < videoStreamingCount(videoSource) &&
        static_cast<std::size_t>(videoSource) < pairs->size())
        return stream == 0 ? (*pairs)[videoSource].first : (*pairs)[videoSource].second;
    throwError(ERR_IMPOSSIBLE_REQUEST, "Video streaming index is out of range");
}

MediaProfile Device::createMainStreamMP(MediaBinding& binding, const std::vector<tt__Profile*>& profiles,
                                        const std::vector<tt__VideoSource*>& sources, const ServiceAddresses& addresses,
                                        unsigned int index, const QRN8::asio::ConnectionInfoPtr& connection) {
    try {
        // The name carries the source index and the stream: source 0 gives "profile0F" here and
        // "profile0S" for its sub stream.
        return createMediaProfile(binding, profiles, sources, addresses, index, connection, initializeMainStreamProfile,
                                  "profile" + std::to_string(index) + "F");
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil Can't create new media profile for main stream. "
                                       << std::string(10, '\t')
                                       << "Failing back to existing media profiles. Error message : " << e.what();
    }
    // The fallback ignores the index, so every source whose creation fails gets the device's first
    // profile. An exception from here is not caught and goes to the caller.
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
        // Both lists are read once, before the loop creates anything, so the fallbacks below
        // choose among the profiles the device had at that time.
        const std::vector<tt__VideoSource*> sources = requestVideoSources(binding);
        for (unsigned int i = 0; i < sources.size(); ++i) {
            const bool sub = videoStreamingCount(i) > 1;
            MediaProfile main = createMainStreamMP(binding, profiles, sources, addresses, i, connection);
            MediaProfile second;
            if (sub)
                second = createSubStreamMP(binding, profiles, sources, addresses, i, connection);
            // Asks again after both creations, because success does not prove the device kept the
            // profile. A main profile lost while the sub profile was made is noticed as well.
            const std::vector<tt__Profile*> current = requestMediaProfiles(binding);
            if (!holdsToken(current, main.profileToken)) {
                // The record is emptied first, or useProfile could leave the source tokens of the
                // lost profile in it.
                main = MediaProfile();
                initializeUsingFirstProfile(profiles, main);
            }
            if (sub && !holdsToken(current, second.profileToken)) {
                second = MediaProfile();
                initializeUsingSecondProfile(profiles, second);
            }
            // One pair is added per source, even when second is empty, so the position in pairs
            // equals the source index. getMediaProfile refuses stream 1 of a source with one
            // stream, so the empty record is not handed out.
            pairs.emplace_back(main, second);
        }
    });
}

} // namespace Spec2x
} // namespace OnvifUtil
