#include "WorldRecords.h"

#include <map>

namespace OnvifFake {

namespace {

// The six default spaces of a PTZ configuration by element name.
std::map<std::string, xsd__anyURI* tt__PTZConfiguration::*> spaceFields() {
    return {{"DefaultAbsolutePantTiltPositionSpace", &tt__PTZConfiguration::DefaultAbsolutePantTiltPositionSpace},
            {"DefaultAbsoluteZoomPositionSpace", &tt__PTZConfiguration::DefaultAbsoluteZoomPositionSpace},
            {"DefaultRelativePanTiltTranslationSpace", &tt__PTZConfiguration::DefaultRelativePanTiltTranslationSpace},
            {"DefaultRelativeZoomTranslationSpace", &tt__PTZConfiguration::DefaultRelativeZoomTranslationSpace},
            {"DefaultContinuousPanTiltVelocitySpace", &tt__PTZConfiguration::DefaultContinuousPanTiltVelocitySpace},
            {"DefaultContinuousZoomVelocitySpace", &tt__PTZConfiguration::DefaultContinuousZoomVelocitySpace}};
}

tt__IntRange* range(soap* s, int min, int max) {
    auto* r = soap_new_tt__IntRange(s);
    r->Min = min;
    r->Max = max;
    return r;
}

template <typename R>
R* resolution(soap* s, R* (*make)(soap*, int), int width, int height) {
    R* r = make(s, -1);
    r->Width = width;
    r->Height = height;
    return r;
}

// The configuration entity's part of a record.
template <typename R, typename C>
R* entity(R* r, const C& c) {
    r->token = c.token;
    r->Name = c.name;
    r->UseCount = c.useCount;
    return r;
}

} // namespace

tt__Profile* record(soap* s, const World& w, const Profile& p) {
    auto* r = soap_new_tt__Profile(s);
    r->token = p.token;
    r->Name = p.name;
    r->fixed = soap_new_bool(s);
    *r->fixed = p.fixed;
    if (const auto* c = find(w.videoSourceConfigurations, p.videoSourceConfiguration))
        r->VideoSourceConfiguration = record(s, *c);
    if (const auto* c = find(w.videoEncoderConfigurations, p.videoEncoderConfiguration))
        r->VideoEncoderConfiguration = record(s, *c);
    if (const auto* c = find(w.ptzConfigurations, p.ptzConfiguration))
        r->PTZConfiguration = record(s, *c);
    return r;
}

tt__VideoSource* record(soap* s, const VideoSource& v) {
    auto* r = soap_new_tt__VideoSource(s);
    r->token = v.token;
    r->Framerate = v.framerate;
    r->Resolution = resolution(s, soap_new_tt__VideoResolution, v.width, v.height);
    return r;
}

tt__VideoSourceConfiguration* record(soap* s, const VideoSourceConfiguration& c) {
    auto* r = entity(soap_new_tt__VideoSourceConfiguration(s), c);
    r->SourceToken = c.sourceToken;
    r->Bounds = soap_new_tt__IntRectangle(s);
    r->Bounds->x = c.x;
    r->Bounds->y = c.y;
    r->Bounds->width = c.width;
    r->Bounds->height = c.height;
    return r;
}

tt__VideoEncoderConfiguration* record(soap* s, const VideoEncoderConfiguration& c) {
    auto* r = entity(soap_new_tt__VideoEncoderConfiguration(s), c);
    soap_s2tt__VideoEncoding(s, c.encoding.c_str(), &r->Encoding);
    r->Resolution = resolution(s, soap_new_tt__VideoResolution, c.width, c.height);
    r->Quality = c.quality;
    r->RateControl = soap_new_tt__VideoRateControl(s);
    r->RateControl->FrameRateLimit = c.frameRateLimit;
    r->RateControl->EncodingInterval = c.encodingInterval;
    r->RateControl->BitrateLimit = c.bitrateLimit;
    if (r->Encoding == tt__VideoEncoding__H264) {
        r->H264 = soap_new_tt__H264Configuration(s);
        r->H264->GovLength = c.govLength;
        soap_s2tt__H264Profile(s, c.h264Profile.c_str(), &r->H264->H264Profile);
    }
    r->Multicast = soap_new_tt__MulticastConfiguration(s);
    r->Multicast->Address = soap_new_tt__IPAddress(s);
    r->Multicast->Address->Type = tt__IPType__IPv4;
    r->Multicast->Address->IPv4Address = soap_new_std__string(s);
    *r->Multicast->Address->IPv4Address = "0.0.0.0";
    r->Multicast->TTL = 1;
    r->SessionTimeout = c.sessionTimeout;
    return r;
}

tt__VideoEncoder2Configuration* record2(soap* s, const VideoEncoderConfiguration& c) {
    auto* r = entity(soap_new_tt__VideoEncoder2Configuration(s), c);
    r->Encoding = c.encoding == "MPEG4" ? "MPV4-ES" : c.encoding;
    r->Resolution = resolution(s, soap_new_tt__VideoResolution2, c.width, c.height);
    r->Quality = c.quality;
    if (c.encoding == "H264") {
        r->GovLength = number(s, c.govLength);
        r->Profile = text(s, c.h264Profile);
    }
    return r;
}

tt__VideoEncoderConfigurationOptions* record(soap* s, const EncoderOptions& o) {
    auto* r = soap_new_tt__VideoEncoderConfigurationOptions(s);
    r->QualityRange = range(s, o.qualityMin, o.qualityMax);
    r->JPEG = soap_new_tt__JpegOptions(s);
    r->H264 = soap_new_tt__H264Options(s);
    for (const auto& res : o.resolutions) {
        r->JPEG->ResolutionsAvailable.push_back(resolution(s, soap_new_tt__VideoResolution, res.first, res.second));
        r->H264->ResolutionsAvailable.push_back(resolution(s, soap_new_tt__VideoResolution, res.first, res.second));
    }
    r->JPEG->FrameRateRange = range(s, o.frameRateMin, o.frameRateMax);
    r->JPEG->EncodingIntervalRange = range(s, 1, 1);
    r->H264->GovLengthRange = range(s, o.govLengthMin, o.govLengthMax);
    r->H264->FrameRateRange = range(s, o.frameRateMin, o.frameRateMax);
    r->H264->EncodingIntervalRange = range(s, 1, 1);
    for (const auto& p : o.h264Profiles) {
        tt__H264Profile v;
        if (soap_s2tt__H264Profile(s, p.c_str(), &v) == SOAP_OK)
            r->H264->H264ProfilesSupported.push_back(v);
    }
    return r;
}

tt__PTZNode* record(soap* s, const PtzNode& n) {
    auto* r = soap_new_tt__PTZNode(s);
    r->token = n.token;
    r->Name = text(s, n.name);
    r->SupportedPTZSpaces = soap_new_tt__PTZSpaces(s);
    r->MaximumNumberOfPresets = n.maximumNumberOfPresets;
    r->HomeSupported = n.homeSupported;
    return r;
}

tt__PTZConfiguration* record(soap* s, const PtzConfiguration& c) {
    auto* r = entity(soap_new_tt__PTZConfiguration(s), c);
    r->NodeToken = c.nodeToken;
    for (const auto& f : spaceFields()) {
        auto it = c.spaces.find(f.first);
        if (it != c.spaces.end())
            r->*f.second = text(s, it->second);
    }
    return r;
}

bool fromRecord(soap* s, const tt__VideoEncoderConfiguration& in, VideoEncoderConfiguration& out) {
    const char* encoding = soap_tt__VideoEncoding2s(s, in.Encoding);
    if (!encoding || !in.Resolution)
        return false;
    out.name = in.Name;
    out.encoding = encoding;
    out.width = in.Resolution->Width;
    out.height = in.Resolution->Height;
    out.quality = in.Quality;
    if (in.RateControl) {
        out.frameRateLimit = in.RateControl->FrameRateLimit;
        out.encodingInterval = in.RateControl->EncodingInterval;
        out.bitrateLimit = in.RateControl->BitrateLimit;
    }
    if (in.H264) {
        out.govLength = in.H264->GovLength;
        out.h264Profile = soap_tt__H264Profile2s(s, in.H264->H264Profile);
    }
    out.sessionTimeout = in.SessionTimeout;
    return true;
}

void fromRecord(const tt__PTZConfiguration& in, PtzConfiguration& out) {
    out.name = in.Name;
    out.spaces.clear();
    for (const auto& f : spaceFields())
        if (const xsd__anyURI* space = in.*f.second)
            out.spaces[f.first] = *space;
}

} // namespace OnvifFake
