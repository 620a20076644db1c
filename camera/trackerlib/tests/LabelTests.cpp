/*
 * Checks how a text file beside the model turns requested labels into classes and names, and how
 * it fails. A helper writes the file into a temporary folder, runs the reader and gathers the
 * rewritten labels, the names, the error code and the exception text. Names also live in a table
 * that outlasts a single read, so the tests that compare names clear it first, and the order of
 * reads matters.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "trackerlib/LabelMaps.h"
#include "trackerlib/TrackerTables.h"

using namespace CortiqTracker;

namespace {

struct Outcome {
    std::vector<std::int32_t> classes;
    std::map<std::int32_t, std::string> names;
    qrncvError error = QRNCV_OK;
    std::string failure;
};

// The labels come by value because the reader rewrites them in place. Only the text file is
// written, named after the model up to its first dot: model.ann gives model.txt. When the reader
// throws, classes and names stay empty and the error code keeps what was set before the throw.
Outcome read(const std::string& text, std::vector<std::int32_t> labels, const char* fileName = "model.ann") {
    OrlanTest::TempFolder folder("labels");
    const std::string model = folder.file(fileName);
    folder.write(std::string(fileName).substr(0, std::string(fileName).find('.')) + ".txt", text);
    LabelMaps maps;
    Outcome outcome;
    try {
        maps.Read(model, labels, &outcome.error);
        outcome.classes = labels;
        outcome.names = maps.labelNames;
    } catch (const std::exception& e) {
        outcome.failure = e.what();
    }
    return outcome;
}

} // namespace

TEST(LabelFile, RewritesRequestedLabelsIntoClasses) {
    labelFileNames().clear();
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::int32_t> labels;
        std::vector<std::int32_t> classes;
        std::map<std::int32_t, std::string> names;
    };
    // A line holds label, class and an optional name: in the fourth case label 3 maps to class 4.
    // An empty request stands for all labels in the file, and only then are names expected.
    const Case cases[] = {
        {"all labels, named by the file",
         "0 0 background\n1 1 person\n",
         {},
         {0, 1},
         {{0, "background"}, {1, "person"}}},
        {"one label", "0 0 background\n1 1 person\n", {1}, {1}, {}},
        {"an unknown label gets class 0", "0 0 background\n1 1 person\n", {7}, {0}, {}},
        {"runs of blanks and tabs are one separator", "3 \t 4  car extra\n", {3}, {4}, {}},
        {"a repeated label keeps its first class", "2 5\n2 6\n", {2}, {5}, {}},
    };
    for (const auto& c : cases) {
        const Outcome outcome = read(c.text, c.labels);
        EXPECT_EQ(outcome.failure, "") << c.name;
        EXPECT_EQ(outcome.classes, c.classes) << c.name;
        EXPECT_EQ(outcome.names, c.names) << c.name;
    }
}

TEST(LabelFile, NamesComeFromTheFirstFileOrTheDefaultList) {
    labelFileNames().clear();
    // With no name known from any file, the default list serves: label 15 is person, while 30 lies
    // beyond its 22 entries and becomes unknown. Names are keyed by label, not by class.
    const Outcome unnamed = read("0 0\n15 3\n30 4\n", {});
    EXPECT_EQ(unnamed.names, (std::map<std::int32_t, std::string>{{0, "background"}, {15, "person"}, {30, "unknown"}}));
    EXPECT_EQ(unnamed.classes, (std::vector<std::int32_t>{0, 3, 4}));

    // Read only for its effect on the shared table, which then decides the names of the next read.
    read("3 3 lorry\n", {});
    const Outcome second = read("3 3 truck\n4 4\n", {});
    EXPECT_EQ(second.names, (std::map<std::int32_t, std::string>{{3, "lorry"}, {4, "unknown"}}))
        << "the first file's name stays, and an unnamed label is unknown once any file named one";
}

TEST(LabelFile, Failures) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::int32_t> labels;
        qrncvError error;
        std::string failure;
    };
    // Where the text is not a number, the exception comes from std::stoi, whose message is just
    // the function's name in libstdc++, and the error code stays untouched.
    const Case cases[] = {
        {"a trailing empty line",
         "0 0 background\n\n",
         {},
         static_cast<qrncvError>(25),
         "#TCortiqTracker: wrong txt file format."},
        {"one token", "0 0\n7\n", {}, static_cast<qrncvError>(25), "#TCortiqTracker: wrong txt file format."},
        {"a line starting with a blank has an empty label", " 1 1\n", {}, QRNCV_OK, "stoi"},
        {"a negative requested label",
         "0 0\n",
         {-1},
         static_cast<qrncvError>(25),
         "#TCortiqTracker: Invalid label value."},
        {"not a number", "x 1\n", {}, QRNCV_OK, "stoi"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = read(c.text, c.labels);
        EXPECT_EQ(outcome.failure, c.failure) << c.name;
        EXPECT_EQ(outcome.error, c.error) << c.name;
    }
    LabelMaps maps;
    qrncvError error = QRNCV_OK;
    std::vector<std::int32_t> labels;
    try {
        maps.Read("/nonexistent/model.ann", labels, &error);
        ADD_FAILURE() << "a missing file must fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "#TCortiqTracker: cannot open txt file.");
    }
    EXPECT_EQ(error, 25);
}

TEST(LabelFile, ClassesTranslateBackToLabels) {
    OrlanTest::TempFolder folder("labels");
    folder.write("m.txt", "5 2\n6 2\n");
    LabelMaps maps;
    std::vector<std::int32_t> labels;
    maps.Read(folder.file("m.ann"), labels, nullptr);
    // Labels 5 and 6 share class 2, and the first one is given back. A class the file does not
    // mention comes back as it is.
    EXPECT_EQ(maps.LabelOf(2), 5);
    EXPECT_EQ(maps.LabelOf(9), 9);
}

TEST(TrackerTables, DeviceNamesAndDefaultClasses) {
    EXPECT_EQ(deviceNames(),
              (std::map<std::int32_t, std::string>{
                  {0, "GPU"}, {1, "CPU"}, {2, "Movidius"}, {3, "IntelGPU"}, {5, "HDDL"}, {8, "HuaweiNPU"}}));
    EXPECT_EQ(gpuNamedDevices(), (std::set<std::string>{"GPU"}));
    ASSERT_EQ(defaultClassNames().size(), 22u);
    EXPECT_EQ(defaultClassNames()[15], "person");
    EXPECT_EQ(defaultClassNames()[21], "other");
}
