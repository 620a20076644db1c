// The tokens of one media profile as a channel needs them, and the creation of Media (ver10) profiles with their
// video source and PTZ configurations at connect time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ConnectionInfo.h"
#include "onvif/gSoap/Bindings.h"

namespace OnvifUtil {

class ServiceAddresses;

// Empty text: none.
struct MediaProfile {
    std::string videoSourceToken;
    std::string videoSourceConfigurationToken;
    std::string videoEncoderConfigurationToken;
    std::string audioSourceToken;
    std::string audioSourceConfigurationToken;
    std::string audioEncoderConfigurationToken;
    std::string audioOutputToken;
    std::string audioOutputConfigurationToken;
    std::string audioDecoderConfigurationToken;
    std::string ptzNodeToken;
    std::string ptzConfigurationToken;
    std::string profileToken;
};

// The answer of GetGuaranteedNumberOfVideoEncoderInstances; a count the device leaves out is 0.
struct GuaranteedEncoderInstances {
    int jpeg = 0;
    int mpeg4 = 0;
    int h264 = 0;
    int total = 0;
};

// The tokens a Media2 profile's configuration set carries; PTZ and audio ones only where present.
MediaProfile media2ProfileRecord(const ns2__MediaProfile& profile);

// The first entry of a device's list whose token field (SourceToken, NodeToken, token) is the given token; null
// when there is none.
template <class Entry>
Entry* findByToken(const std::vector<Entry*>& entries, std::string Entry::*field, const std::string& token) {
    for (Entry* entry : entries)
        if (entry && entry->*field == token)
            return entry;
    return nullptr;
}

using ProfileInitializer = std::function<void(MediaBinding&, const std::vector<tt__Profile*>&, const ServiceAddresses&,
                                              unsigned int, const QRN8::asio::ConnectionInfoPtr&, MediaProfile&)>;

// The first stream of a source: video source configuration and, with a PTZ service, a PTZ configuration.
void initializeMainStreamProfile(MediaBinding& binding, const std::vector<tt__Profile*>& profiles,
                                 const ServiceAddresses& addresses, unsigned int index,
                                 const QRN8::asio::ConnectionInfoPtr& connection, MediaProfile& record);
// Every later stream: the video source configuration only.
void initializeSecondaryStreamProfile(MediaBinding& binding, const std::vector<tt__Profile*>& profiles,
                                      const ServiceAddresses& addresses, unsigned int index,
                                      const QRN8::asio::ConnectionInfoPtr& connection, MediaProfile& record);

// A profile that exists already counts as created.
void requestCreateProfile(const std::string& name, MediaBinding& binding);
std::string addVideoSourceConfigurationToProfile(MediaBinding& binding, const std::string& videoSourceToken,
                                                 unsigned int index, const std::string& profileToken);
// PTZ version 1 sends the ver10 operations, any other the ver20 ones.
std::string requestPTZNodes(PTZBinding& binding, unsigned int channel, int version);
std::string addPTZConfigurationToProfile(PTZBinding& ptz, MediaBinding& media, const std::string& nodeToken,
                                         const std::string& profileToken, int version);
// Rewrites the relative and continuous default spaces the configuration has to the generic ones and sends it.
void setPTZConfigurationSpaces(PTZBinding& binding, tt__PTZConfiguration* configuration, int version);

// Orders in-use configurations so that encodings alternate while their guaranteed counts last; the rest follows
// JPEG, MPEG4, H264, then any other encoding, each in list order.
void interleaveEncoderConfigurations(std::vector<tt__VideoEncoderConfiguration*>& configurations,
                                     const GuaranteedEncoderInstances& counts);

namespace Spec2x {

MediaProfile createMediaProfile(MediaBinding& binding, const std::vector<tt__Profile*>& profiles,
                                const std::vector<tt__VideoSource*>& sources, const ServiceAddresses& addresses,
                                unsigned int index, const QRN8::asio::ConnectionInfoPtr& connection,
                                const ProfileInitializer& initializer, const std::string& name);

} // namespace Spec2x

} // namespace OnvifUtil
