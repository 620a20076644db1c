// The application upload through the device: what reaches the uploader (argv without secrets, the secrets on its
// standard input), the codes the handler hears, and the time limit. A shell script stands in for the uploader.
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <json/json.h>

#include "RecordingLogger.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "Utility.h"
#include "norvane/Device.h"
#include "norvane/Upload.h"

namespace {

using namespace QRN8;

// Records its arguments (NUL-separated) and its standard input beside itself, then does what "mode" says.
const char* const FAKE_LOADER = R"(#!/bin/sh
here=$(dirname "$0")
printf '%s\0' "$@" > "$here/argv"
cat > "$here/stdin"
mode=$(cat "$here/mode" 2>/dev/null)
case "$mode" in
kill) kill -KILL $$ ;;
hang) exec sleep 600 ;;
stubborn) trap '' TERM; exec sleep 600 ;;
esac
exit ${mode:-0}
)";

// Each level is filled before it is copied into the next, so a change made to `model` after
// `type.models` is set would not reach the driver. The names "generic" and "auto" are the ones the
// tests pass to the device constructor.
GDRV::DriverInfo description() {
    GDRV::DriverInfo driver;
    GDRV::DeviceInfo type;
    GDRV::ModelInfo model;
    model.brand = "Norvane";
    model.name = "generic";
    model.firmwares = {"auto"};
    type.models = {model};
    driver.devices = {type};
    return driver;
}

// Every NUL ends a word, so "-i\0x\0" gives {"-i", "x"} and an empty argument survives as an empty
// word. Text after the last NUL is dropped, and an empty file gives an empty list.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// The devices get raw pointers to the handler, the driver description and the log. `devices_` is
// therefore declared last: it is destroyed first, while everything its devices point to still
// exists.
class NorvaneUpload : public ::testing::Test {
protected:
    NorvaneUpload() : plugin_("norvane-upload"), driver_(description()) {
        // The script needs the execute bit to be started as a program. It finds its own folder
        // through `$0`, so its records land in Applications beside it.
        plugin_.write("Applications/loader", FAKE_LOADER, 0755);
    }
    ~NorvaneUpload() override {
        for (auto& device : devices_)
            device->Disconnect();
    }

    // A brand device whose connect attempts keep failing (nothing listens), so its thread runs.
    Norvane::Device& connectedDevice() {
        // The vector holds pointers, not devices, so a reference returned earlier stays valid when
        // a later call makes the vector grow.
        devices_.push_back(
            std::make_unique<Norvane::Device>(&handler_, &driver_.devices[0], "generic", "auto", &driver_, &log_));
        Norvane::Device& device = *devices_.back();
        device.setPluginFolder(plugin_.path());
        // The password holds a space and a double quote, so careless word splitting or JSON
        // quoting on its way to the loader would change it and fail the comparison.
        device.Connect("127.0.0.1:9:camera:se cret\"");
        return device;
    }
    // Starts one upload and blocks until its "Finished", at most 30 seconds. The handler lives on
    // this stack frame, which is why the wait comes before the return. With no report the result
    // is -1, a code that no test expects.
    long upload(Norvane::Device& device, const std::string& json) {
        DriverTest::ActionHandler action;
        device.UploadApplication(json.c_str(), &action);
        EXPECT_TRUE(action.waitFor("Finished", 1, std::chrono::seconds(30)));
        const auto reports = action.reports();
        EXPECT_EQ(reports.size(), 1u);
        if (reports.empty())
            return -1;
        // The inner cast selects the IContract base that belongs to the application management
        // face. The reported source must be exactly that address, not another base of the same
        // device.
        EXPECT_EQ(reports[0].source, static_cast<IContract*>(static_cast<GDRV::IApplicationManagement*>(&device)));
        return reports[0].code;
    }
    // The script reads this file at each run. Without the file its mode is empty and `${mode:-0}`
    // makes it exit with 0, so tests that never call this get a successful loader.
    void setMode(const std::string& mode) { plugin_.write("Applications/mode", mode); }

    OrlanTest::TempFolder plugin_;
    GDRV::DriverInfo driver_;
    OrlanTest::RecordingLogger log_;
    DriverTest::DeviceHandler handler_;
    std::vector<std::unique_ptr<Norvane::Device>> devices_;
};

TEST_F(NorvaneUpload, DocumentDecidesArgumentsAndSecrets) {
    Norvane::Device& device = connectedDevice();
    struct Case {
        const char* json;
        std::vector<std::string> tail; // after "-i 127.0.0.1 -u camera"
        const char* secrets;           // the standard-input object without "password"
    } cases[] = {
        // The password beats the key: neither the key nor its pass phrase goes along.
        {R"({"path": "/apps/a", "sshPass": "p", "sshKey": "/k", "sshPassphrase": "q"})",
         {"--", "/apps/a"},
         R"({"sshPass": "p"})"},
        {R"({"path": "/apps/a", "sshPass": "", "sshKey": "/k"})", {"--", "/apps/a"}, R"({"sshPass": ""})"},
        {R"({"path": "/apps/a", "sshKey": "/k", "sshPassphrase": ""})",
         {"-sk", "/k", "--", "/apps/a"},
         R"({"sshPassphrase": ""})"},
        {R"({"path": "/apps/a", "sshKey": "/k"})", {"-sk", "/k", "--", "/apps/a"}, "{}"},
        // A number is no value; escapes are decoded.
        {R"({"path": "/apps/a", "sshPass": 5, "sshKey": "C:\\keys\\id"})",
         {"-sk", "C:\\keys\\id", "--", "/apps/a"},
         "{}"},
        {R"({"path": "/apps/a", "sshPass": "q\"uo\\te"})", {"--", "/apps/a"}, R"({"sshPass": "q\"uo\\te"})"},
        // A path that looks like an option stays the path.
        {R"({"path": "-x", "sshPass": "p"})", {"--", "-x"}, R"({"sshPass": "p"})"},
        {R"({"path": "/apps/with space", "sshPass": "p", "other": {"sshPass": "no"}})",
         {"--", "/apps/with space"},
         R"({"sshPass": "p"})"},
    };
    // One device serves the rows in turn, and each run overwrites argv and stdin. A failed upload
    // has to end the test here, or the records of the previous row would be compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        ASSERT_EQ(upload(device, c.json), 0);
        std::vector<std::string> expected{plugin_.path() + "/Applications/loader", "-i", "127.0.0.1", "-u", "camera"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        const std::vector<std::string> argv = split(plugin_.read("Applications/argv"));
        // $0 of the script is the loader's path; these are its arguments.
        EXPECT_EQ(argv, std::vector<std::string>(expected.begin() + 1, expected.end()));
        // Both sides are parsed and compared as JSON values, so member order, spacing and the
        // choice of escapes make no difference.
        Json::Value secrets, wanted;
        std::istringstream in(plugin_.read("Applications/stdin")), want(c.secrets);
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &secrets, nullptr));
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), want, &wanted, nullptr));
        wanted["password"] = "se cret\"";
        EXPECT_EQ(secrets, wanted);
        // The searched piece contains neither the space nor the quote of the password, so it is
        // found even where the password was split or escaped.
        for (const std::string& word : argv)
            EXPECT_EQ(word.find("cret"), std::string::npos) << word;
    }
    EXPECT_FALSE(log_.contains("cret"));
}

TEST_F(NorvaneUpload, RefusalsAndExitCodes) {
    Norvane::Device& device = connectedDevice();
    const std::string good = R"({"path": "/apps/a", "sshPass": "p"})";
    // The handler hears 0 only for exit status 0 and 1 for the other endings here, while the log
    // line keeps the detail: status 2 as 2, death by signal 9 as -9. The malformed text and the
    // 100000 open brackets get the key complaint although they mention a path, so an unreadable
    // document counts as having no members.
    struct Case {
        const char* mode;
        std::string json;
        long code;
        const char* line;
    } cases[] = {
        {"0", good, 0, " Application uploading complete with result : 0"},
        {"2", good, 1, " Application uploading complete with result : 2"},
        {"kill", good, 1, " Application uploading complete with result : -9"},
        {"0", R"({"path": "/apps/a"})", 1, " SSH key path not found"},
        {"0", R"({"sshPass": "p"})", 1, " Application path not found"},
        {"0", R"({"path": 5, "sshPass": "p"})", 1, " Application path not found"},
        {"0", R"(not a document "path": "/apps/a", "sshPass": "p")", 1, " SSH key path not found"},
        {"0", std::string(100000, '[') + "\"path\": \"/a\"", 1, " SSH key path not found"},
    };
    for (const Case& c : cases) {
        // One document is over 100000 characters long, so the trace is cut to 60.
        SCOPED_TRACE(c.json.substr(0, 60));
        setMode(c.mode);
        // Several rows expect the same line; without clearing, a line left by an earlier row would
        // satisfy a later one.
        log_.clear();
        EXPECT_EQ(upload(device, c.json), c.code);
        EXPECT_TRUE(log_.contains(c.line));
    }
    // This comes after the table because the rows with an exit status need the script in place.
    std::filesystem::remove(plugin_.file("Applications/loader"));
    log_.clear();
    EXPECT_EQ(upload(device, good), 1);
    EXPECT_TRUE(log_.contains(" Loader is missing in " + plugin_.path() + "/Applications"));
}

TEST_F(NorvaneUpload, NeverConnectedReportsConnectionError) {
    // Declared before the device, so the service object stays alive until the device is gone.
    boost::shared_ptr<Utility::GlobalService> service = Utility::GlobalService::instance();
    Norvane::Device device(&handler_, &driver_.devices[0], "generic", "auto", &driver_, &log_);
    device.setPluginFolder(plugin_.path());
    EXPECT_EQ(upload(device, R"({"path": "/apps/a", "sshPass": "p"})"), 256);
    EXPECT_TRUE(log_.contains(" Failed to upload application, no connection info"));
    // The folder is new for each test, so an empty read means that the loader was never started.
    EXPECT_EQ(plugin_.read("Applications/argv"), "");
}

TEST_F(NorvaneUpload, TimeLimitEndsTheUploader) {
    Norvane::Device& device = connectedDevice();
    device.setUploadLimit(std::chrono::milliseconds(300));
    // `exec` puts sleep in the place of the shell, so the signal reaches the sleeping process
    // itself. In "stubborn" the ignored SIGTERM stays ignored across the exec, which leaves only
    // SIGKILL to end it.
    for (const char* mode : {"hang", "stubborn"}) {
        SCOPED_TRACE(mode);
        setMode(mode);
        log_.clear();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(upload(device, R"({"path": "/apps/a", "sshPass": "p"})"), 1);
        // With the 300 ms limit "hang" should take about 0.3 s and "stubborn" about 5.3 s, so the
        // 5 s mark separates the two.
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(log_.contains(" Application uploading timed out"));
        // SIGTERM ends the first at once; the one that ignores it gets SIGKILL 5 s later.
        if (std::string(mode) == "hang")
            EXPECT_LT(took, std::chrono::seconds(5));
        else
            EXPECT_GE(took, std::chrono::seconds(5));
    }
}

// Each device's upload occupies its own thread; several run at once.
TEST_F(NorvaneUpload, SeveralDevicesUploadAtOnce) {
    std::vector<Norvane::Device*> devices;
    for (int i = 0; i < 3; ++i)
        devices.push_back(&connectedDevice());
    // The handlers are allocated one by one because the devices keep using their addresses while
    // the vector grows.
    std::vector<std::unique_ptr<DriverTest::ActionHandler>> actions;
    const std::string json = R"({"path": "/apps/a", "sshPass": "p"})";
    // Every upload is started before the first wait; waiting inside this loop would run them one
    // after another. The devices share one plugin folder and overwrite each other's records, so
    // only the codes are checked.
    for (Norvane::Device* device : devices) {
        actions.push_back(std::make_unique<DriverTest::ActionHandler>());
        device->UploadApplication(json.c_str(), actions.back().get());
    }
    for (auto& action : actions) {
        ASSERT_TRUE(action->waitFor("Finished", 1, std::chrono::seconds(30)));
        EXPECT_EQ(action->reports()[0].code, 0);
    }
}

} // namespace
