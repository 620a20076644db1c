// The video channel's settings: which device fields a changed parameter
// becomes, the at most three requests of one application sent one after the
// other, and the detour a change of TV standard takes first. Everything after
// the posted step runs on the stream's I/O context; a completion that comes
// after the channel went finds it gone and does nothing, its batch answered
// by the destructor.
#include "dynacolor/VideoSource.h"

#include <algorithm>
#include <deque>
#include <map>
#include <stdexcept>

#include <boost/any.hpp>
#include <boost/asio/steady_timer.hpp>

#include "AsyncHttp.h"
#include "CodecHelpers.h"
#include "ErrorCodes.h"
#include "dynacolor/CgiRequest.h"
#include "dynacolor/DescriptionTexts.h"
#include "dynacolor/Device.h"
#include "dynacolor/ResolutionSelector.h"
#include "dynacolor/SourceSupport.h"
#include "dynacolor/TVSystemConfig.h"

namespace Dynacolor {

namespace {

// A refused connection is tried again at most this many times; then the refusal is the outcome.
constexpr unsigned MAX_REFUSALS = 12;

std::string group(const std::string& codec, bool merged) {
    if (codec == "h264")
        return "H264";
    if (codec == "h264_2")
        return merged ? "H264" : "H264_2";
    if (codec == "h265")
        return "H265";
    if (codec == "mpeg4")
        return "Mpeg4";
    if (codec == "mjpeg")
        return "mjpeg";
    return "Mjpeg";
}

std::string merged(const std::string& codec, bool flag) {
    return flag && codec == "h264_2" ? std::string("h264") : codec;
}

int intOf(const boost::any& value) {
    return boost::any_cast<int>(value);
}

std::string textOf(const boost::any& value) {
    return boost::any_cast<std::string>(value);
}

const int* intIf(const boost::any& value) {
    return boost::any_cast<int>(&value);
}

const std::string* textIf(const boost::any& value) {
    return boost::any_cast<std::string>(&value);
}

struct SensorRow {
    const char* parameter;
    bool integer;
    const char* field;
};

const SensorRow SENSOR_FIRST[] = {
    {"brightness", true, ".Sensor.Brightness"},
    {"sharpness", true, ".Sensor.Sharpness"},
    {"contrast", true, ".Sensor.Contrast"},
    {"saturation", true, ".Sensor.ColorLevel"},
    {"hue", true, ".Sensor.Hue"},
    {"ev", true, ".Sensor.EV"},
};

const SensorRow SENSOR_SECOND[] = {
    {"maxShutterGain", true, ".Sensor.Exposure.MaxShutterGain"},
    {"exposureValue", true, ".Sensor.Exposure.Value"},
    {"exposureManualPresetIris", true, ".Sensor.Exposure.ManualPreset.Iris"},
    {"exposureManualPresetGain", true, ".Sensor.Exposure.ManualPreset.AGCGain"},
    {"exposureManualPresetShutter", false, ".Sensor.Exposure.ManualPreset.Shutter"},
    {"wdrMultipleShutterMode", false, ".Sensor.Exposure.Multipleshutter.Mode"},
    {"WDR", false, ".Sensor.Wdr"},
    {"shutterWdr", false, ".Sensor.ShutterWdr"},
    {"noiseReduction", false, ".Sensor.NoiseReduction"},
    {"BLC", false, ".Sensor.Backlight"},
    {"exposureCompensation", true, ".Sensor.Expcomp"},
    {"digitalZoom", true, ".Sensor.Digitalzoom"},
    {"digitalZoomToogle", false, ".Sensor.Digitalzoom"},
    {"imageFreeze", false, ".Sensor.Freeze"},
    {"imageFlip", false, ".Sensor.Flip"},
    {"2DNR", false, ".Sensor.2DNR"},
    {"3DNR", false, ".Sensor.3DNR"},
    {"colorNR", false, ".Sensor.SPQCBCRNR"},
    {"imageMirror", false, ".Sensor.Inverse"},
    {"autoCalibration", false, ".Sensor.AutoCalibration"},
    {"speedByZoom", false, ".Sensor.SpeedByZoom"},
    {"focusMode", false, ".Sensor.AbsZoom.FocusMode"},
    {"dayNightMode", false, ".Sensor.ICR"},
    {"dis", false, ".Sensor.DIS"},
};

// Rows 14 to 23: one text field each, the field name with "%" for the video source.
struct TextRow {
    const char* parameter;
    bool integer;
    const char* before;
    const char* after;
};

const TextRow TAIL_ROWS[] = {
    {"imageRotate", false, "Image.I", ".Appearance.Rotation"},
    {"deinterlace", false, "Image.I", ".Appearance.Deinterlace"},
    {"irMode", false, "IR.Mode", nullptr},
    {"dayModeThreshold", true, "IR.Threshold.DayMode", nullptr},
    {"nightModeThreshold", true, "IR.Threshold.NightMode", nullptr},
    {"irLightCompensation", false, "IR.LightCompensation", nullptr},
    {"irTrigger", false, "IR.ICRTriggerAF", nullptr},
    {"ledMode", false, "LED.Mode", nullptr},
    {"osdEnable", false, "PTZ.OSD.Enabled", nullptr},
    {"fisheyeCorrection", false, "Fisheye.F", ".Correction"},
};

// The maximum frame rate of each TV-system code.
const std::map<int, unsigned>& maxFpsTable() {
    static const std::map<int, unsigned> table{{0, 30}, {1, 25}, {2, 60}, {3, 50}};
    return table;
}

bool isTrailingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

// One application's queue of paths, with its item and the refusals so far.
struct VideoSource::SettingsRun {
    QRN8::Utility::ParameterBatch item;
    std::deque<std::string> queue;
    unsigned refusals = 0;
    // The stream needs a new session once the camera took every request.
    bool restart = false;
};

namespace {

// Runs step on the channel while it lives.
template <class Life, class Step> void withChannel(const std::shared_ptr<Life>& life, Step step) {
    std::lock_guard<std::mutex> guard(life->lock);
    if (life->self)
        step(*life->self);
}

} // namespace

void VideoSource::setSettingsTimings(std::chrono::milliseconds retry, std::chrono::milliseconds settling) {
    retryDelay_ = retry;
    settlingTime_ = settling;
}

ResolutionEntry VideoSource::resolutionText(const std::string& codec, const std::string& resolution) {
    if (resolutionSelector_)
        return device()->deviceTraits().getResolutionUrlBySelector(*resolutionSelector_, this, restrictions_);
    const QRN8::GDRV::DeviceInfo* type = device()->deviceType();
    if (type && channel() < type->videoSources.size() && type->videoSources[channel()].id == "video_source_060") {
        // Without a "resolution" of its own the channel's place takes its stream's default, never an empty one.
        const std::string own = resolution.empty() ? getDefaultResolutionFromStreaming(streamIndex()) : resolution;
        const std::string first = codec == "jpeg" ? own : own == "vga" ? "vga" : "quadvga";
        const std::string second = codec == "mpeg4" ? own : "vga";
        return ResolutionEntry{first + "," + second};
    }
    return device()->deviceTraits().getResolutionUrl(*this);
}

VideoSource::SettingsPlan VideoSource::composeSettings(const QRN8::Utility::ParameterMap& changed, bool allStreams) {
    SettingsPlan plan;
    plan.restart = QRN8::Utility::parametersRequireRTSPClientReconnect(changed);
    const std::string root = device()->deviceTraits().cgiRoot;
    const std::string S = std::to_string(channel());
    const std::string N = std::to_string(streamIndex());
    const bool SG = device()->usesStreamParameterGroups();
    const std::string codec = QRN8::Utility::getCodecValue(params(), device()->driverInfo(), "");
    auto has = [&changed](const char* name) { return changed.count(name) != 0; };
    auto value = [&changed](const char* name) -> const boost::any& { return changed.at(name); };
    auto persistent = [this](const char* name) { return params().getPersistentParam(name); };
    const std::string stream = "Image.I" + S + ".Appearance.Stream.S" + N + ".";
    auto appearance = [&](const std::string& c) {
        return SG ? stream : "Image.I" + S + ".Appearance." + group(c, false);
    };
    // Rows 10 and 13's shutter texts hold one part per TV standard.
    auto converted = [&](const std::string& text) {
        const boost::any standard = persistent("tvStandard");
        const std::string* name = textIf(standard);
        return name && !name->empty() ? getSubStringFromTVStandard(text, *name, logger()) : text;
    };
    auto sensor = [&](UpdateRequest& request, const SensorRow& row) {
        if (!has(row.parameter))
            return;
        const boost::any& v = value(row.parameter);
        std::string text = row.integer ? std::to_string(intOf(v)) : textOf(v);
        if (std::string(row.parameter) == "exposureManualPresetShutter")
            text = converted(text);
        request.add("ImageSource.I" + S + row.field, text);
    };

    UpdateRequest update(root);
    if (has("resolution") || has("codec")) {
        const boost::any stored = persistent("resolution");
        const std::string resolution = stored.empty() ? std::string() : textOf(stored);
        if (SG) {
            // What the host did not set is not written: the camera keeps its own.
            if (!resolution.empty())
                update.add(stream + "Resolution", resolution);
            if (!codec.empty())
                update.add(stream + "EncodeType", codec);
        } else {
            const ResolutionEntry entry = resolutionText(codec, resolution);
            if (entry.refusal) {
                plan.refusal = entry.refusal;
                return plan;
            }
            update.add("Image.I" + S + ".Appearance.Resolution", entry.text);
        }
        plan.restart = true;
    }
    if ((has("codec") || has("bitrateControl")) && codec != "jpeg") {
        const boost::any mode = persistent("bitrateControl");
        if (!mode.empty()) {
            if (SG)
                update.add(stream + "RateControl.Mode", textOf(mode));
            else
                update.add("Image.I" + S + ".RateControl." + group(codec, false) + "Mode", textOf(mode));
        }
    }
    if (allStreams)
        for (int i = 1; i <= 3; ++i)
            update.add("Image.I" + S + ".Appearance.Stream.S" + std::to_string(i) + ".Enabled", "yes");
    if (has("quality")) {
        const bool qfactor = (useQfactor_ || SG) && (codec == "mjpeg" || codec == "jpeg");
        update.add(appearance(merged(codec, useH264Compression_)) + (qfactor ? "Qfactor" : "Compression"),
                   std::to_string(intOf(value("quality"))));
    }
    if (has("bitRate"))
        update.add(appearance(codec) + "Bitrate", std::to_string(intOf(value("bitRate"))));
    if (has("keyFrameInterval") && codec != "jpeg")
        update.add(appearance(codec) + "VideoKeyFrameInterval", std::to_string(intOf(value("keyFrameInterval"))));
    if (has("profile"))
        update.add(appearance(codec) + "Profile", textOf(value("profile")));
    const std::string skipCodec = merged(codec, useH264FrameSkip_);
    if (has("fps") && (useFramerate_ || SG)) {
        const std::string fps = std::to_string(intOf(value("fps")));
        if (SG)
            update.add(stream + "Framerate", fps);
        else
            update.add("Framerate." + group(skipCodec, false), fps);
    } else if (has("codec") || has("fps")) {
        const boost::any stored = persistent("fps");
        if (!stored.empty()) {
            const int fps = intOf(stored);
            const int skip = settingsStrategy_->getFrameSkip(fps);
            if (skip == -1)
                QRN8_LOG_INFO(logger()) << " Dynacolor: failed to convert fps " << fps << " to frame skip";
            else
                update.add("Frameskip." + group(skipCodec, substitutionFps_), std::to_string(skip));
        }
    }
    if (has("minShutterSpeed"))
        update.add("ImageSource.I" + S + ".Sensor.Exposure.MinShutterSpeed",
                   converted(textOf(value("minShutterSpeed"))));
    for (const SensorRow& row : SENSOR_FIRST)
        sensor(update, row);
    if (has("whiteBalance") || has("redGain") || has("blueGain")) {
        const boost::any balance = persistent("whiteBalance");
        if (const std::string* mode = textIf(balance)) {
            update.add("ImageSource.I" + S + ".Sensor.WhiteBalance", *mode);
            if (*mode == "manual") {
                const boost::any red = persistent("redGain");
                if (const int* gain = intIf(red))
                    update.add("ImageSource.I" + S + ".Sensor.WhiteBalance.Rgain", std::to_string(*gain));
                const boost::any blue = persistent("blueGain");
                if (const int* gain = intIf(blue))
                    update.add("ImageSource.I" + S + ".Sensor.WhiteBalance.Bgain", std::to_string(*gain));
            }
        }
    }
    for (const SensorRow& row : SENSOR_SECOND)
        sensor(update, row);
    for (const TextRow& row : TAIL_ROWS) {
        if (!has(row.parameter))
            continue;
        const boost::any& v = value(row.parameter);
        const std::string name = row.after ? row.before + S + row.after : std::string(row.before);
        update.add(name, row.integer ? std::to_string(intOf(v)) : textOf(v));
    }
    tvSystemConfig_->applyExposureParams(changed, update, allStreams);
    if (!update.empty())
        plan.paths.push_back(update.path());

    if (has("encodingPriority")) {
        const std::string quality = std::to_string(intOf(value("encodingPriority")));
        if (codec == "h264")
            plan.paths.push_back(root + "/encoding_priority.cgi?stream=1&quality=" + quality);
        else if (codec == "h264_2")
            plan.paths.push_back(root + "/encoding_priority.cgi?stream=2&quality=" + quality);
    }
    if (has("stabilizer"))
        plan.paths.push_back(root + "/camctrl.cgi?stabilizer_choice=" + std::to_string(intOf(value("stabilizer"))));
    return plan;
}

// A blocked batch is answered before it is merged, so nothing of it is stored. The others wait for the device's
// turn: two channels editing the camera's one entry at once would each write back the other's old place.
void VideoSource::applySettings() {
    QRN8::Utility::BatchAnswer taken = params().takeBatch(static_cast<QRN8::IAsyncAdjuster*>(this));
    if (!taken || processBlockingConfiguration(taken))
        return;
    // The steps below carry the values; the answer stays here until finishSettings or the destructor.
    const QRN8::Utility::ParameterBatch item = taken.batch();
    {
        std::lock_guard<std::mutex> guard(settingsLife_->heldLock);
        settingsLife_->held.push_back(SettingsLife::Held{std::move(taken), {}, nullptr});
    }
    std::shared_ptr<SettingsLife> life = settingsLife_;
    device()->deviceTraits().queueSettings(getRtspStream().service(), [life, item](std::shared_ptr<SettingsTurn> turn) {
        withChannel(life, [&](VideoSource& self) { self.startSettings(item, std::move(turn)); });
    });
}

// The values are stored for the steps that read them (the stream's path, the other channels' entries) and put back
// by finishSettings when the camera does not take them.
void VideoSource::startSettings(QRN8::Utility::ParameterBatch item, std::shared_ptr<SettingsTurn> turn) {
    {
        std::lock_guard<std::mutex> guard(settingsLife_->heldLock);
        auto held = std::find_if(settingsLife_->held.begin(), settingsLife_->held.end(),
                                 [&](const SettingsLife::Held& entry) { return entry.answer.batch() == item; });
        if (held == settingsLife_->held.end())
            return;
        held->turn = std::move(turn);
        held->before = storeBatch(params(), item->first);
    }
    if (needsCameraResolutions(item->first))
        readCameraResolutions(item);
    else
        applyTakenSettings(item);
}

void VideoSource::applyTakenSettings(QRN8::Utility::ParameterBatch item) {
    auto standard = item->first.find("tvStandard");
    if (standard == item->first.end()) {
        applyAllSettings(item, false);
        return;
    }
    const std::string* text = textIf(standard->second);
    if (!text) {
        QRN8_LOG_ERROR(logger()) << " Dynacolor, failed to apply parameters, internal error: "
                                 << boost::bad_any_cast().what();
        finishSettings(item, QRN8::ERR_INTERNAL);
        return;
    }
    switchTVStandard(item, *text);
}

bool VideoSource::needsCameraResolutions(const QRN8::Utility::ParameterMap& changed) {
    if (!changed.count("resolution") && !changed.count("codec"))
        return false;
    if (device()->usesStreamParameterGroups())
        return false;
    const QRN8::GDRV::DeviceInfo* type = device()->deviceType();
    return !(type && channel() < type->videoSources.size() && type->videoSources[channel()].id == "video_source_060");
}

// "root.Image.I<S>.Appearance.Resolution=" a "," b ...; a read that fails, or a list without the entry, writes
// nothing and answers the failure: the camera's other places are not known.
void VideoSource::readCameraResolutions(QRN8::Utility::ParameterBatch item) {
    const std::string S = std::to_string(channel());
    std::shared_ptr<SettingsLife> life = settingsLife_;
    QRN8::http::asyncGetEx(
        device()->getConnectionInfo(),
        device()->deviceTraits().cgiRoot + "/admin/param.cgi?action=list&group=Image.I" + S + ".Appearance",
        getRtspStream().service(), 0,
        [life, item, S](const boost::system::error_code& error, const std::vector<char>& body,
                        const QRN8::http::HttpResponse& response) {
            withChannel(life, [&](VideoSource& self) {
                const std::string key = "root.Image.I" + S + ".Appearance.Resolution=";
                const std::string text(body.begin(), std::find(body.begin(), body.end(), '\0'));
                std::size_t at = 0;
                while ((at = text.find(key, at)) != std::string::npos && at != 0 && text[at - 1] != '\n')
                    at += key.size();
                long failure = readOutcome(error, response);
                if (!failure && at == std::string::npos)
                    failure = QRN8::ERR_GENERAL;
                if (failure) {
                    QRN8_LOG_WARNING(self.logger())
                        << " Dynacolor: the camera's resolutions could not be read, nothing is written (" << failure
                        << ")";
                    self.finishSettings(item, failure);
                    return;
                }
                std::vector<std::string> entries;
                std::size_t end = text.find_first_of("\r\n", at);
                std::string entry =
                    text.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
                for (std::size_t from = 0;;) {
                    const std::size_t comma = entry.find(',', from);
                    entries.push_back(entry.substr(from, comma == std::string::npos ? comma : comma - from));
                    if (comma == std::string::npos)
                        break;
                    from = comma + 1;
                }
                self.device()->deviceTraits().setCameraResolutions(self.channel(), std::move(entries));
                self.applyTakenSettings(item);
            });
        },
        nullptr);
}

// Answers the batch unless the destructor did; a value counts as the camera's only once the camera took it, so a
// failed batch puts the stored values back and the same values applied again are sent. The device's turn passes
// on after the answer.
void VideoSource::finishSettings(const QRN8::Utility::ParameterBatch& item, long code) {
    SettingsLife::Held entry;
    {
        std::lock_guard<std::mutex> guard(settingsLife_->heldLock);
        std::vector<SettingsLife::Held>& held = settingsLife_->held;
        auto found = std::find_if(held.begin(), held.end(),
                                  [&](const SettingsLife::Held& h) { return h.answer.batch() == item; });
        if (found == held.end())
            return;
        entry = std::move(*found);
        held.erase(found);
        if (code)
            restoreValues(params(), entry.before);
    }
    // A session that came up meanwhile on the path of a value now put back goes back to the stored one.
    if (code && sessionPathDiffers())
        getRtspStream().restart(boost::posix_time::neg_infin);
    entry.answer.finish(code);
}

void VideoSource::applyAllSettings(QRN8::Utility::ParameterBatch item, bool allStreams) {
    SettingsPlan plan;
    try {
        plan = composeSettings(item->first, allStreams);
    } catch (const std::exception& error) {
        QRN8_LOG_ERROR(logger()) << " Dynacolor, failed to apply parameters, internal error: " << error.what();
        finishSettings(item, QRN8::ERR_INTERNAL);
        return;
    }
    if (plan.refusal) {
        // An unknown type has said so in its own ERROR line.
        if (plan.refusal == ERR_REFUSED_COMBINATION)
            QRN8_LOG_WARNING(logger()) << " Dynacolor: the camera cannot stream this stream's codec and resolution "
                                          "beside the others, nothing is written ("
                                       << plan.refusal << ")";
        finishSettings(item, plan.refusal);
        return;
    }
    auto run = std::make_shared<SettingsRun>();
    run->item = std::move(item);
    run->queue.assign(plan.paths.begin(), plan.paths.end());
    run->restart = plan.restart;
    sendRequests(run, boost::system::error_code());
}

void VideoSource::sendRequests(std::shared_ptr<SettingsRun> run, const boost::system::error_code& result) {
    if (run->queue.empty()) {
        // Only now: a session started before the camera answered would stream what it may refuse.
        if (run->restart)
            getRtspStream().restart(boost::posix_time::neg_infin);
        finishSettings(run->item, QRN8::Utility::translateSystemError(result));
        return;
    }
    if (result == boost::asio::error::operation_aborted) {
        QRN8_LOG_ERROR(logger()) << " Apply settings failed: " << result.message();
        finishSettings(run->item, QRN8::Utility::translateSystemError(result));
        return;
    }
    boost::asio::io_context* context = &getRtspStream().service();
    std::shared_ptr<SettingsLife> life = settingsLife_;
    QRN8::http::asyncGetEx(
        device()->getConnectionInfo(), run->queue.front(), *context, 0,
        [life, run, context](const boost::system::error_code& error, const std::vector<char>&,
                             const QRN8::http::HttpResponse&) {
            withChannel(life, [&](VideoSource& self) {
                if (!error) {
                    run->queue.pop_front();
                    self.sendRequests(run, boost::system::error_code());
                    return;
                }
                QRN8_LOG_DEBUG(self.logger()) << " Error during sending request: " << error.message() << ", "
                                              << error.category().name() << ", " << error.value();
                if (error == boost::asio::error::connection_refused && run->refusals < MAX_REFUSALS) {
                    ++run->refusals;
                    auto timer = std::make_shared<boost::asio::steady_timer>(*context, self.retryDelay_);
                    timer->async_wait([life, run, timer](const boost::system::error_code& waited) {
                        withChannel(life, [&](VideoSource& again) { again.sendRequests(run, waited); });
                    });
                    return;
                }
                self.finishSettings(run->item, QRN8::Utility::translateSystemError(error));
            });
        },
        nullptr);
}

void VideoSource::switchTVStandard(QRN8::Utility::ParameterBatch item, const std::string& standard) {
    const std::string group = "ImageSource.I" + std::to_string(channel()) + ".Video.DetectedType";
    std::shared_ptr<SettingsLife> life = settingsLife_;
    QRN8::http::asyncGetEx(
        device()->getConnectionInfo(), device()->deviceTraits().cgiRoot + "/admin/param.cgi?action=list&group=" + group,
        getRtspStream().service(), 0,
        [life, item, standard](const boost::system::error_code& error, const std::vector<char>& body,
                               const QRN8::http::HttpResponse&) {
            withChannel(life, [&](VideoSource& self) { self.handleTVSInfo(item, standard, error, body); });
        },
        nullptr);
}

// The detected type runs to the end of its line, trailing white space cut: "pal\r" is "pal".
void VideoSource::handleTVSInfo(QRN8::Utility::ParameterBatch item, const std::string& standard,
                                const boost::system::error_code& error, const std::vector<char>& body) {
    // Without the detected type nothing is switched and nothing else written: the batch answers the failure.
    if (error) {
        QRN8_LOG_ERROR(logger()) << " Dynacolor: " << error.message();
        finishSettings(item, QRN8::Utility::translateSystemError(error));
        return;
    }
    if (body.empty()) {
        QRN8_LOG_ERROR(logger()) << " Dynacolor: bad response while tried to get device TVS info";
        finishSettings(item, QRN8::ERR_GENERAL);
        return;
    }
    const std::string key = "ImageSource.I" + std::to_string(channel()) + ".Video.DetectedType=";
    std::string detected = findValue(body, key, ValueClass::LineEnd).value_or(std::string());
    while (!detected.empty() && isTrailingSpace(detected.back()))
        detected.pop_back();
    if (detected == standard) {
        applyAllSettings(item, false);
        return;
    }
    const int code = tvSystemConfig_->getTvSystemValue(standard);
    if (code == -1) {
        QRN8_LOG_ERROR(logger()) << " Dynacolor: tv standard isn't applied. Can't find tv system value for tvStandard: "
                                 << standard;
        applyAllSettings(item, false);
        return;
    }
    if (checkTVStandard_) {
        std::shared_ptr<SettingsLife> life = settingsLife_;
        QRN8::http::asyncGetEx(
            device()->getConnectionInfo(),
            device()->deviceTraits().cgiRoot + "/admin/param.cgi?action=list&group=Image.I" +
                std::to_string(channel()) + ".RateControl.MaxFPS",
            getRtspStream().service(), 0,
            [life, item, code](const boost::system::error_code&, const std::vector<char>& reply,
                               const QRN8::http::HttpResponse& response) {
                withChannel(life, [&](VideoSource& self) { self.handleCheckTVS(item, code, reply, response); });
            },
            nullptr);
        return;
    }
    sendTvSystem(item, code);
    getRtspStream().restart(boost::posix_time::neg_infin);
}

void VideoSource::handleCheckTVS(QRN8::Utility::ParameterBatch item, int code, const std::vector<char>& body,
                                 const QRN8::http::HttpResponse& response) {
    if (!QRN8::http::isSuccessStatus(response.code()))
        QRN8_LOG_ERROR(logger()) << " Dynacolor: http response error: " << response.reason();
    if (body.empty()) {
        QRN8_LOG_ERROR(logger()) << " Dynacolor: http data is empty";
        sendTvSystem(item, code);
        return;
    }
    try {
        const std::vector<char> head(body.begin(), body.end() - 1);
        const boost::optional<std::string> digits = findValue(head, "MaxFPS=", ValueClass::Digits);
        if (!digits) {
            QRN8_LOG_WARNING(logger()) << " Dynacolor: Unable to get the max fps.";
            sendTvSystem(item, code);
            return;
        }
        const unsigned long maximum = std::stoul(*digits);
        auto known = maxFpsTable().find(code);
        if (known != maxFpsTable().end() && known->second == maximum) {
            waitSettling(item);
            return;
        }
    } catch (const std::exception& error) {
        QRN8_LOG_INFO(logger()) << " Dynacolor: unexpected exception while getting the max fps: " << error.what();
    }
    sendTvSystem(item, code);
}

void VideoSource::sendTvSystem(QRN8::Utility::ParameterBatch item, int code) {
    std::shared_ptr<SettingsLife> life = settingsLife_;
    QRN8::http::asyncGetEx(
        device()->getConnectionInfo(),
        device()->deviceTraits().cgiRoot + "/tvsystem.cgi?tvsystem=" + std::to_string(code), getRtspStream().service(),
        0,
        [life, item](const boost::system::error_code& error, const std::vector<char>&,
                     const QRN8::http::HttpResponse&) {
            withChannel(life, [&](VideoSource& self) {
                // A refused switch changed nothing to settle: the batch answers it, nothing else is written.
                if (error) {
                    QRN8_LOG_WARNING(self.logger()) << " Dynacolor: the TV standard switch failed: " << error.message()
                                                    << ", " << error.category().name() << ", " << error.value();
                    self.finishSettings(item, QRN8::Utility::translateSystemError(error));
                    return;
                }
                self.waitSettling(item);
            });
        },
        nullptr);
}

void VideoSource::waitSettling(QRN8::Utility::ParameterBatch item) {
    auto timer = std::make_shared<boost::asio::steady_timer>(getRtspStream().service(), settlingTime_);
    std::shared_ptr<SettingsLife> life = settingsLife_;
    timer->async_wait([life, item, timer](const boost::system::error_code& error) {
        withChannel(life, [&](VideoSource& self) {
            if (error && error != boost::asio::error::operation_aborted) {
                QRN8_LOG_ERROR(self.logger()) << " Dynacolor: Apply settings failed: " << error.message();
                self.finishSettings(item, QRN8::Utility::translateSystemError(error));
                return;
            }
            self.applyAllSettings(item, true);
        });
    });
}

} // namespace Dynacolor
