#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "RecordingLogger.h"
#include "host/DetectorConfiguration.h"
#include "host/DetectorManager2.h"
#include "host/tests/HostTestSupport.h"

using namespace QRN8;

namespace {

// A provider without services: the test module only records what it found.
struct NoServices : PLUGIN::IServiceProvider {
    const void* QueryConstContract(const char*) const override { return nullptr; }
    QRN8_QUERY_CONTRACT_FORWARD
    IContract* GetService(const char*) override { return nullptr; }
};

std::string loadError(const std::string& path, const std::string& name = "x") {
    NoServices services;
    try {
        Analytics::IDetector* detector = DetectorManager2::CreateDetector(path, name, &services, nullptr);
        if (!detector)
            return "null";
        detector->Destroy();
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

Json::Value detectorScript(const std::string& name, Json::Value plan = Json::Value(Json::objectValue)) {
    Json::Value script;
    script["detectors"][name] = plan;
    return script;
}

} // namespace

TEST(ModuleLoading, ReportsEachWayALoadFails) {
    OrlanTest::TempFolder folder("loading");
    std::string missing = folder.file("missing/none.so");
    std::string dlText = loadError(missing);
    EXPECT_EQ(0u, dlText.find("Library load \"" + missing + "\" failed with error code " + missing + ": cannot open"))
        << dlText;

    std::string noFinalize = HostTest::installDetector(folder.file("nofini"), "Nofini", detectorScript("x"),
                                                       TestPaths::testDetectorNoFinalize());
    EXPECT_EQ("Library \"" + noFinalize + "\" doesn't export \"GetModule\", \"InitializeModule\", \"FinalizeModule\".",
              loadError(noFinalize));

    Json::Value refusing = detectorScript("x");
    refusing["initializeResult"] = 10;
    std::string refused = HostTest::installDetector(folder.file("refused"), "Refused", refusing);
    EXPECT_EQ("Driver " + refused + " was not initialized. Result: 10", loadError(refused));
    EXPECT_EQ((std::vector<std::string>{"InitializeModule"}),
              HostTest::callNames(HostTest::readJsonLines(folder.file("refused/module-calls.jsonl"))));

    Json::Value empty = detectorScript("x");
    empty["nullModule"] = true;
    std::string nullModule = HostTest::installDetector(folder.file("null"), "Null", empty);
    EXPECT_EQ("Plugin for detector creation is not provided.", loadError(nullModule));
    EXPECT_EQ((std::vector<std::string>{"InitializeModule", "GetModule"}),
              HostTest::callNames(HostTest::readJsonLines(folder.file("null/module-calls.jsonl"))));
}

TEST(ModuleLoading, RunsTheWholeModuleLifeOncePerDetector) {
    OrlanTest::TempFolder folder("loading");
    std::string path = HostTest::installDetector(folder.file("lib"), "Good", detectorScript("det"));
    // The extension is replaced by ".so" before the load.
    EXPECT_EQ("", loadError(folder.file("lib/Good.dat"), "det"));
    EXPECT_EQ("null", loadError(path, "unknown"));
    auto calls = HostTest::readJsonLines(folder.file("lib/module-calls.jsonl"));
    EXPECT_EQ((std::vector<std::string>{"InitializeModule", "GetModule", "CreateDetector", "FinalizeModule", "Destroy",
                                        "InitializeModule", "GetModule", "CreateDetector", "FinalizeModule"}),
              HostTest::callNames(calls));
    EXPECT_EQ(folder.file("lib"), calls[0]["folder"].asString());
}

TEST(DetectorConfiguration, DriverNamesArePlainFileStems) {
    for (const char* good : {"TestDetector", "a.b", "x_1-2"})
        EXPECT_TRUE(IsPlainFileStem(good)) << good;
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a b", "x\\y"})
        EXPECT_FALSE(IsPlainFileStem(bad)) << bad;
}

namespace {

struct Configured {
    OrlanTest::TempFolder folder{"configuration"};
    OrlanTest::RecordingLogger logger;
    std::string error;
    std::vector<Json::Value> calls;

    Configured(const std::string& parameters, const std::string& elements, Json::Value plan = Json::objectValue) {
        std::string path = HostTest::installDetector(folder.file("lib"), "Det", detectorScript("d", plan));
        folder.write("models/net.ann", "model");
        NoServices services;
        try {
            Analytics::IDetector* detector = LoadVantaDetectorConfiguration(
                &logger, "d", path, folder.file("models/"), HostTest::parseJson(parameters),
                HostTest::parseJson(elements), &services, nullptr);
            detector->Destroy();
        } catch (const std::exception& e) {
            error = e.what();
        }
        for (const auto& line : HostTest::readJsonLines(folder.file("lib/module-calls.jsonl")))
            if (line["call"] != "InitializeModule" && line["call"] != "GetModule" && line["call"] != "CreateDetector" &&
                line["call"] != "FinalizeModule" && line["call"] != "Destroy")
                calls.push_back(line);
    }

    std::string setValues() const {
        std::string text;
        for (const auto& call : calls)
            if (call["call"] == "SetValue")
                text += call["name"].asString() + ":" + call["type"].asString() + "=" +
                        HostTest::jsonText(call["value"]) + " ";
        return text;
    }
};

} // namespace

TEST(DetectorConfiguration, AppliesParametersInNameOrderByJsonType) {
    const struct {
        const char* parameters;
        const char* setValues;
        const char* error;
    } cases[] = {
        {R"({"threshold": 0.5, "mode": "net.ann", "frameRate": 25, "filterEnable": true})", nullptr, ""},
        {R"({"a": 25.0, "b": 1e+20, "c": -7, "d": "text", "e": 0.1})",
         R"(a:double=25.0 b:double=1.0000000200408773e+20 c:int32=-7 d:text="text" e:double=0.10000000149011612 )", ""},
        {R"({"a": null, "b": 1})", R"(b:int32=1 )", ""},
        {R"({"a": 1, "b": 4294967296})", R"(a:int32=1 )",
         "Error during detector v2 adjusting. Reason: Value out of range for its type (parameter \"b\")"},
        {R"({"a": 1, "b": 1e39})", R"(a:int32=1 )",
         "Error during detector v2 adjusting. Reason: Value out of range for its type (parameter \"b\")"},
        {R"({"m": "missing.ann"})", "", "Error during detector v2 adjusting. Reason: Ann model not found"},
        {R"({"m": "../models/net.ann"})", "", "Error during detector v2 adjusting. Reason: Invalid model path"},
        {R"({"a": [1]})", "", "Error during detector v2 adjusting. Reason: Type is not convertible to string"},
    };
    for (const auto& c : cases) {
        Configured configured(c.parameters, "null");
        EXPECT_EQ(c.error, configured.error) << c.parameters;
        if (c.setValues)
            EXPECT_EQ(c.setValues, configured.setValues()) << c.parameters;
        else
            EXPECT_EQ("filterEnable:bool=true frameRate:int32=25 mode:text=\"" + configured.folder.file("models/") +
                          "net.ann\" threshold:double=0.5 ",
                      configured.setValues());
    }
    Configured withNull(R"({"a": null})", "null");
    EXPECT_TRUE(withNull.logger.contains("Error during detector v2 adjusting. Unknown type: 0"));
}

TEST(DetectorConfiguration, RefusedSettingStopsTheRest) {
    Json::Value plan;
    plan["setValueResults"]["b"] = 6;
    Configured configured(R"({"a": 1, "b": 2, "c": 3})", "null", plan);
    // The text names the parameter: a code alone leaves the user guessing which of the entry's values it was.
    EXPECT_EQ("Error during detector v2 adjusting. Reason: Internal error during detector v2 adjusting, code: 6 "
              "(parameter \"b\")",
              configured.error);
    EXPECT_EQ("a:int32=1 b:int32=2 ", configured.setValues());
}

TEST(DetectorConfiguration, NumbersVisualElementsAcrossNamesAndArrays) {
    Configured configured("null", R"({
        "zone": [{"type": "polyline", "value": "BC 0.1,0.1 0.9,0.9"}, {"type": "rectangle", "value": "0 0 1 1"}],
        "skip": {"type": "rectangle"},
        "area": [{"type": "rectangle", "value": "0.1 0.1 0.5 0.5"}, {"type": "circle"},
                 {"type": "imagemask", "value": "RLE 2,2 0 4"}]})");
    EXPECT_EQ("", configured.error);
    ASSERT_EQ(4u, configured.calls.size());
    EXPECT_EQ("SetMask", configured.calls[0]["call"].asString());
    EXPECT_EQ("2", configured.calls[0]["id"].asString());
    EXPECT_EQ("SetPolylineArray", configured.calls[1]["call"].asString());
    EXPECT_EQ("3", configured.calls[1]["items"][0]["id"].asString());
    EXPECT_EQ(3, configured.calls[1]["items"][0]["direction"].asInt());
    EXPECT_EQ("SetRectangleArray", configured.calls[2]["call"].asString());
    EXPECT_EQ("area", configured.calls[2]["name"].asString());
    EXPECT_EQ("0", configured.calls[2]["items"][0]["id"].asString());
    EXPECT_EQ("zone", configured.calls[3]["name"].asString());
    EXPECT_EQ("4", configured.calls[3]["items"][0]["id"].asString());
    EXPECT_TRUE(configured.logger.contains("Error visual element skip is not json array."));

    Configured bad("null", R"({"zone": [{"type": "polyline", "value": "X 0,0"}]})");
    EXPECT_EQ("Error during detector v2 adjusting. Reason: Invalid polyline format \"X 0,0\". Should be "
              "\"BC 0.0,0.0 0.9,0.9\"",
              bad.error);
    Json::Value noAdjuster;
    noAdjuster["noAdjuster"] = true;
    EXPECT_NE("", Configured(R"({"a": 1})", "null", noAdjuster).error);
    EXPECT_EQ("", Configured("{}", "{}", noAdjuster).error);
}
