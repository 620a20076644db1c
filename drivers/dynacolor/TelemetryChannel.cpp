/*
 * Turns telemetry calls into GET requests to the camera's CGI pages. The constructor reads limits,
 * counts and URL parts from the driver's description of the channel; the motion, preset and cruise
 * commands compare their arguments with these and either refuse or send. Commands run on the
 * calling thread and return the result of the request. Settings go another way: ApplySettings
 * posts a step to the device's loop, which takes the batch, sends the autofocus switch and answers
 * when the reply arrives. The Life object shared with that step lets the destructor cut it off.
 */
#include "dynacolor/TelemetryChannel.h"

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <boost/any.hpp>
#include <boost/asio/post.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/system/system_error.hpp>

#include "ErrorCodes.h"
#include "HttpSession.h"
#include "dynacolor/CgiRequest.h"
#include "dynacolor/Device.h"
#include "dynacolor/ModuleLog.h"
#include "dynacolor/SourceSupport.h"

namespace Dynacolor {

namespace {

const char* const PTZ = "/cgi-bin/com/ptz.cgi?";
const char* const DEFAULT_PRESET_URL_BASE = "/cgi-bin/com/ptzconfig.cgi?";
const char* const DEFAULT_PRESET_URL_POSTFIX = "serverpresetno=";
// In seconds. Used for storing and clearing a preset, not for going to one.
constexpr int PRESET_TIMEOUT = 20;

// A missing map, a missing name and a value of another type all give 0. As a limit, 0 lets only
// the value 0 through; as a count, it refuses every index.
int intOf(const QRN8::GDRV::PropertyMap* properties, const char* name) {
    if (!properties)
        return 0;
    auto found = properties->find(name);
    if (found == properties->end())
        return 0;
    const auto* value = boost::any_cast<QRN8::GDRV::PropertyInt>(&found->second);
    return value ? value->value : 0;
}

// Falls back in the same three cases as intOf. The fallback must not be null, because a string is
// built from it.
std::string textOf(const QRN8::GDRV::PropertyMap* properties, const char* name, const char* fallback) {
    if (!properties)
        return fallback;
    auto found = properties->find(name);
    if (found == properties->end())
        return fallback;
    const auto* value = boost::any_cast<QRN8::GDRV::PropertyString>(&found->second);
    return value ? value->value : fallback;
}

// |value| read as a signed 32-bit number, without overflow at the minimum.
long long magnitude(long long value) {
    return value < 0 ? -value : value;
}
// The bits are read as signed: 4294967295 becomes -1 and has magnitude 1. Widening to 64 bits
// before the sign change gives 2147483648 for -2147483648, which a 32-bit int can't hold.
long long magnitude(unsigned int value) {
    return magnitude(static_cast<long long>(static_cast<std::int32_t>(value)));
}
long long magnitude(int value) {
    return magnitude(static_cast<long long>(value));
}

QRN8::ILogger* telemetryLogger() {
    return moduleLogger();
}

bool isLineBreakStart(const std::string& text, std::size_t at) {
    return at < text.size() && (text[at] == '\n' || text[at] == '\r' || text[at] == '\f');
}

// The end of the line break at `at`: CR LF counts as one.
std::size_t afterLineBreak(const std::string& text, std::size_t at) {
    // With CR LF at 5 the next line starts at 7, with a lone CR or LF at 6. The position must be
    // inside the text.
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n')
        return at + 2;
    return at + 1;
}

// From `from` on: the first key whose value runs to a line break; the value and the position after the break.
bool findLine(const std::string& text, const char* key, std::size_t from, std::string& value, std::size_t& next) {
    const std::string word(key);
    std::size_t at = text.find(word, from);
    if (at == std::string::npos)
        return false;
    const std::size_t start = at + word.size();
    std::size_t stop = start;
    while (stop < text.size() && !isLineBreakStart(text, stop))
        ++stop;
    // A value that ends with the text and has no line break may be cut short, so it is not
    // accepted: "tilt = 30" at the very end fails. The outputs are left untouched.
    if (stop == text.size())
        return false;
    value = text.substr(start, stop - start);
    next = afterLineBreak(text, stop);
    return true;
}

// The whole text as a decimal floating-point number, truncated toward zero.
int toPosition(const std::string& text) {
    // The character check comes first because strtod would also accept leading spaces, hexadecimal
    // numbers, "inf" and "nan".
    const bool decimal = !text.empty() && text.find_first_not_of("0123456789+-.eE") == std::string::npos;
    char* end = nullptr;
    const double value = decimal ? std::strtod(text.c_str(), &end) : 0.0;
    // The range is checked before the cast, since converting a double that doesn't fit an int is
    // undefined. The limits leave room for truncation: 2147483647.9 passes and becomes 2147483647.
    // "12.9" gives 12 and "-0.5" gives 0.
    if (!decimal || end != text.c_str() + text.size() || !std::isfinite(value) || value >= 2147483648.0 ||
        value <= -2147483649.0)
        throw std::invalid_argument("bad lexical cast: source type value could not be interpreted as target: '" + text +
                                    "'");
    return static_cast<int>(value);
}

// 1 to 999 on the 1000 x 1000 grid.
unsigned gridCoordinate(double fraction) {
    // 0.5 gives 500, 0 is raised to 1 and 1.0, which scales to 1000, is lowered to 999.
    double scaled = std::trunc(fraction * 1000.0);
    // Written as a negated comparison so that NaN, for which every ordered comparison is false,
    // also ends up as 1.
    if (!(scaled >= 1.0))
        scaled = 1.0;
    if (scaled > 999.0)
        scaled = 999.0;
    return static_cast<unsigned>(scaled);
}

} // namespace

// Expects the lines in the order zoom, pan, tilt; other text may stand between them. "zoom = 5",
// "pan = 120.7" and "tilt = -3", each ended by a line break, give 5, 120 and -3. False means the
// lines were not found. A value that is no number throws invalid_argument, and pan or tilt may
// have been assigned by then.
bool parsePositionReply(const std::string& body, int& pan, int& tilt, int& zoom) {
    std::size_t from = 0;
    while (true) {
        const std::size_t at = body.find("zoom = ", from);
        if (at == std::string::npos)
            return false;
        std::string zoomText, panText, tiltText;
        std::size_t next = 0;
        if (findLine(body, "zoom = ", at, zoomText, next) && findLine(body, "pan = ", next, panText, next) &&
            findLine(body, "tilt = ", next, tiltText, next)) {
            pan = toPosition(panText);
            tilt = toPosition(tiltText);
            zoom = toPosition(zoomText);
            return true;
        }
        // Goes on one character after the failed key, so each round makes progress and a later
        // "zoom = " gets its turn.
        from = at + 1;
    }
}

// Follows the index to a telemetry name in the device type, then that name to its properties in
// the driver. Null when a step has no match. The result points into the driver's information and
// is valid only as long as that is.
const QRN8::GDRV::PropertyMap* TelemetryChannel::descriptionOf(const Device& device, unsigned index) {
    const QRN8::GDRV::DeviceInfo* type = device.deviceType();
    const QRN8::GDRV::DriverInfo* driver = device.driverInfo();
    if (!type || !driver || index >= type->telemetries.size())
        return nullptr;
    auto found = driver->telemetries.find(type->telemetries[index]);
    return found == driver->telemetries.end() ? nullptr : &found->second.properties;
}

// Shared by the channel and its steps on the device's loop. The lock guards self, which is null
// once the channel is being destroyed; answers holds the batches waiting for a reply.
struct TelemetryChannel::Life {
    std::mutex lock;
    TelemetryChannel* self = nullptr;
    BatchAnswers answers;
};

TelemetryChannel::TelemetryChannel(unsigned index, Device* device)
    : TelemetryBase(index), life_(std::make_shared<Life>()), device_(device) {
    life_->self = this;
    // This may be null. The limits and counts then become 0 and the URL parts take their defaults,
    // so moves other than zero, presets and cruises are refused.
    const QRN8::GDRV::PropertyMap* properties = descriptionOf(*device, index);
    panSpeed_ = intOf(properties, "panSpeed");
    tiltSpeed_ = intOf(properties, "tiltSpeed");
    // The steps have no limits of their own: the speeds bound them.
    panStepLimit_ = intOf(properties, "panSpeed");
    tiltStepLimit_ = intOf(properties, "tiltSpeed");
    zoomSpeed_ = intOf(properties, "zoomSpeed");
    zoomStep_ = intOf(properties, "zoomStep");
    focusSpeed_ = intOf(properties, "focusSpeed");
    focusStep_ = intOf(properties, "focusStep");
    irisSpeed_ = intOf(properties, "irisSpeed");
    presetCount_ = intOf(properties, "presetCount");
    presetSpeed_ = intOf(properties, "presetSpeed");
    cruiseCount_ = intOf(properties, "cruiseCount");
    presetUrlBase_ = textOf(properties, "presetUrlBase", DEFAULT_PRESET_URL_BASE);
    presetUrlPostfix_ = textOf(properties, "presetUrlPostfix", DEFAULT_PRESET_URL_POSTFIX);
    // Empty means that the device has no separate postfix for going to a preset. GoPreset and
    // ClearPreset choose their form of URL by that.
    goPresetUrlPostfix_ = textOf(properties, "goPresetUrlPostfix", "");
    // Any positive number switches the feature on; zero, a negative number or an absent property
    // leaves it off.
    supportsDirectMove_ = intOf(properties, "supportsDirectMove") > 0;
    supportsDirectZoom_ = intOf(properties, "supportsDirectZoom") > 0;
    directPanMinPosition_ = intOf(properties, "directPanMinPosition");
    directPanMaxPosition_ = intOf(properties, "directPanMaxPosition");
    directTiltMinPosition_ = intOf(properties, "directTiltMinPosition");
    directTiltMaxPosition_ = intOf(properties, "directTiltMaxPosition");
    directZoomMinPosition_ = intOf(properties, "directZoomMinPosition");
    directZoomMaxPosition_ = intOf(properties, "directZoomMaxPosition");
    if (properties)
        params().addPropertySet(*properties);
}

// Batches the device thread has not taken, or whose request is still waiting for the camera, are answered 9 here:
// the host frees their handlers once the channel is gone.
TelemetryChannel::~TelemetryChannel() {
    std::vector<QRN8::Utility::BatchAnswer> untaken;
    {
        // Waits for a settings step that is running on the device's loop. Steps that come later
        // find self null and do nothing.
        std::lock_guard<std::mutex> guard(life_->lock);
        life_->self = nullptr;
        untaken = params().takeAll(static_cast<QRN8::GDRV::IDeviceChannel*>(this));
    }
    // Cleared after the lock is released, so that answering the host's handlers does not happen
    // under it.
    untaken.clear();
    life_->answers.cutAll(QRN8::ERR_INVALID_STATE);
}

const void* TelemetryChannel::QueryConstContract(const char* typeName) const {
    if (!typeName)
        return nullptr;
    // The three contracts added by this class are tried first; any other name goes to the base
    // class.
    if (const void* contract = QRN8::answerContracts<QRN8::IAsyncAdjuster, QRN8::GDRV::ITelemetryPointClick,
                                                     QRN8::GDRV::IAbsoluteTelemetry>(this, typeName))
        return contract;
    return TelemetryBase::QueryConstContract(typeName);
}

// Holds up the calling thread until the camera answers or the timeout passes. The connection
// information is fetched anew for each request.
long TelemetryChannel::send(const std::string& path, int timeoutSeconds) const {
    return QRN8::http::httpGet(device_->getConnectionInfo(), path, telemetryLogger(),
                               boost::posix_time::seconds(timeoutSeconds));
}

// Logs and returns the out-of-range code, so that a failed check is a single return with nothing
// sent.
long TelemetryChannel::refuse(const char* message) const {
    QRN8_LOG_ERROR(telemetryLogger()) << "Dynacolor" << message;
    return QRN8::ERR_OUT_OF_RANGE;
}

// Speeds are signed and the limit applies to both directions: with a limit of 100, -100 is sent
// and 101 is refused. Zero passes for any limit that is not negative, which StopCruise relies on.
long TelemetryChannel::MoveContinuous(int panSpeed, int tiltSpeed) {
    if (magnitude(panSpeed) > panSpeed_ || magnitude(tiltSpeed) > tiltSpeed_)
        return refuse(": invalid speed");
    return send(std::string(PTZ) + "continuouspantiltmove=" + std::to_string(panSpeed) + "," +
                std::to_string(tiltSpeed));
}

// All four values must be within their limits, but the request carries only the two steps; the
// speeds are checked and not sent.
long TelemetryChannel::MoveDiscrete(int panStep, unsigned int panSpeed, int tiltStep, unsigned int tiltSpeed) {
    if (magnitude(panStep) > panStepLimit_ || magnitude(panSpeed) > panSpeed_ || magnitude(tiltStep) > tiltStepLimit_ ||
        magnitude(tiltSpeed) > tiltSpeed_)
        return refuse(": invalid parameters");
    return send(std::string(PTZ) + "rpan=" + std::to_string(panStep) + "&rtilt=" + std::to_string(tiltStep));
}

long TelemetryChannel::ZoomContinuous(int speed) {
    if (magnitude(speed) > zoomSpeed_)
        return refuse(": invalid zoom speed");
    return send(std::string(PTZ) + "continuouszoommove=" + std::to_string(speed));
}

// Here the speed is sent along with the step. A negative step is the opposite direction, and its
// size is what the limit bounds.
long TelemetryChannel::ZoomDiscrete(int step, unsigned int speed) {
    if (magnitude(step) > zoomStep_ || magnitude(speed) > zoomSpeed_)
        return refuse(": invalid zoom step or zoom speed");
    return send(std::string(PTZ) + "rzoom=" + std::to_string(step) + "&speed=" + std::to_string(speed));
}

long TelemetryChannel::FocusContinuous(int speed) {
    if (magnitude(speed) > focusSpeed_)
        return refuse(": invalid focus speed");
    return send(std::string(PTZ) + "continuousfocusmove=" + std::to_string(speed));
}

long TelemetryChannel::FocusDiscrete(int step, unsigned int speed) {
    if (magnitude(step) > focusStep_ || magnitude(speed) > focusSpeed_)
        return refuse(": invalid focus step or focus speed");
    return send(std::string(PTZ) + "rfocus=" + std::to_string(step) + "&speed=" + std::to_string(speed));
}

long TelemetryChannel::FocusAuto() {
    return send(std::string(PTZ) + "autofocus=pushaf");
}

long TelemetryChannel::IrisContinuous(int speed) {
    if (magnitude(speed) > irisSpeed_)
        return refuse(": invalid iris speed");
    return send(std::string(PTZ) + "iris=" + std::to_string(speed));
}

long TelemetryChannel::GoPreset(unsigned int preset, unsigned int speed) {
    // Presets 0 to presetCount - 1 exist on the device as 1 to presetCount.
    if (magnitude(speed) > presetSpeed_ || presetCount_ <= 0 || preset >= static_cast<unsigned>(presetCount_))
        return refuse(": invalid preset speed or present index");
    const std::string number = std::to_string(preset + 1);
    // There are three forms, shown for preset 4, which is number 5 on the device. With a separate
    // go postfix the URL is base, "go", that postfix and 5. With the default postfix the PTZ page
    // is used, and only this form carries the speed. With a custom postfix it is base, "go", the
    // custom postfix and 5.
    if (!goPresetUrlPostfix_.empty())
        return send(presetUrlBase_ + "go" + goPresetUrlPostfix_ + number);
    if (presetUrlPostfix_ == DEFAULT_PRESET_URL_POSTFIX)
        return send(std::string(PTZ) + "gotoserverpresetno=" + number + "&speed=" + std::to_string(speed));
    return send(presetUrlBase_ + "go" + presetUrlPostfix_ + number);
}

// Joins base, verb, postfix and the number counted from 1. With the defaults, storing preset 0
// asks for "/cgi-bin/com/ptzconfig.cgi?setserverpresetno=1". The verb and the postfix have to fit
// each other, so callers choose them as a pair.
long TelemetryChannel::presetCommand(const char* verb, const std::string& postfix, unsigned int index) const {
    if (presetCount_ <= 0 || index >= static_cast<unsigned>(presetCount_))
        return refuse(": invalid preset number");
    return send(presetUrlBase_ + verb + postfix + std::to_string(index + 1), PRESET_TIMEOUT);
}

long TelemetryChannel::SetPreset(unsigned int preset) {
    return presetCommand("set", presetUrlPostfix_, preset);
}

// A device with a separate go postfix takes the verb "delete" with that postfix; the others take
// "remove" with the ordinary one.
long TelemetryChannel::ClearPreset(unsigned int preset) {
    if (!goPresetUrlPostfix_.empty())
        return presetCommand("delete", goPresetUrlPostfix_, preset);
    return presetCommand("remove", presetUrlPostfix_, preset);
}

// The tour number is sent as given, without the shift by one that presets and played cruises get.
long TelemetryChannel::PlayTour(unsigned int tour) {
    return send(std::string(PTZ) + "gotoserverautopanno=" + std::to_string(tour));
}

// Sends nothing. It only remembers the tour for the SetPoint calls that follow, so it has to come
// before them.
long TelemetryChannel::StartFillTour(unsigned int tour) {
    fillingTour_ = tour;
    return QRN8::ERR_OK;
}

// Even points begin the autopan and odd ones end it: point 0 sends startautopan with the speed,
// point 1 sends endautopan without it. The tour is the one last given to StartFillTour. The two
// unnamed arguments are not used.
long TelemetryChannel::SetPoint(unsigned int point, unsigned int, unsigned int, unsigned int speed) {
    const std::string tour = std::to_string(fillingTour_.load());
    if (point % 2 == 0)
        return send("/cgi-bin/setautopan.cgi?startautopan=" + tour + "&speed=" + std::to_string(speed));
    return send("/cgi-bin/setautopan.cgi?endautopan=" + tour);
}

// Cruises 0 to cruiseCount - 1 are played as 1 to cruiseCount.
long TelemetryChannel::PlayCruise(unsigned int cruise) {
    if (cruiseCount_ <= 0 || cruise >= static_cast<unsigned>(cruiseCount_))
        return refuse(": invalid cruise number.");
    return send(std::string(PTZ) + "gotoservercruiseno=" + std::to_string(cruise + 1));
}

// There is no stop request of its own: a continuous move at zero speed takes its place.
long TelemetryChannel::StopCruise() {
    return MoveContinuous(0, 0);
}

long TelemetryChannel::StartMemorizeCruise(unsigned int cruise) {
    if (cruiseCount_ <= 0 || cruise >= static_cast<unsigned>(cruiseCount_))
        return refuse(": invalid cruise number.");
    int none = -1;
    // Claims the recording in one atomic step, so of two simultaneous calls only one sends the
    // start. -1 stands for no recording; on failure the exchange overwrites none with the cruise
    // already running.
    if (!memorizingCruise_.compare_exchange_strong(none, static_cast<int>(cruise))) {
        QRN8_LOG_ERROR(telemetryLogger()) << "Dynacolor"
                                          << ": memorize cruise already runs.";
        return QRN8::ERR_IN_PROGRESS;
    }
    return send("/cgi-bin/setcruise.cgi?startcruise=" + std::to_string(cruise));
}

long TelemetryChannel::StopMemorizeCruise() {
    // Reads and clears the number together, so a second stop finds -1 and sends nothing.
    const int cruise = memorizingCruise_.exchange(-1);
    if (cruise == -1) {
        QRN8_LOG_ERROR(telemetryLogger()) << "Dynacolor"
                                          << ": memorize cruise had been stopped.";
        return QRN8::ERR_IN_PROGRESS;
    }
    return send("/cgi-bin/setcruise.cgi?endcruise=" + std::to_string(cruise));
}

long TelemetryChannel::SetPointClickMode(unsigned int) {
    return QRN8::ERR_UNSUPPORTED;
}

// The point is given as fractions of the picture. (0.5, 0.25) becomes center=500,250, and the
// image size of 1000 by 1000 in the request names the grid these numbers belong to.
long TelemetryChannel::CenterOnPoint(const QRN8::PointF& point) {
    return send(std::string(PTZ) + "center=" + std::to_string(gridCoordinate(point.x)) + "," +
                std::to_string(gridCoordinate(point.y)) + "&imageheight=1000&imagewidth=1000");
}

long TelemetryChannel::AbsoluteMoveEx(int pan, unsigned int, int tilt, unsigned int, int zoom, unsigned int, int) {
    // Support for either one is enough to go on. The request still carries pan, tilt and zoom
    // together, so all three are checked below.
    if (!supportsDirectMove_ && !supportsDirectZoom_) {
        QRN8_LOG_ERROR(telemetryLogger()) << "Dynacolor"
                                          << ": direct move and zoom is not supported";
        return QRN8::ERR_UNSUPPORTED;
    }
    // Fetched once, tested and then used for the request, so the connection that was checked is
    // also the one that is used.
    boost::shared_ptr<QRN8::asio::ConnectionInfo> connection = device_->getConnectionInfo();
    if (!connection) {
        QRN8_LOG_WARNING(telemetryLogger()) << "Dynacolor"
                                            << ": can't resolve connection info";
        return QRN8::ERR_INVALID_STATE;
    }
    const char* refused = nullptr;
    // The bounds are inclusive and the first failing axis gives the message. Bounds missing from
    // the description are 0, so an axis without any accepts only position 0.
    if (pan < directPanMinPosition_ || pan > directPanMaxPosition_)
        refused = ": absolute pan position out of range.";
    else if (tilt < directTiltMinPosition_ || tilt > directTiltMaxPosition_)
        refused = ": absolute tilt position out of range.";
    else if (zoom < directZoomMinPosition_ || zoom > directZoomMaxPosition_)
        refused = ": absolute zoom position out of range.";
    if (refused) {
        QRN8_LOG_WARNING(telemetryLogger()) << "Dynacolor" << refused;
        return QRN8::ERR_OUT_OF_RANGE;
    }
    return QRN8::http::httpGet(connection,
                               std::string(PTZ) + "pan=" + std::to_string(pan) + "&tilt=" + std::to_string(tilt) +
                                   "&zoom=" + std::to_string(zoom),
                               telemetryLogger(), boost::posix_time::seconds(10));
}

// Each output pointer may be null. Pan, tilt and zoom are written only after the whole reply has
// been read, so a failed call leaves them as they were.
long TelemetryChannel::GetPositionParams(int* pan, int* tilt, int* zoom, int* mask) {
    boost::shared_ptr<QRN8::asio::ConnectionInfo> connection = device_->getConnectionInfo();
    if (!connection) {
        QRN8_LOG_WARNING(telemetryLogger()) << "Dynacolor"
                                            << ": can't resolve connection info";
        return QRN8::ERR_INVALID_STATE;
    }
    // Set before the request, so the mask is filled in even when reading the position then fails.
    if (mask)
        *mask = 7;
    std::vector<char> body;
    boost::shared_ptr<QRN8::http::HttpResponse> response;
    // Failures of the session arrive as exceptions. They are caught here and become an error code,
    // so they do not reach the caller.
    try {
        QRN8::http::HttpSession session(connection);
        response = session.get(std::string(PTZ) + "query=position", &body);
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(telemetryLogger()) << "Dynacolor"
                                          << " exception: " << e.what();
        return QRN8::ERR_GENERAL;
    }
    if (!QRN8::http::isSuccessStatus(response->code())) {
        QRN8_LOG_ERROR(telemetryLogger()) << "Dynacolor"
                                          << " bad response: " << response->code() << "  " << response->reason();
        return QRN8::ERR_GENERAL;
    }
    // Local values, because the parser may assign some of its outputs before it throws on a later
    // one.
    int panValue = 0, tiltValue = 0, zoomValue = 0;
    try {
        if (!parsePositionReply(std::string(body.begin(), body.end()), panValue, tiltValue, zoomValue)) {
            QRN8_LOG_ERROR(telemetryLogger()) << "Dynacolor"
                                              << " can't parse response.";
            return QRN8::ERR_GENERAL;
        }
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(telemetryLogger()) << "Dynacolor"
                                          << " can't cast results: " << e.what();
        return QRN8::ERR_GENERAL;
    }
    if (pan)
        *pan = panValue;
    if (tilt)
        *tilt = tiltValue;
    if (zoom)
        *zoom = zoomValue;
    return QRN8::ERR_OK;
}

// The step captures the shared life and not this, since the channel may be destroyed before the
// device's loop gets to it.
void TelemetryChannel::ApplySettings(QRN8::IAsyncActionHandler* handler) {
    SimpleAdjuster::ApplySettings(handler);
    std::shared_ptr<Life> life = life_;
    boost::asio::post(device_->service(), [life] {
        // Kept for the whole of applySettings, so the destructor can't finish while the channel is
        // in use here.
        std::lock_guard<std::mutex> guard(life->lock);
        if (life->self)
            life->self->applySettings();
    });
}

void TelemetryChannel::applySettings() {
    QRN8::Utility::BatchAnswer batch = params().takeBatch(static_cast<QRN8::GDRV::IDeviceChannel*>(this));
    // An empty batch means there is nothing left to apply or answer.
    if (!batch)
        return;
    try {
        params().updateParams(batch.values());
        std::string path = "/cgi-bin/com/ptz.cgi";
        // Only autoFocus leads to a request. Other parameters are just stored, and a batch without
        // autoFocus is answered OK at once. true gives "?autofocus=on", false "?autofocus=off"; a
        // value that is not a bool throws and ends in the handler below.
        auto autoFocus = batch.values().find("autoFocus");
        if (autoFocus != batch.values().end())
            path += std::string("?autofocus=") + (boost::any_cast<bool>(autoFocus->second) ? "on" : "off");
        else {
            batch.finish(QRN8::ERR_OK);
            return;
        }
        // The completion needs only the answers, which belong to life. It can therefore run after
        // the channel is gone, when the destructor has already cut the waiting batches.
        std::shared_ptr<Life> life = life_;
        const BatchAnswers::Ticket ticket = life->answers.hold(std::move(batch));
        life->answers.attach(ticket,
                             sendActionRequest(device_->getConnectionInfo(), path, device_->service(),
                                               [life, ticket](long code) { life->answers.answer(ticket, code); }));
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(telemetryLogger()) << "Unexpected exception in "
                                          << "Dynacolor"
                                          << ": " << e.what();
        batch.finish(QRN8::ERR_GENERAL);
    }
}

} // namespace Dynacolor
