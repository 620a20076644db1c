// Encoder and image settings of a media source's channels: read the record,
// change what the batch names, write it back.
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include <boost/any.hpp>

#include "CodecHelpers.h"
#include "HCNetSDK.h"
#include "LoggerHelper.h"
#include "RTSPClient.h"
#include "hikvisionnvr/AudioSource.h"
#include "hikvisionnvr/Device.h"
#include "hikvisionnvr/MediaSource.h"
#include "hikvisionnvr/ModuleLog.h"
#include "hikvisionnvr/VideoSource.h"

namespace HikvisionNvr {

namespace {

const char* const VIDEO_FUNCTION = "HikvisionNvr::MediaSource::doApplyVideoSettings";
const char* const AUDIO_FUNCTION = "HikvisionNvr::MediaSource::doApplyAudioSettings";
const long ERR_UNREADABLE_RECORD = 512;

QRN8::ILogger* settingsLogger() {
    return moduleLogger();
}

const std::map<std::string, unsigned char>& videoCodecs() {
    static const std::map<std::string, unsigned char> table = {
        {"VNDR.0.6", 0}, {"H264", 1}, {"MPEG4", 2}, {"MJPEG", 7}};
    return table;
}

const std::map<std::string, unsigned char>& audioCodecs() {
    static const std::map<std::string, unsigned char> table = {{"a-law", 1}, {"u-law", 2}};
    return table;
}

// Searched in order: 25 and 30 both give code 0.
bool frameRateCode(int fps, std::uint32_t& code) {
    static const std::pair<int, std::uint32_t> table[] = {{25, 0},  {30, 0},  {1, 5},   {2, 6},   {4, 7},
                                                          {6, 8},   {8, 9},   {10, 10}, {12, 11}, {16, 12},
                                                          {20, 13}, {15, 14}, {18, 15}, {22, 16}};
    for (const auto& entry : table)
        if (entry.first == fps) {
            code = entry.second;
            return true;
        }
    return false;
}

bool readRecord(int login, unsigned command, int channel, void* record, unsigned size) {
    unsigned returned = 0;
    return NET_DVR_GetDVRConfig(login, command, channel, record, size, &returned) && returned >= 1;
}

int readIntParam(QRN8::Utility::ParametersContainer& params, const char* name) {
    const boost::any current = params.getPersistentParam(name);
    if (!current.empty())
        return boost::any_cast<int>(current);
    int value = 0;
    if (!params.getDefaultValue(name, value))
        throw std::runtime_error(std::string("Parameter - ") + name + " not found.");
    params.setPersistentParam(name, value);
    return value;
}

// A signed decimal integer, all of the text.
int parseResolution(const std::string& text) {
    std::size_t used = 0;
    const int value = std::stoi(text, &used, 10);
    if (used != text.size())
        throw std::invalid_argument("resolution " + text + " is not an integer");
    return value;
}

bool holds(const QRN8::Utility::ParameterMap& changes, const char* name) {
    return changes.find(name) != changes.end();
}

} // namespace

void MediaSource::doApplyVideoSettings(VideoSource* channel) {
    QRN8::Utility::ParametersContainer& params = channel->params();
    QRN8::Utility::BatchAnswer batch = params.takeBatch(static_cast<QRN8::GDRV::IVideoSource*>(channel));
    if (!batch)
        return;
    auto finish = [&](long code) { batch.finish(code); };
    try {
        QRN8::Utility::ParameterMap& changes = batch.values();
        params.updateParams(changes);
        const boost::any blocked = params.getPersistentParam(QRN8::Utility::BLOCK_CONFIGURATION);
        if (!blocked.empty() && boost::any_cast<bool>(blocked)) {
            finish(QRN8::Utility::ERR_CONFIGURATION_BLOCKED);
            return;
        }
        const int login = static_cast<int>(device_.getLoginId());
        const int number = settingsChannelNumber();
        if (holds(changes, "brightness") || holds(changes, "contrast") || holds(changes, "saturation") ||
            holds(changes, "sharpness") || holds(changes, "hue")) {
            NET_DVR_VIDEOEFFECT_RECORD image;
            std::memset(&image, 0, sizeof image);
            if (!readRecord(login, NET_DVR_GET_VIDEO_INPUT_EFFECT, number, &image, sizeof image)) {
                QRN8_LOG_AS(settingsLogger(), QRN8::LOG_LEVEL_ERROR, VIDEO_FUNCTION)
                    << "Hikvision"
                    << ": Operation Failed, NET_DVR_GET_VIDEO_INPUT_EFFECT channel: " << number;
            } else {
                image.brightness = readIntParam(params, "brightness");
                image.contrast = readIntParam(params, "contrast");
                image.saturation = readIntParam(params, "saturation");
                image.hue = readIntParam(params, "hue");
                image.sharpness = readIntParam(params, "sharpness");
                if (!NET_DVR_SetDVRConfig(login, NET_DVR_SET_VIDEO_INPUT_EFFECT, number, &image, sizeof image))
                    QRN8_LOG_AS(settingsLogger(), QRN8::LOG_LEVEL_ERROR, VIDEO_FUNCTION)
                        << "Hikvision"
                        << ": Operation Failed, NET_DVR_SET_VIDEO_INPUT_EFFECT channel: " << number;
            }
        }
        NET_DVR_COMPRESSIONCFG_V30 compression;
        std::memset(&compression, 0, sizeof compression);
        if (!readRecord(login, NET_DVR_GET_COMPRESSCFG_V30, number, &compression, sizeof compression)) {
            QRN8_LOG_AS(settingsLogger(), QRN8::LOG_LEVEL_ERROR, VIDEO_FUNCTION)
                << "Hikvision"
                << ": Couldn't obtain video settings from device.";
            finish(ERR_UNREADABLE_RECORD);
            return;
        }
        NET_DVR_COMPRESSION_INFO& stream = compression.streams[streamIndex_ == 0 ? 0 : 3];
        stream.frameType = 2;
        bool changed = false;
        if (holds(changes, "codec")) {
            const std::string codec = QRN8::Utility::getCodecValue(params, device_.driverInfo(), "");
            auto found = videoCodecs().find(codec);
            if (found != videoCodecs().end()) {
                stream.videoCodec = found->second;
                changed = true;
            }
        }
        if (holds(changes, "resolution")) {
            const std::string resolution = boost::any_cast<std::string>(changes["resolution"]);
            if (resolution == "auto") {
                QRN8_LOG_AS(settingsLogger(), QRN8::LOG_LEVEL_WARNING, VIDEO_FUNCTION)
                    << "Hikvision"
                    << ": an attempt of applying Auto Resolution. We do nothing in that case.";
            } else {
                stream.resolution = static_cast<unsigned char>(parseResolution(resolution) & 0xFF);
                changed = true;
            }
        }
        if (holds(changes, "fps")) {
            std::uint32_t code = 0;
            if (frameRateCode(boost::any_cast<int>(changes["fps"]), code)) {
                stream.frameRateCode = code;
                changed = true;
            }
        }
        if (holds(changes, "bitrateControl")) {
            stream.bitrateControl = static_cast<unsigned char>(boost::any_cast<int>(changes["bitrateControl"]) & 0xFF);
            changed = true;
        }
        if (holds(changes, "bitRate")) {
            stream.bitRate = static_cast<std::uint32_t>(boost::any_cast<int>(changes["bitRate"]));
            changed = true;
        }
        if (holds(changes, "quality")) {
            stream.quality = static_cast<unsigned char>((5 - boost::any_cast<int>(changes["quality"])) & 0xFF);
            changed = true;
        }
        const bool keyFrames = holds(changes, "keyFrameInterval");
        if (keyFrames)
            stream.keyFrameInterval =
                static_cast<std::uint16_t>(boost::any_cast<int>(changes["keyFrameInterval"]) & 0xFFFF);
        long code = 0;
        if (changed || keyFrames) {
            code = NET_DVR_SetDVRConfig(login, NET_DVR_SET_COMPRESSCFG_V30, number, &compression, sizeof compression)
                       ? 0
                       : 1;
            rtsp_->teardown(boost::system::error_code());
        }
        finish(code);
    } catch (const std::exception& e) {
        QRN8_LOG_AS(settingsLogger(), QRN8::LOG_LEVEL_ERROR, VIDEO_FUNCTION) << "Hikvision"
                                                                             << ": unexpected exception: " << e.what();
        finish(1);
    }
}

void MediaSource::doApplyAudioSettings(AudioSource* channel) {
    QRN8::Utility::ParametersContainer& params = channel->params();
    QRN8::Utility::BatchAnswer batch = params.takeBatch(static_cast<QRN8::GDRV::IAudioSource*>(channel));
    if (!batch)
        return;
    auto finish = [&](long code) { batch.finish(code); };
    try {
        QRN8::Utility::ParameterMap& changes = batch.values();
        params.updateParams(changes);
        const int login = static_cast<int>(device_.getLoginId());
        const int number = settingsChannelNumber();
        NET_DVR_COMPRESSIONCFG_V30 compression;
        std::memset(&compression, 0, sizeof compression);
        if (!readRecord(login, NET_DVR_GET_COMPRESSCFG_V30, number, &compression, sizeof compression)) {
            QRN8_LOG_AS(settingsLogger(), QRN8::LOG_LEVEL_ERROR, AUDIO_FUNCTION)
                << "Hikvision"
                << ": Couldn't obtain audio settings from device.";
            finish(ERR_UNREADABLE_RECORD);
            return;
        }
        long code = 0;
        if (holds(changes, "encoding")) {
            auto found = audioCodecs().find(boost::any_cast<std::string>(changes["encoding"]));
            if (found != audioCodecs().end()) {
                compression.streams[0].audioCodec = found->second;
                code =
                    NET_DVR_SetDVRConfig(login, NET_DVR_SET_COMPRESSCFG_V30, number, &compression, sizeof compression)
                        ? 0
                        : 1;
            }
        }
        finish(code);
    } catch (const std::exception& e) {
        QRN8_LOG_AS(settingsLogger(), QRN8::LOG_LEVEL_ERROR, AUDIO_FUNCTION) << "Hikvision"
                                                                             << ": unexpected exception: " << e.what();
        finish(1);
    }
}

} // namespace HikvisionNvr
