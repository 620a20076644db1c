/*
 * Pins down what a description text becomes in the finished record, and which failure text a
 * broken one gives. Except for the first and last test, each hands texts to read, in a temporary
 * folder of its own, and checks the record or the exception that comes back. failureOf turns an
 * exception into its text, so that failures can sit in tables beside the inputs. The last test
 * calls GetNetModelInfo directly, to control both paths.
 */
#include <stdexcept>
#include <string>
#include <variant>

#include <boost/lexical_cast.hpp>
#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "InputSweeps.h"
#include "netmodelinfo/tests/ModelTestKit.h"

using namespace QrnCv;
using ModelTest::fixture;
using ModelTest::paramsXml;
using ModelTest::read;

namespace {

// The failure text of reading the description, or "" when it reads.
std::string failureOf(const OrlanTest::TempFolder& folder, const std::string& description) {
    // Only std::exception is caught; anything else escapes and fails the test. An exception with
    // an empty text would pass for a successful read.
    try {
        read(folder, description);
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

} // namespace

TEST(ModelDescription, AnalyzerTypes) {
    // Covers the eight enumerators and 5, a value in the gap between 4 and 11. The enum has a
    // fixed underlying type, so such a cast is well defined.
    const struct {
        ArchitectureType architecture;
        qrncvAnalyzerType kind;
        qrncvError error;
    } cases[] = {
        {ArchitectureType::GoogleNet, QRNCV_CLASSIFICATION, QRNCV_OK},
        {ArchitectureType::EfficientNet, QRNCV_CLASSIFICATION, QRNCV_OK},
        {ArchitectureType::SSD_MobileNetv2, QRNCV_SSD_DETECTOR, QRNCV_OK},
        {ArchitectureType::Yolo, QRNCV_SSD_DETECTOR, QRNCV_OK},
        {ArchitectureType::SSD_ResNet34, QRNCV_SSD_DETECTOR, QRNCV_OK},
        {ArchitectureType::Openpose18_MobileNet, QRNCV_POSE_ESTIMATOR, QRNCV_OK},
        {ArchitectureType::CustomSegmentation9_v1, QRNCV_MASK_SEGMENTATION, QRNCV_OK},
        {ArchitectureType::Undefined, QRNCV_CLASSIFICATION, QRNCV_FAILURE},
        {static_cast<ArchitectureType>(5), QRNCV_CLASSIFICATION, QRNCV_FAILURE},
    };
    for (const auto& c : cases) {
        // Starts as success, so the two failing rows show that the function writes the error
        // itself. Their kind equals GoogleNet's, so only the error tells them apart.
        qrncvError error = QRNCV_OK;
        EXPECT_EQ(GetAnalyzerType(c.architecture, &error), c.kind) << static_cast<int>(c.architecture);
        EXPECT_EQ(error, c.error) << static_cast<int>(c.architecture);
    }
}

TEST(ModelDescription, UntouchedRecord) {
    OrlanTest::TempFolder folder("untouched");
    // An unknown key is skipped rather than refused, so the fields below show what a record holds
    // when no key sets them.
    auto record = read(folder, paramsXml({{"unknownKey", "1"}}));
    EXPECT_EQ(record->architecture, ArchitectureType::Undefined);
    EXPECT_EQ(record->pixelFormat, PixelFormat::Undefined);
    EXPECT_EQ(record->inputWidth, 0);
    EXPECT_EQ(record->inputHeight, 0);
    EXPECT_EQ(record->numChannels, 0);
    EXPECT_FALSE(record->normalization);
    // A default variant holds its first alternative, the pose parameters. ASSERT stops here on a
    // mismatch, since std::get would throw.
    ASSERT_EQ(record->networkParams.index(), 0u);
    EXPECT_EQ(std::get<PoseNetworkParams>(record->networkParams).BoxSize, 0);
    EXPECT_EQ(record->numClasses, 0);
    EXPECT_THROW(std::get<ClassificationNetworkParams>(record->networkParams), std::bad_variant_access);
    // The parameter form's network travels in the weights.
    EXPECT_EQ(record->modelText, "");
    // The member's own default is 0, so 2 shows that reading chose a policy even without a key for
    // it.
    EXPECT_EQ(record->resizePolicy, 2);
}

TEST(ModelDescription, Fixtures) {
    OrlanTest::TempFolder folder("fixtures");
    {
        auto ir = read(folder, fixture("person-detector.xml"));
        EXPECT_EQ(ir->architecture, ArchitectureType::SSD_MobileNetv2);
        EXPECT_EQ(ir->pixelFormat, PixelFormat::BGR);
        EXPECT_EQ(ir->numChannels, 3);
        EXPECT_EQ(ir->inputWidth, 300);
        EXPECT_EQ(ir->inputHeight, 300);
        ASSERT_TRUE(ir->normalization);
        EXPECT_FLOAT_EQ((*ir->normalization)[0].mean, 104);
        EXPECT_FLOAT_EQ((*ir->normalization)[2].mean, 123);
        for (const auto& channel : *ir->normalization)
            EXPECT_FLOAT_EQ(channel.scale, 0.5f);
        EXPECT_EQ(ir->modelText, fixture("person-detector.xml"));
    }
    {
        auto json = read(folder, fixture("gna-model.json"));
        EXPECT_EQ(json->numChannels, 3);
        EXPECT_EQ(json->inputWidth, 300);
        EXPECT_EQ(json->inputHeight, 300);
        EXPECT_EQ(json->architecture, ArchitectureType::Undefined);
        EXPECT_FALSE(json->normalization);
    }
    {
        auto caffe = read(folder, fixture("mobilenet-ssd.prototxt"));
        EXPECT_EQ(caffe->architecture, ArchitectureType::SSD_MobileNetv2);
        ASSERT_TRUE(caffe->normalization);
        // The later entry of a name wins.
        EXPECT_FLOAT_EQ((*caffe->normalization)[0].mean, 100);
        // A fraction needs the optional part of the parser's value pattern; without it the entry
        // would not match and would stay in the text.
        EXPECT_FLOAT_EQ((*caffe->normalization)[1].mean, 127.5f);
        EXPECT_FLOAT_EQ((*caffe->normalization)[1].scale, 0.007843f);
        EXPECT_EQ(caffe->inputWidth, 300);
        EXPECT_EQ(caffe->numChannels, 3);
        EXPECT_EQ(caffe->modelText.find("net_parametrs"), std::string::npos);
        // rfind from position 0 can match only at the start, which makes this a prefix test. The
        // parser cuts out the entries alone, so line breaks around them stay behind.
        EXPECT_EQ(caffe->modelText.rfind("name: \"MobileNet-SSD\"\n\n\n", 0), 0u);
        EXPECT_NE(caffe->modelText.find("layer {"), std::string::npos);
    }
    {
        auto params = read(folder, fixture("classifier-params.xml"));
        EXPECT_EQ(params->architecture, ArchitectureType::GoogleNet);
        EXPECT_EQ(params->pixelFormat, PixelFormat::RGB);
        EXPECT_EQ(params->inputWidth, 224);
        ASSERT_EQ(params->networkParams.index(), 1u);
        const auto& labels = std::get<ClassificationNetworkParams>(params->networkParams).labels;
        // The first child of a name wins.
        EXPECT_EQ(labels, (std::map<std::int32_t, std::string>{{0, "person"}, {1, "car"}}));
        EXPECT_EQ(params->numClasses, 2);
        EXPECT_EQ(params->modelText, "");
    }
}

TEST(ModelDescription, FormatDetection) {
    // The layer's own NumChannels of 1 disagrees with the second dim, 3; the parser keeps the
    // former. Width is the fourth dim, 32.
    const std::string inputLayer = "<layers>\n<layer id=\"0\" type=\"Input\"><data NumChannels=\"1\"/><output><port "
                                   "id=\"0\"><dim>1</dim><dim>3</dim><dim>64</dim><dim>32</dim></port></output>"
                                   "</layer>\n</layers>";
    // Widths differ between the formats, so the width shows which parser read the text: the row
    // holding both MO_version and a Caffe layer gives 72, which only the dim run can supply. The
    // NUL row passes its length, 9 + 1 + 18 = 28, because a std::string built from the literal
    // alone would stop at the NUL.
    const struct {
        const char* name;
        std::string text;
        std::string modelText; // "=" keeps the text
        int width;
    } cases[] = {
        {"IR with MO_version", "<net><MO_version value=\"2021\"/>" + inputLayer + "</net>", "=", 32},
        {"IR header", "<net batch=\"1\" name=\"a-b_c\" version=\"10\">\n" + inputLayer + "</net>", "=", 32},
        {"JSON", R"({"backend" : "openvino", "channels": 1, "height": 8, "width": 16})", "=", 16},
        {"Ascend", "<!-- <net type=\"om\" name=\"om1\" version=\"1.0\"> -->\n" + paramsXml({{"InputWidth", "40"}}), "",
         40},
        {"ONNX", paramsXml({{"InputWidth", "48"}}), "", 48},
        {"Caffe", "layer { name: \"data\" }\ninput_shape { dim: 1 dim: 3 dim: 9 dim: 56 }", "=", 56},
        {"Caffe pattern beats OpenVINO", "<MO_version value=\"1\"/> layer{ dim: 1 dim: 3 dim: 9 dim: 72 }", "=", 72},
        // Past a NUL byte nothing is searched: the parameter form.
        {"NUL", std::string("<Params/>\0<MO_version value=", 28), "", 0},
    };
    OrlanTest::TempFolder folder("formats");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = read(folder, c.text);
        EXPECT_EQ(record->modelText, c.modelText == "=" ? c.text : c.modelText);
        EXPECT_EQ(record->inputWidth, c.width);
    }
    // The IR form without an Input first layer adds no geometry.
    auto other = read(folder, "<net><MO_version value=\"1\"/><layers><layer type=\"Const\"/></layers></net>");
    // The first layer is a Const, so its dims are not looked for and the absent port raises no
    // exception.
    EXPECT_EQ(other->inputWidth, 0);
}

TEST(ModelDescription, KeyTable) {
    OrlanTest::TempFolder folder("keys");
    // Surrounding text is tolerated: blanks before Yolo and words after Yolo and NV12 do not spoil
    // the match. The two Mask keys fill the ordinary input size, and the given changedModel beats
    // the empty one the parser would add.
    auto record = read(folder, paramsXml({{"typeArchitectureNet", "  Yolo v3"},
                                          {"PixelFormat", "NV12 planar"},
                                          {"inputHeightMask", "320"},
                                          {"inputWidthMask", "640"},
                                          {"NumChannels", "3"},
                                          {"changedModel", "replacement"}}));
    EXPECT_EQ(record->architecture, ArchitectureType::Yolo);
    EXPECT_EQ(record->pixelFormat, PixelFormat::NV12);
    EXPECT_EQ(record->inputHeight, 320);
    EXPECT_EQ(record->inputWidth, 640);
    EXPECT_EQ(record->modelText, "replacement");

    // A known name is matched as a prefix, so GoogleNetX still counts; case matters, as the next
    // check shows.
    EXPECT_EQ(read(folder, paramsXml({{"typeArchitectureNet", "GoogleNetX"}}))->architecture,
              ArchitectureType::GoogleNet);
    EXPECT_EQ(read(folder, paramsXml({{"typeArchitectureNet", "googlenet"}}))->architecture,
              ArchitectureType::Undefined);
    EXPECT_EQ(read(folder, paramsXml({{"PixelFormat", "YUV"}}))->pixelFormat, PixelFormat::Undefined);

    // Label and pose keys switch the parameters' kind; the last switch wins in key order.
    auto mixed = read(folder, paramsXml({{"minSubsetScore", "0.2"}, {"LabelOut_3", "dog"}, {"BoxSize", "256"}}));
    ASSERT_EQ(mixed->networkParams.index(), 0u);
    // Keys come in byte order, capitals first: BoxSize, LabelOut_3, minSubsetScore. So 256 is
    // stored, then lost when the label switches the variant, and the last key starts fresh pose
    // parameters with BoxSize 0.
    EXPECT_EQ(std::get<PoseNetworkParams>(mixed->networkParams).BoxSize, 0);
    EXPECT_FLOAT_EQ(std::get<PoseNetworkParams>(mixed->networkParams).minSubsetScore, 0.2f);
    // The class count outlives the switch back to pose parameters.
    EXPECT_EQ(mixed->numClasses, 1);
    auto labels = read(folder, paramsXml({{"LabelOut_0", "person"}, {"LabelOut_1", "car"}, {"LabelOut_07", "z"}}));
    EXPECT_EQ(std::get<ClassificationNetworkParams>(labels->networkParams).labels,
              (std::map<std::int32_t, std::string>{{0, "person"}, {1, "car"}, {7, "z"}}));
    // The count is of labels, 3, not the highest number plus one, which would be 8.
    EXPECT_EQ(labels->numClasses, 3);

    // One bad text each: a label suffix that is no number, digits followed by letters, a word, and
    // 3000000000, which is above the signed 32-bit limit of 2147483647.
    for (const auto& bad : {ModelTest::Pairs{{"LabelOut_x", "a"}}, ModelTest::Pairs{{"InputWidth", "12px"}},
                            ModelTest::Pairs{{"Stride", "fast"}}, ModelTest::Pairs{{"BoxSize", "3000000000"}}}) {
        SCOPED_TRACE(bad[0].first);
        EXPECT_THROW(read(folder, paramsXml(bad)), boost::bad_lexical_cast);
    }
}

TEST(ModelDescription, Normalisation) {
    const ModelTest::Pairs means{{"MeanB", "1"}, {"MeanG", "2"}, {"MeanR", "3"}};
    // Builds a document from the means and the extra keys; false leaves the means out, to reach
    // the failure for missing ones.
    auto with = [&](ModelTest::Pairs extra, bool withMeans = true) {
        ModelTest::Pairs all = withMeans ? means : ModelTest::Pairs{};
        all.insert(all.end(), extra.begin(), extra.end());
        return paramsXml(all);
    };
    OrlanTest::TempFolder folder("norm");
    // A common Scale fills the channels without one of their own: 0.5 with ScaleG 0.25 gives 0.5,
    // 0.25, 0.5. Given next to all three it has nothing to fill and is refused. Without it all
    // three must be present. Rows with a failure text leave scales unused.
    const struct {
        const char* name;
        std::string description;
        std::string failure;
        float scales[3];
    } cases[] = {
        {"per channel", with({{"ScaleB", "0.1"}, {"ScaleG", "0.2"}, {"ScaleR", "0.3"}}), "", {0.1f, 0.2f, 0.3f}},
        {"one scale", with({{"Scale", "0.5"}}), "", {0.5f, 0.5f, 0.5f}},
        {"scale and one channel", with({{"Scale", "0.5"}, {"ScaleG", "0.25"}}), "", {0.5f, 0.25f, 0.5f}},
        {"both",
         with({{"Scale", "0.5"}, {"ScaleB", "1"}, {"ScaleG", "1"}, {"ScaleR", "1"}}),
         "Cannot specify both scales and scaleFactor",
         {}},
        {"no means", with({{"Scale", "0.5"}}, false), "Not all mean values are specified", {}},
        {"two means",
         paramsXml({{"MeanB", "1"}, {"MeanG", "2"}, {"Scale", "1"}}),
         "Not all mean values are specified",
         {}},
        {"no scales", with({}), "Scales are not specified", {}},
        {"two channel scales", with({{"ScaleB", "1"}, {"ScaleG", "1"}}), "Scales are not specified", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.failure.empty()) {
            EXPECT_EQ(failureOf(folder, c.description), c.failure);
            continue;
        }
        auto record = read(folder, c.description);
        ASSERT_TRUE(record->normalization);
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ((*record->normalization)[i].mean, static_cast<float>(i + 1));
            EXPECT_FLOAT_EQ((*record->normalization)[i].scale, c.scales[i]);
        }
    }
}

TEST(ModelDescription, ResizePolicyFromTheWeightsName) {
    // Only the last path component without its final extension counts, in any case and anywhere in
    // it: campfire holds fire, while the folder smoke and the extension of people.smoke do not
    // count. A leading dot starts no extension, so .fire is itself a match.
    const struct {
        const char* weights;
        int policy;
    } cases[] = {{"Smoke_Detector_v2.bin", 1}, {"campfire.ann", 1}, {"people.ann", 2},
                 {"smoke/people.bin", 2},      {".fire", 1},        {"FIRE.tar.bin", 1},
                 {"fire.d/x.bin", 2},          {"people.smoke", 2}};
    OrlanTest::TempFolder folder("policy");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weights);
        EXPECT_EQ(read(folder, paramsXml({}), c.weights)->resizePolicy, c.policy);
    }
}

TEST(ModelDescription, PoseGeometry) {
    OrlanTest::TempFolder folder("pose");
    const ModelTest::Pairs pose{{"typeArchitectureNet", "Openpose18_MobileNet"}, {"BoxSize", "368"}, {"Stride", "8"}};
    auto record = read(folder, paramsXml(pose));
    EXPECT_EQ(record->inputHeight, 368);
    // The same BoxSize without a stride gives 654 below; a stride of 8 rounds it up to 82 * 8 =
    // 656.
    EXPECT_EQ(record->inputWidth, 656);
    // A wider given height wins; a stride below 1 keeps the width.
    ModelTest::Pairs tall = pose;
    // 700 exceeds 654 and becomes the base of the width, rounded up to 88 * 8 = 704.
    tall.push_back({"InputHeight", "700"});
    EXPECT_EQ(read(folder, paramsXml(tall))->inputWidth, 704);
    // Stride stays at its default of 0, so no rounding takes place.
    auto noStride = read(folder, paramsXml({{"typeArchitectureNet", "Openpose18_MobileNet"}, {"BoxSize", "368"}}));
    EXPECT_EQ(noStride->inputWidth, 654);
    EXPECT_EQ(noStride->inputHeight, 368);
    // Read as Ascend, the keys' geometry stays.
    auto ascend = read(folder, "<!-- <net type=\"om\" name=\"p\" version=\"1\"> -->\n" +
                                   paramsXml({{"typeArchitectureNet", "Openpose18_MobileNet"},
                                              {"BoxSize", "368"},
                                              {"InputWidth", "100"},
                                              {"InputHeight", "50"}}));
    EXPECT_EQ(ascend->inputWidth, 100);
    EXPECT_EQ(ascend->inputHeight, 50);
    // Labels where the pose parameters belong.
    EXPECT_THROW(read(folder, paramsXml({{"typeArchitectureNet", "Openpose18_MobileNet"}, {"LabelOut_0", "a"}})),
                 std::bad_variant_access);
    auto other = read(folder, paramsXml({{"BoxSize", "368"}, {"Stride", "8"}}));
    EXPECT_EQ(other->inputWidth, 0);
}

TEST(ModelDescription, ParserFailures) {
    OrlanTest::TempFolder folder("failures");
    const std::string dims = "Couldn't parse input dimensions";
    // Two rows need a closer look. "input_dim:" contains "dim:", but the "input_" between entries
    // breaks the run, leaving one entry where four are needed. A comment inside Params becomes a
    // child node without a name, so the lookup of name fails before the real parameter is reached.
    const struct {
        const char* name;
        std::string text;
        std::string failure; // empty: any parse error of the document libraries
    } cases[] = {
        {"Caffe three dims", "layer { }\ndim: 1\ndim: 3\ndim: 300\n", dims},
        {"Caffe legacy dims", "layer { }\ninput_dim: 1\ninput_dim: 3\ninput_dim: 300\ninput_dim: 300\n", dims},
        {"Caffe no dims", "layer { }", dims},
        {"IR short port",
         "<net><MO_version value=\"1\"/><layers><layer type=\"Input\"><output><port><dim>1</dim><dim>"
         "3</dim><dim>9</dim></port></output></layer></layers></net>",
         dims},
        {"IR no layers", "<net><MO_version value=\"1\"/></net>", "No such node (layers)"},
        {"IR Input without port", "<net><MO_version value=\"1\"/><layers><layer type=\"Input\"/></layers></net>",
         "No such node (output.port)"},
        {"JSON without width", R"({"backend":"openvino","channels":3,"height":3})", "No such node (width)"},
        {"JSON broken", R"({"backend":"openvino",)", ""},
        {"Params comment", "<Params><!-- c --><p><name>a</name><value>1</value></p></Params>", "No such node (name)"},
        {"Params without value", "<Params><p><name>a</name></p></Params>", "No such node (value)"},
        {"no Params", "<Other/>", "No such node (Params)"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string failure = failureOf(folder, c.text);
        // Checked first, since rows with an empty failure pin no text but must still fail.
        EXPECT_FALSE(failure.empty());
        if (!c.failure.empty()) {
            EXPECT_EQ(failure, c.failure);
        }
    }
}

// Reads prefixes of each fixture. The outcome must be a record or a std::exception, since
// failureOf lets other exceptions through.
TEST(ModelDescription, EveryCutOfTheFixturesFailsCleanly) {
    OrlanTest::TempFolder folder("cuts");
    for (const char* name :
         {"person-detector.xml", "gna-model.json", "mobilenet-ssd.prototxt", "classifier-params.xml"}) {
        SCOPED_TRACE(name);
        const std::string whole = fixture(name);
        std::size_t failed = 0;
        OrlanTest::forEachPrefix(whole, [&](const std::string& cut) {
            if (!failureOf(folder, cut).empty())
                ++failed;
        });
        // Most cuts break the document; those that read give a record.
        EXPECT_GT(failed, whole.size() / 2);
    }
}

TEST(ModelDescription, UnreadableFiles) {
    OrlanTest::TempFolder folder("unreadable");
    // A readable file, used first as the description and then as the weights, so that just one
    // path is bad at a time.
    const std::string description = folder.write("d.xml", paramsXml({}));
    const std::string missing = folder.file("missing.bin");
    try {
        GetNetModelInfo(description.c_str(), missing.c_str());
        // Reached only if nothing was thrown; without it a successful call would pass unnoticed.
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open weights file: " + missing);
    }
    try {
        GetNetModelInfo(missing.c_str(), description.c_str());
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open model file: " + missing);
    }
    // The thrown std::invalid_argument derives from std::logic_error, which is enough for
    // EXPECT_THROW.
    EXPECT_THROW(GetNetModelInfo(nullptr, description.c_str()), std::logic_error);
}
