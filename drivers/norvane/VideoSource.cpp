#include "norvane/VideoSource.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include <boost/any.hpp>
#include <json/value.h>

#include "CodecHelpers.h"
#include "ErrorCodes.h"
#include "JsonHelpers.h"
#include "LoggerHelper.h"
#include "norvane/DetectorBase.h"
#include "onvif/DeviceBase.h"
#include "onvif/ModuleLog.h"
#include "onvif/Requests.h"
#include "onvif/gSoap/Bindings.h"
#include "soapH.h"

namespace Norvane {

namespace {

const char* const ACQUIRE_FUNCTION = "Norvane::VideoSource::doAcquireDynamicParameters";
const char* const IMAGING_FUNCTION = "Norvane::VideoSource::dynamicVideoSourceParameters";

std::vector<std::string> splitBlanks(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

std::string resolutionText(const tt__VideoResolution2& resolution) {
    return std::to_string(resolution.Width) + "x" + std::to_string(resolution.Height);
}

const char* onOff(int on) {
    return on ? "on" : "off";
}

const char* text(tt__BacklightCompensationMode mode) {
    return onOff(mode == tt__BacklightCompensationMode__ON);
}
const char* text(tt__WideDynamicMode mode) {
    return onOff(mode == tt__WideDynamicMode__ON);
}
const char* text(tt__ExposureMode mode) {
    return mode == tt__ExposureMode__AUTO ? "auto" : "manual";
}
const char* text(tt__AutoFocusMode mode) {
    return mode == tt__AutoFocusMode__AUTO ? "auto" : "manual";
}
const char* text(tt__WhiteBalanceMode mode) {
    return mode == tt__WhiteBalanceMode__AUTO ? "auto" : "manual";
}
const char* text(tt__ExposurePriority priority) {
    return priority == tt__ExposurePriority__LowNoise ? "lowNoise" : "framerate";
}
const char* text(tt__IrCutFilterMode mode) {
    switch (mode) {
    case tt__IrCutFilterMode__ON:
        return "on";
    case tt__IrCutFilterMode__OFF:
        return "off";
    default:
        return "auto";
    }
}

// The image catalogue under construction: entries appended to one array, descriptions into the channel's set.
class ImageSettings {
public:
    ImageSettings(Json::Value& array, QRN8::Utility::PropertySet& properties, QRN8::ILogger* logger)
        : array_(array), properties_(properties), logger_(logger) {}

    template <class Mode> void enumeration(const char* name, Mode current, const std::vector<Mode>& choices) {
        std::vector<std::string> texts;
        for (Mode choice : choices)
            texts.push_back(text(choice));
        Json::Value setting;
        setStringEnumProperty(setting, properties_, name, text(current), texts, false);
        array_.append(setting);
    }
    void range(const char* name, const float* current, const tt__FloatRange* bounds) {
        if (!current || !bounds || !checkRange(bounds->Min, bounds->Max, name, logger_))
            return;
        Json::Value setting;
        QRN8::Utility::setRangeProperty(setting, properties_, name, *current, bounds->Min, bounds->Max, false);
        array_.append(setting);
    }

private:
    Json::Value& array_;
    QRN8::Utility::PropertySet& properties_;
    QRN8::ILogger* logger_;
};

} // namespace

bool checkRange(float min, float max, const std::string& name, QRN8::ILogger* logger) {
    const float tolerance = std::max(std::fabs(min), std::fabs(max)) * 1.1920929e-7f;
    // Also true when a bound is not a number.
    if (!(min - max > tolerance))
        return true;
    if (logger && QRN8::LoggerDetail::admit(logger, QRN8::LOG_LEVEL_ERROR))
        QRN8_LOG_AS(logger, QRN8::LOG_LEVEL_ERROR, "Norvane::checkRange")
            << "Incorrect range for " << name << " property"
            << " Min = " << min << ", Max = " << max;
    return false;
}

int saturatedInt(double value) {
    if (std::isnan(value))
        return 0;
    const double floor = std::floor(value);
    if (floor <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (floor >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(floor);
}

int leadingInt(const std::string& token) {
    std::size_t at = 0;
    const bool negative = at < token.size() && token[at] == '-';
    if (at < token.size() && (token[at] == '-' || token[at] == '+'))
        ++at;
    const std::size_t digits = at;
    long long value = 0;
    const long long limit = negative ? -static_cast<long long>(std::numeric_limits<int>::min())
                                     : static_cast<long long>(std::numeric_limits<int>::max());
    for (; at < token.size() && token[at] >= '0' && token[at] <= '9'; ++at)
        value = std::min(limit, value * 10 + (token[at] - '0'));
    if (at == digits)
        throw std::invalid_argument("Not a number: '" + token + "'");
    return static_cast<int>(negative ? -value : value);
}

void setIntEnumProperty(Json::Value& setting, QRN8::Utility::PropertySet& properties, const std::string& name,
                        int current, const std::vector<int>& values, bool keep) {
    setting[QRN8::Utility::JSON_NAME] = name;
    setting[QRN8::Utility::JSON_TYPE] = "integer";
    setting[QRN8::Utility::JSON_KEEP] = keep;
    setting[QRN8::Utility::JSON_CURRENT] = current;
    Json::Value& list = setting[QRN8::Utility::JSON_ENUM];
    for (int value : values)
        list.append(value);
    if (values.empty() || properties.count(name))
        return;
    QRN8::GDRV::PropertyIntEnum description;
    description.values.assign(values.begin(), values.end());
    description.names.resize(values.size());
    description.defaultValue = current;
    properties[name] = description;
}

VideoSource::VideoSource(QRN8::GDRV::IVideoSourceHandler* handler, unsigned int stream, unsigned int videoSource,
                         QRN8::MFF::IMultimediaFrameFactory* factory, OnvifUtil::CommonDevice* device)
    : OnvifUtil::Spec2x::VideoSource(handler, stream, videoSource, factory, device) {
    params().addPropertySet(properties_);
    // The host sets what the catalogue offered; the camera is the judge of those values.
    params().enableParamValidation(false);
}

VideoSource::~VideoSource() {
    properties_.clear();
}

const void* VideoSource::QueryConstContract(const char* typeName) const {
    if (!typeName)
        return nullptr;
    if (const void* contract =
            QRN8::answerContracts<QRN8::IAsyncAdjuster, QRN8::IDynamicParametersProvider>(this, typeName))
        return contract;
    return OnvifUtil::Spec2x::VideoSource::QueryConstContract(typeName);
}

QRN8::IContract* VideoSource::source() {
    return static_cast<QRN8::GDRV::IVideoSource*>(this);
}

std::string VideoSource::getCodecName() {
    return QRN8::Utility::getPersistentStringParam(params(), "codec", "");
}

void VideoSource::Start() {
    {
        std::lock_guard<std::mutex> guard(acquisitionsLock_);
        acceptingAcquisitions_ = true;
    }
    OnvifUtil::Spec2x::VideoSource::Start();
}

// Before the base Stop: its Stopped may reach a handler that destroys the channel before the base Stop returns.
void VideoSource::Stop() {
    refuseQueued();
    OnvifUtil::Spec2x::VideoSource::Stop();
}

void VideoSource::Destroy() {
    refuseQueued();
    OnvifUtil::Spec2x::VideoSource::Destroy();
}

void VideoSource::refuseQueued() {
    std::vector<QRN8::IDynamicParametersHandler*> refused;
    {
        std::lock_guard<std::mutex> guard(acquisitionsLock_);
        acceptingAcquisitions_ = false;
        refused.swap(queuedAcquisitions_);
    }
    for (QRN8::IDynamicParametersHandler* handler : refused)
        handler->Failed(source(), QRN8::ERR_INVALID_STATE);
}

bool VideoSource::claim(QRN8::IDynamicParametersHandler* handler) {
    std::lock_guard<std::mutex> guard(acquisitionsLock_);
    auto found = std::find(queuedAcquisitions_.begin(), queuedAcquisitions_.end(), handler);
    if (found == queuedAcquisitions_.end())
        return false;
    queuedAcquisitions_.erase(found);
    return true;
}

// The channel's thread runs only while started: a stopped channel's acquisition would wait for a later Start, and
// never be answered if the channel went first.
void VideoSource::AcquireDynamicParameters(QRN8::IDynamicParametersHandler* handler) {
    if (!handler)
        return;
    bool accepted = false;
    {
        std::lock_guard<std::mutex> guard(acquisitionsLock_);
        accepted = acceptingAcquisitions_;
        if (accepted)
            queuedAcquisitions_.push_back(handler);
    }
    if (!accepted) {
        handler->Failed(source(), QRN8::ERR_INVALID_STATE);
        return;
    }
    post([this, handler] {
        if (!claim(handler))
            return;
        try {
            doAcquireDynamicParameters(handler);
        } catch (const std::exception& failure) {
            QRN8_LOG_AS(logger(), failureLevel(), ACQUIRE_FUNCTION)
                << " An exception occured while acquiring dynamic parameters: " << failure.what();
            if (handler)
                handler->Failed(source(), QRN8::ERR_GENERAL);
        }
    });
}

void VideoSource::doAcquireDynamicParameters(QRN8::IDynamicParametersHandler* handler) {
    Json::Value document;
    document[QRN8::Utility::JSON_SCHEMA_VERSION] = QRN8::Utility::JSON_SCHEMA_VERSION_VALUE;
    const OnvifUtil::ServiceAddresses services = device().serviceAddresses();
    Media2Binding media2(services.media2.address, device().getConnectionInfo(),
                         SoapWrapper::Logger(this, OnvifUtil::moduleLogger()), &device().digestSession());
    document[QRN8::Utility::JSON_VIDEOSTREAMING_SETTINGS] = videoStreamingParameters(media2);
    if (!services.imaging.address.empty())
        document[QRN8::Utility::JSON_SETTINGS] = dynamicVideoSourceParameters();
    if (QRN8::LoggerDetail::admit(logger(), QRN8::LOG_LEVEL_DEBUG))
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, ACQUIRE_FUNCTION) << " reporting dynamic settings:\n"
                                                                       << QRN8::Utility::writeJson(document);
    QRN8::Utility::reportJsonSettings(handler, source(), document);
}

Json::Value VideoSource::videoStreamingParameters(Media2Binding& binding) {
    const std::string profileToken = device().getMediaProfile(videoSourceIndex(), streamIndex()).profileToken;
    const ns2__MediaProfile profile = OnvifUtil::requestMedia2Profile(binding, profileToken);
    if (!profile.Configurations || !profile.Configurations->VideoEncoder)
        throw std::runtime_error("There is no a videoencoder in media profile!");
    const tt__VideoEncoder2Configuration& configuration = *profile.Configurations->VideoEncoder;
    properties_.clear();
    Json::Value settings(Json::arrayValue);
    const auto append = [&settings](const Json::Value& setting) { settings.append(setting); };

    std::vector<std::string> tokens{configuration.token};
    for (const tt__VideoEncoder2Configuration* other :
         OnvifUtil::requestVideoEncoder2Configurations(binding, profileToken, std::string()))
        if (other && other->token != configuration.token)
            tokens.push_back(other->token);
    Json::Value setting;
    setStringEnumProperty(setting, properties_, "encoderConfiguration", configuration.token, tokens, false);
    append(setting);

    const boost::any reorderer = params().getPersistentParam("useRtpReorderer");
    const bool* reorder = boost::any_cast<bool>(&reorderer);
    setting = Json::Value();
    QRN8::Utility::setBoolProperty(setting, properties_, "useRtpReorderer", reorder && *reorder, true);
    append(setting);

    std::vector<std::string> codecs;
    for (const tt__VideoEncoder2ConfigurationOptions* options :
         OnvifUtil::requestVideoEncoder2ConfigurationOptions(binding, profileToken, configuration.token)) {
        if (!options)
            continue;
        codecs.push_back(options->Encoding);
        if (options->Encoding != configuration.Encoding)
            continue;
        if (options->QualityRange &&
            checkRange(options->QualityRange->Min, options->QualityRange->Max, "quality", logger())) {
            setting = Json::Value();
            setIntRangeProperty(setting, properties_, "quality", saturatedInt(configuration.Quality),
                                saturatedInt(options->QualityRange->Min), saturatedInt(options->QualityRange->Max),
                                false);
            append(setting);
        }
        if (configuration.RateControl && options->BitrateRange &&
            checkRange(static_cast<float>(options->BitrateRange->Min), static_cast<float>(options->BitrateRange->Max),
                       "bitRate", logger())) {
            setting = Json::Value();
            setIntRangeProperty(setting, properties_, "bitRate", configuration.RateControl->BitrateLimit,
                                options->BitrateRange->Min, options->BitrateRange->Max, false);
            append(setting);
        }
        std::vector<std::string> resolutions;
        for (const tt__VideoResolution2* resolution : options->ResolutionsAvailable)
            if (resolution)
                resolutions.push_back(resolutionText(*resolution));
        setting = Json::Value();
        setStringEnumProperty(setting, properties_, "resolution",
                              configuration.Resolution ? resolutionText(*configuration.Resolution) : std::string(),
                              resolutions, false);
        append(setting);
        if (configuration.Profile && options->ProfilesSupported) {
            setting = Json::Value();
            setStringEnumProperty(setting, properties_, "profile", *configuration.Profile,
                                  splitBlanks(*options->ProfilesSupported), false);
            append(setting);
        }
        if (configuration.RateControl && options->FrameRatesSupported) {
            std::vector<int> rates;
            for (const std::string& token : splitBlanks(*options->FrameRatesSupported))
                rates.push_back(leadingInt(token));
            setting = Json::Value();
            setIntEnumProperty(setting, properties_, "fps", saturatedInt(configuration.RateControl->FrameRateLimit),
                               rates, false);
            append(setting);
        }
        if (configuration.GovLength && options->GovLengthRange) {
            const std::vector<std::string> bounds = splitBlanks(*options->GovLengthRange);
            if (!bounds.empty()) {
                const int low = leadingInt(bounds.front()), high = leadingInt(bounds.back());
                if (checkRange(static_cast<float>(low), static_cast<float>(high), "keyFrameInterval", logger())) {
                    setting = Json::Value();
                    setIntRangeProperty(setting, properties_, "keyFrameInterval", *configuration.GovLength, low, high,
                                        false);
                    append(setting);
                }
            }
        }
    }
    setting = Json::Value();
    setStringEnumProperty(setting, properties_, "codec", configuration.Encoding, codecs, false);
    append(setting);

    if (const tt__MulticastConfiguration* multicast = configuration.Multicast) {
        const std::string address =
            multicast->Address && multicast->Address->IPv4Address ? *multicast->Address->IPv4Address : std::string();
        setting = Json::Value();
        QRN8::Utility::setEditableStringProperty(setting, properties_, "multicastAddress",
                                                 address + ":" + std::to_string(multicast->Port), false);
        append(setting);
        setting = Json::Value();
        setIntRangeProperty(setting, properties_, "multicastTTL", multicast->TTL, 1, 255, false);
        append(setting);
    }

    const boost::any stored = params().getPersistentParam("transportProtocol");
    const std::string* transport = boost::any_cast<std::string>(&stored);
    const QRN8::asio::ConnectionInfoPtr connection = device().getConnectionInfo();
    const bool https = connection && connection->connectionType == QRN8::asio::ConnectionInfo::Tls;
    setting = Json::Value();
    setStringEnumProperty(setting, properties_, "transportProtocol", transport ? *transport : std::string("tcp"),
                          {"tcp", "udp", "multicast", https ? "rtspoverhttps" : "rtspoverhttp"}, true);
    append(setting);
    return settings;
}

Json::Value VideoSource::dynamicVideoSourceParameters() {
    const std::string token = device().getMediaProfile(videoSourceIndex(), streamIndex()).videoSourceToken;
    ImagingBinding imaging(device().serviceAddresses().imaging.address, device().getConnectionInfo(),
                           SoapWrapper::Logger(this, OnvifUtil::moduleLogger()), &device().digestSession());
    _timg2__GetOptions optionsRequest;
    optionsRequest.VideoSourceToken = token;
    _timg2__GetOptionsResponse optionsResponse;
    if (imaging.GetOptions(&optionsRequest, optionsResponse) != SOAP_OK)
        OnvifUtil::throwSoapError(imaging.soap(), "Can't get imaging service options");
    if (!optionsResponse.ImagingOptions)
        OnvifUtil::throwError(OnvifUtil::ERR_UNUSABLE_ANSWER, "Can't get imaging service options. SOAP parse error");
    _timg2__GetImagingSettings settingsRequest;
    settingsRequest.VideoSourceToken = token;
    _timg2__GetImagingSettingsResponse settingsResponse;
    if (imaging.GetImagingSettings(&settingsRequest, settingsResponse) != SOAP_OK)
        OnvifUtil::throwSoapError(imaging.soap(), "Failed to get current imaging settings");
    if (!settingsResponse.ImagingSettings) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, IMAGING_FUNCTION)
            << " Failed to acquire video source parameters - options or settings are empty";
        return Json::Value();
    }
    const tt__ImagingOptions20& o = *optionsResponse.ImagingOptions;
    const tt__ImagingSettings20& s = *settingsResponse.ImagingSettings;
    Json::Value array(Json::arrayValue);
    ImageSettings out(array, properties_, logger());

    if (s.BacklightCompensation && o.BacklightCompensation) {
        out.enumeration("blcMode", s.BacklightCompensation->Mode, o.BacklightCompensation->Mode);
        out.range("blcLevel", s.BacklightCompensation->Level, o.BacklightCompensation->Level);
    }
    if (s.Exposure && o.Exposure) {
        const tt__Exposure20& e = *s.Exposure;
        const tt__ExposureOptions20& eo = *o.Exposure;
        out.enumeration("exposureMode", e.Mode, eo.Mode);
        if (e.Priority)
            out.enumeration("exposurePriority", *e.Priority, eo.Priority);
        if (e.Mode == tt__ExposureMode__AUTO) {
            out.range("exposureMinTime", e.MinExposureTime, eo.MinExposureTime);
            out.range("exposureMaxTime", e.MaxExposureTime, eo.MaxExposureTime);
            out.range("exposureMinGain", e.MinGain, eo.MinGain);
            out.range("exposureMaxGain", e.MaxGain, eo.MaxGain);
            out.range("exposureMinIris", e.MinIris, eo.MinIris);
            out.range("exposureMaxIris", e.MaxIris, eo.MaxIris);
        } else {
            out.range("exposureTime", e.ExposureTime, eo.ExposureTime);
            out.range("exposureGain", e.Gain, eo.Gain);
            out.range("exposureIris", e.Iris, eo.Iris);
        }
    }
    if (s.Focus && o.Focus) {
        out.enumeration("focus", s.Focus->AutoFocusMode, o.Focus->AutoFocusModes);
        out.range("focusDefaultSpeed", s.Focus->DefaultSpeed, o.Focus->DefaultSpeed);
        out.range("focusNearLimit", s.Focus->NearLimit, o.Focus->NearLimit);
        out.range("focusFarLimit", s.Focus->FarLimit, o.Focus->FarLimit);
    }
    if (s.IrCutFilter)
        out.enumeration("irCutFilterMode", *s.IrCutFilter, o.IrCutFilterModes);
    if (s.WideDynamicRange && o.WideDynamicRange) {
        out.enumeration("wdrMode", s.WideDynamicRange->Mode, o.WideDynamicRange->Mode);
        if (s.WideDynamicRange->Mode == tt__WideDynamicMode__ON)
            out.range("wdrLevel", s.WideDynamicRange->Level, o.WideDynamicRange->Level);
    }
    if (s.WhiteBalance && o.WhiteBalance) {
        out.enumeration("wbMode", s.WhiteBalance->Mode, o.WhiteBalance->Mode);
        if (s.WhiteBalance->Mode == tt__WhiteBalanceMode__MANUAL) {
            out.range("wbCrGain", s.WhiteBalance->CrGain, o.WhiteBalance->YrGain);
            out.range("wbCbGain", s.WhiteBalance->CbGain, o.WhiteBalance->YbGain);
        }
    }
    out.range("brightness", s.Brightness, o.Brightness);
    out.range("saturation", s.ColorSaturation, o.ColorSaturation);
    out.range("contrast", s.Contrast, o.Contrast);
    out.range("sharpness", s.Sharpness, o.Sharpness);
    return array;
}

} // namespace Norvane
