// The video channel's conversions without a device: resolution choices, ranges, encoding intervals, list texts,
// codec and mode tables, the resolution text and the imaging records.
#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "ParametersContainer.h"
#include "onvif/EncoderOptions.h"
#include "onvif/VideoSettings.h"
#include "soapH.h"

namespace {

using OnvifUtil::ParameterRange;
using QRN8::GDRV::Resolution;

Resolution res(int w, int h) {
    Resolution r;
    r.width = w;
    r.height = h;
    return r;
}

std::string text(const Resolution& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height);
}

struct Options {
    Options() : context(soap_new()) {}
    ~Options() {
        soap_destroy(context);
        soap_end(context);
        soap_free(context);
    }
    tt__VideoEncoderConfigurationOptions* make(bool jpeg, bool mpeg4, bool h264,
                                               const std::vector<std::pair<int, int>>& sizes) {
        auto* o = soap_new_tt__VideoEncoderConfigurationOptions(context);
        auto fill = [&](std::vector<tt__VideoResolution*>& out) {
            for (const auto& s : sizes) {
                auto* r = soap_new_tt__VideoResolution(context);
                r->Width = s.first;
                r->Height = s.second;
                out.push_back(r);
            }
        };
        if (jpeg) {
            o->JPEG = soap_new_tt__JpegOptions(context);
            fill(o->JPEG->ResolutionsAvailable);
        }
        if (mpeg4) {
            o->MPEG4 = soap_new_tt__Mpeg4Options(context);
            fill(o->MPEG4->ResolutionsAvailable);
        }
        if (h264) {
            o->H264 = soap_new_tt__H264Options(context);
            fill(o->H264->ResolutionsAvailable);
            o->H264->FrameRateRange = soap_new_tt__IntRange(context);
        }
        return o;
    }
    ::soap* context;
};

TEST(EncoderOptions, ResolutionChoices) {
    struct Case {
        std::vector<std::pair<int, int>> sizes;
        const char *min, *med, *max;
    } cases[] = {
        {{{320, 240}, {640, 480}}, "320x240", "640x480", "640x480"},
        {{{319, 240}, {320, 239}}, "0x0", "0x0", "0x0"},
        {{{320, 240}, {640, 480}, {704, 576}}, "320x240", "640x480", "704x576"},
        {{{1920, 1080}, {320, 240}, {1280, 720}, {640, 360}}, "640x360", "1280x720", "1920x1080"},
        {{{320, 240}, {640, 480}, {800, 600}, {1024, 768}, {1280, 960}}, "640x480", "1024x768", "1280x960"},
        // Last candidate 1024 wide: first, middle and last; 1025: the near-standard rule (med is the second last).
        {{{400, 300}, {1024, 600}}, "400x300", "1024x600", "1024x600"},
        {{{400, 300}, {1025, 600}}, "400x300", "400x300", "1025x600"},
    };
    for (const Case& c : cases) {
        Options o;
        const auto* options = o.make(false, false, true, c.sizes);
        SCOPED_TRACE(text(res(c.sizes[0].first, c.sizes[0].second)) + " ... " + std::to_string(c.sizes.size()));
        EXPECT_EQ(text(OnvifUtil::selectResolution(*options, OnvifUtil::ENCODING_H264, "min")), c.min);
        EXPECT_EQ(text(OnvifUtil::selectResolution(*options, OnvifUtil::ENCODING_H264, "med")), c.med);
        EXPECT_EQ(text(OnvifUtil::selectResolution(*options, OnvifUtil::ENCODING_H264, "max")), c.max);
        EXPECT_EQ(text(OnvifUtil::selectResolution(*options, OnvifUtil::ENCODING_H264, "MAX")), "0x0");
    }
}

TEST(EncoderOptions, EncodingFallsBackForResolutionsOnly) {
    Options o;
    const auto* h264Only = o.make(false, false, true, {{640, 480}});
    EXPECT_EQ(text(OnvifUtil::selectResolution(*h264Only, OnvifUtil::ENCODING_JPEG, "max")), "640x480");
    EXPECT_EQ(OnvifUtil::getFrameRateRange(*h264Only, OnvifUtil::ENCODING_JPEG), nullptr);
    EXPECT_NE(OnvifUtil::getFrameRateRange(*h264Only, OnvifUtil::ENCODING_H264), nullptr);
    EXPECT_EQ(text(OnvifUtil::selectResolution(*h264Only, 3, "max")), "0x0");
    const auto* noJpeg = o.make(false, true, true, {});
    noJpeg->MPEG4->ResolutionsAvailable.push_back(soap_new_tt__VideoResolution(o.context));
    noJpeg->MPEG4->ResolutionsAvailable.back()->Width = 352;
    noJpeg->MPEG4->ResolutionsAvailable.back()->Height = 288;
    EXPECT_EQ(text(OnvifUtil::selectResolution(*noJpeg, OnvifUtil::ENCODING_JPEG, "max")), "352x288");
}

TEST(EncoderOptions, NearestWidthPrefersTheWiderOnATie) {
    EXPECT_EQ(OnvifUtil::findNearestByWidth(res(640, 480), {res(512, 384), res(768, 576)}).width, 768);
    EXPECT_EQ(OnvifUtil::findNearestByWidth(res(2000, 0), {res(512, 384), res(768, 576)}).width, 768);
    EXPECT_EQ(OnvifUtil::findNearestByWidth(res(100, 0), {res(512, 384), res(768, 576)}).width, 512);
}

TEST(EncoderOptions, EncodingIntervalAndMappings) {
    auto range = [](int min, int max) {
        tt__IntRange r;
        r.Min = min;
        r.Max = max;
        return r;
    };
    struct Interval {
        int rateMax, intervalMin, intervalMax, fps, expected;
    } intervals[] = {{30, 1, 30, 30, 1}, {30, 1, 30, 12, 3}, {30, 1, 30, 0, 1}, {30, 1, 2, 5, 2}, {25, 1, 25, 5, 5}};
    for (const auto& c : intervals)
        EXPECT_EQ(OnvifUtil::calculateEncodingInterval(range(1, c.rateMax), range(c.intervalMin, c.intervalMax), c.fps),
                  c.expected)
            << c.fps;

    struct Mapping {
        ParameterRange from;
        int min, max, value, expected;
    } mappings[] = {{{0, 100}, 1, 6, 50, 3},
                    {{0, 100}, 1, 6, 150, 8},
                    {{0, 0}, 1, 6, 50, 6},
                    {{1, 25}, 1, 30, 25, 30},
                    // A device range over the whole int span, a declared one too, and a result beyond it: the
                    // differences are taken wide and the result saturates.
                    {{0, 100}, INT_MIN, INT_MAX, 50, 0},
                    {{INT_MIN, INT_MAX}, 0, 100, INT_MAX, 100},
                    {{0, 100}, 0, INT_MAX, 300, INT_MAX},
                    {{0, 100}, INT_MIN, 0, -200, INT_MIN}};
    for (const auto& c : mappings)
        EXPECT_EQ(OnvifUtil::mapToIntRange(c.from, range(c.min, c.max), c.value), c.expected) << c.value;

    auto real = [](float min, float max) {
        tt__FloatRange r;
        r.Min = min;
        r.Max = max;
        return r;
    };
    EXPECT_FLOAT_EQ(OnvifUtil::mapToFloatRange({-100, 100}, real(-1, 1), 0), 0.0f);
    EXPECT_FLOAT_EQ(OnvifUtil::mapToFloatRange({-100, 100}, real(0.5f, 0.5f), 0), 0.5f);
    EXPECT_FLOAT_EQ(OnvifUtil::mapToFloatRange({0, 100}, real(0, 255), 50), 127.5f);
    EXPECT_FLOAT_EQ(OnvifUtil::mapToFloatRange({0, 100}, real(-1, 1), 75), 0.5f);
    EXPECT_FLOAT_EQ(OnvifUtil::mapToFloatRange({50, 50}, real(-1, 1), 75), 1.0f);
    EXPECT_FLOAT_EQ(OnvifUtil::mapToFloatRange({INT_MIN, INT_MAX}, real(-1, 1), INT_MAX), 1.0f);
}

TEST(EncoderOptions, ListTexts) {
    EXPECT_EQ(OnvifUtil::splitList(""), std::vector<std::string>{""});
    EXPECT_EQ(OnvifUtil::splitList(" a\t b "), (std::vector<std::string>{"", "a", "b", ""}));
    EXPECT_EQ(OnvifUtil::parseIntList(" 1  2\t3 "), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(OnvifUtil::parseIntList("25fps"), std::vector<int>{25});
    EXPECT_TRUE(OnvifUtil::parseIntList("").empty());
    EXPECT_THROW(OnvifUtil::parseIntList("1 x"), std::invalid_argument);
    EXPECT_THROW(OnvifUtil::parseIntList("99999999999"), std::out_of_range);
}

TEST(EncoderOptions, StreamingFrameRatesComeFromTheFirstTvStandard) {
    QRN8::GDRV::DeviceInfo type;
    type.videoSources.resize(1);
    type.videoSources[0].streamings = {"main", "ghost"};
    QRN8::GDRV::DriverInfo driver;
    driver.videoStreamings["main"].pictures["PAL"].fpsRange.maximum = 25;
    driver.videoStreamings["main"].pictures["NTSC"].fpsRange.maximum = 30;
    EXPECT_EQ(OnvifUtil::getStreamingFpsRange(0, 0, type, driver)->maximum, 30);
    EXPECT_THROW(OnvifUtil::getStreamingFpsRange(0, 2, type, driver), std::out_of_range);
    try {
        OnvifUtil::getStreamingFpsRange(0, 1, type, driver);
        FAIL();
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code().value(), 4);
    }
}

TEST(VideoSettings, NameTables) {
    EXPECT_EQ(OnvifUtil::getH264ProfileValue("h264HighProfile"), 3);
    EXPECT_EQ(OnvifUtil::getH264ProfileValue("High"), 3);
    EXPECT_EQ(OnvifUtil::getMpeg4ProfileValue("mpeg4ASP"), 1);
    EXPECT_EQ(OnvifUtil::getMimeNameFromCodec("H265"), 3);
    EXPECT_STREQ(OnvifUtil::mimeName(1), "MPV4-ES");
    EXPECT_EQ(OnvifUtil::getEncodingFromCodec("MJPEG"), 0);
    for (auto call :
         {+[] { OnvifUtil::getEncodingFromCodec("h264"); }, +[] { OnvifUtil::getMimeNameFromCodec("h264"); },
          +[] { OnvifUtil::getEncodingFromCodec("H265"); }, +[] { OnvifUtil::getH264ProfileValue("high"); }})
        try {
            call();
            ADD_FAILURE();
        } catch (const boost::system::system_error& e) {
            EXPECT_EQ(e.code().value(), 10);
        }
    EXPECT_EQ(OnvifUtil::getExposurePriority("lowNoise"), tt__ExposurePriority__LowNoise);
    EXPECT_EQ(OnvifUtil::getExposurePriority("LowNoise"), tt__ExposurePriority__FrameRate);
    EXPECT_EQ(OnvifUtil::getIrCutFilterMode("auto"), tt__IrCutFilterMode__AUTO);
    EXPECT_EQ(OnvifUtil::getIrCutFilterMode("on"), tt__IrCutFilterMode__ON);
    EXPECT_EQ(OnvifUtil::getIrCutFilterMode("AUTO"), tt__IrCutFilterMode__OFF);
    EXPECT_EQ(OnvifUtil::getIrCutFilterMode("On"), tt__IrCutFilterMode__OFF);
}

TEST(VideoSettings, ResolutionTextAndMulticast) {
    int w = 0, h = 0;
    EXPECT_TRUE(OnvifUtil::parseResolution("1920x1080", w, h));
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    for (const char* bad : {"1920X1080", "x1080", "1920x", " 1920x1080", "1920x1080p", ""})
        EXPECT_FALSE(OnvifUtil::parseResolution(bad, w, h)) << bad;
    EXPECT_THROW(OnvifUtil::parseResolution("99999999999x1", w, h), std::out_of_range);
    EXPECT_TRUE(OnvifUtil::isMulticast("239.1.1.1"));
    EXPECT_TRUE(OnvifUtil::isMulticast("ff02::1"));
    EXPECT_FALSE(OnvifUtil::isMulticast("192.168.0.1"));
    EXPECT_FALSE(OnvifUtil::isMulticast("camera.example"));
}

// A container declaring every imaging key as 0..100.
struct ImagingParams {
    ImagingParams() {
        QRN8::GDRV::PropertyIntRange range;
        range.range.minimum = 0;
        range.range.maximum = 100;
        for (const char* key : {"brightness", "saturation", "contrast", "sharpness", "exposureMinTime"})
            set[key] = range;
        QRN8::GDRV::PropertyIntRange fixed;
        fixed.range.minimum = fixed.range.maximum = 50;
        set["wdrLevel"] = fixed;
        for (const char* key : {"exposureMode", "irCutFilterMode", "wdrMode"})
            set[key] = QRN8::GDRV::PropertyStringAny();
        params.addPropertySet(set);
    }
    // Registered by address: it lives as long as the container.
    QRN8::Utility::PropertySet set;
    QRN8::Utility::ParametersContainer params;
};

TEST(VideoSettings, ImagingRecords) {
    Options o;
    ::soap* s = o.context;
    auto floatRange = [s](float min, float max) {
        auto* r = soap_new_tt__FloatRange(s);
        r->Min = min;
        r->Max = max;
        return r;
    };
    auto make = [&](tt__ImagingSettings20*& settings, tt__ImagingOptions20*& options) {
        settings = soap_new_tt__ImagingSettings20(s);
        options = soap_new_tt__ImagingOptions20(s);
        settings->Brightness = soap_new_float(s);
        settings->Contrast = soap_new_float(s);
        *settings->Contrast = 7;
        options->Brightness = floatRange(-1, 1);
        options->Contrast = floatRange(0, 0);
        settings->Exposure = soap_new_tt__Exposure20(s);
        settings->Exposure->MinExposureTime = soap_new_float(s);
        *settings->Exposure->MinExposureTime = 3;
        options->Exposure = soap_new_tt__ExposureOptions20(s);
        options->Exposure->MinExposureTime = floatRange(0, 1000);
        settings->IrCutFilter = soap_new_tt__IrCutFilterMode(s);
        *settings->IrCutFilter = tt__IrCutFilterMode__ON;
        settings->WideDynamicRange = soap_new_tt__WideDynamicRange20(s);
        settings->WideDynamicRange->Level = soap_new_float(s);
        options->WideDynamicRange = soap_new_tt__WideDynamicRangeOptions20(s);
        options->WideDynamicRange->Level = floatRange(0, 9);
    };
    ImagingParams p;
    p.params.setPersistentParam("brightness", 75);
    p.params.setPersistentParam("contrast", 10);
    p.params.setPersistentParam("exposureMinTime", 50);
    p.params.setPersistentParam("irCutFilterMode", std::string("auto"));
    p.params.setPersistentParam("wdrMode", std::string("on"));
    p.params.setPersistentParam("wdrLevel", 20);

    tt__ImagingSettings20* settings;
    tt__ImagingOptions20* options;
    // The basic parameters only: modes stay as the device reported them.
    make(settings, options);
    OnvifUtil::applyImagingBasicParameters(*settings, *options, p.params);
    EXPECT_FLOAT_EQ(*settings->Brightness, 0.5f);
    EXPECT_FLOAT_EQ(*settings->Contrast, 0.0f);
    EXPECT_EQ(*settings->IrCutFilter, tt__IrCutFilterMode__ON);
    EXPECT_EQ(settings->WideDynamicRange->Mode, tt__WideDynamicMode__OFF);

    // Generic: ver20 writes the exposure numbers without a mode, ver10 only after one.
    make(settings, options);
    OnvifUtil::fillImagingSettings(s, *settings, *options, p.params, OnvifUtil::ImagingVersion::Ver20);
    EXPECT_FLOAT_EQ(*settings->Exposure->MinExposureTime, 500.0f);
    EXPECT_EQ(*settings->IrCutFilter, tt__IrCutFilterMode__AUTO);
    EXPECT_EQ(settings->WideDynamicRange->Mode, tt__WideDynamicMode__ON);
    EXPECT_FLOAT_EQ(*settings->WideDynamicRange->Level, 9.0f); // declared 50..50: the device's Max
    make(settings, options);
    OnvifUtil::fillImagingSettings(s, *settings, *options, p.params, OnvifUtil::ImagingVersion::Ver10);
    EXPECT_FLOAT_EQ(*settings->Exposure->MinExposureTime, 3.0f);
    p.params.setPersistentParam("exposureMode", std::string("auto"));
    OnvifUtil::fillImagingSettings(s, *settings, *options, p.params, OnvifUtil::ImagingVersion::Ver10);
    EXPECT_EQ(settings->Exposure->Mode, tt__ExposureMode__AUTO);
    EXPECT_FLOAT_EQ(*settings->Exposure->MinExposureTime, 500.0f);

    // A value of another type fails the step.
    p.params.setPersistentParam("brightness", std::string("75"));
    EXPECT_THROW(OnvifUtil::applyImagingBasicParameters(*settings, *options, p.params), boost::bad_any_cast);
}

} // namespace
