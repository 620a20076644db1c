#include "CodecHelpers.h"

#include <set>
#include <stdexcept>

#include "PropertyAccess.h"

namespace QRN8 {
namespace Utility {

using namespace detail;

template <> const std::string TypeExtractor<int>::type = "integer";
template <> const std::string TypeExtractor<double>::type = "double";
template <> const std::string TypeExtractor<std::string>::type = "string";
template <> const std::string TypeExtractor<bool>::type = "boolean";

namespace {

// "codec" over the stream's codec ids, then each defined codec's own set.
template <class Codecs>
void declareCodecs(ParametersContainer& params, const std::vector<std::string>& ids, const std::string& defaultId,
                   const Codecs& codecs, PropertySet& artificial) {
    GDRV::PropertyStringEnum codec;
    codec.values = ids;
    codec.defaultValue = defaultId;
    artificial["codec"] = codec;
    for (const std::string& id : ids) {
        auto found = codecs.find(id);
        if (found != codecs.end())
            params.addPropertySet(found->second.properties);
    }
}

template <class Definitions>
void audioInitializeParams(ParametersContainer& params, unsigned int index, const std::vector<std::string>* refs,
                           const Definitions* definitions, const GDRV::DriverInfo* driver, PropertySet* artificial) {
    if (refs == nullptr || driver == nullptr || index >= refs->size())
        return;
    auto found = definitions->find((*refs)[index]);
    if (found == definitions->end())
        return;
    params.addPropertySet(found->second.properties);
    if (artificial == nullptr)
        return;
    declareCodecs(params, found->second.codecs, found->second.defaultCodec, driver->audioCodecs, *artificial);
    params.addPropertySet(*artificial);
}

const GDRV::VideoStreamingInfo* findStreaming(const GDRV::DriverInfo& driver, const std::string& id) {
    auto found = driver.videoStreamings.find(id);
    return found == driver.videoStreamings.end() ? nullptr : &found->second;
}

template <class Codecs>
std::string currentCodecProperty(const std::string& property, const ParametersContainer& params, const Codecs& codecs,
                                 const std::string& fallback) {
    boost::any codec = params.getPersistentParam("codec");
    const std::string* id = as<std::string>(codec);
    if (!id)
        return fallback;
    auto found = codecs.find(*id);
    if (found == codecs.end())
        return fallback;
    auto entry = found->second.properties.find(property);
    if (entry == found->second.properties.end())
        return fallback;
    const GDRV::PropertyString* text = as<GDRV::PropertyString>(entry->second);
    return text ? plainValue(*text) : fallback;
}

} // namespace

void videoSourceInitializeParams(ParametersContainer& params, unsigned int videoSource, unsigned int stream,
                                 const GDRV::DeviceInfo* deviceType, const GDRV::DriverInfo* driver,
                                 PropertySet* artificial) {
    if (deviceType == nullptr || driver == nullptr || videoSource >= deviceType->videoSources.size())
        return;
    const GDRV::VideoSourceRef& ref = deviceType->videoSources[videoSource];
    if (stream >= ref.streamings.size())
        return;
    auto source = driver->videoSources.find(ref.id);
    if (source != driver->videoSources.end())
        params.addPropertySet(source->second.properties);
    const GDRV::VideoStreamingInfo* streaming = findStreaming(*driver, ref.streamings[stream]);
    if (streaming == nullptr)
        return;
    params.addPropertySet(streaming->properties);
    if (artificial == nullptr)
        return;

    declareCodecs(params, streaming->codecs, streaming->defaultCodec, driver->videoCodecs, *artificial);

    std::set<std::string> resolutions;
    std::set<int> rates;
    for (const auto& picture : streaming->pictures) {
        for (const GDRV::ResolutionInfo& resolution : picture.second.resolutions)
            resolutions.insert(resolution.name);
        if (!picture.second.fps.empty()) {
            rates.insert(picture.second.fps.begin(), picture.second.fps.end());
        } else {
            for (long long rate = picture.second.fpsRange.minimum; rate <= picture.second.fpsRange.maximum; ++rate)
                rates.insert(static_cast<int>(rate));
        }
    }
    GDRV::PropertyStringEnum resolution;
    resolution.values.assign(resolutions.begin(), resolutions.end());
    (*artificial)["resolution"] = resolution;
    GDRV::PropertyIntEnum fps;
    fps.values.assign(rates.begin(), rates.end());
    (*artificial)["fps"] = fps;
    if (!streaming->defaultTvStandard.empty()) {
        GDRV::PropertyStringEnum tvStandard;
        for (const auto& picture : streaming->pictures)
            tvStandard.values.push_back(picture.first);
        tvStandard.defaultValue = streaming->defaultTvStandard;
        (*artificial)["tvStandard"] = tvStandard;
    }
    params.addPropertySet(*artificial);
}

void audioSourceInitializeParams(ParametersContainer& params, unsigned int index, const GDRV::DeviceInfo* deviceType,
                                 const GDRV::DriverInfo* driver, PropertySet* artificial) {
    if (deviceType == nullptr || driver == nullptr)
        return;
    audioInitializeParams(params, index, &deviceType->audioSources, &driver->audioSources, driver, artificial);
}

void audioDestinationInitializeParams(ParametersContainer& params, unsigned int index,
                                      const GDRV::DeviceInfo* deviceType, const GDRV::DriverInfo* driver,
                                      PropertySet* artificial) {
    if (deviceType == nullptr || driver == nullptr)
        return;
    audioInitializeParams(params, index, &deviceType->audioDestinations, &driver->audioDestinations, driver,
                          artificial);
}

void unitInitializeParams(ParametersContainer& params, const std::string& unitId, const GDRV::DriverInfo* driver) {
    if (driver == nullptr)
        return;
    auto unit = driver->units.find(unitId);
    if (unit != driver->units.end())
        params.addPropertySet(unit->second.properties);
    GDRV::PropertyBool block;
    block.value = false;
    params.addArtificalPropertiesSet()[BLOCK_CONFIGURATION] = block;
}

const std::map<std::string, GDRV::PictureInfo>& getStreamingPictureParams(const GDRV::DriverInfo& driver,
                                                                          const std::string& streamingId) {
    const GDRV::VideoStreamingInfo* streaming = findStreaming(driver, streamingId);
    if (streaming == nullptr || streaming->pictures.empty())
        throw std::runtime_error("unknown streaming");
    return streaming->pictures;
}

int getPersistentParamOrDefaultValueForFps(const ParametersContainer& params, const GDRV::DriverInfo& driver,
                                           const GDRV::DeviceInfo& deviceType, int videoSource, int stream,
                                           int fallback) {
    try {
        boost::any fps = params.getPersistentParam("fps");
        if (!fps.empty())
            return boost::any_cast<int>(fps);
        if (videoSource < 0 || static_cast<size_t>(videoSource) >= deviceType.videoSources.size())
            return fallback;
        const GDRV::VideoSourceRef& ref = deviceType.videoSources[videoSource];
        if (stream < 0 || static_cast<size_t>(stream) >= ref.streamings.size())
            return fallback;
        const auto& pictures = getStreamingPictureParams(driver, ref.streamings[stream]);
        std::string tvStandard;
        boost::any persistent = params.getPersistentParam("tvStandard");
        if (!persistent.empty())
            tvStandard = boost::any_cast<std::string>(persistent);
        else
            params.getDefaultValue("tvStandard", tvStandard);
        auto picture = pictures.find(tvStandard);
        if (picture == pictures.end())
            return fallback;
        return picture->second.fps.empty() ? picture->second.fpsRange.defaultValue : picture->second.defaultFps;
    } catch (const std::exception&) {
        return fallback;
    }
}

std::string getCodecName(const ParametersContainer& params, const GDRV::DriverInfo* driver,
                         const std::string& fallback) {
    if (driver == nullptr)
        return fallback;
    boost::any codec = params.getPersistentParam("codec");
    const std::string* id = as<std::string>(codec);
    if (!id)
        return fallback;
    auto found = driver->videoCodecs.find(*id);
    return found == driver->videoCodecs.end() ? fallback : found->second.name;
}

std::string getCodecValue(const ParametersContainer& params, const GDRV::DriverInfo* driver,
                          const std::string& fallback) {
    if (driver == nullptr)
        return fallback;
    return getCurrentCodecProperty("value", params, driver->videoCodecs, fallback);
}

std::string getCurrentCodecProperty(const std::string& property, const ParametersContainer& params,
                                    const std::map<std::string, GDRV::CodecInfo>& codecs, const std::string& fallback) {
    return currentCodecProperty(property, params, codecs, fallback);
}

std::string getCurrentCodecProperty(const std::string& property, const ParametersContainer& params,
                                    const std::map<std::string, GDRV::VideoCodecInfo>& codecs,
                                    const std::string& fallback) {
    return currentCodecProperty(property, params, codecs, fallback);
}

std::string getPropertyValue(const PropertySet& set, const std::string& name, const std::string& fallback) {
    auto found = set.find(name);
    if (found == set.end())
        return fallback;
    const GDRV::PropertyString* text = as<GDRV::PropertyString>(found->second);
    return text ? plainValue(*text) : fallback;
}

int getPropertyValue(const PropertySet& set, const std::string& name, int fallback) {
    auto found = set.find(name);
    if (found == set.end())
        return fallback;
    const GDRV::PropertyInt* value = as<GDRV::PropertyInt>(found->second);
    return value ? plainValue(*value) : fallback;
}

std::string getPersistentStringParam(const ParametersContainer& params, const char* name, const char* fallback) {
    boost::any value = params.getPersistentParam(name);
    if (!value.empty())
        return boost::any_cast<std::string>(value);
    std::string text;
    if (params.getDefaultValue(name, text))
        return text;
    return fallback ? fallback : "";
}

namespace {

template <class T> T persistentOrDefault(const ParametersContainer& params, const char* name, T fallback) {
    boost::any value = params.getPersistentParam(name);
    if (!value.empty())
        return boost::any_cast<T>(value);
    T stored{};
    return params.getDefaultValue(name, stored) ? stored : fallback;
}

} // namespace

int getPersistentParamOrDefault(const ParametersContainer& params, const char* name, int fallback) {
    return persistentOrDefault(params, name, fallback);
}

double getPersistentParamOrDefault(const ParametersContainer& params, const char* name, double fallback) {
    return persistentOrDefault(params, name, fallback);
}

bool getPersistentParamOrDefault(const ParametersContainer& params, const char* name, bool fallback) {
    return persistentOrDefault(params, name, fallback);
}

} // namespace Utility
} // namespace QRN8
