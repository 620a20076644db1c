// The repository's small texts, the resolution selector, the frame-skip strategies, the TV-system configuration
// and the CGI form's builder and scanners: tables of the cases that matter, each reader also fed cut inputs.
#include <gtest/gtest.h>

#include "InputSweeps.h"
#include "RecordingLogger.h"
#include "dynacolor/CgiRequest.h"
#include "dynacolor/DescriptionTexts.h"
#include "dynacolor/ResolutionSelector.h"
#include "dynacolor/TVSystemConfig.h"

using namespace Dynacolor;

namespace {

std::string standardsOf(const std::vector<TVSystemEntry>& entries) {
    std::string text;
    for (const TVSystemEntry& entry : entries) {
        text += "[";
        for (const auto& s : entry.standards)
            text += s.first + "=" + std::to_string(s.second) + ";";
        text += "|";
        for (const auto& e : entry.exposures)
            text += e.name + (e.flag ? (*e.flag ? ":t" : ":f") : "") + ";";
        text += "]";
    }
    return text;
}

} // namespace

TEST(DynacolorTexts, TVSystemDescriptionReadsCompleteEntriesFromTheStart) {
    struct Row {
        const char* text;
        const char* entries;
    } rows[] = {
        {"tvStandards(ntsc=0,pal=1):exposures(auto,manual,autoiris:true)", "[ntsc=0;pal=1;|auto;manual;autoiris:t;]"},
        {"tvStandards(pal=1):exposures(auto) and anything after", "[pal=1;|auto;]"},
        {"tvStandards(p a-l.x/=+7):exposures(m;n:false)", "[p a-l.x/=7;|m;n:f;]"},
        {"tvStandards(pal=1):exposures(a),tvStandards(ntsc=-2):exposures(b)", "[pal=1;|a;][ntsc=-2;|b;]"},
        {"tvStandards(pal=1):exposures(a),tvStandards(broken", "[pal=1;|a;]"},
        {"tvStandards(pal=2147483647):exposures(a)", "[pal=2147483647;|a;]"},
        {"tvStandards(pal=2147483648):exposures(a)", ""},
        {"tvStandards(pal=1):exposures(a:yes)", ""},
        {"tvStandards(pal):exposures(a)", ""},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const std::vector<TVSystemEntry> whole = readTVSystemDescription(row.text);
        EXPECT_EQ(standardsOf(whole), row.entries);
        OrlanTest::forEachPrefix(row.text, [&](const std::string& prefix) {
            EXPECT_LE(readTVSystemDescription(prefix).size(), whole.size()) << prefix;
        });
    }
    OrlanTest::RecordingLogger log;
    EXPECT_TRUE(TVSystemConfigImpl::parseTVSystemConfig("", &log).empty());
    EXPECT_TRUE(TVSystemConfigImpl::parseTVSystemConfig("nonsense", &log).empty());
    EXPECT_EQ(log.count(" Dynacolor: tvSystemConfig is empty"), 1u);
    EXPECT_EQ(log.count(" Dynacolor: can't parse tv systems: nonsense"), 1u);
}

TEST(DynacolorTexts, CodecRestrictionAndFrameSkipTexts) {
    const CodecDescription codecs =
        readCodecDescription("CODECS(jpeg;h264;h264_2;)CODECS_IN_STREAMING(jpeg/h264;h264_2/disable;)");
    EXPECT_EQ(codecs.codecs, (std::vector<std::string>{"jpeg", "h264", "h264_2"}));
    EXPECT_EQ(codecs.codecSets, (std::vector<std::vector<std::string>>{{"jpeg", "h264"}, {"h264_2", "disable"}}));
    EXPECT_EQ(readCodecDescription("CODECS(a;)CODECS_IN_STREAMING(x//y;)").codecSets,
              (std::vector<std::vector<std::string>>{{"x", "", "y"}}));
    for (const char* bad :
         {"CODECS(jpeg;h264)CODECS_IN_STREAMING(h264;)", "CODECS(a;)", "xCODECS(a;)CODECS_IN_STREAMING()"}) {
        const CodecDescription none = readCodecDescription(bad);
        EXPECT_TRUE(none.codecs.empty() && none.codecSets.empty()) << bad;
    }

    boost::optional<Restriction> rule = findRestriction("before FIRST_CODEC(h264/1080p)SECOND_CODEC(jpeg/vga) after");
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->firstCodec + rule->firstResolution + rule->secondCodec + rule->secondResolution,
              "h2641080pjpegvga");
    EXPECT_FALSE(findRestriction("FIRST_CODEC(h264/1080p) SECOND_CODEC(jpeg/vga)"));

    EXPECT_EQ(readFrameSkipTable("FpsToFrameSkip((25,0)(12,1)(6,3))"), (std::map<int, int>{{25, 0}, {12, 1}, {6, 3}}));
    EXPECT_EQ(readFrameSkipTable("FpsToFrameSkip((25,0)(25,4))"), (std::map<int, int>{{25, 0}}));
    for (const char* empty : {"FpsToFrameSkip()", "FpsToFrameSkip((25,0),(12,1))", "FpsToFrameSkip((99999999999,1))",
                              "FpsToFrameSkip((25,0)) "})
        EXPECT_TRUE(readFrameSkipTable(empty).empty()) << empty;

    DefaultSettingsStrategy fixed;
    EXPECT_EQ(fixed.getFrameSkip(25), 0);
    EXPECT_EQ(fixed.getFrameSkip(13), 4);
    EXPECT_EQ(fixed.getFrameSkip(7), -1);
    CustomSettingsStrategy custom("FpsToFrameSkip((25,3))");
    EXPECT_EQ(custom.getFrameSkip(25), 3);
    EXPECT_EQ(custom.getFrameSkip(15), 1);
}

TEST(DynacolorTexts, TVDependentValuesAndSystemNames) {
    OrlanTest::RecordingLogger log;
    struct Row {
        const char* value;
        const char* standard;
        const char* result;
    } rows[] = {
        {"25/30", "pal", "25"},    {"25/30", "ntsc", "30"},     {"25", "ntsc", "25"}, {"25", "pal_25", "25"},
        {"1/50/1/60", "pal", "1"}, {"1/50/1/60", "ntsc", "60"}, {"25-30", "pal", ""}, {"", "pal", ""},
        {" 1 / 2 ", "ntsc", " 2"}, {"25/30", "secam", ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(getSubStringFromTVStandard(row.value, row.standard, &log), row.result)
            << row.value << " " << row.standard;
    EXPECT_EQ(log.count(" Dynacolor: can't get value dependent on tv standard"), 1u);

    for (auto pair : std::vector<std::pair<const char*, const char*>>{
             {"ntsc_30", "ntsc"}, {"PAL_25", "PAL"}, {"pal", ""}, {"_30", ""}, {"pal25_x", ""}, {"", ""}})
        EXPECT_EQ(getTVSystemName(pair.first), pair.second) << pair.first;
}

TEST(DynacolorSelector, SlotsFollowCodecSetsAndTheRestriction) {
    const auto rules = [](const char* text) {
        return *text ? std::vector<std::string>{text} : std::vector<std::string>{};
    };
    struct Row {
        const char* description;
        std::vector<std::pair<std::string, std::string>> streams;
        const char* restriction;
        const char* result; // null: no set streams them together, the camera cannot
    } rows[] = {
        {"CODECS(jpeg;h264;h264_2;)CODECS_IN_STREAMING(h264/disable;jpeg/h264;)",
         {{"h264", "1080p"}},
         "",
         "disable,1080p,disable"},
        {"CODECS(jpeg;h264;h264_2;)CODECS_IN_STREAMING(jpeg/h264;)", {{"h264", "720p"}}, "", "vga,720p,disable"},
        {"CODECS(jpeg;h264;h264_2;)CODECS_IN_STREAMING(jpeg/h264;)", {{"mpeg4", "720p"}}, "", nullptr},
        {"CODECS(jpeg;h264;h264_2;)CODECS_IN_STREAMING(jpeg/h264;h264_2/disable;)",
         {{"jpeg", "sxga"}, {"h264", "720p"}},
         "",
         "sxga,720p,disable"},
        {"CODECS(jpeg;h264;h264_2;)CODECS_IN_STREAMING(jpeg/h264;h264_2/disable;)",
         {{"jpeg", "sxga"}, {"h264_2", "720p"}},
         "",
         nullptr},
        {"CODECS(jpeg;h264;h264_2;)CODECS_IN_STREAMING(jpeg/h264;)",
         {{"h264", "1080p"}},
         "FIRST_CODEC(h264/1080p)SECOND_CODEC(h264_2/qvga)",
         "vga,1080p,qvga"},
        {"CODECS(jpeg;h264;h264_2;)CODECS_IN_STREAMING(jpeg/h264;)",
         {{"h264", "720p"}},
         "FIRST_CODEC(h264/1080p)SECOND_CODEC(h264_2/vga)",
         "vga,720p,disable"},
        {"CODECS(jpeg;h264;h264_2;)CODECS_IN_STREAMING(jpeg/h264/h264_2;)",
         {{"jpeg", "a"}, {"h264", "b"}, {"h264_2", "c"}},
         "",
         nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.description);
        ResolutionSelector selector(row.description, "vga");
        const auto entries = selector.select(row.streams, rules(row.restriction));
        EXPECT_EQ(entries ? joinEntries(*entries) : std::string("refused"), row.result ? row.result : "refused");
    }

    // The camera's entry keeps the places on for the others; the changed stream's (last) and the places off are
    // the selection's, and the restriction comes last.
    ResolutionSelector selector("CODECS(jpeg;h264;h264_2;)CODECS_IN_STREAMING(jpeg/h264;h264_2/disable;)", "vga");
    const struct {
        std::vector<std::pair<std::string, std::string>> streams;
        std::vector<std::string> camera;
        const char* restriction;
        const char* result;
    } kept[] = {
        {{{"jpeg", "qvga"}}, {"vga", "1080p", "disable"}, "", "qvga,1080p,disable"},
        {{{"jpeg", "qvga"}}, {"vga", "disable", "disable"}, "", "qvga,vga,disable"},
        {{{"jpeg", "qvga"}, {"h264", "720p"}}, {"vga", "1080p", "disable"}, "", "vga,720p,disable"},
        {{{"h264_2", "qvga"}}, {"vga", "1080p", "vga"}, "", "disable,disable,qvga"},
        {{{"h264", "1080p"}},
         {"qvga", "720p", "disable"},
         "FIRST_CODEC(h264/1080p)SECOND_CODEC(jpeg/vga)",
         "vga,1080p,disable"},
    };
    for (const auto& row : kept) {
        const auto entries = selector.select(row.streams, rules(row.restriction), row.camera);
        ASSERT_TRUE(entries);
        EXPECT_EQ(joinEntries(*entries), row.result);
    }
}

TEST(DynacolorTVSystem, CodesValidationAndExposureFields) {
    OrlanTest::RecordingLogger log(0);
    QRN8::Utility::ParametersContainer params;
    TVSystemConfigImpl full("tvStandards(ntsc=0,pal=1):exposures(auto,manual,flicker:true)", params, 2, &log);
    EXPECT_EQ(full.getTvSystemValue("pal"), 1);
    EXPECT_EQ(full.getTvSystemValue("secam"), -1);
    EXPECT_TRUE(full.validateConfiguration("pal", "manual"));
    EXPECT_TRUE(full.validateConfiguration("pal", "flickerless"));
    EXPECT_FALSE(full.validateConfiguration("pal", "autoiris"));
    EXPECT_EQ(log.count(" Dynacolor: exposure: \"autoiris\" isn't compatible with tv standard: \"pal\""), 1u);
    EXPECT_FALSE(full.validateConfiguration("secam", "auto"));
    EXPECT_EQ(log.count("can't find any exposure mode compatible with tv standard: \"secam\""), 1u);

    // A standard value with "_" takes the NTSC part of each value; without one the values go as they are.
    struct Row {
        const char* standard;
        QRN8::Utility::ParameterMap changed;
        const char* fields;
    } rows[] = {
        {"ntsc_30",
         {{"exposureManualShutter", std::string("x")}},
         "&ImageSource.I2.Sensor.Exposure=manual&ImageSource.I2.Sensor.Exposure.Manual.Gain=6"
         "&ImageSource.I2.Sensor.Exposure.Manual.Shutter=60"},
        {"manual",
         {{"exposure", std::string("manual")}},
         "&ImageSource.I2.Sensor.Exposure=manual&ImageSource.I2.Sensor.Exposure.Manual.Gain=3/6"
         "&ImageSource.I2.Sensor.Exposure.Manual.Shutter=50/60"},
        {"ntsc_30", {{"minShutterSpeedAuto", std::string("x")}}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.standard);
        TVSystemConfigImpl config("tvStandards(ntsc_30=0,manual=2):exposures(manual)", params, 2, &log);
        params.setPersistentParam("exposure", std::string("manual"));
        params.setPersistentParam("tvStandard", std::string(row.standard));
        params.setPersistentParam("exposureManualGain", std::string("3/6"));
        params.setPersistentParam("exposureManualShutter", std::string("50/60"));
        UpdateRequest request("/cgi-bin");
        config.applyExposureParams(row.changed, request, false);
        EXPECT_EQ(request.path(), std::string("/cgi-bin/admin/param.cgi?action=update") + row.fields);
    }
    // Everything after a change of standard; nothing while the configuration is invalid.
    TVSystemConfigImpl empty("", params, 0, &log);
    UpdateRequest none("/cgi-bin");
    empty.applyExposureParams({}, none, true);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(log.contains(" Dynacolor: tvSystem configuration not initialized, couldn't apply exposure params"));
    // An application that sets nothing of the exposure, with none stored: nothing written and no line, also after
    // a change of standard; a dependent value without an exposure is the error.
    QRN8::Utility::ParametersContainer unset;
    TVSystemConfigImpl quiet("tvStandards(pal=1):exposures(auto)", unset, 0, &log);
    log.clear();
    UpdateRequest untouched("/cgi-bin");
    quiet.applyExposureParams({{"brightness", 40}}, untouched, false);
    quiet.applyExposureParams({}, untouched, true);
    EXPECT_TRUE(untouched.empty());
    EXPECT_EQ(log.texts(), std::vector<std::string>{});
    quiet.applyExposureParams({{"minShutterSpeedAuto", std::string("x")}}, untouched, false);
    EXPECT_EQ(log.count(" Dynacolor: can't find exposure. Can't apply exposure params"), 1u);

    TVSystemConfigIncompleteImpl legacy(params, 1, &log);
    EXPECT_EQ(legacy.getTvSystemValue("pal"), 1);
    EXPECT_EQ(legacy.getTvSystemValue("ntsc"), 0);
    EXPECT_EQ(legacy.getTvSystemValue("PAL"), 0);
    params.setPersistentParam("tvStandard", std::string("pal"));
    UpdateRequest both("/cgi-bin");
    legacy.applyExposureParams(
        {{"exposureManualGain", std::string("7")}, {"minShutterSpeedAuto", std::string("25/30")}}, both, false);
    EXPECT_EQ(both.path(), "/cgi-bin/admin/param.cgi?action=update&ImageSource.I1.Sensor.Exposure=manual"
                           "&ImageSource.I1.Sensor.Exposure.Manual.Gain=7");
    UpdateRequest shutter("/siqura-cgi");
    legacy.applyExposureParams(
        {{"minShutterSpeedAuto", std::string("25/30")}, {"multipleShutterMode", std::string("on")}}, shutter, false);
    EXPECT_EQ(shutter.path(), "/siqura-cgi/admin/param.cgi?action=update"
                              "&ImageSource.I1.Sensor.Exposure.Multipleshutter.Mode=on"
                              "&ImageSource.I1.Sensor.Exposure=auto&ImageSource.I1.Sensor.Exposure.MinShutterSpeed=25");
    EXPECT_EQ(exposureModeTable().at("auto").size(), 1u);
    EXPECT_EQ(exposureModeTable().at("flickerless").front().second, "Sensor.Exposure.MinShutterSpeed");
    EXPECT_EQ(exposureModeTable().count("Manual"), 0u);
}

TEST(DynacolorCgiForm, ValuesAreEscapedAndScannersFindTheFirstFit) {
    struct Row {
        const char* value;
        const char* written;
    } rows[] = {
        {"1080p,720p,disable", "1080p,720p,disable"},
        {"autoiris", "autoiris"},
        {"1/50", "1/50"},
        {"a&Network.RTSP.Port=1", "a%26Network.RTSP.Port%3D1"},
        {"x y#z+?%", "x%20y%23z%2B%3F%25"},
        {"\r\n\x7f\xc3", "%0D%0A%7F%C3"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(escapeValue(row.value), row.written) << row.value;
    UpdateRequest request("/siqura-cgi");
    EXPECT_TRUE(request.empty());
    request.add("Image.I0.Appearance.Resolution", "720p,1080p").addLiteral("&Audio.DuplexMode=full");
    EXPECT_EQ(
        request.path(),
        "/siqura-cgi/admin/param.cgi?action=update&Image.I0.Appearance.Resolution=720p,1080p&Audio.DuplexMode=full");

    const std::string body =
        "root.Other.Network.RTSP.Port=x\nroot.Network.RTSP.Port=8554\r\nroot.Brand.Brand=Dyna color\n"
        "root.Last=tail";
    EXPECT_EQ(findValue(body, "Network.RTSP.Port=", ValueClass::Digits).value_or("-"), "8554");
    EXPECT_EQ(findValue(body, "Brand.Brand=", ValueClass::LineEnd).value_or("-"), "Dyna color");
    EXPECT_EQ(findValue(body, "Brand.Brand=", ValueClass::Word).value_or("-"), "Dyna");
    EXPECT_FALSE(findValue(body, "Last=", ValueClass::LineEnd));
    EXPECT_FALSE(findValue(body, "Missing=", ValueClass::Digits));
    OrlanTest::forEachPrefix(body, [](const std::string& prefix) {
        if (auto port = findValue(prefix, "Network.RTSP.Port=", ValueClass::Digits)) {
            EXPECT_EQ(std::string("8554").compare(0, port->size(), *port), 0);
        }
        if (auto brand = findValue(prefix, "Brand.Brand=", ValueClass::LineEnd)) {
            EXPECT_EQ(*brand, "Dyna color");
        }
    });
}
