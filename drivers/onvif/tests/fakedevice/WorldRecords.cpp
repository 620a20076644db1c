/*
 * Converts between the plain configuration structs of a World and the gSOAP types that carry them
 * in ONVIF messages. The record functions build reply objects from stored state, and the
 * fromRecord functions write a client's object back into the stored struct. One
 * VideoEncoderConfiguration serves two wire forms: record and fromRecord use the older type,
 * record2 and fromRecord2 the "2" type, where MPEG4 goes by the name MPV4-ES. Objects made here
 * with soap_new_ functions belong to the soap context, so they live until that context is cleaned
 * up and callers must not delete them. What a configuration leaves out mostly becomes a null
 * pointer, which gSOAP omits from the message.
 */
#include "onvif/tests/fakedevice/WorldRecords.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace OnvifFake {

namespace {

// The six default spaces of a PTZ configuration by element name.
std::map<std::string, xsd__anyURI * tt__PTZConfiguration::*> spaceFields() {
    // Each key is also the key under which PtzConfiguration::spaces holds the URI, so reading and
    // writing share this one table. Changing a key alone would make stored spaces under the old
    // key drop out of the reply.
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

// Works for both resolution types because the gSOAP allocator comes in as a parameter.
template <typename R>

R* resolution(soap* s, R* (*make)(soap*, int), int width, int height) {
    // A function pointer carries no default arguments, so the count must be given; -1 asks gSOAP
    // for a single object instead of an array.
    R* r = make(s, -1);
    r->Width = width;
    r->Height = height;
    return r;
}

// The configuration entity's part of a record.
template <typename R, typename C> R* entity(R* r, const C& c) {
    // Returns its argument, so a caller can allocate, fill the shared fields and keep the concrete
    // type in one expression.
    r->token = c.token;
    r->Name = c.name;
    r->UseCount = c.useCount;
    return r;
}

const char* const kSchema = "http://www.onvif.org/ver10/schema";

soap_dom_element* element(soap* s, const char* tag, const std::string& value = std::string()) {
    soap_dom_element* e = soap_elt_new(s, kSchema, tag);
    // An empty value leaves the element without a text node, which is also how the pure container
    // elements are made.
    if (!value.empty())
        soap_elt_text(e, value.c_str());
    return e;
}

// Finds the first direct child whose name matches after the prefix is cut off: "tt:Rotate" and
// "Rotate" both match "Rotate", since clients choose their own prefixes. A null parent yields
// null, so callers can pass an absent Extension without a check.
const soap_dom_element* childNamed(const soap_dom_element* parent, const char* local) {
    for (const soap_dom_element* e = parent ? parent->elts : nullptr; e; e = e->next) {
        const char* name = e->name ? e->name : "";
        const char* colon = std::strrchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, local) == 0)
            return e;
    }
    return nullptr;
}

} // namespace

// The profile stores only tokens; each is looked up in the world and its configuration embedded in
// full. A token that find does not resolve leaves the pointer null, so the profile shows no such
// configuration.
tt__Profile* record(soap* s, const World& w, const Profile& p) {
    auto* r = soap_new_tt__Profile(s);
    r->token = p.token;
    r->Name = p.name;
    // An optional boolean is a pointer in gSOAP, so it needs storage from the context before it
    // can be set.
    r->fixed = soap_new_bool(s);
    *r->fixed = p.fixed;
    if (const auto* c = find(w.videoSourceConfigurations, p.videoSourceConfiguration))
        r->VideoSourceConfiguration = record(s, *c);
    if (const auto* c = find(w.videoEncoderConfigurations, p.videoEncoderConfiguration))
        r->VideoEncoderConfiguration = record(s, *c);
    if (const auto* c = find(w.ptzConfigurations, p.ptzConfiguration))
        r->PTZConfiguration = record(s, *c);
    addAudioRecords(s, w, p, *r);
    if (const auto* c = find(w.analyticsConfigurations, p.videoAnalyticsConfiguration))
        r->VideoAnalyticsConfiguration = record(s, *c);
    if (const auto* c = find(w.metadataConfigurations, p.metadataConfiguration))
        r->MetadataConfiguration = record(s, *c);
    return r;
}

tt__MetadataConfiguration* record(soap* s, const MetadataConfiguration& c) {
    auto* r = entity(soap_new_tt__MetadataConfiguration(s), c);
    // The stored string has three states: empty omits the element, "true" sends true, and other
    // text sends false.
    if (!c.analytics.empty()) {
        r->Analytics = soap_new_bool(s);
        *r->Analytics = c.analytics == "true";
    }
    if (c.events)
        r->Events = soap_new_tt__EventSubscription(s);
    // A single stored flag stands for the whole filter, so Status and Position are switched on
    // together.
    if (c.ptzStatus) {
        r->PTZStatus = soap_new_tt__PTZFilter(s);
        r->PTZStatus->Status = true;
        r->PTZStatus->Position = true;
    }
    // The multicast block and the timeout are fixed values, not stored state, so nothing a client
    // sends for them shows up here.
    r->Multicast = soap_new_tt__MulticastConfiguration(s);
    r->Multicast->Address = soap_new_tt__IPAddress(s);
    r->Multicast->Address->Type = tt__IPType__IPv4;
    r->Multicast->Address->IPv4Address = text(s, "0.0.0.0");
    r->SessionTimeout = "PT60S";
    return r;
}

tt__VideoAnalyticsConfiguration* record(soap* s, const AnalyticsConfiguration& c) {
    auto* r = entity(soap_new_tt__VideoAnalyticsConfiguration(s), c);
    // Both engine blocks are present but empty, so the configuration lists no modules and no
    // rules.
    r->AnalyticsEngineConfiguration = soap_new_tt__AnalyticsEngineConfiguration(s);
    r->RuleEngineConfiguration = soap_new_tt__RuleEngineConfiguration(s);
    return r;
}

// Analytics is kept as it was when the client leaves it out, but events and ptzStatus follow the
// mere presence of their elements: omitting one turns it off.
void fromRecord(const tt__MetadataConfiguration& in, MetadataConfiguration& out) {
    if (in.Analytics)
        out.analytics = *in.Analytics ? "true" : "false";
    out.events = in.Events != nullptr;
    out.ptzStatus = in.PTZStatus != nullptr;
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
    // Rotation travels as a hand-built DOM tree, Extension holding Rotate, which holds Mode and
    // Degree. A rotateDegree of 90 becomes the text "90". Without the rotation flag no Extension
    // is sent; fromRecord reads the same shape back.
    if (c.rotation) {
        soap_dom_element* rotate = element(s, "tt:Rotate");
        soap_add_elt(rotate, element(s, "tt:Mode", c.rotateMode));
        soap_add_elt(rotate, element(s, "tt:Degree", std::to_string(c.rotateDegree)));
        r->Extension = element(s, "tt:Extension");
        soap_add_elt(r->Extension, rotate);
    }
    return r;
}

tt__MulticastConfiguration* multicast(soap* s, const VideoEncoderConfiguration& c) {
    auto* r = soap_new_tt__MulticastConfiguration(s);
    r->Address = soap_new_tt__IPAddress(s);
    r->Address->Type = tt__IPType__IPv4;
    r->Address->IPv4Address = text(s, c.multicastAddress);
    r->Port = c.multicastPort;
    r->TTL = c.multicastTtl;
    return r;
}

tt__VideoEncoderConfiguration* record(soap* s, const VideoEncoderConfiguration& c) {
    auto* r = entity(soap_new_tt__VideoEncoderConfiguration(s), c);
    // Parses the stored name into the enum; this has to come before the H264 test below, which
    // reads the result.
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
    // Sent regardless of c.multicast, whereas record2 sends the block only when that flag is set.
    r->Multicast = multicast(s, c);
    r->SessionTimeout = c.sessionTimeout;
    return r;
}

// Same stored struct in the second wire form: the encoding is a string here, the frame rate a
// float, and GOV length and profile sit directly on the configuration instead of in an H264 block.
// The encoding interval and session timeout are not carried over.
tt__VideoEncoder2Configuration* record2(soap* s, const VideoEncoderConfiguration& c) {
    auto* r = entity(soap_new_tt__VideoEncoder2Configuration(s), c);
    r->Encoding = c.encoding == "MPEG4" ? "MPV4-ES" : c.encoding;
    r->Resolution = resolution(s, soap_new_tt__VideoResolution2, c.width, c.height);
    r->Quality = c.quality;
    r->RateControl = soap_new_tt__VideoRateControl2(s);
    r->RateControl->FrameRateLimit = static_cast<float>(c.frameRateLimit);
    r->RateControl->BitrateLimit = c.bitrateLimit;
    if (c.encoding == "H264") {
        r->GovLength = number(s, c.govLength);
        r->Profile = text(s, c.h264Profile);
    }
    if (c.multicast)
        r->Multicast = multicast(s, c);
    return r;
}

// Each encoding gets a typed block, and when a bitrate limit is known, a second block inside the
// Extension, built as DOM elements.
tt__VideoEncoderConfigurationOptions* record(soap* s, const EncoderOptions& o) {
    auto* r = soap_new_tt__VideoEncoderConfigurationOptions(s);
    r->QualityRange = range(s, o.qualityMin, o.qualityMax);
    auto resolutions = [&](std::vector<tt__VideoResolution*>& out) {
        for (const auto& res : o.resolutions)
            out.push_back(resolution(s, soap_new_tt__VideoResolution, res.first, res.second));
    };
    // A bitrateMax of 0 means no bitrate range to announce, so the whole Extension stays null.
    soap_dom_element* extension = o.bitrateMax > 0 ? element(s, "tt:Extension") : nullptr;
    for (const std::string& encoding : o.encodings) {
        if (encoding == "JPEG") {
            r->JPEG = soap_new_tt__JpegOptions(s);
            resolutions(r->JPEG->ResolutionsAvailable);
            r->JPEG->FrameRateRange = range(s, o.frameRateMin, o.frameRateMax);
            r->JPEG->EncodingIntervalRange = range(s, 1, 1);
        } else if (encoding == "MPEG4") {
            r->MPEG4 = soap_new_tt__Mpeg4Options(s);
            resolutions(r->MPEG4->ResolutionsAvailable);
            r->MPEG4->GovLengthRange = range(s, o.govLengthMin, o.govLengthMax);
            r->MPEG4->FrameRateRange = range(s, o.frameRateMin, o.frameRateMax);
            r->MPEG4->EncodingIntervalRange = range(s, 1, 1);
            r->MPEG4->Mpeg4ProfilesSupported.push_back(tt__Mpeg4Profile__SP);
        } else {
            // Reached for every encoding name other than JPEG and MPEG4.
            r->H264 = soap_new_tt__H264Options(s);
            resolutions(r->H264->ResolutionsAvailable);
            r->H264->GovLengthRange = range(s, o.govLengthMin, o.govLengthMax);
            r->H264->FrameRateRange = range(s, o.frameRateMin, o.frameRateMax);
            r->H264->EncodingIntervalRange = range(s, 1, 1);
            for (const auto& p : o.h264Profiles) {
                tt__H264Profile v;
                // Profile names the enum does not know are skipped here; the Extension block
                // further down writes the names as plain text.
                if (soap_s2tt__H264Profile(s, p.c_str(), &v) == SOAP_OK)
                    r->H264->H264ProfilesSupported.push_back(v);
            }
        }
        if (extension) {
            // The extension's blocks (JpegOptions2 and its twins) repeat the base block before their BitrateRange.
            auto pair = [&](const char* tag, const char* first, const char* second, int a, int b) {
                // Builds a parent with two number children: FrameRateRange with a = 1 and b = 25
                // holds Min 1 and Max 25. The same helper makes the Width and Height pairs.
                soap_dom_element* e = element(s, tag);
                soap_add_elt(e, element(s, first, std::to_string(a)));
                soap_add_elt(e, element(s, second, std::to_string(b)));
                return e;
            };
            // The block is named after the encoding, for example tt:H264. Its children are
            // appended in schema sequence, so the order of the calls below matters to a validating
            // client.
            soap_dom_element* block = element(s, ("tt:" + encoding).c_str());
            for (const auto& res : o.resolutions)
                soap_add_elt(block, pair("tt:ResolutionsAvailable", "tt:Width", "tt:Height", res.first, res.second));
            if (encoding != "JPEG")
                soap_add_elt(block, pair("tt:GovLengthRange", "tt:Min", "tt:Max", o.govLengthMin, o.govLengthMax));
            soap_add_elt(block, pair("tt:FrameRateRange", "tt:Min", "tt:Max", o.frameRateMin, o.frameRateMax));
            soap_add_elt(block, pair("tt:EncodingIntervalRange", "tt:Min", "tt:Max", 1, 1));
            if (encoding == "MPEG4")
                soap_add_elt(block, element(s, "tt:Mpeg4ProfilesSupported", "SP"));
            if (encoding == "H264")
                for (const auto& p : o.h264Profiles)
                    soap_add_elt(block, element(s, "tt:H264ProfilesSupported", p));
            soap_add_elt(block, pair("tt:BitrateRange", "tt:Min", "tt:Max", o.bitrateMin, o.bitrateMax));
            soap_add_elt(extension, block);
        }
    }
    r->Extension = extension;
    return r;
}

// Gives one options object per encoding, in the order of o.encodings; the ranges are the same in
// each, as they come from the one EncoderOptions.
std::vector<tt__VideoEncoder2ConfigurationOptions*> records2(soap* s, const EncoderOptions& o) {
    std::vector<tt__VideoEncoder2ConfigurationOptions*> out;
    for (const std::string& encoding : o.encodings) {
        auto* r = soap_new_tt__VideoEncoder2ConfigurationOptions(s);
        r->Encoding = encoding == "MPEG4" ? "MPV4-ES" : encoding;
        r->QualityRange = soap_new_tt__FloatRange(s);
        // With media2Quality set, its own float range replaces the integer one that the older
        // options report.
        r->QualityRange->Min = o.media2Quality ? o.media2QualityRange.first : static_cast<float>(o.qualityMin);
        r->QualityRange->Max = o.media2Quality ? o.media2QualityRange.second : static_cast<float>(o.qualityMax);
        for (const auto& res : o.resolutions)
            r->ResolutionsAvailable.push_back(resolution(s, soap_new_tt__VideoResolution2, res.first, res.second));
        // This form always has a bitrate range, so an unset maximum falls back to 16384.
        r->BitrateRange = range(s, o.bitrateMin, o.bitrateMax > 0 ? o.bitrateMax : 16384);
        // Every whole rate of the range, highest first, as cameras list them.
        std::string rates;
        // A range of 1 to 5 gives "5 4 3 2 1", with no leading space. If the minimum exceeds the
        // maximum the list stays empty. A non-empty frameRatesSupported replaces the computed list
        // entirely.
        for (int rate = o.frameRateMax; rate >= o.frameRateMin; --rate)
            rates += (rates.empty() ? "" : " ") + std::to_string(rate);
        r->FrameRatesSupported = text(s, o.frameRatesSupported.empty() ? rates : o.frameRatesSupported);
        // These two are sent only when given as ready-made text; they are not derived from
        // govLengthMin, govLengthMax or h264Profiles.
        if (!o.govLengthRange.empty())
            r->GovLengthRange = text(s, o.govLengthRange);
        if (!o.profilesSupported.empty())
            r->ProfilesSupported = text(s, o.profilesSupported);
        out.push_back(r);
    }
    return out;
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
    // Goes through the known fields, not the stored map, so a stored key outside the table is
    // ignored and a field with no entry stays null.
    for (const auto& f : spaceFields()) {
        auto it = c.spaces.find(f.first);
        if (it != c.spaces.end())
            r->*f.second = text(s, it->second);
    }
    return r;
}

bool fromRecord(soap* s, const tt__VideoEncoderConfiguration& in, VideoEncoderConfiguration& out) {
    const char* encoding = soap_tt__VideoEncoding2s(s, in.Encoding);
    // Both checks come before the first write, so a false return leaves the stored configuration
    // untouched.
    if (!encoding || !in.Resolution)
        return false;
    out.name = in.Name;
    out.encoding = encoding;
    out.width = in.Resolution->Width;
    out.height = in.Resolution->Height;
    out.quality = in.Quality;
    // Optional blocks overwrite stored values only when sent; without RateControl the old limits
    // remain. Multicast settings are not taken over by this form.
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

bool fromRecord2(const tt__VideoEncoder2Configuration& in, VideoEncoderConfiguration& out) {
    // Maps the wire name back to the stored one, the reverse of record2. Anything but the three
    // known encodings, such as H265, is refused before out changes.
    const std::string encoding = in.Encoding == "MPV4-ES" ? "MPEG4" : in.Encoding;
    if ((encoding != "JPEG" && encoding != "MPEG4" && encoding != "H264") || !in.Resolution)
        return false;
    out.name = in.Name;
    out.encoding = encoding;
    out.width = in.Resolution->Width;
    out.height = in.Resolution->Height;
    out.quality = in.Quality;
    if (in.RateControl) {
        // The cast drops the fraction, so 12.5 is stored as 12.
        out.frameRateLimit = static_cast<int>(in.RateControl->FrameRateLimit);
        out.bitrateLimit = in.RateControl->BitrateLimit;
    }
    if (in.GovLength)
        out.govLength = *in.GovLength;
    if (in.Profile)
        out.h264Profile = *in.Profile;
    // Multicast values count only if the stored configuration already has multicast enabled. A
    // block without an address keeps the old address but still updates port and TTL.
    if (in.Multicast && out.multicast) {
        if (in.Multicast->Address && in.Multicast->Address->IPv4Address)
            out.multicastAddress = *in.Multicast->Address->IPv4Address;
        out.multicastPort = in.Multicast->Port;
        out.multicastTtl = in.Multicast->TTL;
    }
    return true;
}

void fromRecord(const tt__VideoSourceConfiguration& in, VideoSourceConfiguration& out) {
    // Only the rotation is taken over; name and bounds in the request have no effect, and a
    // request without Rotate changes nothing.
    const soap_dom_element* rotate = childNamed(in.Extension, "Rotate");
    if (!rotate)
        return;
    // A missing Mode or Degree keeps the stored value, while an element without text resets it to
    // an empty string or 0. atoi also gives 0 for text that does not start with a number.
    if (const soap_dom_element* mode = childNamed(rotate, "Mode"))
        out.rotateMode = mode->text ? mode->text : "";
    if (const soap_dom_element* degree = childNamed(rotate, "Degree"))
        out.rotateDegree = degree->text ? std::atoi(degree->text) : 0;
}

void fromRecord(const tt__PTZConfiguration& in, PtzConfiguration& out) {
    out.name = in.Name;
    // The spaces are replaced, not merged: clearing first means a space the client omits is
    // removed and no longer appears in later records.
    out.spaces.clear();
    for (const auto& f : spaceFields())
        if (const xsd__anyURI* space = in.*f.second)
            out.spaces[f.first] = *space;
}

} // namespace OnvifFake
