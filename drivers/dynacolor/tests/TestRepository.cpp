#include "dynacolor/tests/TestRepository.h"

namespace DynacolorTest {

namespace {

QRN8::GDRV::PropertyString text(const std::string& value) {
    QRN8::GDRV::PropertyString property;
    property.value = value;
    return property;
}

QRN8::GDRV::VideoStreamingInfo streaming(const std::vector<std::string>& codecs, const std::string& resolution) {
    QRN8::GDRV::VideoStreamingInfo info;
    info.codecs = codecs;
    info.defaultCodec = codecs.front();
    info.defaultTvStandard = "pal";
    info.pictures["pal"].defaultResolution = resolution;
    return info;
}

} // namespace

QRN8::GDRV::DeviceInfo deviceType(const std::vector<TestModel>& models, const std::string& deviceTypeText) {
    QRN8::GDRV::DeviceInfo type;
    for (const TestModel& model : models) {
        QRN8::GDRV::ModelInfo entry;
        entry.brand = model.brand;
        entry.name = model.name;
        entry.firmwares = model.firmwares;
        type.models.push_back(entry);
    }
    for (int i = 0; i < 2; ++i) {
        QRN8::GDRV::VideoSourceRef source;
        source.id = "video";
        source.streamings = {"main", "second"};
        source.detectors = {"motion0", "tamper0", "other0"};
        type.videoSources.push_back(source);
    }
    if (!deviceTypeText.empty())
        type.properties["deviceType"] = text(deviceTypeText);
    return type;
}

QRN8::GDRV::DriverInfo description(const std::vector<QRN8::GDRV::DeviceInfo>& types) {
    QRN8::GDRV::DriverInfo driver;
    driver.name = "Orlan.Dynacolor";
    driver.version.parse("1.0.0");
    for (const char* codec : {"jpeg", "h264", "h264_2", "mpeg4"}) {
        driver.videoCodecs[codec].name = codec;
        driver.videoCodecs[codec].properties["value"] = text(codec);
    }
    driver.videoStreamings["main"] = streaming({"h264", "jpeg", "mpeg4"}, "1080p");
    driver.videoStreamings["second"] = streaming({"h264_2", "jpeg"}, "vga");
    driver.videoSources["video"].properties["tvSystem"] = text("tvStandards(ntsc=0,pal=1):exposures(auto,manual)");
    for (const char* id : {"motion0", "tamper0", "other0"}) {
        driver.detectors[id].id = id;
        driver.detectors[id].properties["detectionType"] = text(std::string(id) == "motion0"   ? "motion"
                                                                : std::string(id) == "tamper0" ? "tamper"
                                                                                               : "colour");
    }
    driver.devices = types;
    return driver;
}

} // namespace DynacolorTest
