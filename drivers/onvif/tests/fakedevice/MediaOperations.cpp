// Media (ver10), Media2 and Device I/O operations of the fake device: profiles, sources, configurations, encoder
// counts and options, stream URIs. Changes go into the world, so later calls see them.
#include "onvif/tests/fakedevice/FakeDeviceImpl.h"
#include "onvif/tests/fakedevice/WorldRecords.h"

#include <algorithm>
#include <functional>

namespace OnvifFake {

namespace {

// Service name for authorize. The Media2 operations also carry the prefix "media2/" in their own
// names, which keeps GetProfiles of Media2 apart from GetProfiles of ver10.
const char* const kMedia2 = "media2";

// Picks the most specific URI: the profile's multicast one when asked for and set, then the
// profile's own, then the world's. A profile without a multicast URI thus answers a multicast
// request with its ordinary one. With multicastUri empty, streamUri empty and the world's URI "u",
// both kinds of request get "u".
std::string multicastOr(const World& w, const Profile& p, bool multicast) {
    if (multicast && !p.multicastUri.empty())
        return p.multicastUri;
    return p.streamUri.empty() ? w.streamUri : p.streamUri;
}

// "All" matches whatever type is asked about. An empty list matches nothing, so a caller that
// names no types gets no configurations.
bool wants(const std::vector<std::string>& types, const char* type) {
    return std::any_of(types.begin(), types.end(), [&](const std::string& t) { return t == "All" || t == type; });
}

// A configuration is shown when three things hold: the profile refers to it, the world has a
// record with that token, and the types ask for it. Token, name and the fixed flag are filled
// regardless of the types.
ns2__MediaProfile* media2Profile(soap* s, const World& w, const Profile& p, const std::vector<std::string>& types) {
    auto* r = soap_new_ns2__MediaProfile(s);
    r->token = p.token;
    r->Name = p.name;
    r->fixed = soap_new_bool(s);
    *r->fixed = p.fixed;
    auto* set = soap_new_ns2__ConfigurationSet(s);
    // A reference that names no record gives null here, and that part is left out instead of
    // failing the call.
    const auto* vsc = find(w.videoSourceConfigurations, p.videoSourceConfiguration);
    const auto* vec = find(w.videoEncoderConfigurations, p.videoEncoderConfiguration);
    const auto* ptz = find(w.ptzConfigurations, p.ptzConfiguration);
    if (vsc && wants(types, "VideoSource"))
        set->VideoSource = record(s, *vsc);
    if (vec && wants(types, "VideoEncoder"))
        set->VideoEncoder = record2(s, *vec);
    if (ptz && wants(types, "PTZ"))
        set->PTZ = record(s, *ptz);
    // Writes the audio parts straight into the set, so it must run before the test below, which
    // looks at those members too.
    addAudioRecords(s, w, p, types, *set);
    const auto* analytics = find(w.analyticsConfigurations, p.videoAnalyticsConfiguration);
    const auto* metadata = find(w.metadataConfigurations, p.metadataConfiguration);
    if (analytics && wants(types, "Analytics"))
        set->Analytics = record(s, *analytics);
    if (metadata && wants(types, "Metadata"))
        set->Metadata = record(s, *metadata);
    // The set is attached only when some part of it was filled. A request without types therefore
    // gets a profile whose Configurations element is absent, not one that is present and empty.
    if (set->VideoSource || set->VideoEncoder || set->PTZ || set->Analytics || set->Metadata || set->AudioSource ||
        set->AudioEncoder || set->AudioOutput || set->AudioDecoder)
        r->Configurations = set;
    return r;
}

} // namespace

} // namespace OnvifFake

using namespace OnvifFake;

SOAP_FMAC5 int SOAP_FMAC6 __trt__GetProfiles(struct soap* s, _trt__GetProfiles*, _trt__GetProfilesResponse& r) {
    if (int rc = authorize(s, "media", "GetProfiles"))
        return rc;
    const World& w = deviceOf(s)->world;
    // Profiles come in world order, and a world without profiles gives a successful, empty answer.
    for (const auto& p : w.profiles)
        r.Profiles.push_back(record(s, w, p));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __trt__GetProfile(struct soap* s, _trt__GetProfile* q, _trt__GetProfileResponse& r) {
    if (int rc = authorize(s, "media", "GetProfile"))
        return rc;
    const World& w = deviceOf(s)->world;
    // An absent request becomes a null profile, so it shares the fault of an unknown token.
    const Profile* p = q ? find(w.profiles, q->ProfileToken) : nullptr;
    if (!p)
        return invalidArg(s, "ter:NoProfile", "No such profile");
    r.Profile = record(s, w, *p);
    return SOAP_OK;
}

// Token as asked, else one of the device's own; an existing token is ter:ProfileExists.
SOAP_FMAC5 int SOAP_FMAC6 __trt__CreateProfile(struct soap* s, _trt__CreateProfile* q, _trt__CreateProfileResponse& r) {
    if (int rc = authorize(s, "media", "CreateProfile"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    if (!q)
        return invalidArg(s, "ter:InvalidArgs", "No request");
    std::string token = q->Token ? *q->Token : std::string();
    // Without a token in the request the loop counts on until a free one turns up: with the
    // counter at 0 and "created1" already taken, it tries "created1" and settles on "created2". A
    // token sent as an empty string is replaced too, but just once, since the second condition
    // holds only when no token was sent; the check after the loop then covers a clash. The counter
    // belongs to the device, so numbers are not used again by later calls.
    while (token.empty() || (!q->Token && find(d->world.profiles, token)))
        token = "created" + std::to_string(++d->createdProfiles);
    // Matters for a request that carried a token; for one that did not, the loop above has already
    // found a free one.
    if (find(d->world.profiles, token))
        return invalidArg(s, "ter:ProfileExists", "Profile token already exists");
    // The new profile gets a token and a name here and no configurations; those are attached by
    // the Add operations.
    Profile p;
    p.token = token;
    p.name = q->Name;
    d->change([&](World& w) { w.profiles.push_back(p); });
    // The profile just pushed is the last one, so back() is right only after the change. The
    // answer is built from the stored profile, not from the local copy.
    r.Profile = record(s, d->world, d->world.profiles.back());
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __trt__GetVideoSources(struct soap* s, _trt__GetVideoSources*,
                                                 _trt__GetVideoSourcesResponse& r) {
    if (int rc = authorize(s, "media", "GetVideoSources"))
        return rc;
    // The same world list feeds the Device I/O operation of this name, which answers tokens alone.
    for (const auto& v : deviceOf(s)->world.videoSources)
        r.VideoSources.push_back(record(s, v));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __trt__GetVideoSourceConfigurations(struct soap* s, _trt__GetVideoSourceConfigurations*,
                                                              _trt__GetVideoSourceConfigurationsResponse& r) {
    if (int rc = authorize(s, "media", "GetVideoSourceConfigurations"))
        return rc;
    // Read from the live world, so a change made by the Media2 setter shows in the next answer.
    for (const auto& c : deviceOf(s)->world.videoSourceConfigurations)
        r.Configurations.push_back(record(s, c));
    return SOAP_OK;
}

// Every video source configuration suits every profile.
SOAP_FMAC5 int SOAP_FMAC6
__trt__GetCompatibleVideoSourceConfigurations(struct soap* s, _trt__GetCompatibleVideoSourceConfigurations* q,
                                              _trt__GetCompatibleVideoSourceConfigurationsResponse& r) {
    if (int rc = authorize(s, "media", "GetCompatibleVideoSourceConfigurations"))
        return rc;
    const World& w = deviceOf(s)->world;
    // The profile is checked for existence and has no influence on the list that follows.
    if (!q || !find(w.profiles, q->ProfileToken))
        return invalidArg(s, "ter:NoProfile", "No such profile");
    for (const auto& c : w.videoSourceConfigurations)
        r.Configurations.push_back(record(s, c));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __trt__AddVideoSourceConfiguration(struct soap* s, _trt__AddVideoSourceConfiguration* q,
                                                             _trt__AddVideoSourceConfigurationResponse&) {
    if (int rc = authorize(s, "media", "AddVideoSourceConfiguration"))
        return rc;
    // The two member pointers name the profile field and the world list concerned, so one helper
    // serves each kind of configuration. Its return value, fault or success, is the answer of the
    // operation.
    return q ? attach(s, q->ProfileToken, &Profile::videoSourceConfiguration, &World::videoSourceConfigurations,
                      q->ConfigurationToken)
             : invalidArg(s, "ter:InvalidArgs", "No request");
}

SOAP_FMAC5 int SOAP_FMAC6 __trt__AddPTZConfiguration(struct soap* s, _trt__AddPTZConfiguration* q,
                                                     _trt__AddPTZConfigurationResponse&) {
    if (int rc = authorize(s, "media", "AddPTZConfiguration"))
        return rc;
    // Field and list must be of the same kind: swapping in another list would let a token of the
    // wrong kind into the profile.
    return q ? attach(s, q->ProfileToken, &Profile::ptzConfiguration, &World::ptzConfigurations, q->ConfigurationToken)
             : invalidArg(s, "ter:InvalidArgs", "No request");
}

SOAP_FMAC5 int SOAP_FMAC6
__trt__GetGuaranteedNumberOfVideoEncoderInstances(struct soap* s, _trt__GetGuaranteedNumberOfVideoEncoderInstances* q,
                                                  _trt__GetGuaranteedNumberOfVideoEncoderInstancesResponse& r) {
    if (int rc = authorize(s, "media", "GetGuaranteedNumberOfVideoEncoderInstances"))
        return rc;
    const World& w = deviceOf(s)->world;
    // The token names a video source configuration, not an encoder one, and the counts are keyed
    // by the same token.
    if (!q || !find(w.videoSourceConfigurations, q->ConfigurationToken))
        return invalidArg(s, "ter:NoConfig", "No such video source configuration");
    auto it = w.encoderCounts.find(q->ConfigurationToken);
    // Without an entry for this source the total falls back to the number of encoder
    // configurations in the world, and no figure per codec is given. With three encoder
    // configurations the answer is a total of 3 and nothing else.
    if (it == w.encoderCounts.end()) {
        r.TotalNumber = static_cast<int>(w.videoEncoderConfigurations.size());
        return SOAP_OK;
    }
    // A negative count means that no figure is given for the codec, and the null pointer leaves
    // the element out. Zero is a real figure and is sent. With total 4, jpeg -1 and h264 2, the
    // client sees a total of 4, no JPEG element and an H264 element of 2.
    auto count = [s](int n) { return n < 0 ? nullptr : number(s, n); };
    r.TotalNumber = it->second.total;
    r.JPEG = count(it->second.jpeg);
    r.H264 = count(it->second.h264);
    r.MPEG4 = count(it->second.mpeg4);
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __trt__GetVideoEncoderConfigurations(struct soap* s, _trt__GetVideoEncoderConfigurations*,
                                                               _trt__GetVideoEncoderConfigurationsResponse& r) {
    if (int rc = authorize(s, "media", "GetVideoEncoderConfigurations"))
        return rc;
    // The ver10 form of the records; the Media2 operation builds its answer from the same list
    // through record2.
    for (const auto& c : deviceOf(s)->world.videoEncoderConfigurations)
        r.Configurations.push_back(record(s, c));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __trt__GetVideoEncoderConfiguration(struct soap* s, _trt__GetVideoEncoderConfiguration* q,
                                                              _trt__GetVideoEncoderConfigurationResponse& r) {
    if (int rc = authorize(s, "media", "GetVideoEncoderConfiguration"))
        return rc;
    // The find is skipped for an absent request, so null stands for both that case and an unknown
    // token.
    const auto* c = q ? find(deviceOf(s)->world.videoEncoderConfigurations, q->ConfigurationToken) : nullptr;
    if (!c)
        return invalidArg(s, "ter:NoConfig", "No such video encoder configuration");
    r.Configuration = record(s, *c);
    return SOAP_OK;
}

// Takes the client's encoding settings; the use count stays the device's.
SOAP_FMAC5 int SOAP_FMAC6 __trt__SetVideoEncoderConfiguration(struct soap* s, _trt__SetVideoEncoderConfiguration* q,
                                                              _trt__SetVideoEncoderConfigurationResponse&) {
    if (int rc = authorize(s, "media", "SetVideoEncoderConfiguration"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    // Noted on the connection's current entry before any check, so a set that is refused further
    // down still shows what the client sent. An absent request leaves the field as it was.
    if (q)
        connectionOf(s)->current.forcePersistence = q->ForcePersistence ? "true" : "false";
    const tt__VideoEncoderConfiguration* in = q ? q->Configuration : nullptr;
    // Null when the request, its configuration or a record with that token is missing; one fault
    // covers the three cases.
    const auto* current = in ? find(d->world.videoEncoderConfigurations, in->token) : nullptr;
    if (!current)
        return invalidArg(s, "ter:NoConfig", "No such video encoder configuration");
    // The settings go into a copy that starts from the stored values, so what fromRecord does not
    // touch survives the set.
    VideoEncoderConfiguration c = *current;
    // On refusal the copy is dropped, and the world keeps the old configuration even if some
    // fields had been written by then.
    if (!fromRecord(s, *in, c))
        return invalidArg(s, "ter:ConfigModify", "Unsupported encoder settings");
    // The whole record is replaced in a single step. The find result is dereferenced untested,
    // which relies on the copy still carrying the token that was found above.
    d->change([&](World& w) { *find(w.videoEncoderConfigurations, c.token) = c; });
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6
__trt__GetVideoEncoderConfigurationOptions(struct soap* s, _trt__GetVideoEncoderConfigurationOptions* q,
                                           _trt__GetVideoEncoderConfigurationOptionsResponse& r) {
    if (int rc = authorize(s, "media", "GetVideoEncoderConfigurationOptions"))
        return rc;
    const World& w = deviceOf(s)->world;
    // Both tokens are optional and are checked when sent, the configuration first. If both are
    // unknown the client gets ter:NoConfig. They do not select anything, since one set of options
    // holds for the whole device.
    if (q && q->ConfigurationToken && !find(w.videoEncoderConfigurations, *q->ConfigurationToken))
        return invalidArg(s, "ter:NoConfig", "No such video encoder configuration");
    if (q && q->ProfileToken && !find(w.profiles, *q->ProfileToken))
        return invalidArg(s, "ter:NoProfile", "No such profile");
    // Built from the same world options that the Media2 operation turns into its own form.
    r.Options = record(s, w.encoderOptions);
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __trt__GetStreamUri(struct soap* s, _trt__GetStreamUri* q, _trt__GetStreamUriResponse& r) {
    if (int rc = authorize(s, "media", "GetStreamUri"))
        return rc;
    const Profile* p = q ? find(deviceOf(s)->world.profiles, q->ProfileToken) : nullptr;
    if (!p)
        return invalidArg(s, "ter:NoProfile", "No such profile");
    // A request without a stream setup counts as unicast. The request itself is known to be
    // present here, because an absent one has already ended as a missing profile.
    const bool multicast = q->StreamSetup && q->StreamSetup->Stream == tt__StreamType__RTP_Multicast;
    r.MediaUri = soap_new_tt__MediaUri(s);
    r.MediaUri->Uri = multicastOr(deviceOf(s)->world, *p, multicast);
    r.MediaUri->InvalidAfterConnect = false;
    r.MediaUri->InvalidAfterReboot = false;
    // Together with the two false flags, the zero duration tells an ONVIF client that the URI does
    // not expire.
    r.MediaUri->Timeout = "PT0S";
    return SOAP_OK;
}

// Media2: a token asks for one profile; the types choose the configurations shown.
SOAP_FMAC5 int SOAP_FMAC6 __ns2__GetProfiles(struct soap* s, _ns2__GetProfiles* q, _ns2__GetProfilesResponse& r) {
    if (int rc = authorize(s, kMedia2, "media2/GetProfiles"))
        return rc;
    const World& w = deviceOf(s)->world;
    // A named empty list, because the reference below may bind to it and it has to live as long as
    // that reference. Neither branch copies a vector.
    const std::vector<std::string> none;
    const auto& types = q ? q->Type : none;
    // With a token the answer holds one profile, and an unknown token is a fault, not an empty
    // list.
    if (q && q->Token) {
        const Profile* p = find(w.profiles, *q->Token);
        if (!p)
            return invalidArg(s, "ter:NoProfile", "No such profile");
        r.Profiles.push_back(media2Profile(s, w, *p, types));
        return SOAP_OK;
    }
    // Without types each profile comes bare, with no configurations, as media2Profile fills just
    // what the types name.
    for (const auto& p : w.profiles)
        r.Profiles.push_back(media2Profile(s, w, p, types));
    return SOAP_OK;
}

// Every configuration is checked before any is added. A PTZ or audio entry without a token takes the device's first.
SOAP_FMAC5 int SOAP_FMAC6 __ns2__AddConfiguration(struct soap* s, _ns2__AddConfiguration* q,
                                                  _ns2__AddConfigurationResponse&) {
    if (int rc = authorize(s, kMedia2, "media2/AddConfiguration"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    // A reference to the live world, not a copy. It stays unchanged through the first loop, since
    // that loop only collects the changes.
    const World& w = d->world;
    if (!q || !find(w.profiles, q->ProfileToken))
        return invalidArg(s, "ter:NoProfile", "No such profile");
    // Work is done in two passes: the loop checks each entry and queues its change, and the queue
    // runs after the last check. Attaching inside the loop would leave a half-changed profile
    // behind a fault in a later entry.
    std::vector<std::function<int()>> changes;
    const std::string profile = q->ProfileToken;
    // Null entries are passed over. A request with no entries ends in success and changes nothing.
    for (const ns2__ConfigurationRef* c : q->Configuration) {
        if (!c)
            continue;
        std::string token = c->Token ? *c->Token : std::string();
        // Stays false for a type that none of the branches names, so the test at the end of the
        // loop refuses unknown types as well as unknown tokens.
        bool known = false;
        if (c->Type == "VideoSource") {
            // The pointer from find turns into a bool: true when there is a record. The token has
            // to be sent for a video source, as this branch picks no default.
            known = find(w.videoSourceConfigurations, token);
            // Captured by value, because the token lives for one turn of the loop and the change
            // runs after it. It is queued even for an unknown token; the return below then
            // discards the queue unrun.
            changes.push_back([=] {
                return attach(s, profile, &Profile::videoSourceConfiguration, &World::videoSourceConfigurations, token);
            });
        } else if (c->Type == "VideoEncoder") {
            // As for the video source, there is no default: an entry without a token is looked up
            // as the empty token.
            known = find(w.videoEncoderConfigurations, token);
            changes.push_back([=] {
                return attach(s, profile, &Profile::videoEncoderConfiguration, &World::videoEncoderConfigurations,
                              token);
            });
        } else if (c->Type == "PTZ") {
            // The default has to be settled before the lambda is made, since the lambda copies the
            // token at that moment. A token sent as an empty string counts as not sent. With no
            // PTZ configurations in the world the token stays empty, and the find in an empty list
            // then fails the request.
            if (token.empty() && !w.ptzConfigurations.empty())
                token = w.ptzConfigurations.front().token;
            known = find(w.ptzConfigurations, token);
            changes.push_back(
                [=] { return attach(s, profile, &Profile::ptzConfiguration, &World::ptzConfigurations, token); });
        } else if (c->Type == "AudioSource") {
            // Same default as for PTZ: with configurations "a1" and "a2" in the world, an entry
            // without a token takes "a1", while an entry naming "a2" keeps it.
            if (token.empty() && !w.audioSourceConfigurations.empty())
                token = w.audioSourceConfigurations.front().token;
            known = find(w.audioSourceConfigurations, token);
            changes.push_back([=] {
                return attach(s, profile, &Profile::audioSourceConfiguration, &World::audioSourceConfigurations, token);
            });
        } else if (c->Type == "AudioEncoder") {
            // The default comes from the encoder list, independent of the audio source chosen in
            // the same request.
            if (token.empty() && !w.audioEncoderConfigurations.empty())
                token = w.audioEncoderConfigurations.front().token;
            known = find(w.audioEncoderConfigurations, token);
            changes.push_back([=] {
                return attach(s, profile, &Profile::audioEncoderConfiguration, &World::audioEncoderConfigurations,
                              token);
            });
        } else if (c->Type == "AudioOutput") {
            // The default is the first output configuration, whatever the profile has attached at
            // present.
            if (token.empty() && !w.audioOutputConfigurations.empty())
                token = w.audioOutputConfigurations.front().token;
            known = find(w.audioOutputConfigurations, token);
            changes.push_back([=] {
                return attach(s, profile, &Profile::audioOutputConfiguration, &World::audioOutputConfigurations, token);
            });
        } else if (c->Type == "AudioDecoder") {
            // Checked against the decoder list, so a token that exists just among the output
            // configurations is refused.
            if (token.empty() && !w.audioDecoderConfigurations.empty())
                token = w.audioDecoderConfigurations.front().token;
            known = find(w.audioDecoderConfigurations, token);
            changes.push_back([=] {
                return attach(s, profile, &Profile::audioDecoderConfiguration, &World::audioDecoderConfigurations,
                              token);
            });
        } else if (c->Type == "Analytics") {
            // Analytics has no default, unlike PTZ and audio, so the client has to name the
            // configuration.
            known = find(w.analyticsConfigurations, token);
            changes.push_back([=] {
                return attach(s, profile, &Profile::videoAnalyticsConfiguration, &World::analyticsConfigurations,
                              token);
            });
        } else if (c->Type == "Metadata") {
            // Metadata likewise takes no default.
            known = find(w.metadataConfigurations, token);
            changes.push_back([=] {
                return attach(s, profile, &Profile::metadataConfiguration, &World::metadataConfigurations, token);
            });
        }
        // Leaves before anything was changed, even when earlier entries were good. The text names
        // the type and the token after any default: type "PTZ" with token "x" gives: No PTZ
        // configuration "x".
        if (!known)
            return invalidArg(s, "ter:NoConfig", ("No " + c->Type + " configuration \"" + token + "\"").c_str());
    }
    // Runs in the order of the request and stops at the first change that fails, whose code
    // becomes the answer.
    for (const auto& change : changes)
        if (int rc = change())
            return rc;
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __ns2__GetVideoSourceConfigurations(struct soap* s, ns2__GetConfiguration* q,
                                                              _ns2__GetVideoSourceConfigurationsResponse& r) {
    if (int rc = authorize(s, kMedia2, "media2/GetVideoSourceConfigurations"))
        return rc;
    const World& w = deviceOf(s)->world;
    // Empty means no filter, so it must not be left empty when the client's choice matches
    // nothing.
    std::string only;
    if (q && q->ProfileToken) {
        const Profile* p = find(w.profiles, *q->ProfileToken);
        if (!p)
            return invalidArg(s, "ter:NoProfile", "No such profile");
        // A profile without a video source configuration answers an empty list. Going on with an
        // empty filter would answer the whole list instead.
        if (p->videoSourceConfiguration.empty())
            return SOAP_OK;
        only = p->videoSourceConfiguration;
    }
    // Comes second, so it wins when both tokens are sent: a profile that uses "v1" together with
    // configuration token "v2" answers "v2".
    if (q && q->ConfigurationToken) {
        if (!find(w.videoSourceConfigurations, *q->ConfigurationToken))
            return invalidArg(s, "ter:NoConfig", "No such video source configuration");
        only = *q->ConfigurationToken;
    }
    // World order is kept, and an empty filter lets each configuration through.
    for (const auto& c : w.videoSourceConfigurations)
        if (only.empty() || c.token == only)
            r.Configurations.push_back(record(s, c));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __ns2__GetStreamUri(struct soap* s, _ns2__GetStreamUri* q, _ns2__GetStreamUriResponse& r) {
    if (int rc = authorize(s, kMedia2, "media2/GetStreamUri"))
        return rc;
    const Profile* p = q ? find(deviceOf(s)->world.profiles, q->ProfileToken) : nullptr;
    if (!p)
        return invalidArg(s, "ter:NoProfile", "No such profile");
    // The protocol must match this word exactly; another protocol, or a different spelling, gets
    // the ordinary URI. Fallbacks are those of the ver10 operation, as both go through
    // multicastOr.
    r.Uri = multicastOr(deviceOf(s)->world, *p, q->Protocol == "RtspMulticast");
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __tmd__GetVideoSources(struct soap* s, tmd__Get*, tmd__GetResponse& r) {
    if (int rc = authorize(s, "deviceio", "deviceio/GetVideoSources"))
        return rc;
    // Bare tokens of the sources that the ver10 media operation answers as full records.
    for (const auto& v : deviceOf(s)->world.videoSources)
        r.Token.push_back(v.token);
    return SOAP_OK;
}

// Every encoder configuration suits every profile, in the world's order.
SOAP_FMAC5 int SOAP_FMAC6
__trt__GetCompatibleVideoEncoderConfigurations(struct soap* s, _trt__GetCompatibleVideoEncoderConfigurations* q,
                                               _trt__GetCompatibleVideoEncoderConfigurationsResponse& r) {
    if (int rc = authorize(s, "media", "GetCompatibleVideoEncoderConfigurations"))
        return rc;
    const World& w = deviceOf(s)->world;
    // As with the video sources, an unknown profile is a fault, but a known one does not narrow
    // the list.
    if (!q || !find(w.profiles, q->ProfileToken))
        return invalidArg(s, "ter:NoProfile", "No such profile");
    for (const auto& c : w.videoEncoderConfigurations)
        r.Configurations.push_back(record(s, c));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __trt__AddVideoEncoderConfiguration(struct soap* s, _trt__AddVideoEncoderConfiguration* q,
                                                              _trt__AddVideoEncoderConfigurationResponse&) {
    if (int rc = authorize(s, "media", "AddVideoEncoderConfiguration"))
        return rc;
    // Ver10 way to set the field that the "VideoEncoder" entry of the Media2 AddConfiguration
    // sets.
    return q ? attach(s, q->ProfileToken, &Profile::videoEncoderConfiguration, &World::videoEncoderConfigurations,
                      q->ConfigurationToken)
             : invalidArg(s, "ter:InvalidArgs", "No request");
}

// Media2: a configuration token asks for that one; otherwise every configuration (all suit every profile).
SOAP_FMAC5 int SOAP_FMAC6 __ns2__GetVideoEncoderConfigurations(struct soap* s, ns2__GetConfiguration* q,
                                                               _ns2__GetVideoEncoderConfigurationsResponse& r) {
    if (int rc = authorize(s, kMedia2, "media2/GetVideoEncoderConfigurations"))
        return rc;
    const World& w = deviceOf(s)->world;
    // Checked before the configuration token, so a request with two unknown tokens gets
    // ter:NoProfile. A known profile does not filter the answer.
    if (q && q->ProfileToken && !find(w.profiles, *q->ProfileToken))
        return invalidArg(s, "ter:NoProfile", "No such profile");
    // The token narrows the answer to one record, and a missing record is a fault, not an empty
    // list.
    if (q && q->ConfigurationToken) {
        const auto* c = find(w.videoEncoderConfigurations, *q->ConfigurationToken);
        if (!c)
            return invalidArg(s, "ter:NoConfig", "No such video encoder configuration");
        r.Configurations.push_back(record2(s, *c));
        return SOAP_OK;
    }
    for (const auto& c : w.videoEncoderConfigurations)
        r.Configurations.push_back(record2(s, c));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __ns2__GetVideoEncoderConfigurationOptions(
    struct soap* s, ns2__GetConfiguration* q, _ns2__GetVideoEncoderConfigurationOptionsResponse& r) {
    if (int rc = authorize(s, kMedia2, "media2/GetVideoEncoderConfigurationOptions"))
        return rc;
    const World& w = deviceOf(s)->world;
    // Without a request or a token there is nothing to check, and the device's options are
    // answered.
    if (q && q->ConfigurationToken && !find(w.videoEncoderConfigurations, *q->ConfigurationToken))
        return invalidArg(s, "ter:NoConfig", "No such video encoder configuration");
    r.Options = records2(s, w.encoderOptions);
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __ns2__SetVideoEncoderConfiguration(struct soap* s, _ns2__SetVideoEncoderConfiguration* q,
                                                              ns2__SetConfigurationResponse&) {
    if (int rc = authorize(s, kMedia2, "media2/SetVideoEncoderConfiguration"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    const tt__VideoEncoder2Configuration* in = q ? q->Configuration : nullptr;
    // The token is looked up in the list that the ver10 setter uses too, so a set through either
    // service shows in both.
    const auto* current = in ? find(d->world.videoEncoderConfigurations, in->token) : nullptr;
    if (!current)
        return invalidArg(s, "ter:NoConfig", "No such video encoder configuration");
    // The optional parts the set carried: a camera takes a configuration without them as one without.
    connectionOf(s)->current.detail = (in->GovLength ? "GovLength " + std::to_string(*in->GovLength) : "no GovLength") +
                                      ", " + (in->Profile ? "Profile " + *in->Profile : "no Profile");
    // The detail was noted above before this point, so a set that is refused below still shows its
    // optional parts. A configuration with a GovLength of 50 and no profile reads "GovLength 50,
    // no Profile".
    VideoEncoderConfiguration c = *current;
    // Fills the copy only, so a refusal leaves the stored configuration as it was.
    if (!fromRecord2(*in, c))
        return invalidArg(s, "ter:ConfigModify", "Unsupported encoder settings");
    // Replaces the record as a whole; the token in the copy must still be the one found above,
    // since the result of find is used untested.
    d->change([&](World& w) { *find(w.videoEncoderConfigurations, c.token) = c; });
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __ns2__GetVideoSourceConfigurationOptions(
    struct soap* s, ns2__GetConfiguration* q, _ns2__GetVideoSourceConfigurationOptionsResponse& r) {
    if (int rc = authorize(s, kMedia2, "media2/GetVideoSourceConfigurationOptions"))
        return rc;
    const World& w = deviceOf(s)->world;
    if (q && q->ConfigurationToken && !find(w.videoSourceConfigurations, *q->ConfigurationToken))
        return invalidArg(s, "ter:NoConfig", "No such video source configuration");
    // Allocated even when the world has no sources; the client then gets options with an empty
    // token list.
    r.Options = soap_new_tt__VideoSourceConfigurationOptions(s);
    for (const auto& v : w.videoSources)
        r.Options->VideoSourceTokensAvailable.push_back(v.token);
    return SOAP_OK;
}

// Takes the rotation of the extension; the rest stays the device's.
SOAP_FMAC5 int SOAP_FMAC6 __ns2__SetVideoSourceConfiguration(struct soap* s, _ns2__SetVideoSourceConfiguration* q,
                                                             ns2__SetConfigurationResponse&) {
    if (int rc = authorize(s, kMedia2, "media2/SetVideoSourceConfiguration"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    const tt__VideoSourceConfiguration* in = q ? q->Configuration : nullptr;
    // Guards the change below, which dereferences both the request's configuration and the find
    // result.
    if (!in || !find(d->world.videoSourceConfigurations, in->token))
        return invalidArg(s, "ter:NoConfig", "No such video source configuration");
    // Writes straight into the stored record, without the copy and the refusal step of the encoder
    // setters. Fields that fromRecord leaves alone therefore keep the device's values.
    d->change([&](World& w) { fromRecord(*in, *find(w.videoSourceConfigurations, in->token)); });
    return SOAP_OK;
}
