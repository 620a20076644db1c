// The device variant for types with a "generic" property: it takes over the profiles the device has, completes
// them and creates new ones only where none fits; the table is keyed by video source and stream.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "onvif/DeviceBase.h"
#include "onvif/PublishedTable.h"

namespace OnvifUtil {

// The streams of a video source: the guaranteed encoder total, or the in-use encoder configurations where they
// are more (reordered by encoding when interleaving).
int requestStreamingCount(MediaBinding& binding, const std::string& configurationToken,
                          GuaranteedEncoderInstances& counts, std::vector<tt__VideoEncoderConfiguration*>* inUse,
                          bool interleave);

namespace Generic {

class Device : public CommonDevice {
public:
    Device(QRN8::GDRV::IDeviceHandler* handler, const QRN8::GDRV::DeviceInfo* deviceType, const char* model,
           const char* firmware, const QRN8::GDRV::DriverInfo* driver, QRN8::ILogger* logger);
    ~Device() override;

    bool isSettingsApplyDisabled() const override { return false; }
    MediaProfile getMediaProfile(int videoSource, int stream) const override;
    void initializeMediaProfiles(const QRN8::asio::ConnectionInfoPtr& connection) override;
    void initializeMedia2Profiles(const QRN8::asio::ConnectionInfoPtr& connection) override;

private:
    using Table = std::map<std::pair<int, int>, MediaProfile>;
    struct Media2Build;
    struct Media10Build;

    void assignMedia2Profiles(Media2Build& build, const std::string& token);
    void buildMediaProfiles(Media10Build& build, const std::string& token);
    MediaProfile createProfile(Media10Build& build, const std::vector<tt__Profile*>& profiles, int stream,
                               const std::string& token);

    PublishedTable<Table> mediaProfiles_;
};

} // namespace Generic
} // namespace OnvifUtil
