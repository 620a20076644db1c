// The device variant for types without a "generic" property: a main and, where the type declares a second
// streaming, a sub-stream Media (ver10) profile per video source, created on the device where it can be. A device
// that offers Media2 alone keeps the profiles it has: the first and second of each video source.
#pragma once

#include <utility>
#include <vector>

#include "onvif/DeviceBase.h"
#include "onvif/PublishedTable.h"

namespace OnvifUtil {
namespace Spec2x {

class Device : public CommonDevice {
public:
    Device(QRN8::GDRV::IDeviceHandler* handler, const QRN8::GDRV::DeviceInfo* deviceType, const char* model,
           const char* firmware, const QRN8::GDRV::DriverInfo* driver, QRN8::ILogger* logger);
    ~Device() override;

    bool isSettingsApplyDisabled() const override { return false; }
    MediaProfile getMediaProfile(int videoSource, int stream) const override;
    void initializeMediaProfiles(const QRN8::asio::ConnectionInfoPtr& connection) override;
    // Both media services share the profiles: the ver10 build where the device has Media ver10 too.
    void initializeMedia2Profiles(const QRN8::asio::ConnectionInfoPtr& connection) override;

    unsigned int videoStreamingCount(unsigned int videoSource) const;
    MediaProfile createMainStreamMP(MediaBinding& binding, const std::vector<tt__Profile*>& profiles,
                                    const std::vector<tt__VideoSource*>& sources, const ServiceAddresses& addresses,
                                    unsigned int index, const QRN8::asio::ConnectionInfoPtr& connection);
    MediaProfile createSubStreamMP(MediaBinding& binding, const std::vector<tt__Profile*>& profiles,
                                   const std::vector<tt__VideoSource*>& sources, const ServiceAddresses& addresses,
                                   unsigned int index, const QRN8::asio::ConnectionInfoPtr& connection);

private:
    using Pairs = std::vector<std::pair<MediaProfile, MediaProfile>>;

    PublishedTable<Pairs> mediaProfiles_;
};

// The device's first (main) or second (sub) profile as the record's profile and video source.
void initializeUsingFirstProfile(const std::vector<tt__Profile*>& profiles, MediaProfile& record);
void initializeUsingSecondProfile(const std::vector<tt__Profile*>& profiles, MediaProfile& record);

} // namespace Spec2x
} // namespace OnvifUtil
