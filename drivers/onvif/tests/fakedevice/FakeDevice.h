// A small ONVIF device for tests: serves the generated server skeleton on a loopback or test-namespace address,
// each connection on a thread of its own (so a long poll blocks nothing), with the identity, users, services, media and
// PTZ set-up and authentication of a JSON world file. What a client changes (profiles created, configurations added or
// set) stays in the device's world, so a later call or connection sees it.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct soap;

namespace OnvifFake {

struct Profile {
    std::string token;
    std::string name;
    bool fixed = false;
    std::string streamUri;
    // Tokens of the configurations the profile holds; empty: none.
    std::string videoSourceConfiguration;
    std::string videoEncoderConfiguration;
    std::string ptzConfiguration;
    std::string multicastUri; // answered for a multicast stream set-up; empty: streamUri
    std::string audioSourceConfiguration, audioEncoderConfiguration;
    std::string audioOutputConfiguration, audioDecoderConfiguration;
    std::string videoAnalyticsConfiguration;
    std::string metadataConfiguration;
};

// A service the device offers: its namespace, path on the device's port and interface version.
struct Service {
    std::string name; // device, media, media2, deviceio, ptz, imaging, events, analytics, search, replay
    std::string ns;
    std::string path;
    int major = 2, minor = 40;
    bool listed = true;     // in GetServices; false: in GetCapabilities only
    bool capability = true; // in GetCapabilities; false: in GetServices only
};

struct VideoSource {
    std::string token;
    float framerate = 25;
    int width = 1920, height = 1080;
};

struct VideoSourceConfiguration {
    std::string token, name, sourceToken;
    int useCount = 0;
    int x = 0, y = 0, width = 1920, height = 1080;
    // The Media2 rotation extension; left out unless rotation is true.
    bool rotation = false;
    std::string rotateMode = "OFF"; // OFF, ON, AUTO
    int rotateDegree = 0;
};

struct VideoEncoderConfiguration {
    std::string token, name;
    std::string encoding = "H264"; // JPEG, MPEG4, H264
    int useCount = 0;
    int width = 1920, height = 1080;
    float quality = 5;
    int frameRateLimit = 25, encodingInterval = 1, bitrateLimit = 4096;
    int govLength = 50;
    std::string h264Profile = "Main"; // Baseline, Main, Extended, High
    std::string sessionTimeout = "PT60S";
    // A Media2 multicast part (ver10 answers always carry one; without this key 0.0.0.0, port 0, TTL 1).
    bool multicast = false;
    std::string multicastAddress = "0.0.0.0";
    int multicastPort = 0, multicastTtl = 1;
};

// The answer of GetGuaranteedNumberOfVideoEncoderInstances for one video source configuration; -1: left out.
struct EncoderCounts {
    int total = 0;
    int jpeg = -1, h264 = -1, mpeg4 = -1;
};

// The answer of GetVideoEncoderConfigurationOptions, the same for every configuration.
struct EncoderOptions {
    std::vector<std::pair<int, int>> resolutions{{1920, 1080}, {1280, 720}, {640, 360}};
    int qualityMin = 0, qualityMax = 10;
    int frameRateMin = 1, frameRateMax = 30;
    int govLengthMin = 1, govLengthMax = 100;
    std::vector<std::string> h264Profiles{"Baseline", "Main", "High"};
    // One option block per encoding named (JPEG, MPEG4, H264); each lists the same resolutions and ranges.
    std::vector<std::string> encodings{"JPEG", "H264"};
    // The extension's BitrateRange in every block; max 0: no extension.
    int bitrateMin = 0, bitrateMax = 0;
    // Media2 texts written as given: FrameRatesSupported (empty: every whole rate of frameRate), GovLengthRange
    // and ProfilesSupported (empty: left out); a Media2 QualityRange of its own (reversed bounds pass, as a
    // faulty camera writes them).
    std::string frameRatesSupported, govLengthRange, profilesSupported;
    bool media2Quality = false;
    std::pair<float, float> media2QualityRange{0, 0};
};

// The imaging settings of one video source and the option ranges the device reports. An empty mode text leaves
// that part out of the settings.
struct Imaging {
    float brightness = 50, colorSaturation = 50, contrast = 50, sharpness = 50;
    std::pair<float, float> brightnessRange{0, 100}, colorSaturationRange{0, 100}, contrastRange{0, 100},
        sharpnessRange{0, 100};
    std::string irCutFilter = "AUTO"; // ON, OFF, AUTO
    std::string wideDynamicRange;     // ON, OFF
    std::string exposureMode;         // AUTO, MANUAL
    float minExposureTime = 10;
    std::pair<float, float> minExposureTimeRange{1, 1000};
    // Focus: the settings' mode (AUTO, MANUAL; empty: no focus part), whether the options list the modes, and the
    // move options (a missing range leaves that move out).
    std::string focusMode;
    bool focusModesListed = true;
    bool continuousFocus = true, relativeFocus = true, relativeFocusSpeed = false;
    std::pair<float, float> continuousSpeedRange{-1, 1}, relativeDistanceRange{-5, 5}, relativeSpeedRange{0, 1};
    // Iris of the exposure part (needs exposureMode); irisRange without iris: options without a current value.
    bool iris = false, irisValue = false; // the options' range; the settings' current value
    float irisLevel = 0;
    std::pair<float, float> irisRange{0, 100};
    // More levels by name: exposure "maxExposureTime", "minGain", "maxGain", "minIris", "maxIris", "exposureTime",
    // "gain"; focus "defaultSpeed", "nearLimit", "farLimit"; "wdrLevel", "blcLevel"; white balance "crGain",
    // "cbGain" (their option ranges are YrGain and YbGain). A value goes into the settings, a range into the
    // options, each only when given (and its part is there).
    std::map<std::string, float> levels;
    std::map<std::string, std::pair<float, float>> levelRanges;
    std::string exposurePriority;                                   // LowNoise, FrameRate; empty: none
    std::vector<std::string> irCutFilterModes{"ON", "OFF", "AUTO"}; // the options' list, may be empty
    std::string whiteBalance;                                       // AUTO, MANUAL; empty: no white balance part
    std::string backlightCompensation;                              // ON, OFF; empty: no backlight part
};

struct PtzPreset {
    std::string token, name;
    float pan = 0, tilt = 0, zoom = 0;
};

struct PtzTour {
    std::string token;
    std::vector<std::string> spots; // preset tokens, in the tour's order
    bool running = false;
};

// The head of one video source, which its profiles share: where it points (GetStatus, moved by AbsoluteMove and
// GotoPreset), its presets and its tours.
struct PtzState {
    float pan = 0, tilt = 0, zoom = 0;
    std::string panTiltSpace = "http://www.onvif.org/ver10/tptz/PanTiltSpaces/PositionGenericSpace";
    std::string zoomSpace = "http://www.onvif.org/ver10/tptz/ZoomSpaces/PositionGenericSpace";
    bool reportsPanTilt = true, reportsZoom = true, reportsPosition = true;
    std::vector<PtzPreset> presets;
    std::vector<PtzTour> tours;
    unsigned created = 0; // presets and tours made by clients, for new tokens
};

struct Relay {
    std::string token;
    std::string state = "inactive";    // active, inactive
    std::string mode, delayTime, idle; // as the last SetRelayOutputSettings wrote them
};

// A recording of the search service; times are seconds since 1970, 0 leaves the element out.
struct RecordingTrack {
    std::string token, type = "Video", description; // type: Video, Audio, Metadata, Extended
};
struct Recording {
    std::string token, sourceDescription;
    bool source = true; // false leaves the Source element empty
    long long earliest = 0, latest = 0;
    std::vector<RecordingTrack> tracks;
};

// A "data present" change of a recording's track, as an event search answers it (recordingHistory). time is in
// milliseconds since 1970; value is the IsDataPresent text (left out when empty); topic defaults to the
// recording-history topic, an empty one leaves the Topic out.
struct HistoryEvent {
    std::string recording, track, value = "true";
    long long time = 0;
    std::string topic = "tns1:RecordingHistory/Track/State";
    bool source = true; // false leaves the message's Source out
};

struct PtzNode {
    std::string token, name;
    int maximumNumberOfPresets = 0;
    bool homeSupported = false;
};

struct PtzConfiguration {
    std::string token, name, nodeToken;
    int useCount = 0;
    // Default spaces by element name, e.g. "DefaultContinuousPanTiltVelocitySpace"; an absent one is left out.
    std::map<std::string, std::string> spaces;
};

// Audio inputs and outputs are tokens only.
struct AudioEndpoint {
    std::string token;
};

struct AudioSourceConfiguration {
    std::string token, name, sourceToken;
    int useCount = 0;
};

struct AudioEncoderConfiguration {
    std::string token, name;
    std::string encoding = "G711"; // G711, G726, AAC (Media2 shows PCMU, G726, MP4A-LATM)
    int bitrate = 64, sampleRate = 8;
    int useCount = 0;
    std::string sessionTimeout = "PT60S";
};

// What one encoding offers, for encoder and decoder options alike.
struct AudioCodecOptions {
    std::string encoding; // G711, G726, AAC
    std::vector<int> bitrates, sampleRates;
};

struct AudioOutputConfiguration {
    std::string token, name, outputToken;
    int useCount = 0;
};

struct AudioDecoderConfiguration {
    std::string token, name;
    int useCount = 0;
    std::vector<AudioCodecOptions> options; // GetAudioDecoderConfigurationOptions of this configuration
};

struct MetadataConfiguration {
    std::string token, name;
    int useCount = 0;
    std::string analytics; // "true", "false"; empty: the element is left out
    bool events = false;   // an Events element (no filter)
    bool ptzStatus = false;
};

struct AnalyticsConfiguration {
    std::string token, name;
    int useCount = 0;
};

// The events service: what a CreatePullPointSubscription answers and how long a PullMessages may wait.
struct Events {
    // Local names of the reference parameters each subscription carries, in namespace urn:orlan:fakedevice, each
    // with the subscription's number as text.
    std::vector<std::string> referenceParameters{"SubscriptionKey"};
    int terminationSeconds = 60;     // the subscription's TerminationTime after now
    int pullTerminationSeconds = 60; // TerminationTime minus CurrentTime of each PullMessages answer
    int maxWaitMs = 30000;           // caps the Timeout a PullMessages asks for
    std::string addressHost;         // host of the subscription address; empty: the device's own
};

// The analytics service: the modules (ver10) and rules (ver20) of every configuration token, each a name, a type
// and its parameters, and the descriptions of their types with the parameter names and types they take.
struct AnalyticsItem {
    std::string name, type;
    std::vector<std::pair<std::string, std::string>> parameters; // name, value (a description: name, type)
};
struct AnalyticsEngine {
    std::vector<AnalyticsItem> modules, rules;
    std::vector<AnalyticsItem> moduleDescriptions, ruleDescriptions; // by type name; their type is left empty
};

// An answer put in place of an operation's own.
struct Injected {
    enum class Kind { Fault, EmptyBody, Close, Trickle } kind = Kind::Fault;
    std::string code = "Receiver";     // Sender or Receiver
    std::vector<std::string> subcodes; // outermost first, e.g. ter:InvalidArgVal, ter:NoProfile
    std::string reason;
    int status = 0; // HTTP status; 0: the runtime's (400 Sender, 500 Receiver)
    int times = -1; // calls it answers, then the operation answers again; -1: every call
    int after = 0;  // calls the operation answers itself first
    // Trickle: the operation's own answer goes out in pieces of chunk bytes, intervalMs apart, after padding
    // bytes of blanks in chunks of their own ahead of the document (the answer is then chunked).
    int chunk = 1024;
    int intervalMs = 200;
    std::size_t padding = 0;
};

struct World {
    std::string manufacturer, model, firmwareVersion, serialNumber, hardwareId, hostname;
    std::vector<std::pair<std::string, std::string>> users; // login, password (test data)
    std::string auth = "none";                              // none, digest, usernametoken, either
    std::string realm = "fakedevice";
    // A UsernameToken seen before is refused as a replay (gSOAP's check). Off: only its digest is checked, as on
    // cameras that keep no nonces, for clients that send one token twice within a second.
    bool tokenReplayCheck = true;
    std::vector<Profile> profiles;
    std::string streamUri; // answered for a profile without a streamUri of its own (one a client created)
    // RTSP over HTTP on the device's web port: a connection whose request carries x-sessioncookie is relayed
    // unchanged to this loopback port (an RTSP server that tunnels itself); 0: none.
    int rtspTunnel = 0;
    bool discovery = false;                 // answer WS-Discovery probes on 239.255.255.250:3702
    std::map<std::string, Injected> inject; // by operation name
    bool answerUnplayed = false;            // operations it does not play answer their empty response

    // Without a "services" list: device and media listed, events and imaging in GetCapabilities only.
    std::vector<Service> services;
    std::vector<std::pair<int, int>> supportedVersions{{2, 40}}; // major, minor
    std::vector<VideoSource> videoSources;
    std::vector<VideoSourceConfiguration> videoSourceConfigurations;
    std::vector<VideoEncoderConfiguration> videoEncoderConfigurations;
    // By video source configuration token; a configuration without an entry answers the number of encoder
    // configurations as its total and leaves the per-encoding counts out.
    std::map<std::string, EncoderCounts> encoderCounts;
    EncoderOptions encoderOptions;
    // By video source token; a source without an entry answers ter:NoSource.
    std::map<std::string, Imaging> imaging;
    std::vector<PtzNode> ptzNodes;
    std::vector<PtzConfiguration> ptzConfigurations;
    std::vector<AudioEndpoint> audioSources, audioOutputs;
    std::vector<AudioSourceConfiguration> audioSourceConfigurations;
    std::vector<AudioEncoderConfiguration> audioEncoderConfigurations;
    std::vector<AudioCodecOptions> audioEncoderOptions; // the same for every encoder configuration
    std::vector<AudioOutputConfiguration> audioOutputConfigurations;
    std::vector<AudioDecoderConfiguration> audioDecoderConfigurations;
    std::vector<MetadataConfiguration> metadataConfigurations;
    std::vector<AnalyticsConfiguration> analyticsConfigurations;
    AnalyticsEngine analytics; // ModifyAnalyticsModules and ModifyRules change the items named
    Events events;
    std::map<std::string, PtzState> ptz; // by video source token; a profile whose source has none: ter:NoProfile
    std::vector<Relay> relays;
    std::vector<Recording> recordings;
    // GetRecordingSearchResults hands the recordings out over this many answers, Searching until the last.
    int recordingPages = 1;
    // GetEventSearchResults hands the history out over this many answers, Searching until the last.
    std::vector<HistoryEvent> recordingHistory;
    int eventPages = 1;
    // GetReplayUri answers this address for the transports listed (RTSP, UDP; default both), ter:InvalidArgVal
    // for the others; "{recording}" is replaced by the token.
    std::string replayUri;
    std::vector<std::string> replayTransports{"RTSP", "UDP"};
    std::vector<std::string> digitalInputs; // tokens
    // HTTPS with this PEM file (private key and certificate, made at test time); empty: plain HTTP.
    std::string tlsKeyFile;
    // The scheme and authority its service addresses name ("https://192.0.2.4:443"), a camera whose services
    // live on another host; empty: its own.
    std::string serviceBase;

    const Service* service(const std::string& name) const;
    // Device, media, events and imaging as a world without a "services" list has them.
    static std::vector<Service> defaultServices();

    // Throws std::runtime_error naming the fault.
    static World fromJsonFile(const std::string& path);
    static World fromJsonText(const std::string& text);
};

struct RequestRecord {
    std::string operation;           // e.g. "GetDeviceInformation"
    std::string action;              // the SOAP action as received
    std::string authentication;      // none, digest, usernametoken
    int status = 0;                  // HTTP status sent
    std::string forcePersistence;    // of a set request: "true", "false", or empty when left out
    std::string referenceParameters; // of a request on a subscription: "echoed" or "missing"
    std::string detail;              // what the request asked, where a test reads it (e.g. a termination time)
};

// A pull-point subscription the device made, as it stands.
struct SubscriptionState {
    int number = 0;
    std::string path; // /onvif/subscription/<number>
    bool active = true;
    int pulls = 0, renews = 0;
    std::size_t waiting = 0; // messages not yet pulled
    bool pulling = false;    // a PullMessages waits for messages now
};

// One item of a notification's Source, Key or Data list.
using SimpleItems = std::vector<std::pair<std::string, std::string>>;

// What one call asked the device to do, in numbers and texts: velocities and positions ("pan", "tilt", "zoom"),
// stop flags, spaces, preset, tour and relay tokens, auxiliary texts, focus moves, imaging values.
struct Command {
    std::string operation; // as in the request log, e.g. "ptz/ContinuousMove"
    std::string token;     // the profile, video source or relay it names
    std::map<std::string, float> numbers;
    std::map<std::string, std::string> texts;
    bool has(const std::string& key) const { return numbers.count(key) || texts.count(key); }
};

class FakeDevice {
public:
    // Listens on address:port (0: a free port); address must be loopback or a test-namespace address.
    explicit FakeDevice(World world, const std::string& address = "127.0.0.1", int port = 0);
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    int port() const;
    std::string deviceServiceUrl() const;
    std::string mediaServiceUrl() const;
    std::vector<RequestRecord> requests() const;
    std::vector<Command> commands() const;
    // The URL of a service of the world by name ("media2", "ptz" …); empty when the world has none.
    std::string serviceUrl(const std::string& name) const;
    // A copy of the world as it stands now, with the changes clients made.
    World world() const;

    // Queues a notification on every active subscription and wakes a waiting PullMessages. operation:
    // "Initialized", "Changed", "Deleted" or empty (no PropertyOperation).
    void pushEvent(const std::string& topic, const SimpleItems& source, const SimpleItems& key, const SimpleItems& data,
                   const std::string& operation = "Changed");
    std::vector<SubscriptionState> subscriptions() const;
    // Every Digest nonce accepted so far is refused from now on with a fresh challenge, as a camera's nonce
    // lifetime ends.
    void expireNonces();
    // While held, a Renew waits for its answer (the serve lock let go), as on a camera slow to renew.
    void holdRenews(bool held);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace OnvifFake
