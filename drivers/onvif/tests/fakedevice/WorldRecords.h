// The world's items as generated records, and the changes clients make to them.
#pragma once

#include "onvif/tests/fakedevice/FakeDeviceImpl.h"

#include <string>
#include <vector>

namespace OnvifFake {

template <typename T>

T* find(std::vector<T>& items, const std::string& token) {
    for (auto& i : items)
        if (i.token == token)
            return &i;
    return nullptr;
}

template <typename T>

const T* find(const std::vector<T>& items, const std::string& token) {
    return find(const_cast<std::vector<T>&>(items), token);
}

inline int* number(soap* s, int n) {
    int* p = soap_new_int(s);
    *p = n;
    return p;
}

inline std::string* text(soap* s, const std::string& t) {
    std::string* p = soap_new_std__string(s);
    *p = t;
    return p;
}

tt__Profile* record(soap* s, const World& w, const Profile& p);
tt__VideoSource* record(soap* s, const VideoSource& v);
tt__VideoSourceConfiguration* record(soap* s, const VideoSourceConfiguration& c);
tt__VideoEncoderConfiguration* record(soap* s, const VideoEncoderConfiguration& c);
tt__VideoEncoder2Configuration* record2(soap* s, const VideoEncoderConfiguration& c);
tt__VideoEncoderConfigurationOptions* record(soap* s, const EncoderOptions& o);
// Media2: one options record per encoding.
std::vector<tt__VideoEncoder2ConfigurationOptions*> records2(soap* s, const EncoderOptions& o);
tt__PTZNode* record(soap* s, const PtzNode& n);
// The profile's audio configurations into its ver10 record and into a Media2 set, by the types asked for.
void addAudioRecords(soap* s, const World& w, const Profile& p, tt__Profile& r);
void addAudioRecords(soap* s, const World& w, const Profile& p, const std::vector<std::string>& types,
                     ns2__ConfigurationSet& set);
tt__PTZConfiguration* record(soap* s, const PtzConfiguration& c);
tt__MetadataConfiguration* record(soap* s, const MetadataConfiguration& c);
tt__VideoAnalyticsConfiguration* record(soap* s, const AnalyticsConfiguration& c);
// The switches of a client's metadata configuration record.
void fromRecord(const tt__MetadataConfiguration& in, MetadataConfiguration& out);

// The settings of a client's record over the world's item; false when the record names what the world cannot hold.
bool fromRecord(soap* s, const tt__VideoEncoderConfiguration& in, VideoEncoderConfiguration& out);
void fromRecord(const tt__PTZConfiguration& in, PtzConfiguration& out);
bool fromRecord2(const tt__VideoEncoder2Configuration& in, VideoEncoderConfiguration& out);
// The rotation of the Media2 extension, when the record carries one.
void fromRecord(const tt__VideoSourceConfiguration& in, VideoSourceConfiguration& out);

// Puts the configuration into the profile, moving the use counts; faults name a missing profile or configuration.
template <typename C>
int attach(soap* s, const std::string& profileToken, std::string Profile::*slot, std::vector<C> World::*items,
           const std::string& token) {
    FakeDevice::Impl* d = deviceOf(s);
    if (!find(d->world.profiles, profileToken))
        return invalidArg(s, "ter:NoProfile", "No such profile");
    if (!find(d->world.*items, token))
        return invalidArg(s, "ter:NoConfig", "No such configuration");
    d->change([&](World& w) {
        Profile& p = *find(w.profiles, profileToken);
        if (p.*slot == token)
            return;
        if (C* old = find(w.*items, p.*slot))
            old->useCount = old->useCount > 0 ? old->useCount - 1 : 0;
        ++find(w.*items, token)->useCount;
        p.*slot = token;
    });
    return SOAP_OK;
}

} // namespace OnvifFake
