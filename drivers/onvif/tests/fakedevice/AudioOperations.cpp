// Audio operations of the fake device: inputs and outputs, their configurations in profiles, encoder settings and
// the encoder and decoder options, over Media ver10, Media2 and Device I/O. Every configuration suits every
// profile; changes go into the world.
#include "onvif/tests/fakedevice/FakeDeviceImpl.h"
#include "onvif/tests/fakedevice/WorldRecords.h"

#include <algorithm>

namespace OnvifFake {

namespace {

// Answers the audio requests of three services from one World, so a change made through Media
// ver10 shows up in Media2 and the other way round. Handlers call authorize first, look up the
// tokens they check with find, and build the reply with the record overloads or, for Media2
// encoders and options, with record2 and records2. The world keeps encodings as "G711", "G726" and
// "AAC"; small functions translate them to the ver10 enum or the Media2 names at the border.
// Settings are written inside change, profiles get their configurations through attach, and
// addAudioRecords puts a profile's audio part into a reply.
const char* const kAudioMedia2 = "media2";

// Fills the three fields that the audio configurations have in common and hands r back with its
// own type, so a record function can go on with the fields of its kind. C can be any world type
// with token, name and useCount.
template <typename R, typename C> R* audioEntity(R* r, const C& c) {
    r->token = c.token;
    r->Name = c.name;
    r->UseCount = c.useCount;
    return r;
}

// Wraps a list of numbers for the option replies, which use the same type for bit rates and sample
// rates. An empty list gives an object without items, not null.
tt__IntItems* items(soap* s, const std::vector<int>& values) {
    auto* r = soap_new_tt__IntItems(s);
    r->Items = values;
    return r;
}

// A name that is neither "G726" nor "AAC", the empty one included, becomes G711; there is no error
// result. fromMime differs in that it reports an unknown name.
tt__AudioEncoding encodingOf(const std::string& name) {
    if (name == "G726")
        return tt__AudioEncoding__G726;
    if (name == "AAC")
        return tt__AudioEncoding__AAC;
    return tt__AudioEncoding__G711;
}

// The way back from encodingOf, with the same fallback to G711. The three names the world uses
// survive the round trip: "AAC" becomes the enum value and then "AAC" again.
const char* nameOf(tt__AudioEncoding encoding) {
    switch (encoding) {
    case tt__AudioEncoding__G726:
        return "G726";
    case tt__AudioEncoding__AAC:
        return "AAC";
    default:
        return "G711";
    }
}

// Media2 names the encodings by their MIME names.
std::string mimeOf(const std::string& name) {
    // Only two names differ between the world and Media2. "G726" is the same in both and falls
    // through to the last return, as does any name not known here.
    if (name == "G711")
        return "PCMU";
    if (name == "AAC")
        return "MP4A-LATM";
    return name;
}

// Undoes mimeOf for the three known encodings, so "MP4A-LATM" gives "AAC". Anything else gives an
// empty string, which the caller takes as unsupported; that includes "G711", whose Media2 name is
// "PCMU". The comparison is case-sensitive.
std::string fromMime(const std::string& mime) {
    if (mime == "PCMU")
        return "G711";
    if (mime == "MP4A-LATM")
        return "AAC";
    if (mime == "G726")
        return "G726";
    return std::string();
}

// One of the overloads named record; the world type of the argument chooses the soap type made,
// which lets compatible work for several kinds with one body.
tt__AudioSourceConfiguration* record(soap* s, const AudioSourceConfiguration& c) {
    auto* r = audioEntity(soap_new_tt__AudioSourceConfiguration(s), c);
    r->SourceToken = c.sourceToken;
    return r;
}

// Makes a new object for each encoder record, with the unspecified IPv4 address, so that the reply
// carries a multicast block that names no group.
tt__MulticastConfiguration* noMulticast(soap* s) {
    auto* m = soap_new_tt__MulticastConfiguration(s);
    m->Address = soap_new_tt__IPAddress(s);
    m->Address->Type = tt__IPType__IPv4;
    m->Address->IPv4Address = text(s, "0.0.0.0");
    m->TTL = 1;
    return m;
}

// The ver10 form of an encoder: the encoding goes out as an enum value, and the session timeout is
// included, which record2 does not write.
tt__AudioEncoderConfiguration* record(soap* s, const AudioEncoderConfiguration& c) {
    auto* r = audioEntity(soap_new_tt__AudioEncoderConfiguration(s), c);
    r->Encoding = encodingOf(c.encoding);
    r->Bitrate = c.bitrate;
    r->SampleRate = c.sampleRate;
    r->Multicast = noMulticast(s);
    r->SessionTimeout = c.sessionTimeout;
    return r;
}

// The Media2 form of the same world entry. It needs a name of its own because overloads cannot
// differ in their return type alone. The encoding goes out as a string, so "G711" is sent as
// "PCMU".
tt__AudioEncoder2Configuration* record2(soap* s, const AudioEncoderConfiguration& c) {
    auto* r = audioEntity(soap_new_tt__AudioEncoder2Configuration(s), c);
    r->Encoding = mimeOf(c.encoding);
    r->Bitrate = c.bitrate;
    r->SampleRate = c.sampleRate;
    r->Multicast = noMulticast(s);
    return r;
}

tt__AudioOutputConfiguration* record(soap* s, const AudioOutputConfiguration& c) {
    auto* r = audioEntity(soap_new_tt__AudioOutputConfiguration(s), c);
    r->OutputToken = c.outputToken;
    return r;
}

// A decoder record has just the common fields. The codecs in c.options are answered by the two
// decoder options requests.
tt__AudioDecoderConfiguration* record(soap* s, const AudioDecoderConfiguration& c) {
    return audioEntity(soap_new_tt__AudioDecoderConfiguration(s), c);
}

// Serves encoders and decoders alike, since Media2 uses one type for the options of both. Each
// codec gives one entry, in the order of the world's list.
std::vector<tt__AudioEncoder2ConfigurationOptions*> records2(soap* s, const std::vector<AudioCodecOptions>& options) {
    std::vector<tt__AudioEncoder2ConfigurationOptions*> r;
    for (const auto& o : options) {
        auto* e = soap_new_tt__AudioEncoder2ConfigurationOptions(s);
        e->Encoding = mimeOf(o.encoding);
        e->BitrateList = items(s, o.bitrates);
        e->SampleRateList = items(s, o.sampleRates);
        r.push_back(e);
    }
    return r;
}

bool profileKnown(soap* s, const std::string& token) {
    return find(deviceOf(s)->world.profiles, token) != nullptr;
}

// Every configuration of a kind suits every profile the device has.
template <class Request, class Response, class C>
int compatible(soap* s, const Request* q, Response& r, std::vector<C> World::*items) {
    // A missing request and an unknown profile end in the same fault. The token is checked but
    // does not narrow the list that follows.
    if (!q || !profileKnown(s, q->ProfileToken))
        return invalidArg(s, "ter:NoProfile", "No such profile");
    // The member pointer picks the world's list, and its element type C picks the record overload.
    // The configurations are sent in their ver10 form.
    for (const auto& c : deviceOf(s)->world.*items)
        r.Configurations.push_back(record(s, c));
    return SOAP_OK;
}

} // namespace

// Fills the ver10 profile. A profile token that matches no configuration leaves its field
// untouched, so a profile without audio is no error. Output and decoder configurations are not
// written in this form.
void addAudioRecords(soap* s, const World& w, const Profile& p, tt__Profile& r) {
    if (const auto* c = find(w.audioSourceConfigurations, p.audioSourceConfiguration))
        r.AudioSourceConfiguration = record(s, *c);
    if (const auto* c = find(w.audioEncoderConfigurations, p.audioEncoderConfiguration))
        r.AudioEncoderConfiguration = record(s, *c);
}

// The Media2 counterpart, which writes all four kinds but only those asked for in types. With
// {"AudioSource"} just that field is set, with {"All"} each one the profile has, and with an empty
// list none.
void addAudioRecords(soap* s, const World& w, const Profile& p, const std::vector<std::string>& types,
                     ns2__ConfigurationSet& set) {
    auto wanted = [&](const char* type) {
        return std::any_of(types.begin(), types.end(), [&](const std::string& t) { return t == "All" || t == type; });
    };
    // The configuration has to be found and its type wanted; otherwise the field stays as it was.
    // The next three steps follow the same pattern.
    if (const auto* c = find(w.audioSourceConfigurations, p.audioSourceConfiguration); c && wanted("AudioSource"))
        set.AudioSource = record(s, *c);
    // The encoder is the one kind here with a separate Media2 form, hence record2.
    if (const auto* c = find(w.audioEncoderConfigurations, p.audioEncoderConfiguration); c && wanted("AudioEncoder"))
        set.AudioEncoder = record2(s, *c);
    if (const auto* c = find(w.audioOutputConfigurations, p.audioOutputConfiguration); c && wanted("AudioOutput"))
        set.AudioOutput = record(s, *c);
    if (const auto* c = find(w.audioDecoderConfigurations, p.audioDecoderConfiguration); c && wanted("AudioDecoder"))
        set.AudioDecoder = record(s, *c);
}

} // namespace OnvifFake

using namespace OnvifFake;

// Media ver10 -----------------------------------------------------------------------------------------------------

SOAP_FMAC5 int SOAP_FMAC6 __trt__GetAudioSources(struct soap* s, _trt__GetAudioSources*,
                                                 _trt__GetAudioSourcesResponse& r) {
    if (int rc = authorize(s, "media", "GetAudioSources"))
        return rc;
    // The world's token is passed on, while the channel count is the same for each source.
    for (const auto& a : deviceOf(s)->world.audioSources) {
        auto* e = soap_new_tt__AudioSource(s);
        e->token = a.token;
        e->Channels = 1;
        r.AudioSources.push_back(e);
    }
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6
__trt__GetCompatibleAudioSourceConfigurations(struct soap* s, _trt__GetCompatibleAudioSourceConfigurations* q,
                                              _trt__GetCompatibleAudioSourceConfigurationsResponse& r) {
    if (int rc = authorize(s, "media", "GetCompatibleAudioSourceConfigurations"))
        return rc;
    // The request type is a template parameter of compatible, which needs nothing from it but
    // ProfileToken.
    return compatible(s, q, r, &World::audioSourceConfigurations);
}

SOAP_FMAC5 int SOAP_FMAC6 __trt__AddAudioSourceConfiguration(struct soap* s, _trt__AddAudioSourceConfiguration* q,
                                                             _trt__AddAudioSourceConfigurationResponse&) {
    if (int rc = authorize(s, "media", "AddAudioSourceConfiguration"))
        return rc;
    // The member pointers tell attach which field of the profile is meant and which list the
    // configuration token belongs to. They have to name the same kind, as both sides are plain
    // tokens. The null test on q comes first because the arguments read from it.
    return q ? attach(s, q->ProfileToken, &Profile::audioSourceConfiguration, &World::audioSourceConfigurations,
                      q->ConfigurationToken)
             : invalidArg(s, "ter:InvalidArgs", "No request");
}

SOAP_FMAC5 int SOAP_FMAC6
__trt__GetCompatibleAudioEncoderConfigurations(struct soap* s, _trt__GetCompatibleAudioEncoderConfigurations* q,
                                               _trt__GetCompatibleAudioEncoderConfigurationsResponse& r) {
    if (int rc = authorize(s, "media", "GetCompatibleAudioEncoderConfigurations"))
        return rc;
    return compatible(s, q, r, &World::audioEncoderConfigurations);
}

SOAP_FMAC5 int SOAP_FMAC6 __trt__AddAudioEncoderConfiguration(struct soap* s, _trt__AddAudioEncoderConfiguration* q,
                                                              _trt__AddAudioEncoderConfigurationResponse&) {
    if (int rc = authorize(s, "media", "AddAudioEncoderConfiguration"))
        return rc;
    return q ? attach(s, q->ProfileToken, &Profile::audioEncoderConfiguration, &World::audioEncoderConfigurations,
                      q->ConfigurationToken)
             : invalidArg(s, "ter:InvalidArgs", "No request");
}

SOAP_FMAC5 int SOAP_FMAC6 __trt__GetAudioEncoderConfiguration(struct soap* s, _trt__GetAudioEncoderConfiguration* q,
                                                              _trt__GetAudioEncoderConfigurationResponse& r) {
    if (int rc = authorize(s, "media", "GetAudioEncoderConfiguration"))
        return rc;
    // A missing request is treated like an unknown token, so one test covers both.
    const auto* c = q ? find(deviceOf(s)->world.audioEncoderConfigurations, q->ConfigurationToken) : nullptr;
    if (!c)
        return invalidArg(s, "ter:NoConfig", "No such audio encoder configuration");
    r.Configuration = record(s, *c);
    return SOAP_OK;
}

// Takes encoding, bit rate and sample rate; the use count stays the device's.
SOAP_FMAC5 int SOAP_FMAC6 __trt__SetAudioEncoderConfiguration(struct soap* s, _trt__SetAudioEncoderConfiguration* q,
                                                              _trt__SetAudioEncoderConfigurationResponse&) {
    if (int rc = authorize(s, "media", "SetAudioEncoderConfiguration"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    // Noted before the configuration is checked, so a request refused below leaves its flag on the
    // current record too.
    if (q)
        connectionOf(s)->current.forcePersistence = q->ForcePersistence ? "true" : "false";
    const tt__AudioEncoderConfiguration* in = q ? q->Configuration : nullptr;
    // Has to come before change: the lambda dereferences the result of its own find without a test
    // and relies on the token being known.
    if (!in || !find(d->world.audioEncoderConfigurations, in->token))
        return invalidArg(s, "ter:NoConfig", "No such audio encoder configuration");
    // Looked up again in w, the world handed to the lambda, since that is the one to be written.
    // Name, token, use count and session timeout are left alone.
    d->change([&](World& w) {
        AudioEncoderConfiguration& c = *find(w.audioEncoderConfigurations, in->token);
        // Stored under the world's own name, so Media2 can read it back: AAC set here is reported
        // there as "MP4A-LATM".
        c.encoding = nameOf(in->Encoding);
        c.bitrate = in->Bitrate;
        c.sampleRate = in->SampleRate;
    });
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6
__trt__GetAudioEncoderConfigurationOptions(struct soap* s, _trt__GetAudioEncoderConfigurationOptions* q,
                                           _trt__GetAudioEncoderConfigurationOptionsResponse& r) {
    if (int rc = authorize(s, "media", "GetAudioEncoderConfigurationOptions"))
        return rc;
    const World& w = deviceOf(s)->world;
    // Both tokens are optional and are only checked. The options sent are the same list for each
    // encoder and profile.
    if (q && q->ConfigurationToken && !find(w.audioEncoderConfigurations, *q->ConfigurationToken))
        return invalidArg(s, "ter:NoConfig", "No such audio encoder configuration");
    if (q && q->ProfileToken && !find(w.profiles, *q->ProfileToken))
        return invalidArg(s, "ter:NoProfile", "No such profile");
    r.Options = soap_new_tt__AudioEncoderConfigurationOptions(s);
    // One entry per codec, with the encoding as an enum value; records2 builds the Media2 reply
    // from the same world list.
    for (const auto& o : w.audioEncoderOptions) {
        auto* e = soap_new_tt__AudioEncoderConfigurationOption(s);
        e->Encoding = encodingOf(o.encoding);
        e->BitrateList = items(s, o.bitrates);
        e->SampleRateList = items(s, o.sampleRates);
        r.Options->Options.push_back(e);
    }
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6
__trt__GetCompatibleAudioOutputConfigurations(struct soap* s, _trt__GetCompatibleAudioOutputConfigurations* q,
                                              _trt__GetCompatibleAudioOutputConfigurationsResponse& r) {
    if (int rc = authorize(s, "media", "GetCompatibleAudioOutputConfigurations"))
        return rc;
    // The list holds what AddAudioOutputConfiguration accepts for the profile, since both use the
    // world's output configurations.
    return compatible(s, q, r, &World::audioOutputConfigurations);
}

SOAP_FMAC5 int SOAP_FMAC6 __trt__AddAudioOutputConfiguration(struct soap* s, _trt__AddAudioOutputConfiguration* q,
                                                             _trt__AddAudioOutputConfigurationResponse&) {
    if (int rc = authorize(s, "media", "AddAudioOutputConfiguration"))
        return rc;
    // An output attached here appears in the Media2 configuration set of the profile but not in
    // its ver10 record.
    return q ? attach(s, q->ProfileToken, &Profile::audioOutputConfiguration, &World::audioOutputConfigurations,
                      q->ConfigurationToken)
             : invalidArg(s, "ter:InvalidArgs", "No request");
}

SOAP_FMAC5 int SOAP_FMAC6
__trt__GetCompatibleAudioDecoderConfigurations(struct soap* s, _trt__GetCompatibleAudioDecoderConfigurations* q,
                                               _trt__GetCompatibleAudioDecoderConfigurationsResponse& r) {
    if (int rc = authorize(s, "media", "GetCompatibleAudioDecoderConfigurations"))
        return rc;
    return compatible(s, q, r, &World::audioDecoderConfigurations);
}

SOAP_FMAC5 int SOAP_FMAC6 __trt__AddAudioDecoderConfiguration(struct soap* s, _trt__AddAudioDecoderConfiguration* q,
                                                              _trt__AddAudioDecoderConfigurationResponse&) {
    if (int rc = authorize(s, "media", "AddAudioDecoderConfiguration"))
        return rc;
    // As with the output, the decoder becomes visible through the Media2 form of the profile.
    return q ? attach(s, q->ProfileToken, &Profile::audioDecoderConfiguration, &World::audioDecoderConfigurations,
                      q->ConfigurationToken)
             : invalidArg(s, "ter:InvalidArgs", "No request");
}

// The options of the configuration asked for; without a token, those of the first.
SOAP_FMAC5 int SOAP_FMAC6
__trt__GetAudioDecoderConfigurationOptions(struct soap* s, _trt__GetAudioDecoderConfigurationOptions* q,
                                           _trt__GetAudioDecoderConfigurationOptionsResponse& r) {
    if (int rc = authorize(s, "media", "GetAudioDecoderConfigurationOptions"))
        return rc;
    const World& w = deviceOf(s)->world;
    // Three cases: a token sent has to be found, no token takes the first configuration, and no
    // token with an empty list gives null. front() must not be called on an empty vector, so the
    // empty test comes before it. An unknown token does not fall back to the first.
    const AudioDecoderConfiguration* c = q && q->ConfigurationToken
                                             ? find(w.audioDecoderConfigurations, *q->ConfigurationToken)
                                         : w.audioDecoderConfigurations.empty() ? nullptr
                                                                                : &w.audioDecoderConfigurations.front();
    if (!c)
        return invalidArg(s, "ter:NoConfig", "No such audio decoder configuration");
    r.Options = soap_new_tt__AudioDecoderConfigurationOptions(s);
    // This reply has one field per codec and not a list, so each option goes to the field of its
    // encoding. Of two options with the same encoding the later one would replace the earlier. A
    // codec missing from the options leaves its field unset.
    for (const auto& o : c->options) {
        if (o.encoding == "G711") {
            r.Options->G711DecOptions = soap_new_tt__G711DecOptions(s);
            r.Options->G711DecOptions->Bitrate = items(s, o.bitrates);
            r.Options->G711DecOptions->SampleRateRange = items(s, o.sampleRates);
        } else if (o.encoding == "G726") {
            r.Options->G726DecOptions = soap_new_tt__G726DecOptions(s);
            r.Options->G726DecOptions->Bitrate = items(s, o.bitrates);
            r.Options->G726DecOptions->SampleRateRange = items(s, o.sampleRates);
        } else {
            r.Options->AACDecOptions = soap_new_tt__AACDecOptions(s);
            r.Options->AACDecOptions->Bitrate = items(s, o.bitrates);
            r.Options->AACDecOptions->SampleRateRange = items(s, o.sampleRates);
        }
    }
    return SOAP_OK;
}

// Media2 ----------------------------------------------------------------------------------------------------------

// Every audio source configuration suits every profile, so a profile's token lists them all.
SOAP_FMAC5 int SOAP_FMAC6 __ns2__GetAudioSourceConfigurations(struct soap* s, ns2__GetConfiguration* q,
                                                              _ns2__GetAudioSourceConfigurationsResponse& r) {
    if (int rc = authorize(s, kAudioMedia2, "media2/GetAudioSourceConfigurations"))
        return rc;
    const World& w = deviceOf(s)->world;
    // The profile only has to exist; it plays no part in the choice below.
    if (q && q->ProfileToken && !find(w.profiles, *q->ProfileToken))
        return invalidArg(s, "ter:NoProfile", "No such profile");
    // Without a configuration token the whole list is sent. A token that matches nothing gives an
    // empty reply with SOAP_OK, where the encoder and decoder requests answer with a fault.
    for (const auto& c : w.audioSourceConfigurations)
        if (!q || !q->ConfigurationToken || c.token == *q->ConfigurationToken)
            r.Configurations.push_back(record(s, c));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __ns2__GetAudioEncoderConfigurations(struct soap* s, ns2__GetConfiguration* q,
                                                               _ns2__GetAudioEncoderConfigurationsResponse& r) {
    if (int rc = authorize(s, kAudioMedia2, "media2/GetAudioEncoderConfigurations"))
        return rc;
    const World& w = deviceOf(s)->world;
    if (q && q->ProfileToken && !find(w.profiles, *q->ProfileToken))
        return invalidArg(s, "ter:NoProfile", "No such profile");
    // A configuration token takes precedence: the reply then holds that single encoder, even when
    // a profile was named as well.
    if (q && q->ConfigurationToken) {
        const auto* c = find(w.audioEncoderConfigurations, *q->ConfigurationToken);
        if (!c)
            return invalidArg(s, "ter:NoConfig", "No such audio encoder configuration");
        r.Configurations.push_back(record2(s, *c));
        return SOAP_OK;
    }
    // Reached without a configuration token; a valid profile token gives the same full list as
    // none.
    for (const auto& c : w.audioEncoderConfigurations)
        r.Configurations.push_back(record2(s, c));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __ns2__GetAudioEncoderConfigurationOptions(
    struct soap* s, ns2__GetConfiguration* q, _ns2__GetAudioEncoderConfigurationOptionsResponse& r) {
    if (int rc = authorize(s, kAudioMedia2, "media2/GetAudioEncoderConfigurationOptions"))
        return rc;
    const World& w = deviceOf(s)->world;
    // An empty token counts as none here, whereas the ver10 request looks it up like any other.
    // The profile token is not examined.
    if (q && q->ConfigurationToken && !q->ConfigurationToken->empty() &&
        !find(w.audioEncoderConfigurations, *q->ConfigurationToken))
        return invalidArg(s, "ter:NoConfig", "No such audio encoder configuration");
    // The options belong to the device as a whole, so the token checked above does not change
    // them.
    r.Options = records2(s, w.audioEncoderOptions);
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __ns2__SetAudioEncoderConfiguration(struct soap* s, _ns2__SetAudioEncoderConfiguration* q,
                                                              ns2__SetConfigurationResponse&) {
    // The "media2/" prefix keeps this operation apart from the ver10 one, which has the same name.
    if (int rc = authorize(s, kAudioMedia2, "media2/SetAudioEncoderConfiguration"))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    const tt__AudioEncoder2Configuration* in = q ? q->Configuration : nullptr;
    // The token test guards the dereference in the lambda below, as in the ver10 request.
    if (!in || !find(d->world.audioEncoderConfigurations, in->token))
        return invalidArg(s, "ter:NoConfig", "No such audio encoder configuration");
    // Translated before anything is written, so a refused encoding leaves the world unchanged.
    // "PCMU" is stored as "G711", while "G711" itself or an unknown name is refused.
    const std::string encoding = fromMime(in->Encoding);
    if (encoding.empty())
        return invalidArg(s, "ter:ConfigModify", "Unsupported audio encoding");
    // Writes the same three fields as the ver10 request, so either service sees what the other has
    // set.
    d->change([&](World& w) {
        AudioEncoderConfiguration& c = *find(w.audioEncoderConfigurations, in->token);
        c.encoding = encoding;
        c.bitrate = in->Bitrate;
        c.sampleRate = in->SampleRate;
    });
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __ns2__GetAudioDecoderConfigurations(struct soap* s, ns2__GetConfiguration* q,
                                                               _ns2__GetAudioDecoderConfigurationsResponse& r) {
    if (int rc = authorize(s, kAudioMedia2, "media2/GetAudioDecoderConfigurations"))
        return rc;
    // A profile's token lists every configuration: all suit every profile.
    const World& w = deviceOf(s)->world;
    if (q && q->ProfileToken && !find(w.profiles, *q->ProfileToken))
        return invalidArg(s, "ter:NoProfile", "No such profile");
    // An unknown token is refused here, so the filter below always finds a match when a token was
    // sent.
    if (q && q->ConfigurationToken && !find(w.audioDecoderConfigurations, *q->ConfigurationToken))
        return invalidArg(s, "ter:NoConfig", "No such audio decoder configuration");
    // Without a token each decoder passes the filter; with one, just the entries that carry it.
    for (const auto& c : w.audioDecoderConfigurations)
        if (!q || !q->ConfigurationToken || c.token == *q->ConfigurationToken)
            r.Configurations.push_back(record(s, c));
    return SOAP_OK;
}

SOAP_FMAC5 int SOAP_FMAC6 __ns2__GetAudioDecoderConfigurationOptions(
    struct soap* s, ns2__GetConfiguration* q, _ns2__GetAudioDecoderConfigurationOptionsResponse& r) {
    if (int rc = authorize(s, kAudioMedia2, "media2/GetAudioDecoderConfigurationOptions"))
        return rc;
    const World& w = deviceOf(s)->world;
    // Same choice as in the ver10 request: the token's configuration, else the first, else null
    // when the list is empty.
    const AudioDecoderConfiguration* c = q && q->ConfigurationToken
                                             ? find(w.audioDecoderConfigurations, *q->ConfigurationToken)
                                         : w.audioDecoderConfigurations.empty() ? nullptr
                                                                                : &w.audioDecoderConfigurations.front();
    if (!c)
        return invalidArg(s, "ter:NoConfig", "No such audio decoder configuration");
    // Unlike the ver10 reply this is a list, so codecs that share an encoding all appear and names
    // go through mimeOf.
    r.Options = records2(s, c->options);
    return SOAP_OK;
}

// Device I/O ------------------------------------------------------------------------------------------------------

SOAP_FMAC5 int SOAP_FMAC6 __tmd__GetAudioSources(struct soap* s, tmd__Get*, tmd__GetResponse& r) {
    if (int rc = authorize(s, "deviceio", "deviceio/GetAudioSources"))
        return rc;
    // This service answers with bare tokens, the same ones that the ver10 request puts into its
    // audio source objects.
    for (const auto& a : deviceOf(s)->world.audioSources)
        r.Token.push_back(a.token);
    return SOAP_OK;
}
