// The fake device's world from its JSON file.
#include "onvif/tests/fakedevice/FakeDevice.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace OnvifFake {

namespace {

using boost::property_tree::ptree;

// One row of the table that turns a short service name of the JSON file into its namespace and
// default path.
struct KnownService {
    const char* name;
    const char* ns;
    const char* path;
};

// The names a world may use under "services". knownService fails on any other, so a new service
// needs a row here before a JSON file can mention it.
const KnownService kServices[] = {
    {"device", "http://www.onvif.org/ver10/device/wsdl", "/onvif/device_service"},
    {"media", "http://www.onvif.org/ver10/media/wsdl", "/onvif/media_service"},
    {"media2", "http://www.onvif.org/ver20/media/wsdl", "/onvif/media2_service"},
    {"deviceio", "http://www.onvif.org/ver10/deviceIO/wsdl", "/onvif/deviceio_service"},
    {"ptz", "http://www.onvif.org/ver20/ptz/wsdl", "/onvif/ptz_service"},
    {"imaging", "http://www.onvif.org/ver20/imaging/wsdl", "/onvif/imaging_service"},
    {"events", "http://www.onvif.org/ver10/events/wsdl", "/onvif/event_service"},
    {"analytics", "http://www.onvif.org/ver20/analytics/wsdl", "/onvif/analytics_service"},
    {"search", "http://www.onvif.org/ver10/search/wsdl", "/onvif/search_service"},
    {"replay", "http://www.onvif.org/ver10/replay/wsdl", "/onvif/replay_service"},
};

// The keys allowed in the "spaces" object of a PTZ configuration; fromTree compares against them
// so that a misspelt space stops the load.
const char* const kSpaces[] = {"DefaultAbsolutePantTiltPositionSpace",   "DefaultAbsoluteZoomPositionSpace",
                               "DefaultRelativePanTiltTranslationSpace", "DefaultRelativeZoomTranslationSpace",
                               "DefaultContinuousPanTiltVelocitySpace",  "DefaultContinuousZoomVelocitySpace"};

// Being noreturn, it lets knownService and parse end with a call to it and no return value. It
// throws a plain runtime_error, which parse does not catch, so the message gets its prefix once.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("world: " + what);
}

// A number that may also be written "NaN", "INF" or "-INF" (JSON has none of them), as a device may answer.
float real(const ptree& v, const char* path, float fallback) {
    // Read as text on purpose: a float read with a default would quietly return the default for
    // "NaN", since stream extraction does not understand it. The path may be dotted, as in
    // "position.pan".
    const auto text = v.get_optional<std::string>(path);
    if (!text)
        return fallback;
    char* end = nullptr;
    const float value = std::strtof(text->c_str(), &end);
    // strtof must have used the whole text, so "1.5x" is refused. Empty text needs its own test,
    // because there the end pointer already stands on the terminator.
    if (text->empty() || *end != '\0')
        fail(std::string(path) + " \"" + *text + "\" is not a number");
    return value;
}

// Major and minor are two integers, not a decimal fraction: "2.40" gives {2, 40} and "2.4" gives
// {2, 4}.
std::pair<int, int> versionOf(const std::string& text) {
    int major = 0, minor = 0;
    char dot = 0;
    std::istringstream in(text);
    // Reading the minor number up to the end of the text sets eof, so anything after it, as in
    // "2.40x", leaves eof unset and fails.
    if (!(in >> major >> dot >> minor) || dot != '.' || !in.eof())
        fail("version \"" + text + "\" is not <major>.<minor>");
    return {major, minor};
}

// Fills in name, namespace and path; the other fields keep the defaults of Service until
// readServices overrides them.
Service knownService(const std::string& name) {
    for (const auto& k : kServices)
        if (name == k.name)
            return Service{k.name, k.ns, k.path};
    fail("unknown service \"" + name + "\"");
}

// The comparison is exact and case-sensitive, so "h264" does not pass for "H264". An empty value
// fails unless listed, which is why callers test optional settings for emptiness first.
void oneOf(const std::string& value, std::initializer_list<const char*> allowed, const std::string& what) {
    for (const char* a : allowed)
        if (value == a)
            return;
    fail(what + " \"" + value + "\" is not allowed");
}

// Reads each child of the key into out. A missing key leaves out untouched, and a present one
// appends, so a caller whose vector starts with defaults has to clear it first, as
// "replayTransports" does.
template <typename T, typename F>

void list(const ptree& t, const char* key, std::vector<T>& out, F read) {
    if (auto items = t.get_child_optional(key))
        for (const auto& i : *items)
            out.push_back(read(i.second));
}

// A missing "services" key and an empty list differ: the first gives the default set, the second
// just the device service that is added at the end.
void readServices(const ptree& t, World& w) {
    auto items = t.get_child_optional("services");
    if (!items) {
        w.services = World::defaultServices();
        return;
    }
    for (const auto& i : *items) {
        const ptree& e = i.second;
        // An entry is either a plain string such as "media", which has no children, or an object
        // with a "name" and overrides.
        Service s = knownService(e.empty() ? e.get_value<std::string>() : e.get<std::string>("name"));
        if (!e.empty()) {
            // An object without a "version" gets 2.40, while a plain string entry keeps the
            // version that Service starts with.
            std::tie(s.major, s.minor) = versionOf(e.get("version", "2.40"));
            s.listed = e.get("listed", true);
            s.capability = e.get("capability", true);
            // The table's value is the fallback here and for the path, so an entry may move one
            // and keep the other.
            s.ns = e.get("namespace", s.ns);
            s.path = e.get("path", s.path);
        }
        w.services.push_back(s);
    }
    // Every world has a device service. When the file leaves it out, it is put first; when the
    // file lists it, its place in the list is kept.
    if (!w.service("device"))
        w.services.insert(w.services.begin(), knownService("device"));
}

// Needs all lists to be complete, so fromTree calls it last. It stops a typing error in a token at
// load time, before a test meets it as a strange answer from the device.
void checkReferences(const World& w) {
    // An empty token means "no such configuration" and passes. The lambda is generic because the
    // lists hold different types that share just a token member.
    auto has = [](const auto& items, const std::string& token) {
        return token.empty() ||
               std::any_of(items.begin(), items.end(), [&](const auto& i) { return i.token == token; });
    };
    for (const auto& p : w.profiles)
        if (!has(w.videoSourceConfigurations, p.videoSourceConfiguration) ||
            !has(w.videoEncoderConfigurations, p.videoEncoderConfiguration) ||
            !has(w.ptzConfigurations, p.ptzConfiguration) || !has(w.metadataConfigurations, p.metadataConfiguration) ||
            !has(w.analyticsConfigurations, p.videoAnalyticsConfiguration) ||
            !has(w.audioSourceConfigurations, p.audioSourceConfiguration) ||
            !has(w.audioEncoderConfigurations, p.audioEncoderConfiguration) ||
            !has(w.audioOutputConfigurations, p.audioOutputConfiguration) ||
            !has(w.audioDecoderConfigurations, p.audioDecoderConfiguration))
            fail("profile \"" + p.token + "\" names a configuration the world does not have");
    for (const auto& c : w.ptzConfigurations)
        if (!has(w.ptzNodes, c.nodeToken))
            fail("PTZ configuration \"" + c.token + "\" names an unknown node \"" + c.nodeToken + "\"");
}

// The audio keys; profiles name their audio configurations by the same keys as the Profile fields.
void readAudio(const ptree& t, World& w) {
    // Sources and outputs are plain strings in the file, each one a token.
    auto endpoint = [](const ptree& v) { return AudioEndpoint{v.get_value<std::string>()}; };
    list(t, "audioSources", w.audioSources, endpoint);
    list(t, "audioOutputs", w.audioOutputs, endpoint);
    list(t, "audioSourceConfigurations", w.audioSourceConfigurations, [](const ptree& v) {
        AudioSourceConfiguration c;
        c.token = v.get<std::string>("token");
        // Here and in the other readers the name falls back to the token, so a short world file
        // needs tokens only.
        c.name = v.get("name", c.token);
        c.sourceToken = v.get<std::string>("sourceToken");
        c.useCount = v.get("useCount", 0);
        return c;
    });
    list(t, "audioEncoderConfigurations", w.audioEncoderConfigurations, [](const ptree& v) {
        AudioEncoderConfiguration c;
        c.token = v.get<std::string>("token");
        c.name = v.get("name", c.token);
        // The struct's own default is the fallback, and the check after it covers both the default
        // and a value from the file.
        c.encoding = v.get("encoding", c.encoding);
        oneOf(c.encoding, {"G711", "G726", "AAC"}, "audio encoding");
        c.bitrate = v.get("bitrate", c.bitrate);
        c.sampleRate = v.get("sampleRate", c.sampleRate);
        c.useCount = v.get("useCount", 0);
        return c;
    });
    // One reader for two places: the top-level "audioEncoderOptions" and the "options" list inside
    // each decoder configuration. Missing bitrates or sample rates leave empty vectors.
    auto options = [](const ptree& v) {
        AudioCodecOptions o;
        o.encoding = v.get<std::string>("encoding");
        oneOf(o.encoding, {"G711", "G726", "AAC"}, "audio encoding");
        list(v, "bitrates", o.bitrates, [](const ptree& n) { return n.get_value<int>(); });
        list(v, "sampleRates", o.sampleRates, [](const ptree& n) { return n.get_value<int>(); });
        return o;
    };
    list(t, "audioEncoderOptions", w.audioEncoderOptions, options);
    list(t, "audioOutputConfigurations", w.audioOutputConfigurations, [](const ptree& v) {
        AudioOutputConfiguration c;
        c.token = v.get<std::string>("token");
        c.name = v.get("name", c.token);
        c.outputToken = v.get<std::string>("outputToken");
        c.useCount = v.get("useCount", 0);
        return c;
    });
    // Capturing options by reference is fine because list calls the reader before it returns,
    // while the local is still alive.
    list(t, "audioDecoderConfigurations", w.audioDecoderConfigurations, [&options](const ptree& v) {
        AudioDecoderConfiguration c;
        c.token = v.get<std::string>("token");
        c.name = v.get("name", c.token);
        c.useCount = v.get("useCount", 0);
        list(v, "options", c.options, options);
        return c;
    });
    // A second pass over "profiles", which fromTree has already read into w.profiles; run earlier,
    // it would find nothing to fill in. Entries are matched by token and not by position, so if
    // two share a token, both profiles end up with the later entry's audio fields.
    if (auto items = t.get_child_optional("profiles"))
        for (const auto& i : *items)
            for (auto& p : w.profiles)
                if (p.token == i.second.get<std::string>("token")) {
                    // A missing key sets an empty token, which checkReferences takes as "no such
                    // configuration".
                    p.audioSourceConfiguration = i.second.get("audioSourceConfiguration", "");
                    p.audioEncoderConfiguration = i.second.get("audioEncoderConfiguration", "");
                    p.audioOutputConfiguration = i.second.get("audioOutputConfiguration", "");
                    p.audioDecoderConfiguration = i.second.get("audioDecoderConfiguration", "");
                }
}

// Keys read with get<T>(key) are required: a missing or unreadable one throws, and parse reports
// it. Keys read with a default are optional, and a value that does not convert also yields the
// default, so "useCount": "x" gives 0. The order matters in two places: readAudio needs the
// profiles, and checkReferences needs everything.
World fromTree(const ptree& t) {
    World w;
    // A dotted key walks into nested objects, so this reads "manufacturer" inside "identity". When
    // the whole object is missing, each value falls back by itself.
    w.manufacturer = t.get("identity.manufacturer", "Orlan");
    w.model = t.get("identity.model", "FakeCam");
    w.firmwareVersion = t.get("identity.firmwareVersion", "1.0");
    w.serialNumber = t.get("identity.serialNumber", "0001");
    w.hardwareId = t.get("identity.hardwareId", "1");
    w.hostname = t.get("identity.hostname", "fakecam");
    w.auth = t.get("auth", "none");
    oneOf(w.auth, {"none", "digest", "usernametoken", "either"}, "auth");
    w.realm = t.get("realm", w.realm);
    w.tokenReplayCheck = t.get("tokenReplayCheck", true);
    w.discovery = t.get("discovery", false);
    w.tlsKeyFile = t.get("tls.keyFile", "");
    w.serviceBase = t.get("serviceBase", "");
    // Both name and password are required in each entry; an entry with one of them stops the load.
    list(t, "users", w.users,
         [](const ptree& u) { return std::make_pair(u.get<std::string>("name"), u.get<std::string>("password")); });
    w.streamUri = t.get("streamUri", std::string());
    w.rtspTunnel = t.get("rtspTunnel", 0);
    // The audio configurations of a profile are not read here; readAudio adds them once this list
    // is filled.
    list(t, "profiles", w.profiles, [](const ptree& p) {
        Profile pr;
        pr.token = p.get<std::string>("token");
        pr.name = p.get("name", pr.token);
        pr.fixed = p.get("fixed", false);
        pr.streamUri = p.get("streamUri", "");
        pr.multicastUri = p.get("multicastUri", "");
        pr.videoSourceConfiguration = p.get("videoSourceConfiguration", "");
        pr.videoEncoderConfiguration = p.get("videoEncoderConfiguration", "");
        pr.ptzConfiguration = p.get("ptzConfiguration", "");
        pr.videoAnalyticsConfiguration = p.get("videoAnalyticsConfiguration", "");
        pr.metadataConfiguration = p.get("metadataConfiguration", "");
        return pr;
    });
    readServices(t, w);
    // The list replaces the default versions and does not add to them, so an empty one leaves the
    // device with none.
    if (auto versions = t.get_child_optional("supportedVersions")) {
        w.supportedVersions.clear();
        for (const auto& v : *versions)
            w.supportedVersions.push_back(versionOf(v.second.get_value<std::string>()));
    }
    list(t, "videoSources", w.videoSources, [](const ptree& v) {
        VideoSource s;
        s.token = v.get<std::string>("token");
        // The members' initial values serve as defaults, so changing them in the struct changes
        // what a file that leaves out the key gets.
        s.framerate = v.get("framerate", s.framerate);
        s.width = v.get("width", s.width);
        s.height = v.get("height", s.height);
        return s;
    });
    list(t, "videoSourceConfigurations", w.videoSourceConfigurations, [](const ptree& v) {
        VideoSourceConfiguration c;
        c.token = v.get<std::string>("token");
        c.name = v.get("name", c.token);
        c.sourceToken = v.get<std::string>("sourceToken");
        c.useCount = v.get("useCount", 0);
        c.x = v.get("x", c.x);
        c.y = v.get("y", c.y);
        c.width = v.get("width", c.width);
        c.height = v.get("height", c.height);
        // The presence of the object turns rotation on, whatever it holds: "rotate": {} enables it
        // with the default mode and 0 degrees.
        if (auto rotate = v.get_child_optional("rotate")) {
            c.rotation = true;
            c.rotateMode = rotate->get("mode", c.rotateMode);
            oneOf(c.rotateMode, {"OFF", "ON", "AUTO"}, "rotate mode");
            c.rotateDegree = rotate->get("degree", 0);
        }
        return c;
    });
    list(t, "videoEncoderConfigurations", w.videoEncoderConfigurations, [](const ptree& v) {
        VideoEncoderConfiguration c;
        c.token = v.get<std::string>("token");
        c.name = v.get("name", c.token);
        c.encoding = v.get("encoding", c.encoding);
        oneOf(c.encoding, {"JPEG", "MPEG4", "H264"}, "encoding");
        c.useCount = v.get("useCount", 0);
        c.width = v.get("width", c.width);
        c.height = v.get("height", c.height);
        c.quality = v.get("quality", c.quality);
        c.frameRateLimit = v.get("frameRateLimit", c.frameRateLimit);
        c.encodingInterval = v.get("encodingInterval", c.encodingInterval);
        c.bitrateLimit = v.get("bitrateLimit", c.bitrateLimit);
        c.govLength = v.get("govLength", c.govLength);
        c.h264Profile = v.get("h264Profile", c.h264Profile);
        // Checked for every encoding, JPEG included, because the field always holds either the
        // default or the file's value.
        oneOf(c.h264Profile, {"Baseline", "Main", "Extended", "High"}, "H.264 profile");
        c.sessionTimeout = v.get("sessionTimeout", c.sessionTimeout);
        // As with "rotate", an empty "multicast" object is enough to turn multicast on with the
        // default address, port and ttl.
        if (auto m = v.get_child_optional("multicast")) {
            c.multicast = true;
            c.multicastAddress = m->get("address", c.multicastAddress);
            c.multicastPort = m->get("port", c.multicastPort);
            c.multicastTtl = m->get("ttl", c.multicastTtl);
        }
        return c;
    });
    // An object, not an array: each child's key becomes the key in encoderCounts. The total is
    // required, and -1 stands for an encoding whose count the file leaves out, which keeps it
    // apart from a real 0.
    if (auto counts = t.get_child_optional("encoderCounts"))
        for (const auto& c : *counts) {
            EncoderCounts e;
            e.total = c.second.get<int>("total");
            e.jpeg = c.second.get("jpeg", -1);
            e.h264 = c.second.get("h264", -1);
            e.mpeg4 = c.second.get("mpeg4", -1);
            w.encoderCounts[c.first] = e;
        }
    if (auto o = t.get_child_optional("encoderOptions")) {
        EncoderOptions& e = w.encoderOptions;
        // Writes the two bounds through its references, and only when the key is present. [1, 30]
        // is taken, [5, 5] too, while [30, 1] or a list of another length stops the load.
        auto range = [&](const char* key, int& min, int& max) {
            if (auto r = o->get_child_optional(key)) {
                std::vector<int> v;
                for (const auto& i : *r)
                    v.push_back(i.second.get_value<int>());
                if (v.size() != 2 || v[0] > v[1])
                    fail(std::string("encoder option ") + key + " must be [min, max]");
                min = v[0];
                max = v[1];
            }
        };
        range("quality", e.qualityMin, e.qualityMax);
        range("frameRate", e.frameRateMin, e.frameRateMax);
        range("govLength", e.govLengthMin, e.govLengthMax);
        range("bitrate", e.bitrateMin, e.bitrateMax);
        if (auto r = o->get_child_optional("encodings")) {
            // Given encodings replace the defaults. Clearing happens only when the key is present,
            // so leaving it out keeps them; resolutions and H.264 profiles work the same way.
            e.encodings.clear();
            for (const auto& i : *r) {
                e.encodings.push_back(i.second.get_value<std::string>());
                // Checked after it is stored, which does no harm: a failure throws and the
                // half-built world is dropped.
                oneOf(e.encodings.back(), {"JPEG", "MPEG4", "H264"}, "encoding");
            }
        }
        // A list of pairs: [[1920, 1080], [1280, 720]] gives two resolutions, in the order of the
        // file.
        if (auto r = o->get_child_optional("resolutions")) {
            e.resolutions.clear();
            for (const auto& i : *r) {
                std::vector<int> v;
                for (const auto& n : i.second)
                    v.push_back(n.second.get_value<int>());
                if (v.size() != 2)
                    fail("an encoder resolution must be [width, height]");
                e.resolutions.emplace_back(v[0], v[1]);
            }
        }
        e.frameRatesSupported = o->get("frameRatesSupported", e.frameRatesSupported);
        e.govLengthRange = o->get("govLengthRange", e.govLengthRange);
        e.profilesSupported = o->get("profilesSupported", e.profilesSupported);
        // Kept apart from the integer "quality" range above, as floats and with a flag that tells
        // whether the file gave it.
        if (auto r = o->get_child_optional("media2Quality")) {
            std::vector<float> v;
            for (const auto& i : *r)
                v.push_back(i.second.get_value<float>());
            if (v.size() != 2)
                fail("encoder option media2Quality must be [min, max]");
            e.media2Quality = true;
            e.media2QualityRange = {v[0], v[1]};
        }
        if (auto p = o->get_child_optional("h264Profiles")) {
            e.h264Profiles.clear();
            for (const auto& i : *p) {
                e.h264Profiles.push_back(i.second.get_value<std::string>());
                oneOf(e.h264Profiles.back(), {"Baseline", "Main", "Extended", "High"}, "H.264 profile");
            }
        }
    }
    // Each child's key becomes the key in w.imaging, and its settings start from the defaults of
    // Imaging.
    if (auto imaging = t.get_child_optional("imaging"))
        for (const auto& source : *imaging) {
            Imaging m;
            const ptree& v = source.second;
            // Reads a level under its key and its limits under "ranges" with the same key.
            // {"contrast": 40, "ranges": {"contrast": [0, 100]}} sets the level to 40 and the
            // range to 0 to 100. Whichever is missing keeps the value it had.
            auto value = [&](const char* key, float& out, std::pair<float, float>& range) {
                out = v.get(key, out);
                if (auto r = v.get_child_optional(std::string("ranges.") + key)) {
                    std::vector<float> pair;
                    for (const auto& i : *r)
                        pair.push_back(i.second.get_value<float>());
                    if (pair.size() != 2 || pair[0] > pair[1])
                        fail(std::string("imaging range ") + key + " must be [min, max]");
                    range = {pair[0], pair[1]};
                }
            };
            value("brightness", m.brightness, m.brightnessRange);
            value("colorSaturation", m.colorSaturation, m.colorSaturationRange);
            value("contrast", m.contrast, m.contrastRange);
            value("sharpness", m.sharpness, m.sharpnessRange);
            value("minExposureTime", m.minExposureTime, m.minExposureTimeRange);
            m.irCutFilter = v.get("irCutFilter", m.irCutFilter);
            oneOf(m.irCutFilter, {"ON", "OFF", "AUTO"}, "irCutFilter");
            m.wideDynamicRange = v.get("wideDynamicRange", m.wideDynamicRange);
            m.exposureMode = v.get("exposureMode", m.exposureMode);
            m.focusMode = v.get("focusMode", m.focusMode);
            // An empty mode means the setting was not given. oneOf would refuse it, so the check
            // is skipped; the other optional modes below are treated alike.
            if (!m.focusMode.empty())
                oneOf(m.focusMode, {"AUTO", "MANUAL"}, "focusMode");
            m.focusModesListed = v.get("focusModesListed", m.focusModesListed);
            m.continuousFocus = v.get("continuousFocus", m.continuousFocus);
            m.relativeFocus = v.get("relativeFocus", m.relativeFocus);
            m.relativeFocusSpeed = v.get("relativeFocusSpeed", m.relativeFocusSpeed);
            // These three settings have limits but no level of their own, so the level that the
            // helper wants goes into a throwaway variable.
            float unused = 0;
            value("continuousSpeed", unused, m.continuousSpeedRange);
            value("relativeDistance", unused, m.relativeDistanceRange);
            value("relativeSpeed", unused, m.relativeSpeedRange);
            // A level or a range is enough to give the device an iris. irisValue records whether
            // the level itself was given, so a file with just a range can be told from one that
            // sets the default level.
            if (v.get_child_optional("iris") || v.get_child_optional("ranges.iris")) {
                m.iris = true;
                m.irisValue = static_cast<bool>(v.get_child_optional("iris"));
                value("iris", m.irisLevel, m.irisRange);
            }
            // Settings that exist only if the file names them. They go into maps so that an absent
            // one differs from one set to 0: "gain": 12 without a range adds an entry to levels
            // and none to levelRanges.
            for (const char* key :
                 {"maxExposureTime", "minGain", "maxGain", "minIris", "maxIris", "exposureTime", "gain", "defaultSpeed",
                  "nearLimit", "farLimit", "wdrLevel", "blcLevel", "crGain", "cbGain"}) {
                const bool given = static_cast<bool>(v.get_child_optional(key));
                const bool ranged = static_cast<bool>(v.get_child_optional(std::string("ranges.") + key));
                if (!given && !ranged)
                    continue;
                float level = 0;
                // Starts as {0, 0} and is stored only when the file gave a range, so the
                // placeholder never reaches levelRanges.
                std::pair<float, float> range;
                value(key, level, range);
                if (given)
                    m.levels[key] = level;
                if (ranged)
                    m.levelRanges[key] = range;
            }
            m.exposurePriority = v.get("exposurePriority", m.exposurePriority);
            if (!m.exposurePriority.empty())
                oneOf(m.exposurePriority, {"LowNoise", "FrameRate"}, "exposurePriority");
            if (auto modes = v.get_child_optional("irCutFilterModes")) {
                // The file's modes replace the default list, and each is held to the same three
                // names as irCutFilter.
                m.irCutFilterModes.clear();
                for (const auto& i : *modes) {
                    m.irCutFilterModes.push_back(i.second.get_value<std::string>());
                    oneOf(m.irCutFilterModes.back(), {"ON", "OFF", "AUTO"}, "irCutFilterModes");
                }
            }
            m.whiteBalance = v.get("whiteBalance", m.whiteBalance);
            if (!m.whiteBalance.empty())
                oneOf(m.whiteBalance, {"AUTO", "MANUAL"}, "whiteBalance");
            m.backlightCompensation = v.get("backlightCompensation", m.backlightCompensation);
            if (!m.backlightCompensation.empty())
                oneOf(m.backlightCompensation, {"ON", "OFF"}, "backlightCompensation");
            // exposureMode and wideDynamicRange were read further up; their checks stand here,
            // before the entry is stored.
            if (!m.exposureMode.empty())
                oneOf(m.exposureMode, {"AUTO", "MANUAL"}, "exposureMode");
            if (!m.wideDynamicRange.empty())
                oneOf(m.wideDynamicRange, {"ON", "OFF"}, "wideDynamicRange");
            w.imaging[source.first] = m;
        }
    list(t, "ptzNodes", w.ptzNodes, [](const ptree& v) {
        PtzNode n;
        n.token = v.get<std::string>("token");
        n.name = v.get("name", n.token);
        n.maximumNumberOfPresets = v.get("maximumNumberOfPresets", 0);
        n.homeSupported = v.get("homeSupported", false);
        return n;
    });
    // nodeToken is required, and checkReferences later verifies that a listed node has it.
    list(t, "ptzConfigurations", w.ptzConfigurations, [](const ptree& v) {
        PtzConfiguration c;
        c.token = v.get<std::string>("token");
        c.name = v.get("name", c.token);
        c.nodeToken = v.get<std::string>("nodeToken");
        c.useCount = v.get("useCount", 0);
        if (auto spaces = v.get_child_optional("spaces"))
            for (const auto& s : *spaces) {
                // An unknown key would otherwise sit in the map unnoticed. The value, the space
                // itself, is taken as it stands.
                if (std::none_of(std::begin(kSpaces), std::end(kSpaces), [&](const char* k) { return s.first == k; }))
                    fail("unknown PTZ space \"" + s.first + "\"");
                c.spaces[s.first] = s.second.get_value<std::string>();
            }
        return c;
    });
    // Each child's key becomes the key in w.ptz, and whatever the entry leaves out keeps the
    // initial state of PtzState.
    if (auto ptz = t.get_child_optional("ptz"))
        for (const auto& profile : *ptz) {
            PtzState h;
            const ptree& v = profile.second;
            // The three position values go through real(), so a test can make the device report
            // NaN or an infinite position. Preset positions are read as ordinary floats.
            h.pan = real(v, "position.pan", h.pan);
            h.tilt = real(v, "position.tilt", h.tilt);
            h.zoom = real(v, "position.zoom", h.zoom);
            h.panTiltSpace = v.get("panTiltSpace", h.panTiltSpace);
            h.zoomSpace = v.get("zoomSpace", h.zoomSpace);
            h.reportsPanTilt = v.get("reportsPanTilt", h.reportsPanTilt);
            h.reportsZoom = v.get("reportsZoom", h.reportsZoom);
            h.reportsPosition = v.get("reportsPosition", h.reportsPosition);
            // Unlike in most lists here, the token is optional, and so is the name; both are empty
            // when left out.
            list(v, "presets", h.presets, [](const ptree& p) {
                PtzPreset r;
                r.token = p.get("token", "");
                r.name = p.get("name", "");
                r.pan = p.get("pan", 0.0f);
                r.tilt = p.get("tilt", 0.0f);
                r.zoom = p.get("zoom", 0.0f);
                return r;
            });
            // A tour needs a token; its spots are plain strings kept in file order, and without
            // the key there are none.
            list(v, "tours", h.tours, [](const ptree& p) {
                PtzTour r;
                r.token = p.get<std::string>("token");
                if (auto spots = p.get_child_optional("spots"))
                    for (const auto& i : *spots)
                        r.spots.push_back(i.second.get_value<std::string>());
                return r;
            });
            w.ptz[profile.first] = h;
        }
    list(t, "relays", w.relays, [](const ptree& v) {
        Relay r;
        // Either a plain string, which is the token, or an object that can also set the state. A
        // plain entry keeps the default state of Relay.
        r.token = v.empty() ? v.get_value<std::string>() : v.get<std::string>("token");
        if (!v.empty())
            r.state = v.get("state", r.state);
        oneOf(r.state, {"active", "inactive"}, "relay state");
        return r;
    });
    list(t, "recordings", w.recordings, [](const ptree& v) {
        Recording r;
        r.token = v.get<std::string>("token");
        r.sourceDescription = v.get("sourceDescription", "");
        // True unless the file says otherwise; when false, information() leaves the source
        // description empty.
        r.source = v.get("source", true);
        // In seconds, with 0 for "not given"; information() then leaves the date out of the
        // answer.
        r.earliest = v.get("earliest", 0LL);
        r.latest = v.get("latest", 0LL);
        list(v, "tracks", r.tracks, [](const ptree& tv) {
            RecordingTrack track;
            track.token = tv.get<std::string>("token");
            // A track without a type keeps the default of RecordingTrack, and the check below runs
            // on that too.
            track.type = tv.get("type", track.type);
            oneOf(track.type, {"Video", "Audio", "Metadata", "Extended"}, "track type");
            track.description = tv.get("description", "");
            return track;
        });
        return r;
    });
    // One page by default, so the first answer holds all recordings and completes the search.
    w.recordingPages = t.get("recordingPages", 1);
    // The search results divide by this number and use pages - 1 as the last page index, so zero
    // or less must not get through.
    if (w.recordingPages < 1)
        throw std::runtime_error("recordingPages must be at least 1");
    list(t, "recordingHistory", w.recordingHistory, [](const ptree& v) {
        HistoryEvent e;
        e.recording = v.get<std::string>("recording");
        e.track = v.get<std::string>("track");
        // In milliseconds, unlike the earliest and latest times of a recording, which are in
        // seconds. historyResult splits it into seconds and microseconds.
        e.time = v.get<long long>("time");
        e.value = v.get("value", e.value);
        e.topic = v.get("topic", e.topic);
        e.source = v.get("source", e.source);
        return e;
    });
    w.eventPages = t.get("eventPages", 1);
    // The event search divides by this number just as the recording search does by recordingPages.
    if (w.eventPages < 1)
        throw std::runtime_error("eventPages must be at least 1");
    w.replayUri = t.get("replayUri", "");
    if (t.get_child_optional("replayTransports")) {
        // list appends, so without the clear the file could add transports to the default ones but
        // never take one away. An empty list leaves none, and GetReplayUri then refuses every
        // request.
        w.replayTransports.clear();
        list(t, "replayTransports", w.replayTransports, [](const ptree& v) {
            const std::string transport = v.get_value<std::string>();
            oneOf(transport, {"RTSP", "UDP"}, "replay transport");
            return transport;
        });
    }
    list(t, "digitalInputs", w.digitalInputs, [](const ptree& v) { return v.get_value<std::string>(); });
    // Each child's key becomes the key in w.inject, and the error messages below quote it so that
    // the faulty entry can be found.
    if (auto inject = t.get_child_optional("inject"))
        for (const auto& i : *inject) {
            Injected a;
            // An entry without a "kind" is a fault. The kind is matched exactly, and an unknown
            // one stops the load.
            const std::string kind = i.second.get("kind", "fault");
            if (kind == "fault")
                a.kind = Injected::Kind::Fault;
            else if (kind == "empty")
                a.kind = Injected::Kind::EmptyBody;
            else if (kind == "close")
                a.kind = Injected::Kind::Close;
            else if (kind == "trickle")
                a.kind = Injected::Kind::Trickle;
            else
                fail("unknown injected answer \"" + kind + "\" for " + i.first);
            a.code = i.second.get("code", a.code);
            // Checked for every kind, since the field has a default even where the entry is not a
            // fault.
            if (a.code != "Sender" && a.code != "Receiver")
                fail("fault code must be Sender or Receiver, not \"" + a.code + "\"");
            if (auto subcodes = i.second.get_child_optional("subcodes"))
                for (const auto& sc : *subcodes)
                    a.subcodes.push_back(sc.second.get_value<std::string>());
            a.reason = i.second.get("reason", "");
            a.status = i.second.get("status", 0);
            // -1, the default, means every call; a limited entry gives a positive number.
            a.times = i.second.get("times", -1);
            a.after = i.second.get("after", 0);
            a.chunk = i.second.get("chunk", a.chunk);
            a.intervalMs = i.second.get("intervalMs", a.intervalMs);
            a.padding = i.second.get("padding", a.padding);
            // Applies to all kinds, as chunk and intervalMs have defaults. An interval of 0 is
            // accepted, a chunk of 0 is not.
            if (a.chunk < 1 || a.intervalMs < 0)
                fail("a trickle needs a positive chunk and no negative interval for " + i.first);
            // 0 would describe an entry that never applies, and -1 is the one negative value with
            // a meaning, so 0 and -2 both fail.
            if (a.times == 0 || a.times < -1)
                fail("times must be positive (or -1: every call) for " + i.first);
            w.inject[i.first] = a;
        }
    w.answerUnplayed = t.get("answerUnplayed", false);
    // Has to follow the "profiles" list above, because it fills in the audio fields of profiles
    // that are already in w, and to precede checkReferences, which looks at those fields.
    readAudio(t, w);
    list(t, "metadataConfigurations", w.metadataConfigurations, [](const ptree& v) {
        MetadataConfiguration c;
        c.token = v.get<std::string>("token");
        c.name = v.get("name", c.token);
        c.useCount = v.get("useCount", 0);
        // Kept as text because it has three states: "true", "false" and empty for not given. A
        // bool could not tell the last two apart.
        c.analytics = v.get("analytics", "");
        if (!c.analytics.empty())
            oneOf(c.analytics, {"true", "false"}, "metadata analytics");
        c.events = v.get("events", false);
        c.ptzStatus = v.get("ptzStatus", false);
        return c;
    });
    list(t, "analyticsConfigurations", w.analyticsConfigurations, [](const ptree& v) {
        AnalyticsConfiguration c;
        c.token = v.get<std::string>("token");
        c.name = v.get("name", c.token);
        c.useCount = v.get("useCount", 0);
        return c;
    });
    if (auto analytics = t.get_child_optional("analytics")) {
        // One reader for four lists. Modules and rules must name a type; for the descriptions
        // typed is false, so the type is not read and stays as AnalyticsItem starts it.
        const auto items = [&](const char* key, std::vector<AnalyticsItem>& out, bool typed) {
            list(*analytics, key, out, [typed](const ptree& v) {
                AnalyticsItem item;
                item.name = v.get<std::string>("name");
                if (typed)
                    item.type = v.get<std::string>("type");
                if (auto parameters = v.get_child_optional("parameters"))
                    for (const auto& p : *parameters)
                        item.parameters.emplace_back(p.first, p.second.get_value<std::string>());
                return item;
            });
        };
        items("modules", w.analytics.modules, true);
        items("rules", w.analytics.rules, true);
        items("moduleDescriptions", w.analytics.moduleDescriptions, false);
        items("ruleDescriptions", w.analytics.ruleDescriptions, false);
    }
    if (auto events = t.get_child_optional("events")) {
        // The given names replace the default ones, and an empty list removes them all. The
        // settings after it fall back one by one.
        if (auto names = events->get_child_optional("referenceParameters")) {
            w.events.referenceParameters.clear();
            for (const auto& n : *names)
                w.events.referenceParameters.push_back(n.second.get_value<std::string>());
        }
        w.events.terminationSeconds = events->get("terminationSeconds", w.events.terminationSeconds);
        w.events.pullTerminationSeconds = events->get("pullTerminationSeconds", w.events.pullTerminationSeconds);
        w.events.maxWaitMs = events->get("maxWaitMs", w.events.maxWaitMs);
        w.events.addressHost = events->get("addressHost", "");
    }
    // Last on purpose: it compares tokens across lists that are filled above, some of them just
    // before this line.
    checkReferences(w);
    return w;
}

// The single way in for both text and files. ptree_error is the base of the JSON syntax errors and
// of those thrown for a missing or unreadable required key, so both leave as a "world: "
// runtime_error. Errors raised by the readers themselves are not ptree_errors and pass through
// unchanged.
World parse(std::istream& in) {
    ptree t;
    try {
        boost::property_tree::read_json(in, t);
        return fromTree(t);
    } catch (const boost::property_tree::ptree_error& e) {
        fail(e.what());
    }
}

} // namespace

// The services of a world whose file has no "services" key.
std::vector<Service> World::defaultServices() {
    std::vector<Service> s{knownService("device"), knownService("media"), knownService("events"),
                           knownService("imaging")};
    // Indexes 2 and 3 are events and imaging in the list above, so the two statements must change
    // together: a service inserted before them would shift which ones are unlisted.
    s[2].listed = s[3].listed = false;
    return s;
}

// Finds the first service with the name, or null. The pointer leads into the services vector, so
// it is valid only until that vector changes or the world goes away.
const Service* World::service(const std::string& name) const {
    for (const auto& s : services)
        if (s.name == name)
            return &s;
    return nullptr;
}

World World::fromJsonText(const std::string& text) {
    std::istringstream in(text);
    return parse(in);
}

World World::fromJsonFile(const std::string& path) {
    std::ifstream in(path);
    // Tested before parsing so that a wrong path is reported with its name, and not as a JSON
    // syntax error on an empty stream.
    if (!in)
        fail("cannot open " + path);
    return parse(in);
}

} // namespace OnvifFake
