// The PTZ channel of an ONVIF device: moves, absolute positions, presets, tours and auxiliary commands over the PTZ
// service, focus and iris over the imaging service. Every limit comes from the driver description; the channel
// asks the device nothing at creation.
//
// Threading: host operations run on the caller's thread, one binding each, and block for their SOAP calls. The
// settings batch and the focus restore run on the device's I/O thread under a shared state that Destroy closes,
// so neither reaches a destroyed channel. The preset mode, the auxiliary table, the last direct position and the
// tour token sit under one channel mutex and are read as copies; FocusAuto and its restore take turns on a focus
// mutex.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "ConnectionInfo.h"
#include "DriverInfo.h"
#include "LoggerHelper.h"
#include "SimpleAdjuster.h"
#include "TelemetryBase.h"

struct soap;
class PTZBinding;
class _tptz2__GetPresetToursResponse;
class SoapWrapper;
class tt__PTZPreset;
namespace OnvifUtil {
class CallGroup;
} // namespace OnvifUtil
class tt__PTZVector;
class tt__ImagingOptions20;
class tt__ImagingSettings20;

namespace OnvifUtil {

class CommonDevice;

// One request each, ver10 for PTZ version 1 and ver20 otherwise; 0 or the framework code of the failure (logged at
// INFO). Nothing is thrown for a SOAP failure. An axis of zero velocity is left out of ContinuousMove.
long ptzMoveContinuous(PTZBinding& binding, std::string profileToken, float pan, float tilt, float zoom, int version);
long ptzMoveDiscrete(PTZBinding& binding, std::string profileToken, float pan, float tilt, float zoom, int version);
long ptzStop(PTZBinding& binding, std::string profileToken, bool panTilt, bool zoom, int version);

// The token of the first preset of that exact name that carries one; empty when none.
std::string findPresetTokenByName(const std::vector<tt__PTZPreset*>& presets, const std::string& name);

// Position mask bits of the absolute interface.
constexpr int PTZ_MASK_PAN = 4;
constexpr int PTZ_MASK_TILT = 2;
constexpr int PTZ_MASK_ZOOM = 1;

class TelemetryChannel : public QRN8::Utility::TelemetryBase,
                         public QRN8::GDRV::IAbsoluteTelemetry,
                         public QRN8::Utility::SimpleAdjuster,
                         public QRN8::LoggerOwner {
public:
    // What the driver description gives the channel; 0 where it gives nothing.
    struct Limits {
        int panSpeed = 0, tiltSpeed = 0, zoomSpeed = 0, zoomStep = 0, focusSpeed = 0, presetCount = 0;
        int panStep = 0, tiltStep = 0, focusStep = 0, irisStep = 0, tourCount = 0;
        bool supportsDirectMove = false, supportsDirectZoom = false;
        int directPanMinPosition = 0, directPanMaxPosition = 0, directTiltMinPosition = 0, directTiltMaxPosition = 0;
        int directZoomMinPosition = 0, directZoomMaxPosition = 0, directMoveSpeed = 0, directZoomSpeed = 0;
    };
    struct Position {
        int pan = 0, tilt = 0, zoom = 0;
        bool operator==(const Position& o) const { return pan == o.pan && tilt == o.tilt && zoom == o.zoom; }
    };
    // Reads the options and the current settings, answers 0 when the settings are to be written.
    using ImagingAdjust = std::function<long(const tt__ImagingOptions20&, tt__ImagingSettings20&)>;

    TelemetryChannel(unsigned int channelIndex, CommonDevice* device,
                     std::chrono::milliseconds focusRestore = std::chrono::seconds(5));
    ~TelemetryChannel() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Destroy() override;

    long MoveContinuous(int panSpeed, int tiltSpeed) override;
    long MoveDiscrete(int panStep, unsigned int panSpeed, int tiltStep, unsigned int tiltSpeed) override;
    long ZoomContinuous(int speed) override;
    long ZoomDiscrete(int step, unsigned int speed) override;
    long FocusContinuous(int speed) override;
    long FocusDiscrete(int step, unsigned int speed) override;
    long FocusAuto() override;
    long IrisDiscrete(int step, unsigned int speed) override;
    long GoPreset(unsigned int preset, unsigned int speed) override;
    long PlayTour(unsigned int tour) override;
    long StopTour() override;

    long SetPreset(unsigned int preset) override;
    long ClearPreset(unsigned int preset) override;
    long StartFillTour(unsigned int tour) override;
    long SetPoint(unsigned int tour, unsigned int preset, unsigned int speed, unsigned int dwellTime) override;

    long AbsoluteMoveEx(int panPosition, unsigned int panSpeed, int tiltPosition, unsigned int tiltSpeed,
                        int zoomPosition, unsigned int zoomSpeed, int mask) override;
    long GetPositionParams(int* panPosition, int* tiltPosition, int* zoomPosition, int* mask) override;

    void ApplySettings(QRN8::IAsyncActionHandler* handler) override;

    // Switches the device's auto-focus mode (0 AUTO, 1 MANUAL) after reading the mode it had; a set error (a
    // cancelled restore) changes nothing and answers 1. Every failure answers 1.
    long setFocuseMode(int mode, const boost::system::error_code& error);
    // The imaging round trip in ver10 and in ver20; failed calls throw boost::system::system_error.
    long applyImagingSettings(const ImagingAdjust& adjust);
    long applyImaging2Settings(const ImagingAdjust& adjust);

    const Limits& limits() const { return limits_; }
    std::string useCommonPresets() const;
    // The bound preset numbers and their command texts.
    std::map<int, std::string> auxiliaryCommands() const;
    int focusMode() const;

private:
    // What the posted batch and the focus restore hold: they run under the lock and only while alive.
    struct Shared {
        boost::recursive_mutex lock;
        bool alive = true;
        TelemetryChannel* channel = nullptr;
        // Their SOAP calls, which Destroy cuts rather than waits for.
        std::shared_ptr<CallGroup> calls;
    };

    template <class Binding>
    std::unique_ptr<Binding> makeBinding(const std::string& address, const QRN8::asio::ConnectionInfoPtr& connection);
    std::unique_ptr<SoapWrapper> plainImagingBinding(const QRN8::asio::ConnectionInfoPtr& connection);
    std::string profileToken() const;
    std::string videoSourceToken() const;
    int checkErrorAndLog(SoapWrapper& binding, const std::string& text);
    void dropLastDirectPosition();
    // How a command logs: the channel's own logger with bare texts, or the module logger with "OnvifUtil" ahead
    // of each text; the line for a missing connection differs between commands.
    struct Voice {
        QRN8::ILogger* log;
        const char* head;
        const char* missText;
        const char* emptyPtz;
    };
    Voice ownVoice(const char* missText);
    static Voice moduleVoice();
    // The helpers below log under the caller's name (its __PRETTY_FUNCTION__), as if the caller had logged.
    // The device's connection; a miss logs the voice's missText at WARNING.
    QRN8::asio::ConnectionInfoPtr resolveConnection(const char* caller, const Voice& voice);
    // What an exception out of a command gives: a DEBUG line and ERR_IMPOSSIBLE_REQUEST.
    static long impossibleRequest(const char* caller, const Voice& voice, const std::exception& error);
    // The frame of a PTZ move: an argument out of range (an ERROR with rangeText, ERR_OUT_OF_RANGE), the
    // connection (ERR_INVALID_STATE), an empty PTZ service address (an ERROR, ERR_INVALID_PARAMETERS), a binding
    // to it, and call(binding, address) inside the exception guard of impossibleRequest.
    template <class Call>
    long ptzCommand(const char* caller, const Voice& voice, bool outOfRange, const char* rangeText, Call call);
    // The frame the other commands share: the connection (ERR_INVALID_STATE) and call(connection, where) inside
    // the exception guard of impossibleRequest; where is the caller's name for the lines call writes itself.
    template <class Call> long guardedCommand(const char* caller, const Voice& voice, Call call);
    // The frame of the absolute interface: the connection (ERR_INVALID_STATE), an empty PTZ service address (an
    // ERROR, noService), a binding to it, and call(binding, version, profile) under a guard whose ERROR lines carry
    // the profile; all under the caller's name.
    template <class Call> long positionCommand(const char* caller, long noService, Call call);

    void initAuxiliaryCommands();
    bool addCommand(const std::string& name);
    long callAuxiliaryCommands(const std::string& text, const QRN8::asio::ConnectionInfoPtr& connection);
    // The bound text of the number, when there is one.
    std::optional<std::string> auxiliaryText(int preset) const;

    void doApplySettings();
    long applyFocusModeSetting(bool autoFocus, int version);

    long requestPresets(PTZBinding& binding, std::vector<tt__PTZPreset*>& presets);
    std::string getPresetsToken(PTZBinding& binding, unsigned int preset);
    long setPreset(unsigned int preset);
    long operateTour(bool start, unsigned int tour);
    // Tours need the second PTZ service and, when checkRange is set, a tour the device has.
    long tourRefusal(const char* caller, int version, bool checkRange, unsigned int tour);
    long requestPresetTours(const char* caller, PTZBinding& binding, const std::string& profile,
                            _tptz2__GetPresetToursResponse& tours);

    long requestPosition(int* pan, int* tilt, int* zoom, int* mask);
    void fillDirectPosition(::soap* context, tt__PTZVector& vector, int pan, int tilt, int zoom, int mask);
    void readDirectPosition(const tt__PTZVector& vector, int* pan, int* tilt, int* zoom, int* mask) const;
    std::string directPositionSpace() const;

    CommonDevice* device_;
    const unsigned int channelIndex_;
    const QRN8::GDRV::PropertyMap* description_ = nullptr;
    Limits limits_;

    mutable std::mutex stateLock_;
    std::optional<Position> lastDirectPosition_;
    std::string tourToken_;
    std::string useCommonPresets_ = "no";
    std::map<int, std::string> commandByPreset_;
    std::map<std::string, int> presetByCommand_;

    mutable std::mutex focusLock_;
    int focusMode_ = 0;
    const std::chrono::milliseconds focusRestore_;
    boost::asio::steady_timer focusTimer_;
    std::shared_ptr<Shared> shared_;
};

} // namespace OnvifUtil
