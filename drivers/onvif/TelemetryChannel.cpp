/*
 * Drives the pan, tilt, zoom, focus, iris, presets, tours and auxiliary commands of one ONVIF
 * channel by turning host calls into SOAP requests. Public methods check the argument, resolve the
 * device's connection and build a binding for that one call; PTZ requests then go out in the
 * schema version the device reports, through withPtzVersion and sendPtz. Limits come from the
 * driver's property map in the constructor and are read afterwards without a lock. stateLock_
 * guards the tour token, the preset mode, the auxiliary maps and the last absolute position, while
 * focusLock_ guards the focus mode and its restore timer. Work posted to the device's service
 * reaches the channel through the Shared block, which the destructor marks dead. Filling a tour
 * needs StartFillTour before SetPoint, since the first stores the tour token the second uses.
 */
#include "onvif/TelemetryChannel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include <boost/any.hpp>
#include <boost/asio/post.hpp>
#include <boost/system/system_error.hpp>
#include <boost/thread/lock_guard.hpp>

#include "ErrorCodes.h"
#include "onvif/DeviceBase.h"
#include "onvif/DiscoveryTexts.h"
#include "onvif/EncoderOptions.h"
#include "onvif/ModuleLog.h"
#include "onvif/Requests.h"
#include "onvif/gSoap/Bindings.h"
#include "soapH.h"

namespace OnvifUtil {

namespace {

// The space URI tells the device how to read the numbers sent with it: whole degrees for the
// first, the range -1 to 1 for generic pan and tilt, and 0 to 1 for generic zoom.
// fillDirectPosition must pair the URI with the matching scale, and readDirectPosition compares
// against the first to tell degrees from shares.
const char* const SPACE_DEGREES = "http://www.onvif.org/ver10/tptz/PanTiltSpaces/SphericalPositionSpaceDegrees";
const char* const SPACE_PAN_TILT_GENERIC = "http://www.onvif.org/ver10/tptz/PanTiltSpaces/PositionGenericSpace";
const char* const SPACE_ZOOM_GENERIC = "http://www.onvif.org/ver10/tptz/ZoomSpaces/PositionGenericSpace";

// Base names of driver properties: addCommand appends "Command" for the text to send and "Preset"
// for the preset number that triggers it, so "wiperOn" reads "wiperOnCommand" and "wiperOnPreset".
// The order counts when two commands claim one number, because the earlier one keeps it.
const char* const AUXILIARY_NAMES[] = {
    "wiperOn",  "wiperOff",  "washerOn",   "washerOff", "washingProcedureOn", "washingProcedureOff",
    "iRLampOn", "iRLampOff", "iRLampAuto", "CT_LEFT",   "CT_RIGHT",           "CT_STOP"};

// Reads the fault the last call left in the context, so it has to run before another request is
// sent on the same binding.
std::string fault(::soap* context) {
    return deviceText(faultText(context));
}

// Turns the context's SOAP error into the host's error numbers by way of a system error code, the
// same translation the catch blocks for boost::system::system_error use.
long soapCode(::soap* context) {
    return QRN8::Utility::translateSystemError(makeErrorCode(context));
}

// The magnitude of an argument against a limit, both read as unsigned.
bool beyond(int value, int limit) {
    // With a limit of 100, both 100 and -100 pass and -101 is refused. A limit of 0, which is what
    // an absent property yields, lets only 0 through.
    return static_cast<unsigned int>(std::abs(value)) > static_cast<unsigned int>(limit);
}

// value / limit in single precision; a zero limit (only 0 passes its check) gives 0, not 0/0.
float ratio(float value, int limit) {
    // The sign of the value survives, as only the limit is read as unsigned: -50 against a limit
    // of 200 gives -0.25.
    return limit == 0 ? 0.0f : value / static_cast<float>(static_cast<unsigned int>(limit));
}

// Packs the two float ends into a tt__FloatRange, the form mapToFloatRange takes. The callers here
// pass -1 to 1 for pan and tilt and 0 to 1 for zoom.
float scale(int value, int low, int high, float min, float max) {
    tt__FloatRange range;
    range.Min = min;
    range.Max = max;
    return mapToFloatRange({low, high}, range, value);
}

// Transport failures of a call: the connection, the HTTP layer, or a refused login.
std::string getNameByIndex(int number, const std::string& prefix) {
    // Number 7 with the prefix "p" gives "p7", and an empty prefix counts as "p" too. setPreset
    // stores presets under such names and getPresetsToken looks them up again, so a change of the
    // format loses the presets already saved on devices.
    const std::string head = prefix.empty() ? std::string("p") : prefix;
    try {
        return head + std::to_string(number);
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil"
                                       << " bad preset index '" << number << "' " << e.what();
        return head;
    }
}

// Gives null for a missing map, a missing name and a property of another type alike, since the
// pointer form of any_cast does not throw. The result points into the map and lives no longer than
// it.
template <class Property> const Property* findProperty(const QRN8::GDRV::PropertyMap* map, const std::string& name) {
    if (!map)
        return nullptr;
    const auto found = map->find(name);
    return found == map->end() ? nullptr : boost::any_cast<Property>(&found->second);
}

// A missing or differently typed property reads as 0. For a limit that means the function is off,
// as beyond then refuses every value but 0.
int intValue(const QRN8::GDRV::PropertyMap* map, const std::string& name) {
    const auto* p = findProperty<QRN8::GDRV::PropertyInt>(map, name);
    return p ? p->value : 0;
}

// A PTZ command in one schema version: its request and response records and the call that sends them. The
// binding speaks ver20; ver10 goes through the generated call on the same context.
template <class Q, class R, int (*Call)(::soap*, const char*, const char*, Q*, R&)> struct Ver10Call {
    using Request = Q;
    using Response = R;
    // The generated function is a template argument, so each command is a type of its own and the
    // choice of version costs nothing at run time. The outcome is left in the binding's context
    // rather than returned.
    static void send(PTZBinding& binding, Request& request, Response& response) {
        binding.invokeRequest(Call, &request, response);
    }
};

// Has the same shape as Ver10Call, with a member function of the binding in place of the free
// function, so sendPtz can use either without knowing which it has.
template <class Q, class R, int (PTZBinding::*Call)(Q*, R&)> struct Ver20Call {
    using Request = Q;
    using Response = R;
    static void send(PTZBinding& binding, Request& request, Response& response) { (binding.*Call)(&request, response); }
};

// The command names here and in PtzVer20 must match: the generic lambdas passed to withPtzVersion
// are compiled against both structs, and a command that exists in just one of them breaks the
// build when it is used.
struct PtzVer10 {
    using ContinuousMove =
        Ver10Call<_tptz__ContinuousMove, _tptz__ContinuousMoveResponse, &soap_call___tptz__ContinuousMove>;
    using RelativeMove = Ver10Call<_tptz__RelativeMove, _tptz__RelativeMoveResponse, &soap_call___tptz__RelativeMove>;
    using Stop = Ver10Call<_tptz__Stop, _tptz__StopResponse, &soap_call___tptz__Stop>;
    using AbsoluteMove = Ver10Call<_tptz__AbsoluteMove, _tptz__AbsoluteMoveResponse, &soap_call___tptz__AbsoluteMove>;
    using GetStatus = Ver10Call<_tptz__GetStatus, _tptz__GetStatusResponse, &soap_call___tptz__GetStatus>;
    using GetPresets = Ver10Call<_tptz__GetPresets, _tptz__GetPresetsResponse, &soap_call___tptz__GetPresets>;
    using GotoPreset = Ver10Call<_tptz__GotoPreset, _tptz__GotoPresetResponse, &soap_call___tptz__GotoPreset>;
    using SetPreset = Ver10Call<_tptz__SetPreset, _tptz__SetPresetResponse, &soap_call___tptz__SetPreset>;
    using RemovePreset = Ver10Call<_tptz__RemovePreset, _tptz__RemovePresetResponse, &soap_call___tptz__RemovePreset>;
    using SendAuxiliaryCommand = Ver10Call<_tptz__SendAuxiliaryCommand, _tptz__SendAuxiliaryCommandResponse,
                                           &soap_call___tptz__SendAuxiliaryCommand>;
};

// Request records of this schema have their own types but share the field names the fill lambdas
// write, such as ProfileToken, Velocity or PresetToken, which is what lets one lambda serve both
// versions.
struct PtzVer20 {
    using ContinuousMove =
        Ver20Call<_tptz2__ContinuousMove, _tptz2__ContinuousMoveResponse, &PTZBinding::ContinuousMove>;
    using RelativeMove = Ver20Call<_tptz2__RelativeMove, _tptz2__RelativeMoveResponse, &PTZBinding::RelativeMove>;
    using Stop = Ver20Call<_tptz2__Stop, _tptz2__StopResponse, &PTZBinding::Stop>;
    using AbsoluteMove = Ver20Call<_tptz2__AbsoluteMove, _tptz2__AbsoluteMoveResponse, &PTZBinding::AbsoluteMove>;
    using GetStatus = Ver20Call<_tptz2__GetStatus, _tptz2__GetStatusResponse, &PTZBinding::GetStatus>;
    using GetPresets = Ver20Call<_tptz2__GetPresets, _tptz2__GetPresetsResponse, &PTZBinding::GetPresets>;
    using GotoPreset = Ver20Call<_tptz2__GotoPreset, _tptz2__GotoPresetResponse, &PTZBinding::GotoPreset>;
    using SetPreset = Ver20Call<_tptz2__SetPreset, _tptz2__SetPresetResponse, &PTZBinding::SetPreset>;
    using RemovePreset = Ver20Call<_tptz2__RemovePreset, _tptz2__RemovePresetResponse, &PTZBinding::RemovePreset>;
    using SendAuxiliaryCommand = Ver20Call<_tptz2__SendAuxiliaryCommand, _tptz2__SendAuxiliaryCommandResponse,
                                           &PTZBinding::SendAuxiliaryCommand>;
};

// Runs body with the commands of the PTZ service's version: ver10 for version 1, ver20 otherwise.
template <class Body> auto withPtzVersion(int version, Body body) {
    // The struct is passed as an empty value and the body takes its type back with
    // decltype(schema). The return type is deduced from both branches, so a body must return the
    // same type for either version.
    if (version == 1)
        return body(PtzVer10{});
    return body(PtzVer20{});
}

// Default reader for commands whose answer carries nothing the caller needs; success is judged
// from the context's error instead.
struct IgnoreAnswer {
    template <class Response> void operator()(Response&) const {}
};

// One command for the profile: fill writes the rest of the request, read takes the answer.
template <class Command, class Fill, class Read = IgnoreAnswer>
void sendPtz(PTZBinding& binding, const std::string& profile, Fill fill, Read read = Read()) {
    // The request lives only until this function returns. A fill lambda may store addresses of its
    // caller's locals in it, since the call has been sent and answered by then.
    typename Command::Request request;
    request.ProfileToken = profile;
    fill(request);
    typename Command::Response response;
    Command::send(binding, request, response);
    // Runs after a failed call too, when the response still holds its initial content. Callers
    // therefore check binding.soap()->error before they use what was read. Pointers copied out of
    // the response stay valid after it is gone, because gSOAP keeps the objects in the context's
    // memory, not in the response.
    read(response);
}

template <class Command, class Fill>
long sendMove(PTZBinding& binding, const std::string& profile, Fill fill, const char* failure) {
    sendPtz<Command>(binding, profile, fill);
    // Success is decided by the context's error alone. The failure text carries its own opening
    // quote for the profile name, which the log line closes, so a new text has to end the same
    // way.
    if (binding.soap()->error == SOAP_OK)
        return QRN8::ERR_OK;
    QRN8_LOG_INFO(moduleLogger()) << "OnvifUtil" << failure << profile << "'. SOAP Fault: " << fault(binding.soap());
    return soapCode(binding.soap());
}

// What a method logs when the device has no connection to send its request on.
const char* const MODULE_MISS = "OnvifUtil: can't resolve connection info";
// These two differ just in the first letter, and the Focus and position calls use the lower-case
// one. Each begins with a space because the logger's own prefix comes right before it.
const char* const OWN_MISS = " Can't resolve connection info";
const char* const OWN_MISS_LOWER = " can't resolve connection info";

} // namespace

// Starts a movement that runs until a stop or another command. The values are shares of full
// speed; the callers pass ratios within -1 to 1.
long ptzMoveContinuous(PTZBinding& binding, std::string profileToken, float pan, float tilt, float zoom, int version) {
    tt__PTZSpeed velocity;
    tt__Vector2D panTilt;
    tt__Vector1D zoomValue;
    velocity.PanTilt = nullptr;
    velocity.Zoom = nullptr;
    // An axis pair at rest is left as a null pointer and so is missing from the request, instead
    // of being sent as zero. A pan therefore says nothing about zoom, and a zoom nothing about pan
    // and tilt. All-zero input would send an empty velocity, which is why the callers use ptzStop
    // for it.
    if (pan != 0.0f || tilt != 0.0f) {
        panTilt.x = pan;
        panTilt.y = tilt;
        velocity.PanTilt = &panTilt;
    }
    if (zoom != 0.0f) {
        zoomValue.x = zoom;
        velocity.Zoom = &zoomValue;
    }
    return withPtzVersion(version, [&](auto schema) {
        return sendMove<typename decltype(schema)::ContinuousMove>(
            binding, profileToken, [&](auto& request) { request.Velocity = &velocity; },
            ". Continuous move failed. Profile = '");
    });
}

// Moves by a share of the range and then ends by itself. Unlike the continuous move it sends both
// vectors even when they are zero, since a zero translation simply means no change on that axis.
long ptzMoveDiscrete(PTZBinding& binding, std::string profileToken, float pan, float tilt, float zoom, int version) {
    tt__PTZVector translation;
    tt__Vector2D panTilt;
    tt__Vector1D zoomValue;
    panTilt.x = pan;
    panTilt.y = tilt;
    zoomValue.x = zoom;
    translation.PanTilt = &panTilt;
    translation.Zoom = &zoomValue;
    return withPtzVersion(version, [&](auto schema) {
        return sendMove<typename decltype(schema)::RelativeMove>(
            binding, profileToken, [&](auto& request) { request.Translation = &translation; },
            ". Relative move failed. Profile = '");
    });
}

// The flags choose what halts: MoveContinuous passes true and false, ZoomContinuous the reverse,
// so ending a pan leaves a running zoom alone.
long ptzStop(PTZBinding& binding, std::string profileToken, bool panTilt, bool zoom, int version) {
    return withPtzVersion(version, [&](auto schema) {
        return sendMove<typename decltype(schema)::Stop>(
            binding, profileToken,
            [&](auto& request) {
                // The request takes pointers to the flags. They are this function's own by-value
                // parameters, which outlive the send.
                request.PanTilt = &panTilt;
                request.Zoom = &zoom;
            },
            ". Failed to stop camera. Profile = '");
    });
}

// Takes the first preset whose name matches exactly. A preset that matches but has no token gives
// the same empty string as no match, so callers need one test for both. Null entries and entries
// without a name are passed over.
std::string findPresetTokenByName(const std::vector<tt__PTZPreset*>& presets, const std::string& name) {
    for (const tt__PTZPreset* preset : presets)
        if (preset && preset->Name && *preset->Name == name)
            return preset->token ? *preset->token : std::string();
    return std::string();
}

// Construction and contracts ---------------------------------------------------------------------------------------

TelemetryChannel::TelemetryChannel(unsigned int channelIndex, CommonDevice* device,
                                   std::chrono::milliseconds focusRestore)
    : TelemetryBase(channelIndex), QRN8::LoggerOwner(static_cast<QRN8::LoggerOwner*>(device), std::string()),
      device_(device), channelIndex_(channelIndex), focusRestore_(focusRestore), focusTimer_(device->service()),
      shared_(std::make_shared<Shared>()) {
    // The Shared block outlives the channel for as long as a posted job or the timer's handler
    // holds it. It carries the lock, the alive flag and the group of SOAP calls to cut, so a late
    // handler can find out that the channel is gone without touching it.
    shared_->calls = std::make_shared<CallGroup>();
    shared_->channel = this;
    const QRN8::GDRV::DeviceInfo* type = device->deviceType();
    const QRN8::GDRV::DriverInfo* driver = device->driverInfo();
    // The device type names its telemetry by channel index and the driver maps that name to
    // properties. If the index is beyond the list or the name is unknown, description_ is not set
    // here and the limits read as 0. The pointer leads into the driver's own map, which the
    // channel does not copy.
    if (type && driver && channelIndex < type->telemetries.size()) {
        const auto found = driver->telemetries.find(type->telemetries[channelIndex]);
        if (found != driver->telemetries.end())
            description_ = &found->second.properties;
    }
    Limits& l = limits_;
    l.panSpeed = intValue(description_, "panSpeed");
    l.tiltSpeed = intValue(description_, "tiltSpeed");
    l.zoomSpeed = intValue(description_, "zoomSpeed");
    l.zoomStep = intValue(description_, "zoomStep");
    l.focusSpeed = intValue(description_, "focusSpeed");
    l.presetCount = intValue(description_, "presetCount");
    l.panStep = intValue(description_, "panStep");
    l.tiltStep = intValue(description_, "tiltStep");
    l.focusStep = intValue(description_, "focusStep");
    l.irisStep = intValue(description_, "irisStep");
    l.tourCount = intValue(description_, "tourCount");
    // The mode is a text, compared elsewhere with "no", "yes" and "reversed". It may change later
    // through doApplySettings, hence its accessor takes stateLock_.
    if (const auto* mode = findProperty<QRN8::GDRV::PropertyStringEnum>(description_, "useCommonPresets"))
        useCommonPresets_ = mode->defaultValue;
    if (description_)
        params().addPropertySet(*description_);
    // Has to follow addPropertySet, as addCommand asks the parameter store for the saved or
    // default preset number of each command.
    initAuxiliaryCommands();
    l.supportsDirectMove = intValue(description_, "supportsDirectMove") > 0;
    l.supportsDirectZoom = intValue(description_, "supportsDirectZoom") > 0;
    l.directPanMinPosition = intValue(description_, "directPanMinPosition");
    l.directPanMaxPosition = intValue(description_, "directPanMaxPosition");
    l.directTiltMinPosition = intValue(description_, "directTiltMinPosition");
    l.directTiltMaxPosition = intValue(description_, "directTiltMaxPosition");
    l.directZoomMinPosition = intValue(description_, "directZoomMinPosition");
    l.directZoomMaxPosition = intValue(description_, "directZoomMaxPosition");
    l.directMoveSpeed = intValue(description_, "directMoveSpeed");
    l.directZoomSpeed = intValue(description_, "directZoomSpeed");
}

TelemetryChannel::~TelemetryChannel() {
    // Waits for a batch or a restore in progress, its call cut; later ones find the state closed.
    shared_->calls->abort();
    // The calls are aborted before this lock is taken; otherwise the destructor would wait for a
    // slow device to answer. The mutex is recursive because a host may destroy the channel from
    // inside batch.finish, where this same thread already holds it in the job posted by
    // ApplySettings.
    boost::lock_guard<boost::recursive_mutex> lock(shared_->lock);
    shared_->alive = false;
    // Taken after the shared lock, the same order as in the timer's handler. Reversing it in one
    // place would let the two threads wait for each other.
    std::lock_guard<std::mutex> focus(focusLock_);
    try {
        focusTimer_.cancel();
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(logger()) << " Failed to cancel the focus restore: " << e.what();
    }
}

// The object deletes itself, so it must have been created with new, and the caller may not use the
// pointer afterwards.
void TelemetryChannel::Destroy() {
    delete this;
}

// Asks the two interfaces this class adds first and leaves any other name to the base. A null name
// gives null.
const void* TelemetryChannel::QueryConstContract(const char* typeName) const {
    if (!typeName)
        return nullptr;
    if (const void* contract =
            QRN8::answerContracts<QRN8::IAsyncAdjuster, QRN8::GDRV::IAbsoluteTelemetry>(this, typeName))
        return contract;
    return TelemetryBase::QueryConstContract(typeName);
}

// Returns a copy, so the caller holds no reference into state that a settings batch may replace.
// The same goes for auxiliaryCommands.
std::string TelemetryChannel::useCommonPresets() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return useCommonPresets_;
}

std::map<int, std::string> TelemetryChannel::auxiliaryCommands() const {
    std::lock_guard<std::mutex> lock(stateLock_);
    return commandByPreset_;
}

// FocusAuto holds this lock during its SOAP calls, so a reader may wait as long as the device
// takes to answer.
int TelemetryChannel::focusMode() const {
    std::lock_guard<std::mutex> lock(focusLock_);
    return focusMode_;
}

// Common request path ----------------------------------------------------------------------------------------------

template <class Binding>
std::unique_ptr<Binding> TelemetryChannel::makeBinding(const std::string& address,
                                                       const QRN8::asio::ConnectionInfoPtr& connection) {
    // Bindings are created for one command and dropped after it, together with the gSOAP context
    // and whatever was read into it. The digest session belongs to the device and is shared by its
    // channels' bindings, so login state carries over from one short-lived binding to the next.
    return std::make_unique<Binding>(address, connection,
                                     SoapWrapper::Logger(static_cast<QRN8::LoggerOwner*>(this), moduleLogger()),
                                     &device_->digestSession());
}

std::unique_ptr<SoapWrapper> TelemetryChannel::plainImagingBinding(const QRN8::asio::ConnectionInfoPtr& connection) {
    // Used for the ver10 imaging calls, which have no typed binding here: the wrapper gets the
    // imaging address and callers pass the generated function to invokeRequest.
    return std::make_unique<SoapWrapper>(
        connection, SoapWrapper::Logger(static_cast<QRN8::LoggerOwner*>(this), moduleLogger()),
        device_->serviceAddresses().imaging.address, &device_->digestSession(), true, false);
}

// The token comes from the device's first profile for this channel and is fetched again by each
// command, so the channel holds no copy that could go stale when the profiles change.
std::string TelemetryChannel::profileToken() const {
    return device_->getMediaProfile(static_cast<int>(channelIndex_), 0).profileToken;
}

// Imaging requests address the video source, not the media profile, so focus and iris use this
// token where the PTZ commands use profileToken.
std::string TelemetryChannel::videoSourceToken() const {
    return device_->getMediaProfile(static_cast<int>(channelIndex_), 0).videoSourceToken;
}

// Must run right after the request it judges, since it reads the error left in the context. The
// text goes into the log only on failure; the result is the translated host code, or ERR_OK.
int TelemetryChannel::checkErrorAndLog(SoapWrapper& binding, const std::string& text) {
    if (binding.soap()->error == SOAP_OK)
        return QRN8::ERR_OK;
    QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::TelemetryChannel::checkErrorAndLog")
        << " " << text << ". SOAP Fault: " << fault(binding.soap());
    return static_cast<int>(soapCode(binding.soap()));
}

// A Voice bundles the logger and the wording of a command's shared failure lines. This one writes
// to the channel's logger with no head; only the text for a missing connection varies between
// callers.
TelemetryChannel::Voice TelemetryChannel::ownVoice(const char* missText) {
    return {logger(), "", missText, " PTZ service url is empty"};
}

// The counterpart that writes to the module's logger and puts "OnvifUtil" at the head of its
// lines. Which voice a method uses changes the log and nothing else.
TelemetryChannel::Voice TelemetryChannel::moduleVoice() {
    return {moduleLogger(), "OnvifUtil", MODULE_MISS, ": PTZ service url is empty"};
}

// Returns an empty pointer after logging a warning; callers answer that with ERR_INVALID_STATE.
// The caller argument is the __PRETTY_FUNCTION__ of the public method, so the line names that
// method and not this helper.
QRN8::asio::ConnectionInfoPtr TelemetryChannel::resolveConnection(const char* caller, const Voice& voice) {
    QRN8::asio::ConnectionInfoPtr connection = device_->getConnectionInfo();
    if (!connection)
        QRN8_LOG_AS(voice.log, QRN8::LOG_LEVEL_WARNING, QRN8::LoggerDetail::qualifiedFunctionName(caller).c_str())
            << voice.missText;
    return connection;
}

// Common end for exceptions out of a command, such as a failed token lookup or a binding that
// could not be made. It logs at debug level, leaving it to the returned code to tell the host.
long TelemetryChannel::impossibleRequest(const char* caller, const Voice& voice, const std::exception& error) {
    QRN8_LOG_AS(voice.log, QRN8::LOG_LEVEL_DEBUG, QRN8::LoggerDetail::qualifiedFunctionName(caller).c_str())
        << voice.head << " std::exception: " << error.what();
    return ERR_IMPOSSIBLE_REQUEST;
}

template <class Call>
long TelemetryChannel::ptzCommand(const char* caller, const Voice& voice, bool outOfRange, const char* rangeText,
                                  Call call) {
    // The order decides which error the host sees: a bad argument wins over a missing connection,
    // and both are found before any request is sent. For example, a pan speed of 150 against a
    // limit of 100 returns ERR_OUT_OF_RANGE even when the device is offline.
    if (outOfRange) {
        QRN8_LOG_AS(voice.log, QRN8::LOG_LEVEL_ERROR, QRN8::LoggerDetail::qualifiedFunctionName(caller).c_str())
            << voice.head << rangeText;
        return QRN8::ERR_OUT_OF_RANGE;
    }
    const auto connection = resolveConnection(caller, voice);
    if (!connection)
        return QRN8::ERR_INVALID_STATE;
    try {
        // The address and version are copied once and handed to the call, so the binding and the
        // schema it is used with come from the same reading.
        const ServiceAddress ptz = device_->serviceAddresses().ptz;
        if (ptz.address.empty()) {
            QRN8_LOG_AS(voice.log, QRN8::LOG_LEVEL_ERROR, QRN8::LoggerDetail::qualifiedFunctionName(caller).c_str())
                << voice.head << voice.emptyPtz;
            return QRN8::ERR_INVALID_PARAMETERS;
        }
        auto binding = makeBinding<PTZBinding>(ptz.address, connection);
        // The call runs while the binding is alive, so it may use pointers into the gSOAP context
        // but must not let them out of the lambda.
        return call(*binding, ptz);
    } catch (const std::exception& e) {
        return impossibleRequest(caller, voice, e);
    }
}

template <class Call> long TelemetryChannel::guardedCommand(const char* caller, const Voice& voice, Call call) {
    // Leaves the argument and address checks to the call, unlike ptzCommand: presets may be served
    // by an auxiliary command without a PTZ service, and focus goes to the imaging service
    // instead.
    const auto connection = resolveConnection(caller, voice);
    if (!connection)
        return QRN8::ERR_INVALID_STATE;
    try {
        // The name is kept in a local string because the call receives a plain pointer to it and
        // may log with it until it returns.
        const std::string where = QRN8::LoggerDetail::qualifiedFunctionName(caller);
        return call(connection, where.c_str());
    } catch (const std::exception& e) {
        return impossibleRequest(caller, voice, e);
    }
}

template <class Call> long TelemetryChannel::positionCommand(const char* caller, long noService, Call call) {
    // Differs from ptzCommand in its errors: the code for a missing PTZ service is the caller's
    // choice, and exceptions are translated rather than reported as an impossible request.
    // AbsoluteMoveEx passes ERR_INVALID_PARAMETERS, GetPositionParams ERR_CONNECTION.
    const auto connection = resolveConnection(caller, ownVoice(OWN_MISS_LOWER));
    if (!connection)
        return QRN8::ERR_INVALID_STATE;
    const std::string where = QRN8::LoggerDetail::qualifiedFunctionName(caller);
    const ServiceAddress ptz = device_->serviceAddresses().ptz;
    if (ptz.address.empty()) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, where.c_str()) << " PTZ service url is empty";
        return noService;
    }
    // Declared outside the try block so the handler can name the profile; it is still empty there
    // when the token lookup itself threw.
    std::string profile;
    try {
        profile = profileToken();
        auto binding = makeBinding<PTZBinding>(ptz.address, connection);
        return call(*binding, ptz.version, profile);
    } catch (const boost::system::system_error& e) {
        // This handler has to come before the one for std::exception, from which system_error
        // derives; the other way round the device's error code would be lost and the host would
        // get ERR_GENERAL.
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, where.c_str())
            << " boost::system::system_error. Profile = '" << profile << "'. SOAP Fault: " << e.what();
        return QRN8::Utility::translateSystemError(e.code());
    } catch (const std::exception& e) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, where.c_str()) << " exception: " << e.what();
        return QRN8::ERR_GENERAL;
    }
}

// Called once another kind of movement has been accepted. Without it AbsoluteMoveEx would still
// believe the camera is at its last target and refuse to return there. It takes stateLock_, which
// is not recursive, so the caller must not hold it.
void TelemetryChannel::dropLastDirectPosition() {
    std::lock_guard<std::mutex> lock(stateLock_);
    lastDirectPosition_.reset();
}

// Moves ------------------------------------------------------------------------------------------------------------

long TelemetryChannel::MoveContinuous(int panSpeed, int tiltSpeed) {
    // The limits are checked per axis, so one axis out of range refuses the whole move and nothing
    // is sent for the other.
    return ptzCommand(__PRETTY_FUNCTION__, ownVoice(OWN_MISS),
                      beyond(panSpeed, limits_.panSpeed) || beyond(tiltSpeed, limits_.tiltSpeed),
                      " Pan or tilt speed value out of range", [&](PTZBinding& binding, const ServiceAddress& ptz) {
                          const std::string profile = profileToken();
                          // Zero on both axes is a stop for pan and tilt, leaving a running zoom
                          // alone. It does not touch the remembered position, because the movement
                          // being stopped already dropped it when it began.
                          if (panSpeed == 0 && tiltSpeed == 0)
                              return ptzStop(binding, profile, true, false, ptz.version);
                          // The factor keeps full speed just below 1: with a limit of 100, a speed
                          // of 100 is sent as 0.99 and -50 as -0.495.
                          const long result =
                              ptzMoveContinuous(binding, profile, ratio(panSpeed * 0.99f, limits_.panSpeed),
                                                ratio(tiltSpeed * 0.99f, limits_.tiltSpeed), 0.0f, ptz.version);
                          if (result == QRN8::ERR_OK)
                              dropLastDirectPosition();
                          return result;
                      });
}

// The step is sent as a share of its limit, so with a limit of 10 a pan step of 5 asks for half
// the translation range. The two speed arguments are ignored and the device moves at its own
// default.
long TelemetryChannel::MoveDiscrete(int panStep, unsigned int, int tiltStep, unsigned int) {
    return ptzCommand(
        __PRETTY_FUNCTION__, moduleVoice(), beyond(panStep, limits_.panStep) || beyond(tiltStep, limits_.tiltStep),
        " error: pan or tilt step value out of range", [&](PTZBinding& binding, const ServiceAddress& ptz) {
            const long result =
                ptzMoveDiscrete(binding, profileToken(), ratio(static_cast<float>(panStep), limits_.panStep),
                                ratio(static_cast<float>(tiltStep), limits_.tiltStep), 0.0f, ptz.version);
            if (result == QRN8::ERR_OK)
                dropLastDirectPosition();
            return result;
        });
}

// Works like MoveContinuous for the one axis, without the 0.99 factor: the limit itself is sent as
// 1. Speed 0 stops the zoom and leaves pan and tilt moving.
long TelemetryChannel::ZoomContinuous(int speed) {
    return ptzCommand(__PRETTY_FUNCTION__, moduleVoice(), beyond(speed, limits_.zoomSpeed),
                      " error: zoom speed value out of range", [&](PTZBinding& binding, const ServiceAddress& ptz) {
                          const std::string profile = profileToken();
                          if (speed == 0)
                              return ptzStop(binding, profile, false, true, ptz.version);
                          const long result =
                              ptzMoveContinuous(binding, profile, 0.0f, 0.0f,
                                                ratio(static_cast<float>(speed), limits_.zoomSpeed), ptz.version);
                          if (result == QRN8::ERR_OK)
                              dropLastDirectPosition();
                          return result;
                      });
}

// Sends a zoom translation with pan and tilt at zero. A step of 0 passes the check and goes out as
// a move by nothing; the speed argument is ignored.
long TelemetryChannel::ZoomDiscrete(int step, unsigned int) {
    return ptzCommand(__PRETTY_FUNCTION__, moduleVoice(), beyond(step, limits_.zoomStep),
                      " error: zoom step value out of range", [&](PTZBinding& binding, const ServiceAddress& ptz) {
                          const long result =
                              ptzMoveDiscrete(binding, profileToken(), 0.0f, 0.0f,
                                              ratio(static_cast<float>(step), limits_.zoomStep), ptz.version);
                          if (result == QRN8::ERR_OK)
                              dropLastDirectPosition();
                          return result;
                      });
}

// Absolute positions -----------------------------------------------------------------------------------------------

std::string TelemetryChannel::directPositionSpace() const {
    // The parameter may be absent or hold another type. The pointer form of any_cast turns both
    // into an empty text, which fillDirectPosition treats as the generic space.
    const boost::any value = params().getPersistentParam("directPositionSpace");
    const std::string* text = boost::any_cast<std::string>(&value);
    return text ? *text : std::string();
}

// Builds the vector in the context's memory, so nothing here is freed by hand and the vector must
// be sent before the binding goes away. An axis group whose mask bits are clear stays null and is
// left out of the request.
void TelemetryChannel::fillDirectPosition(::soap* context, tt__PTZVector& vector, int pan, int tilt, int zoom,
                                          int mask) {
    const Limits& l = limits_;
    // Pan and tilt travel as one vector, so either bit sends both arguments. A caller who sets one
    // bit still has to give a sensible value for the other axis.
    if (mask & (PTZ_MASK_PAN | PTZ_MASK_TILT)) {
        vector.PanTilt = soap_new_tt__Vector2D(context);
        vector.PanTilt->space = soap_new_std__string(context);
        if (directPositionSpace() == "Degrees") {
            // In degrees the host's numbers go out unscaled, and the configured position limits
            // play no part.
            vector.PanTilt->x = static_cast<float>(pan);
            vector.PanTilt->y = static_cast<float>(tilt);
            *vector.PanTilt->space = SPACE_DEGREES;
        } else {
            // The limits map to -1 and 1 here, while readDirectPosition maps -1 and 1 back to the
            // limits. The two have to change together, or a position read from the camera would no
            // longer lead back to the same place.
            vector.PanTilt->x = scale(pan, l.directPanMinPosition, l.directPanMaxPosition, -1.0f, 1.0f);
            vector.PanTilt->y = scale(tilt, l.directTiltMinPosition, l.directTiltMaxPosition, -1.0f, 1.0f);
            *vector.PanTilt->space = SPACE_PAN_TILT_GENERIC;
        }
    }
    if (mask & PTZ_MASK_ZOOM) {
        vector.Zoom = soap_new_tt__Vector1D(context);
        vector.Zoom->x = scale(zoom, l.directZoomMinPosition, l.directZoomMaxPosition, 0.0f, 1.0f);
        vector.Zoom->space = soap_new_std__string(context);
        *vector.Zoom->space = SPACE_ZOOM_GENERIC;
    }
}

// The inverse of fillDirectPosition. The output pointers must not be null, which is why
// GetPositionParams passes its own locals and checks the host's pointers afterwards. A value whose
// mask bit stays clear is left untouched.
void TelemetryChannel::readDirectPosition(const tt__PTZVector& vector, int* pan, int* tilt, int* zoom,
                                          int* mask) const {
    const Limits& l = limits_;
    *mask = 0;
    // A device's number that is not finite counts as absent; the others are held within their space and the
    // result within the host's range, so no conversion leaves the int range.
    const auto span = [](int min, int max) { return static_cast<float>(static_cast<std::int64_t>(max) - min); };
    // Sorts the two ends before clamping, so a range configured backwards works. With min 360 and
    // max 0, a pan of 0.5 gives 1.5 * -360 * 0.5 + 360 = 90, which lies within 0 to 360.
    const auto within = [](double value, int min, int max) {
        return saturatedInt(std::min(std::max(value, static_cast<double>(std::min(min, max))),
                                     static_cast<double>(std::max(min, max))));
    };
    if (vector.PanTilt) {
        const tt__Vector2D& v = *vector.PanTilt;
        // The device states the space in its answer, and that decides the reading, not the
        // directPositionSpace parameter. An answer without a space counts as generic.
        const bool degrees = v.space && *v.space == SPACE_DEGREES;
        const auto axis = [&](float x, int min, int max) {
            if (degrees)
                return saturatedInt(x);
            // An empty range has a single position. Its mask bit is still set by the caller below,
            // so the host sees the axis as known.
            if (max == min)
                return max;
            // Shifts -1..1 to 0..2, which the factor 0.5 below brings back to a share of the
            // range. With limits 0 to 360, x = 0.5 gives 1.5 * 360 * 0.5 + 0 = 270, and x = -1
            // gives 0.
            const float share = std::min(std::max(x, -1.0f), 1.0f) + 1;
            return within(static_cast<double>(share * span(min, max)) * 0.5 + min, min, max);
        };
        if (std::isfinite(v.x)) {
            *pan = axis(v.x, l.directPanMinPosition, l.directPanMaxPosition);
            *mask |= PTZ_MASK_PAN;
        }
        if (std::isfinite(v.y)) {
            *tilt = axis(v.y, l.directTiltMinPosition, l.directTiltMaxPosition);
            *mask |= PTZ_MASK_TILT;
        }
    }
    // The device may report zoom without pan and tilt or the reverse, so the two groups are tested
    // apart. isfinite keeps a NaN or an infinity from reaching the conversion to int.
    if (vector.Zoom && std::isfinite(vector.Zoom->x)) {
        const int min = l.directZoomMinPosition, max = l.directZoomMaxPosition;
        // Zoom runs from 0 to 1, so neither shift nor halving is needed: 0.25 with limits 0 to
        // 1000 gives 250.
        const float share = std::min(std::max(vector.Zoom->x, 0.0f), 1.0f);
        *zoom = max == min ? max : within(static_cast<double>(share * span(min, max)) + min, min, max);
        *mask |= PTZ_MASK_ZOOM;
    }
}

// Sends the camera to a position and remembers it on success. The speeds appear in the log but not
// in the request, which carries the position alone, so the device picks its own speed.
long TelemetryChannel::AbsoluteMoveEx(int panPosition, unsigned int panSpeed, int tiltPosition, unsigned int tiltSpeed,
                                      int zoomPosition, unsigned int zoomSpeed, int mask) {
    QRN8_LOG_DEBUG(logger()) << " AbsoluteMoveEx panPosition=" << panPosition << " panSpeed=" << panSpeed
                             << " tiltPosition=" << tiltPosition << " tiltSpeed=" << tiltSpeed
                             << " zoomPosition=" << zoomPosition << " zoomSpeed=" << zoomSpeed << " mask=" << mask;
    // A generic device skips the test, since its abilities are not described by driver properties.
    // Other devices are refused only when they support neither direct move nor direct zoom.
    if (!device_->isGeneric() && !limits_.supportsDirectMove && !limits_.supportsDirectZoom) {
        QRN8_LOG_ERROR(logger()) << " direct move and zoom is not supported";
        return QRN8::ERR_UNSUPPORTED;
    }
    const Position target{panPosition, tiltPosition, zoomPosition};
    {
        // Asking again for the last accepted target sends nothing and returns ERR_IN_PROGRESS, so
        // a host that repeats its request does not flood the device. The memory is cleared by
        // continuous and discrete moves, presets and a started tour. The lock ends with this
        // block, before the network call.
        std::lock_guard<std::mutex> lock(stateLock_);
        if (lastDirectPosition_ && *lastDirectPosition_ == target) {
            QRN8_LOG_INFO(logger()) << " direct position already in point";
            return QRN8::ERR_IN_PROGRESS;
        }
    }
    return positionCommand(
        __PRETTY_FUNCTION__, QRN8::ERR_INVALID_PARAMETERS,
        [&](PTZBinding& binding, int version, const std::string& profile) -> long {
            ::soap* context = binding.soap();
            // Allocated in the context, as is the content added next, so the pointer stored in the
            // request remains valid through the send and is released with the binding.
            tt__PTZVector* position = soap_new_tt__PTZVector(context);
            fillDirectPosition(context, *position, panPosition, tiltPosition, zoomPosition, mask);
            withPtzVersion(version, [&](auto schema) {
                sendPtz<typename decltype(schema)::AbsoluteMove>(binding, profile,
                                                                 [&](auto& request) { request.Position = position; });
            });
            // The throw leaves for positionCommand, whose handlers log it and choose the host's
            // code. It also skips the assignment below, so a failed move is not remembered and the
            // same target can be tried again at once.
            if (context->error != SOAP_OK)
                throwSoapError(context,
                               isTransportFailure(context) ? "Absolute move transport error" : "Absolute move error",
                               FaultShown::Escaped);
            std::lock_guard<std::mutex> lock(stateLock_);
            lastDirectPosition_ = target;
            return QRN8::ERR_OK;
        });
}

// Reads the current position from the device. The host may pass null for a value it does not need,
// and the mask tells which of the others were filled in.
long TelemetryChannel::GetPositionParams(int* panPosition, int* tiltPosition, int* zoomPosition, int* mask) {
    // Stored here because __PRETTY_FUNCTION__ inside the lambda would name the lambda, and the log
    // line at the end should name this method.
    const char* caller = __PRETTY_FUNCTION__;
    return positionCommand(
        caller, QRN8::ERR_CONNECTION, [&](PTZBinding& binding, int version, const std::string& profile) -> long {
            ::soap* context = binding.soap();
            tt__PTZStatus* status = nullptr;
            // The fill is empty because the profile token is the whole request. The status pointer
            // outlives the response record, as the object it points to belongs to the context, but
            // it must not be used once the binding is gone.
            withPtzVersion(version, [&](auto schema) {
                sendPtz<typename decltype(schema)::GetStatus>(
                    binding, profile, [](auto&) {}, [&](auto& response) { status = response.PTZStatus; });
            });
            if (context->error != SOAP_OK)
                throwSoapError(context,
                               isTransportFailure(context) ? "GetStatus transport error" : "GetStatus general error",
                               FaultShown::Escaped);
            if (!status)
                throwError(ERR_UNUSABLE_ANSWER, "GetStatus general error. SOAP parse error");
            // A status without a position is a valid answer from a device that cannot report one.
            // It gives ERR_CONNECTION without a log line, and the host's values stay as they were.
            if (!status->Position)
                return QRN8::ERR_CONNECTION;
            int pan = 0, tilt = 0, zoom = 0, bits = 0;
            readDirectPosition(*status->Position, &pan, &tilt, &zoom, &bits);
            // A value is written only when the device reported it and the host asked for it. With
            // zoom alone in the answer, the pan and tilt variables keep their old content and the
            // mask holds just the zoom bit.
            if ((bits & PTZ_MASK_PAN) && panPosition)
                *panPosition = pan;
            if ((bits & PTZ_MASK_TILT) && tiltPosition)
                *tiltPosition = tilt;
            if ((bits & PTZ_MASK_ZOOM) && zoomPosition)
                *zoomPosition = zoom;
            if (mask)
                *mask = bits;
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, QRN8::LoggerDetail::qualifiedFunctionName(caller).c_str())
                << " GetPositionParams panPosition=" << pan << " tiltPosition=" << tilt << " zoomPosition=" << zoom
                << " mask=" << bits;
            return QRN8::ERR_OK;
        });
}

// Presets ----------------------------------------------------------------------------------------------------------

long TelemetryChannel::requestPresets(PTZBinding& binding, std::vector<tt__PTZPreset*>& presets) {
    // Fills the list with pointers into the binding's context: they die with the binding, so a
    // caller must copy the names and tokens it wants to keep. The version is read from the device
    // here, so the binding has to be one made for the same PTZ service.
    const std::string profile = profileToken();
    withPtzVersion(device_->serviceAddresses().ptz.version, [&](auto schema) {
        sendPtz<typename decltype(schema)::GetPresets>(
            binding, profile, [](auto&) {}, [&](auto& response) { presets = response.Preset; });
    });
    return checkErrorAndLog(binding, ". Failed to get presets for profile " + profile);
}

// Finds the device's token for a host preset number: by place in the device's list when common
// presets are in use, otherwise by name. An empty result covers both a failed request, already
// logged, and a preset that does not exist.
std::string TelemetryChannel::getPresetsToken(PTZBinding& binding, unsigned int preset) {
    std::vector<tt__PTZPreset*> presets;
    if (requestPresets(binding, presets) != QRN8::ERR_OK)
        return std::string();
    const std::string mode = useCommonPresets();
    QRN8_LOG_DEBUG(logger()) << " Common presets are in use: " << mode;
    const std::size_t size = presets.size();
    // A number that has no usable entry in the list falls through to the search by name, so
    // presets saved under a name made from their number can still be reached in the common modes.
    if (mode != "no" && preset < size && presets[preset] && presets[preset]->token) {
        if (mode == "yes")
            return *presets[preset]->token;
        if (mode == "reversed") {
            // Counts from the end of the list: with 5 presets, number 1 gives index 5 - 1 - 1 = 3.
            // The check of preset < size above keeps the unsigned subtraction from wrapping.
            const tt__PTZPreset* entry = presets[size - 1 - preset];
            return entry && entry->token ? *entry->token : std::string();
        }
        return std::string();
    }
    const int number = static_cast<int>(preset);
    // The name setPreset writes is tried first, so it wins where a device holds presets under both
    // prefixes for the same number.
    std::string token = findPresetTokenByName(presets, getNameByIndex(number, "p"));
    if (token.empty())
        token = findPresetTokenByName(presets, getNameByIndex(number, "telvorn"));
    return token;
}

long TelemetryChannel::GoPreset(unsigned int preset, unsigned int) {
    const auto command = [&](const QRN8::asio::ConnectionInfoPtr& connection, const char* where) -> long {
        // A number bound to an auxiliary command sends that command and moves nothing. The test
        // comes before the PTZ address is used, so wipers or lamps can be switched this way on a
        // device that has no PTZ service.
        if (const auto text = auxiliaryText(static_cast<int>(preset)))
            return callAuxiliaryCommands(*text, connection);
        const ServiceAddress ptz = device_->serviceAddresses().ptz;
        auto binding = makeBinding<PTZBinding>(ptz.address, connection);
        const std::string token = getPresetsToken(*binding, preset);
        if (token.empty()) {
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, where) << " Preset token is empty";
            return QRN8::ERR_GENERAL;
        }
        const std::string profile = profileToken();
        withPtzVersion(ptz.version, [&](auto schema) {
            sendPtz<typename decltype(schema)::GotoPreset>(*binding, profile,
                                                           [&](auto& request) { request.PresetToken = token; });
        });
        const int result = checkErrorAndLog(*binding, ". Failed to goto preset for profile " + profile);
        // The camera leaves the last absolute position for a place whose coordinates are unknown
        // here, so AbsoluteMoveEx has to forget it.
        if (result == QRN8::ERR_OK)
            dropLastDirectPosition();
        return result;
    };
    return guardedCommand(__PRETTY_FUNCTION__, ownVoice(OWN_MISS), command);
}

// Forwards to setPreset, which SetPoint uses as well to store a position before adding it to a
// tour.
long TelemetryChannel::SetPreset(unsigned int preset) {
    return setPreset(preset);
}

// Stores the current position under the number: overwrites the preset when its token can be found,
// and otherwise asks the device for a new one. An existing name is kept when a common preset is
// overwritten.
long TelemetryChannel::setPreset(unsigned int preset) {
    const auto command = [&](const QRN8::asio::ConnectionInfoPtr& connection, const char*) -> long {
        const ServiceAddress ptz = device_->serviceAddresses().ptz;
        // Without a PTZ service there is no position to store. When auxiliary commands exist, the
        // preset numbers serve those, so the host gets success and no request is made.
        if (ptz.address.empty() && !auxiliaryCommands().empty())
            return QRN8::ERR_OK;
        auto binding = makeBinding<PTZBinding>(ptz.address, connection);
        std::vector<tt__PTZPreset*> presets;
        // The test relies on ERR_OK being zero. The list is needed before the store, because
        // without it an existing preset could not be recognised and would be created a second
        // time.
        if (const long result = requestPresets(*binding, presets))
            return result;
        const std::string mode = useCommonPresets();
        const std::size_t size = presets.size();
        std::string name, token;
        std::size_t reported = preset;
        // Numbers beyond the device's list are handled by name even in the common modes. With 4
        // presets on the device, number 6 becomes "p6", either found under that name or created
        // with it.
        if (mode == "no" || preset >= size) {
            name = getNameByIndex(static_cast<int>(preset), "p");
            token = findPresetTokenByName(presets, name);
        } else {
            // Uses the same reversal as getPresetsToken, so storing and recalling one number reach
            // the same entry: of 5 presets, number 0 is index 4. The log names this index and not
            // the host's number.
            const std::size_t k = mode == "reversed" ? size - 1 - preset : preset;
            reported = k;
            const tt__PTZPreset* entry = presets[k];
            // An entry without a token is given a made-up one from its index, and an entry without
            // a name takes its token as the name.
            token = entry && entry->token ? *entry->token : getNameByIndex(static_cast<int>(k), "p");
            name = entry && entry->Name ? *entry->Name : token;
        }
        const std::string profile = profileToken();
        withPtzVersion(ptz.version, [&](auto schema) {
            sendPtz<typename decltype(schema)::SetPreset>(*binding, profile, [&](auto& request) {
                request.PresetName = &name;
                // A null token asks the device to create a preset and choose the token itself; a
                // given token overwrites that preset. The pointers lead to locals that live until
                // the send returns.
                request.PresetToken = token.empty() ? nullptr : &token;
            });
        });
        return checkErrorAndLog(*binding, ". Failed to set preset " + std::to_string(reported));
    };
    return guardedCommand(__PRETTY_FUNCTION__, ownVoice(OWN_MISS), command);
}

long TelemetryChannel::ClearPreset(unsigned int preset) {
    const auto command = [&](const QRN8::asio::ConnectionInfoPtr& connection, const char* where) -> long {
        // Common presets belong to the device: never deleted from here.
        if (useCommonPresets() != "no")
            return QRN8::ERR_OK;
        const ServiceAddress ptz = device_->serviceAddresses().ptz;
        auto binding = makeBinding<PTZBinding>(ptz.address, connection);
        const std::string token = getPresetsToken(*binding, preset);
        // A preset that is not there counts as already removed: a warning and ERR_INVALID_STATE
        // rather than an error line. A failed list request ends here too, since getPresetsToken
        // answers it with the same empty token.
        if (token.empty()) {
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_WARNING, where)
                << " it seems like preset " << preset << " had been removed.";
            return QRN8::ERR_INVALID_STATE;
        }
        const std::string profile = profileToken();
        withPtzVersion(ptz.version, [&](auto schema) {
            sendPtz<typename decltype(schema)::RemovePreset>(*binding, profile,
                                                             [&](auto& request) { request.PresetToken = token; });
        });
        return checkErrorAndLog(*binding, ". Failed to remove preset " + std::to_string(preset));
    };
    return guardedCommand(__PRETTY_FUNCTION__, ownVoice(OWN_MISS), command);
}

// Auxiliary commands -----------------------------------------------------------------------------------------------

void TelemetryChannel::initAuxiliaryCommands() {
    // Runs in the constructor and again after each settings batch, so addCommand must cope with
    // commands it has already bound.
    for (const char* name : AUXILIARY_NAMES)
        addCommand(name);
    // Takes "irregular1", "irregular2" and so on until the first one that addCommand does not
    // accept. A gap ends the search: with 1, 2 and 4 defined, the fourth is not read.
    for (int k = 1; addCommand("irregular" + std::to_string(k)); ++k) {
    }
}

// Binds one command text to a preset number. True means the driver defines the command, not that
// it was bound; the loop over the "irregular" names depends on this, or a number conflict would
// hide the commands after it.
bool TelemetryChannel::addCommand(const std::string& name) {
    const auto* command = findProperty<QRN8::GDRV::PropertyString>(description_, name + "Command");
    if (!command || command->value.empty())
        return false;
    const std::string text = command->value;
    const std::string presetName = name + "Preset";
    int number = 0;
    try {
        // The saved value comes first, then the property's default, then 0. A saved value that is
        // not an int throws, and the command is dropped with an error line.
        const boost::any value = params().getPersistentParam(presetName.c_str());
        if (!value.empty())
            number = boost::any_cast<int>(value);
        else if (!params().getDefaultValue(presetName.c_str(), number))
            number = 0;
    } catch (const boost::bad_any_cast& e) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::TelemetryChannel::addCommand")
            << " bad_any_cast in AuxCommand of " << e.what();
        return false;
    }
    std::lock_guard<std::mutex> lock(stateLock_);
    // The two maps are each other's inverse, and the steps below change both under one lock, so a
    // text has one number and a number one text.
    const auto bound = presetByCommand_.find(text);
    const auto taken = commandByPreset_.find(number);
    if (bound != presetByCommand_.end()) {
        // A changed number moves the binding only if the new number is free. A command moved from
        // 10 to 12 frees 10 and takes 12; if 12 already belongs to another command, it stays on
        // 10. The old entry must be erased before bound->second is overwritten, as that holds its
        // key.
        if (bound->second != number && taken == commandByPreset_.end()) {
            commandByPreset_.erase(bound->second);
            bound->second = number;
            commandByPreset_[number] = text;
        }
    } else if (taken == commandByPreset_.end()) {
        presetByCommand_[text] = number;
        commandByPreset_[number] = text;
    }
    return true;
}

// Returns a copy made under the lock, so the text stays good while the command is sent, even if a
// settings batch changes the maps meanwhile. No value means the number is an ordinary preset.
std::optional<std::string> TelemetryChannel::auxiliaryText(int preset) const {
    std::lock_guard<std::mutex> lock(stateLock_);
    const auto found = commandByPreset_.find(preset);
    if (found == commandByPreset_.end())
        return std::nullopt;
    return found->second;
}

// Sends the text through the PTZ service when the device has one, else through the device
// management service, which needs no profile. The text is passed on as the driver gives it.
long TelemetryChannel::callAuxiliaryCommands(const std::string& text, const QRN8::asio::ConnectionInfoPtr& connection) {
    const ServiceAddresses addresses = device_->serviceAddresses();
    if (!addresses.ptz.address.empty()) {
        auto binding = makeBinding<PTZBinding>(addresses.ptz.address, connection);
        const std::string profile = profileToken();
        withPtzVersion(addresses.ptz.version, [&](auto schema) {
            sendPtz<typename decltype(schema)::SendAuxiliaryCommand>(
                *binding, profile, [&](auto& request) { request.AuxiliaryData = text; });
        });
        ::soap* context = binding->soap();
        if (context->error == SOAP_OK)
            return QRN8::ERR_OK;
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::TelemetryChannel::callAuxiliaryCommands")
            << " Failed to send auxiliary command " << text << "'" << profile << "'. SOAP Fault: " << fault(context);
        return soapCode(context);
    }
    auto binding = makeBinding<DeviceBinding>(addresses.device.address, connection);
    _tds__SendAuxiliaryCommand request;
    request.AuxiliaryCommand = text;
    _tds__SendAuxiliaryCommandResponse response;
    binding->SendAuxiliaryCommand(&request, response);
    return checkErrorAndLog(*binding, ". Failed to send Aux command " + text);
}

// Tours ------------------------------------------------------------------------------------------------------------

namespace {

// A tour the device accepts: the token and the spots, idle, no name, no automatic start.
tt__PresetTour* newTour(::soap* context, const std::string& token) {
    // Everything is allocated in the context, so the tour must be sent through the binding it was
    // made for. It starts with no spots: sent unchanged by StartFillTour it empties the tour on
    // the device, while SetPoint fills in the spots first.
    auto* tour = soap_new_tt__PresetTour(context);
    tour->token = soap_new_std__string(context);
    *tour->token = token;
    tour->AutoStart = false;
    tour->Status = soap_new_tt__PTZPresetTourStatus(context);
    tour->Status->State = tt__PTZPresetTourState__Idle;
    tour->StartingCondition = soap_new_tt__PTZPresetTourStartingCondition(context);
    return tour;
}

} // namespace

// Returns ERR_OK when the tour call may go on. The version comes first because preset tours are
// missing from the ver10 PTZ service altogether, whatever the index. StopTour has no index and so
// passes checkRange as false.
long TelemetryChannel::tourRefusal(const char* caller, int version, bool checkRange, unsigned int tour) {
    if (version == 1) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_WARNING, QRN8::LoggerDetail::qualifiedFunctionName(caller).c_str())
            << "OnvifUtil"
            << ": ONVIF_VERSION_1 does not support tour.";
        return QRN8::ERR_UNSUPPORTED;
    }
    if (checkRange && tour >= static_cast<unsigned int>(limits_.tourCount)) {
        QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_WARNING, QRN8::LoggerDetail::qualifiedFunctionName(caller).c_str())
            << "OnvifUtil"
            << ": tour index " << tour << " is out of range";
        return QRN8::ERR_OUT_OF_RANGE;
    }
    return QRN8::ERR_OK;
}

long TelemetryChannel::requestPresetTours(const char* caller, PTZBinding& binding, const std::string& profile,
                                          _tptz2__GetPresetToursResponse& tours) {
    // Lists the profile's tours into the caller's response record. The entries point into the
    // binding's context, so they can be used until that binding is dropped.
    _tptz2__GetPresetTours get;
    get.ProfileToken = profile;
    if (binding.GetPresetTours(&get, tours) == SOAP_OK)
        return QRN8::ERR_OK;
    ::soap* context = binding.soap();
    QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, QRN8::LoggerDetail::qualifiedFunctionName(caller).c_str())
        << "OnvifUtil"
        << ". Failed to get preset tours for profile '" << profile << "'. SOAP Fault: " << fault(context);
    return soapCode(context);
}

// Prepares the tour that SetPoint then fills: empties the device's first tour or, if there is
// none, creates one. The index is checked and logged, but the device's first tour is used whatever
// its value.
long TelemetryChannel::StartFillTour(unsigned int tour) {
    try {
        const ServiceAddress ptz = device_->serviceAddresses().ptz;
        // Declares the code in the condition, which works because ERR_OK is zero: a refusal is
        // returned as it is and zero goes on.
        if (const long refused = tourRefusal(__PRETTY_FUNCTION__, ptz.version, true, tour))
            return refused;
        const auto connection = resolveConnection(__PRETTY_FUNCTION__, moduleVoice());
        if (!connection)
            return QRN8::ERR_INVALID_STATE;
        auto binding = makeBinding<PTZBinding>(ptz.address, connection);
        ::soap* context = binding->soap();
        const std::string profile = profileToken();
        _tptz2__GetPresetToursResponse tours;
        if (const long result = requestPresetTours(__PRETTY_FUNCTION__, *binding, profile, tours))
            return result;
        if (!tours.PresetTour.empty() && tours.PresetTour[0] && tours.PresetTour[0]->token) {
            const std::string token = *tours.PresetTour[0]->token;
            {
                // The lock covers just the assignment and is released before the next SOAP call,
                // so readers of the other state do not wait for the device.
                std::lock_guard<std::mutex> lock(stateLock_);
                tourToken_ = token;
            }
            _tptz2__ModifyPresetTour modify;
            modify.ProfileToken = profile;
            // The tour in the request replaces the one on the device. Since newTour adds no spots,
            // this clears whatever an earlier fill had left.
            modify.PresetTour = newTour(context, token);
            _tptz2__ModifyPresetTourResponse done;
            if (binding->ModifyPresetTour(&modify, done) != SOAP_OK) {
                QRN8_LOG_ERROR(moduleLogger())
                    << "OnvifUtil"
                    << ". Failed to modify preset tour'" << tour << "'. SOAP Fault: " << fault(context);
                return soapCode(context);
            }
            return QRN8::ERR_OK;
        }
        _tptz2__CreatePresetTour create;
        create.ProfileToken = profile;
        _tptz2__CreatePresetTourResponse created;
        if (binding->CreatePresetTour(&create, created) != SOAP_OK) {
            QRN8_LOG_ERROR(moduleLogger())
                << "OnvifUtil"
                << ". Failed to create preset tour'" << tour << "'. SOAP Fault: " << fault(context);
            return soapCode(context);
        }
        std::lock_guard<std::mutex> lock(stateLock_);
        // A new tour has no spots yet, so no modify request follows; the token the device chose is
        // all that SetPoint needs.
        tourToken_ = created.PresetTourToken;
        return QRN8::ERR_OK;
    } catch (const std::exception& e) {
        return impossibleRequest(__PRETTY_FUNCTION__, moduleVoice(), e);
    }
}

// Stores the current position as a preset and puts it into the tour that StartFillTour prepared.
// The two last arguments are ignored, so the device's own defaults apply to the spot.
long TelemetryChannel::SetPoint(unsigned int tour, unsigned int preset, unsigned int, unsigned int) {
    std::string profile;
    try {
        std::string tourToken;
        {
            // The token is copied and the lock released at the end of the block. It must not be
            // held further down, as setPreset takes the same non-recursive mutex through
            // useCommonPresets.
            std::lock_guard<std::mutex> lock(stateLock_);
            tourToken = tourToken_;
        }
        if (tourToken.empty()) {
            QRN8_LOG_WARNING(logger()) << " There is no tour" << tour;
            return QRN8::ERR_INVALID_STATE;
        }
        const ServiceAddress ptz = device_->serviceAddresses().ptz;
        if (ptz.version == 1) {
            QRN8_LOG_WARNING(logger()) << " ONVIF_VERSION_1 does not support tour.";
            return QRN8::ERR_UNSUPPORTED;
        }
        // A generic device has no driver limits to compare with, so its indexes are left for the
        // device to judge.
        if (!device_->isGeneric() && (tour >= static_cast<unsigned int>(limits_.tourCount) ||
                                      preset >= static_cast<unsigned int>(limits_.presetCount))) {
            QRN8_LOG_WARNING(logger()) << " Tour or preset index is out of range";
            return QRN8::ERR_OUT_OF_RANGE;
        }
        const auto connection = resolveConnection(__PRETTY_FUNCTION__, ownVoice(OWN_MISS));
        if (!connection)
            return QRN8::ERR_INVALID_STATE;
        auto binding = makeBinding<PTZBinding>(ptz.address, connection);
        ::soap* context = binding->soap();
        profile = profileToken();
        // Must come before the list is read, since a new preset gets its token from the device and
        // only the list shows it. It uses a binding of its own, so the context here is not
        // affected.
        setPreset(preset);
        std::vector<tt__PTZPreset*> presets;
        _tptz2__GetPresets get;
        get.ProfileToken = profile;
        _tptz2__GetPresetsResponse list;
        if (binding->GetPresets(&get, list) != SOAP_OK) {
            QRN8_LOG_ERROR(logger()) << " Failed to get presets '" << tour << "'. SOAP Fault: " << fault(context);
            return soapCode(context);
        }
        // Searches for the name made from the number, such as "p3" for preset 3, the one setPreset
        // gives a preset it creates.
        const std::string presetToken =
            findPresetTokenByName(list.Preset, getNameByIndex(static_cast<int>(preset), "p"));
        if (presetToken.empty()) {
            QRN8_LOG_ERROR(logger()) << " Failed to get presets '" << tour << "'. SOAP Fault: " << fault(context);
            return QRN8::ERR_GENERAL;
        }
        _tptz2__GetPresetTours getTours;
        getTours.ProfileToken = profile;
        _tptz2__GetPresetToursResponse tours;
        if (binding->GetPresetTours(&getTours, tours) != SOAP_OK) {
            QRN8_LOG_ERROR(logger()) << " Failed to get preset tours for profile '" << profile
                                     << "'. SOAP Fault: " << fault(context);
            return soapCode(context);
        }
        if (tours.PresetTour.empty() || !tours.PresetTour[0])
            return QRN8::ERR_GENERAL;
        // A modify request replaces the whole tour, so it is built again from the stored token
        // with the new spot and the ones already there.
        tt__PresetTour* changed = newTour(context, tourToken);
        auto* spot = soap_new_tt__PTZPresetTourSpot(context);
        spot->PresetDetail = soap_new_tt__PTZPresetTourPresetDetail(context);
        spot->PresetDetail->PresetToken = soap_new_std__string(context);
        *spot->PresetDetail->PresetToken = presetToken;
        changed->TourSpot.push_back(spot);
        // The new spot goes in front of those the device holds: adding A, B and C in turn gives C,
        // B, A. The old spots are reused by pointer, which works because they live in the same
        // context as the request.
        for (tt__PTZPresetTourSpot* kept : tours.PresetTour[0]->TourSpot)
            changed->TourSpot.push_back(kept);
        _tptz2__ModifyPresetTour modify;
        modify.ProfileToken = profile;
        modify.PresetTour = changed;
        _tptz2__ModifyPresetTourResponse done;
        if (binding->ModifyPresetTour(&modify, done) != SOAP_OK) {
            QRN8_LOG_ERROR(logger()) << " Failed to modify preset tour'" << tour << "'. SOAP Fault: " << fault(context);
            return soapCode(context);
        }
        return QRN8::ERR_OK;
    } catch (const boost::system::system_error& e) {
        QRN8_LOG_ERROR(logger()) << " boost::system::system_error. Profile = '" << profile
                                 << "'. SOAP Fault: " << e.what();
        return QRN8::Utility::translateSystemError(e.code());
    } catch (const std::exception& e) {
        return impossibleRequest(__PRETTY_FUNCTION__, ownVoice(OWN_MISS), e);
    }
}

long TelemetryChannel::PlayTour(unsigned int tour) {
    return operateTour(true, tour);
}

long TelemetryChannel::StopTour() {
    return operateTour(false, 0);
}

// Starts or stops the first tour the device lists. The index serves the range check alone, in line
// with StartFillTour, which fills that same tour.
long TelemetryChannel::operateTour(bool start, unsigned int tour) {
    try {
        const ServiceAddress ptz = device_->serviceAddresses().ptz;
        if (const long refused = tourRefusal(__PRETTY_FUNCTION__, ptz.version, start && !device_->isGeneric(), tour))
            return refused;
        const auto connection = resolveConnection(__PRETTY_FUNCTION__, moduleVoice());
        if (!connection)
            return QRN8::ERR_INVALID_STATE;
        auto binding = makeBinding<PTZBinding>(ptz.address, connection);
        ::soap* context = binding->soap();
        const std::string profile = profileToken();
        _tptz2__GetPresetToursResponse tours;
        if (const long result = requestPresetTours(__PRETTY_FUNCTION__, *binding, profile, tours))
            return result;
        if (tours.PresetTour.empty() || !tours.PresetTour[0] || !tours.PresetTour[0]->token)
            return QRN8::ERR_GENERAL;
        _tptz2__OperatePresetTour operate;
        operate.ProfileToken = profile;
        // The token is taken from the device's list and not from tourToken_, so a tour filled
        // before this channel object existed can be played as well.
        operate.PresetTourToken = *tours.PresetTour[0]->token;
        operate.Operation = start ? tt__PTZPresetTourOperation__Start : tt__PTZPresetTourOperation__Stop;
        _tptz2__OperatePresetTourResponse done;
        if (binding->OperatePresetTour(&operate, done) != SOAP_OK) {
            QRN8_LOG_ERROR(moduleLogger())
                << "OnvifUtil"
                << ". Failed to operate preset tour for profile '" << profile << "'. SOAP Fault: " << fault(context);
            return soapCode(context);
        }
        // A running tour carries the camera away from the last absolute position. A stop needs no
        // reset, as the start before it already made one.
        if (start)
            dropLastDirectPosition();
        return QRN8::ERR_OK;
    } catch (const std::exception& e) {
        return impossibleRequest(__PRETTY_FUNCTION__, moduleVoice(), e);
    }
}

// Focus and iris ---------------------------------------------------------------------------------------------------

long TelemetryChannel::FocusContinuous(int speed) {
    // Checked before the connection is resolved, so a bad speed is reported as such even when the
    // device cannot be reached.
    if (beyond(speed, limits_.focusSpeed)) {
        QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil"
                                       << " error: focus speed value out of range";
        return QRN8::ERR_OUT_OF_RANGE;
    }
    const auto command = [&](const QRN8::asio::ConnectionInfoPtr& connection, const char* where) -> long {
        const std::string address = device_->serviceAddresses().imaging.address;
        if (address.empty())
            return QRN8::ERR_INVALID_PARAMETERS;
        auto binding = makeBinding<ImagingBinding>(address, connection);
        const std::string source = videoSourceToken();
        // Speed 0 ends the movement and returns before the move options are asked for, so a stop
        // costs one request instead of two.
        if (speed == 0) {
            _timg2__Stop stop;
            stop.VideoSourceToken = source;
            _timg2__StopResponse stopped;
            if (binding->Stop(&stop, stopped) != SOAP_OK) {
                QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, where) << "OnvifUtil"
                                                                          << " error: can't stop focus movement";
                return QRN8::ERR_INTERNAL;
            }
            return QRN8::ERR_OK;
        }
        _timg2__GetMoveOptions get;
        get.VideoSourceToken = source;
        _timg2__GetMoveOptionsResponse options;
        if (binding->GetMoveOptions(&get, options) != SOAP_OK) {
            QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, where) << "OnvifUtil"
                                                                      << " error: can't get move options";
            return QRN8::ERR_INTERNAL;
        }
        // Each level is optional in the answer, and the device supports the move only when the
        // innermost range is there. The order of the tests keeps a null pointer from being
        // followed.
        if (!options.MoveOptions || !options.MoveOptions->Continuous || !options.MoveOptions->Continuous->Speed) {
            QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, where)
                << "OnvifUtil"
                << " error: This device does not support continuous move.";
            return QRN8::ERR_UNSUPPORTED;
        }
        const tt__FloatRange& range = *options.MoveOptions->Continuous->Speed;
        // A negative speed takes the lower end of the range. A device that lists only magnitudes,
        // such as 0 to 5, has no negative end, so its upper end is negated to -5 and the direction
        // is not lost.
        const float bound = speed > 0 ? range.Max : (range.Min < 0 ? range.Min : -range.Max);
        tt__ContinuousFocus continuous;
        // The speed counts as a percentage of that end, and the sign comes from the end alone:
        // with a range of -7 to 7, a speed of -50 gives -7 / 100 * 50 = -3.5.
        continuous.Speed = bound / 100.0f * static_cast<float>(static_cast<unsigned int>(std::abs(speed)));
        tt__FocusMove focus;
        focus.Continuous = &continuous;
        _timg2__Move move;
        move.VideoSourceToken = source;
        move.Focus = &focus;
        _timg2__MoveResponse moved;
        if (binding->Move(&move, moved) != SOAP_OK) {
            QRN8_LOG_AS(moduleLogger(), QRN8::LOG_LEVEL_ERROR, where) << "OnvifUtil"
                                                                      << " error: move operation returns error";
            return QRN8::ERR_INTERNAL;
        }
        return QRN8::ERR_OK;
    };
    return guardedCommand(__PRETTY_FUNCTION__, moduleVoice(), command);
}

long TelemetryChannel::FocusDiscrete(int step, unsigned int speed) {
    // Refusing step 0 also protects the division by limits_.focusStep below: with a limit of 0 no
    // other step gets past beyond, so the divisor cannot be zero there.
    if (step == 0 || beyond(step, limits_.focusStep))
        return QRN8::ERR_OUT_OF_RANGE;
    const auto command = [&](const QRN8::asio::ConnectionInfoPtr& connection, const char* where) -> long {
        const std::string address = device_->serviceAddresses().imaging.address;
        if (address.empty())
            return QRN8::ERR_INVALID_PARAMETERS;
        auto binding = makeBinding<ImagingBinding>(address, connection);
        const std::string source = videoSourceToken();
        _timg2__GetMoveOptions get;
        get.VideoSourceToken = source;
        _timg2__GetMoveOptionsResponse options;
        if (binding->GetMoveOptions(&get, options) != SOAP_OK) {
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, where) << " error: can't get move options";
            return QRN8::ERR_INTERNAL;
        }
        if (!options.MoveOptions || !options.MoveOptions->Relative || !options.MoveOptions->Relative->Distance) {
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, where)
                << " error: This device does not support relative move.";
            return QRN8::ERR_UNSUPPORTED;
        }
        const tt__RelativeFocusOptions20& relativeOptions = *options.MoveOptions->Relative;
        const float magnitude = static_cast<float>(static_cast<unsigned int>(std::abs(step)));
        tt__RelativeFocus relative;
        // The end of the device's range gives the direction and the step its share: with distances
        // from -10 to 10 and a limit of 100, a step of -20 gives -10 / 100 * 20 = -2.
        relative.Distance = (step > 0 ? relativeOptions.Distance->Max : relativeOptions.Distance->Min) /
                            static_cast<float>(static_cast<unsigned int>(limits_.focusStep)) * magnitude;
        float focusSpeed = 0;
        // Speed is optional in a relative move. It is left out when the device lists no range for
        // it or the caller passes 0, and the device then uses its default.
        if (relativeOptions.Speed && speed != 0) {
            focusSpeed = (step > 0 ? relativeOptions.Speed->Max : relativeOptions.Speed->Min) /
                         static_cast<float>(static_cast<unsigned int>(limits_.focusSpeed)) * static_cast<float>(speed);
            // The request keeps this pointer, so focusSpeed is declared outside the block to live
            // until Move returns.
            relative.Speed = &focusSpeed;
        }
        tt__FocusMove focus;
        focus.Relative = &relative;
        _timg2__Move move;
        move.VideoSourceToken = source;
        move.Focus = &focus;
        _timg2__MoveResponse moved;
        if (binding->Move(&move, moved) != SOAP_OK) {
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, where) << " error: move operation returns error";
            return QRN8::ERR_INTERNAL;
        }
        return QRN8::ERR_OK;
    };
    return guardedCommand(__PRETTY_FUNCTION__, ownVoice(OWN_MISS_LOWER), command);
}

// Switches to mode 0 for a while and lets a timer bring the former mode back after focusRestore_.
// focusLock_ is held across the SOAP calls, so two calls, or a call and the restore, cannot mix
// their reading and writing of the mode.
long TelemetryChannel::FocusAuto() {
    std::lock_guard<std::mutex> focus(focusLock_);
    const long result = setFocuseMode(0, boost::system::error_code());
    if (result != QRN8::ERR_OK)
        return result;
    // setFocuseMode leaves in focusMode_ the mode the device had before the change. If that was 0
    // there is nothing to restore. A second call during the wait reads 0 as well, so it leaves the
    // running timer alone and the first call's saved mode still comes back.
    if (focusMode_ != 0) {
        const int saved = focusMode_;
        focusTimer_.expires_after(focusRestore_);
        // The handler holds the block weakly and the mode by value, so a pending restore does not
        // keep the channel alive.
        std::weak_ptr<Shared> weak = shared_;
        focusTimer_.async_wait([weak, saved](const boost::system::error_code& error) {
            const std::shared_ptr<Shared> shared = weak.lock();
            if (!shared)
                return;
            // Keeps the destructor out while the restore runs; once alive is false the channel
            // pointer must not be followed. The shared pointer above is declared first, so it is
            // released last and the mutex outlives its guard.
            boost::lock_guard<boost::recursive_mutex> lock(shared->lock);
            if (!shared->alive)
                return;
            // Puts the restore's SOAP calls into the group that the destructor aborts, so
            // destroying the channel does not have to wait for them.
            const CallGroup::Scope scope(shared->calls);
            std::lock_guard<std::mutex> focus(shared->channel->focusLock_);
            shared->channel->setFocuseMode(saved, error);
        });
    }
    return QRN8::ERR_OK;
}

long TelemetryChannel::setFocuseMode(int mode, const boost::system::error_code& error) {
    // A cancelled timer still runs its handler, with an error code. The restore is then skipped
    // without a log line. FocusAuto passes an empty code to get past this.
    if (error)
        return QRN8::ERR_GENERAL;
    const auto connection = device_->getConnectionInfo();
    if (!connection)
        return QRN8::ERR_INVALID_STATE;
    const std::string failure = "Failed to set FocuseMode " + std::to_string(mode);
    try {
        const ServiceAddress imaging = device_->serviceAddresses().imaging;
        const std::string source = videoSourceToken();
        // One routine for both schema versions: the lambdas fetch and store the settings in their
        // own version, and the rule in between is shared. The caller must hold focusLock_, because
        // focusMode_ is written here.
        auto apply = [&](auto& binding, auto getSettings, auto setSettings, bool force) -> long {
            ::soap* context = binding.soap();
            tt__ImagingSettings20* settings = getSettings();
            if (context->error != SOAP_OK)
                throwSoapError(context, "Failed to get current imaging settings", FaultShown::Escaped);
            // Both ways end in ERR_GENERAL; with force the throw also leaves an error line,
            // without it the answer is dropped quietly.
            if (!settings) {
                if (force)
                    throwError(ERR_UNUSABLE_ANSWER, "Failed to get current imaging settings. SOAP parse error");
                return QRN8::ERR_GENERAL;
            }
            if (!settings->Focus)
                return QRN8::ERR_GENERAL;
            // Records the device's mode before it is changed, which is the value FocusAuto saves
            // for the restore. When the mode already matches, nothing is written to the device.
            focusMode_ = static_cast<int>(settings->Focus->AutoFocusMode);
            if (focusMode_ == mode)
                return QRN8::ERR_OK;
            // Changes one field of the settings just read and sends the whole set back, so
            // brightness, exposure and the rest keep the values the device reported.
            settings->Focus->AutoFocusMode = static_cast<tt__AutoFocusMode>(mode);
            if (setSettings(settings) != SOAP_OK)
                throwSoapError(context, failure, FaultShown::Escaped);
            return QRN8::ERR_OK;
        };
        if (imaging.version == 2) {
            auto binding = makeBinding<ImagingBinding>(imaging.address, connection);
            // Declared outside the lambdas because the settings read by the first are sent by the
            // second; both use the same binding, whose context owns them.
            _timg2__GetImagingSettingsResponse current;
            bool force = true;
            return apply(
                *binding,
                [&] {
                    _timg2__GetImagingSettings get;
                    get.VideoSourceToken = source;
                    binding->GetImagingSettings(&get, current);
                    return current.ImagingSettings;
                },
                [&](tt__ImagingSettings20* settings) {
                    _timg2__SetImagingSettings set;
                    set.VideoSourceToken = source;
                    set.ImagingSettings = settings;
                    // Asks the device to keep the setting over a restart. The ver10 branch below
                    // sends its request without this field.
                    set.ForcePersistence = &force;
                    _timg2__SetImagingSettingsResponse done;
                    return binding->SetImagingSettings(&set, done);
                },
                true);
        }
        auto binding = plainImagingBinding(connection);
        _timg__GetImagingSettingsResponse current;
        return apply(
            *binding,
            [&] {
                _timg__GetImagingSettings get;
                get.VideoSourceToken = source;
                binding->invokeRequest(&soap_call___timg__GetImagingSettings, &get, current);
                return current.ImagingSettings;
            },
            [&](tt__ImagingSettings20* settings) {
                _timg__SetImagingSettings set;
                set.VideoSourceToken = source;
                set.ImagingSettings = settings;
                _timg__SetImagingSettingsResponse done;
                return binding->invokeRequest(&soap_call___timg__SetImagingSettings, &set, done);
            },
            false);
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil"
                                       << ": std::exception - " << e.what();
        return QRN8::ERR_GENERAL;
    }
}

namespace {

// Reads the options and the current settings, lets adjust edit the settings in place, and writes
// them back. The record types are template arguments, so ver10 and ver20 share the sequence;
// failed requests and missing answers leave as exceptions for the caller to translate.
template <class GetOptions, class GetOptionsResponse, class GetSettings, class GetSettingsResponse, class SetSettings,
          class SetSettingsResponse, class Binding, class Call>
long imagingRoundTrip(Binding& binding, const std::string& source, Call call,
                      const TelemetryChannel::ImagingAdjust& adjust) {
    ::soap* context = binding.soap();
    GetOptions getOptions;
    getOptions.VideoSourceToken = source;
    GetOptionsResponse options;
    call(getOptions, options);
    if (context->error != SOAP_OK)
        throwSoapError(context, "Can't get imaging service options", FaultShown::Escaped);
    if (!options.ImagingOptions)
        throwError(ERR_UNUSABLE_ANSWER, "Can't get imaging service options. SOAP parse error");
    GetSettings getSettings;
    getSettings.VideoSourceToken = source;
    GetSettingsResponse settings;
    call(getSettings, settings);
    if (context->error != SOAP_OK)
        throwSoapError(context, "Failed to get current imaging settings", FaultShown::Escaped);
    if (!settings.ImagingSettings)
        throwError(ERR_UNUSABLE_ANSWER, "Failed to get current imaging settings. SOAP parse error");
    // A non-zero code from the rule stops here, before anything is written, so a refused
    // adjustment leaves the device as it was.
    if (const long rc = adjust(*options.ImagingOptions, *settings.ImagingSettings))
        return rc;
    SetSettings set;
    set.VideoSourceToken = source;
    set.ImagingSettings = settings.ImagingSettings;
    SetSettingsResponse done;
    call(set, done);
    if (context->error != SOAP_OK)
        throwSoapError(context, "Can't set imaging settings", FaultShown::Escaped);
    return QRN8::ERR_OK;
}

// The focus-mode rule of the "autoFocus" setting.
long focusModeRule(bool autoFocus, const tt__ImagingOptions20& options, tt__ImagingSettings20& settings) {
    // Needs both the current focus settings and at least one mode in the options; a device with a
    // fixed focus lacks one of them. The change is made in the caller's record, and
    // imagingRoundTrip sends it.
    if (settings.Focus && options.Focus && !options.Focus->AutoFocusModes.empty()) {
        settings.Focus->AutoFocusMode = autoFocus ? tt__AutoFocusMode__AUTO : tt__AutoFocusMode__MANUAL;
        return QRN8::ERR_OK;
    }
    QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil"
                                   << " error: This device does not support focus or focus mode change.";
    return QRN8::ERR_UNSUPPORTED;
}

// One unit of the step is one percent of the device's iris range.
long irisRule(int step, const tt__ImagingOptions20& options, tt__ImagingSettings20& settings) {
    // Iris must be present in the options, for the range, and in the settings, for the current
    // value; without either no new value can be worked out.
    if (!settings.Exposure || !options.Exposure || !options.Exposure->Iris || !settings.Exposure->Iris) {
        QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil"
                                       << " error: This device does not support iris.";
        return QRN8::ERR_UNSUPPORTED;
    }
    const tt__FloatRange& range = *options.Exposure->Iris;
    // With a range of 0 to 10 and the iris at 4, a step of 20 gives 4 + 10 * 20 / 100 = 6. A step
    // of 80 would give 12 and is held at 10 by the next line; a large negative step ends at the
    // lower bound.
    const float value = *settings.Exposure->Iris + (range.Max - range.Min) * static_cast<float>(step) / 100.0f;
    *settings.Exposure->Iris = value > range.Max ? range.Max : std::max(range.Min, value);
    return QRN8::ERR_OK;
}

} // namespace

long TelemetryChannel::applyImagingSettings(const ImagingAdjust& adjust) {
    // An empty rule is refused before any request is sent, rather than after the options and
    // settings have been read from the device.
    if (!adjust)
        throw std::bad_function_call();
    const auto connection = device_->getConnectionInfo();
    if (!connection)
        return QRN8::ERR_INVALID_STATE;
    auto binding = plainImagingBinding(connection);
    SoapWrapper& wrapper = *binding;
    // Picks the generated function from the request's type at compile time. The last branch takes
    // whatever is not one of the two reads, so a further request type would need a branch of its
    // own before it.
    auto call = [&wrapper](auto& request, auto& response) {
        using Request = std::decay_t<decltype(request)>;
        if constexpr (std::is_same_v<Request, _timg__GetOptions>)
            return wrapper.invokeRequest(&soap_call___timg__GetOptions, &request, response);
        else if constexpr (std::is_same_v<Request, _timg__GetImagingSettings>)
            return wrapper.invokeRequest(&soap_call___timg__GetImagingSettings, &request, response);
        else
            return wrapper.invokeRequest(&soap_call___timg__SetImagingSettings, &request, response);
    };
    return imagingRoundTrip<_timg__GetOptions, _timg__GetOptionsResponse, _timg__GetImagingSettings,
                            _timg__GetImagingSettingsResponse, _timg__SetImagingSettings,
                            _timg__SetImagingSettingsResponse>(wrapper, videoSourceToken(), call, adjust);
}

// The ver20 twin of applyImagingSettings, with the typed imaging binding and the ver20 records.
// Both throw on a failed request, so callers need handlers around them.
long TelemetryChannel::applyImaging2Settings(const ImagingAdjust& adjust) {
    if (!adjust)
        throw std::bad_function_call();
    const auto connection = device_->getConnectionInfo();
    if (!connection)
        return QRN8::ERR_INVALID_STATE;
    auto binding = makeBinding<ImagingBinding>(device_->serviceAddresses().imaging.address, connection);
    ImagingBinding& imaging = *binding;
    // Reads the options through the generated function and uses the binding's own methods for the
    // settings; imagingRoundTrip sees one callable either way.
    auto call = [&imaging](auto& request, auto& response) {
        using Request = std::decay_t<decltype(request)>;
        if constexpr (std::is_same_v<Request, _timg2__GetOptions>)
            return imaging.invokeRequest(&soap_call___timg2__GetOptions, &request, response);
        else if constexpr (std::is_same_v<Request, _timg2__GetImagingSettings>)
            return imaging.GetImagingSettings(&request, response);
        else
            return imaging.SetImagingSettings(&request, response);
    };
    return imagingRoundTrip<_timg2__GetOptions, _timg2__GetOptionsResponse, _timg2__GetImagingSettings,
                            _timg2__GetImagingSettingsResponse, _timg2__SetImagingSettings,
                            _timg2__SetImagingSettingsResponse>(imaging, videoSourceToken(), call, adjust);
}

long TelemetryChannel::IrisDiscrete(int step, unsigned int) {
    // A step of 0 succeeds without contacting the device, unlike FocusDiscrete, which refuses it
    // as out of range.
    if (step == 0)
        return QRN8::ERR_OK;
    if (beyond(step, limits_.irisStep)) {
        QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil"
                                       << ": invalid iris step.";
        return QRN8::ERR_OUT_OF_RANGE;
    }
    try {
        const ServiceAddress imaging = device_->serviceAddresses().imaging;
        if (imaging.address.empty()) {
            QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil"
                                           << ": url of ImagingInfo is empty.";
            return QRN8::ERR_GENERAL;
        }
        // Binds the step into the form imagingRoundTrip calls once it has the device's range and
        // current iris value.
        const ImagingAdjust adjust = [step](const tt__ImagingOptions20& o, tt__ImagingSettings20& s) {
            return irisRule(step, o, s);
        };
        return imaging.version == 1 ? applyImagingSettings(adjust) : applyImaging2Settings(adjust);
    } catch (const boost::system::system_error& e) {
        // Keeps the device's own error code where there is one; other exceptions become
        // ERR_INTERNAL in the handler below. The order matters, as the second handler would catch
        // both.
        QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil"
                                       << ". Failed to apply imaging settings: " << e.what();
        return QRN8::Utility::translateSystemError(e.code());
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(moduleLogger()) << "OnvifUtil"
                                       << ". Unexpected exception while applying image settings: " << e.what();
        return QRN8::ERR_INTERNAL;
    }
}

// Settings batch ---------------------------------------------------------------------------------------------------

void TelemetryChannel::ApplySettings(QRN8::IAsyncActionHandler* handler) {
    // The base call comes before the post, so its part is done by the time the job on the
    // service's thread looks for the batch. The host's thread does not wait for the device.
    SimpleAdjuster::ApplySettings(handler);
    std::weak_ptr<Shared> weak = shared_;
    boost::asio::post(device_->service(), [weak] {
        const std::shared_ptr<Shared> shared = weak.lock();
        if (!shared)
            return;
        // Held for the whole batch, so the destructor on another thread waits until it is done.
        // The shared pointer keeps the mutex alive even if the host destroys the channel in
        // batch.finish, and it is released after the guard.
        boost::lock_guard<boost::recursive_mutex> lock(shared->lock);
        const CallGroup::Scope scope(shared->calls);
        if (shared->alive)
            shared->channel->doApplySettings();
    });
}

// Wraps the focus rule for the version in use. Failures other than a refusal by the rule arrive as
// exceptions, which doApplySettings turns into the batch's result.
long TelemetryChannel::applyFocusModeSetting(bool autoFocus, int version) {
    const ImagingAdjust rule = [autoFocus](const tt__ImagingOptions20& o, tt__ImagingSettings20& s) {
        return focusModeRule(autoFocus, o, s);
    };
    return version == 1 ? applyImagingSettings(rule) : applyImaging2Settings(rule);
}

void TelemetryChannel::doApplySettings() {
    // Runs on the service's thread with the shared lock held. An empty batch means there is
    // nothing to apply, and the method ends without an answer.
    QRN8::Utility::BatchAnswer batch = params().takeBatch(static_cast<QRN8::GDRV::ITelemetryAdjuster*>(this));
    if (!batch)
        return;
    long result = QRN8::ERR_OK;
    try {
        // The new values must be stored before initAuxiliaryCommands, which reads the preset
        // numbers back from the parameters and moves the bindings that changed.
        params().updateParams(batch.values());
        initAuxiliaryCommands();
        const auto mode = batch.values().find("useCommonPresets");
        if (mode != batch.values().end()) {
            // The cast comes before the lock and the assignment, so a value of the wrong type
            // leaves the old mode in place.
            const std::string text = boost::any_cast<std::string>(mode->second);
            std::lock_guard<std::mutex> lock(stateLock_);
            useCommonPresets_ = text;
        }
        const auto focus = batch.values().find("autoFocus");
        const ServiceAddress imaging = device_->serviceAddresses().imaging;
        // Without an imaging service the focus setting is stored but not sent, and the batch still
        // counts as successful.
        if (focus != batch.values().end() && !imaging.address.empty())
            result = applyFocusModeSetting(boost::any_cast<bool>(focus->second), imaging.version);
    } catch (const boost::bad_any_cast& e) {
        // A value of the wrong type ends the batch with ERR_INTERNAL, but steps already taken stay
        // in effect: with a bad autoFocus value, the parameters and the preset mode have been
        // updated by then.
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::TelemetryChannel::doApplySettings")
            << " bad_any_cast in " << e.what();
        result = QRN8::ERR_INTERNAL;
    } catch (const std::exception& e) {
        // A call the Destroy cut is no failure.
        QRN8_LOG_AS(logger(), shared_->calls->aborted() ? QRN8::LOG_LEVEL_DEBUG : QRN8::LOG_LEVEL_ERROR,
                    "OnvifUtil::TelemetryChannel::doApplySettings")
            << " std::exception in " << e.what();
        result = QRN8::ERR_INTERNAL;
    }
    // The last step: a host may destroy the channel inside it.
    batch.finish(result);
}

} // namespace OnvifUtil
