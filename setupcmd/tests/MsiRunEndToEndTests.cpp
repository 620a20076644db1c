#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "NetworkNamespace.h"
#include "ScopedEnvironment.h"
#include "SystemReports.h"
#include "TempFolder.h"
#include "TestPaths.h"

namespace {

OrlanTest::CommandResult runAction(const std::string& exportName, const std::vector<std::string>& text = {}) {
    std::vector<std::string> argv{TestPaths::msiRunTool(), TestPaths::setupcmdLibrary(), exportName};
    argv.insert(argv.end(), text.begin(), text.end());
    return OrlanTest::runCommand(argv);
}

} // namespace

// The installer's part played by orlan-msi-run on the built library: the
// actions are found by their undecorated names and set the session's
// properties.
TEST(SetupCmdLibrary, ChecksThroughTheRunnerSetExactlyTheExpectedProperties) {
    struct Case {
        const char* machine;
        std::string osVersion;
        std::string updates;
        std::string osOutput;
        std::string updateOutput;
    };
    const Case cases[] = {
        {"Windows 10", "\r\r\nVersion=10.0.19045\r\r\n\r\r\n", "HotFixID\r\r\nKB2999226\r\r\nKB5005565\r\r\n",
         "0\nOS_WINDOWS10=any value\n", "0\nKB2999226_INSTALLED=any value\n"},
        {"Windows 7", "\r\r\nVersion=6.1.7601\r\r\n\r\r\n", "HotFixID\r\r\nKB976902\r\r\n", "0\n", "0\n"},
    };
    for (const Case& c : cases) {
        OrlanTest::TempFolder folder("setupcmd");
        folder.write(OrlanSysinfo::OS_VERSION_FILE, c.osVersion);
        folder.write(OrlanSysinfo::INSTALLED_UPDATES_FILE, c.updates);
        OrlanTest::ScopedEnvironment variable(OrlanSysinfo::DIR_VARIABLE, folder.path());

        OrlanTest::CommandResult os = runAction("checkThe_OS_Version");
        EXPECT_EQ(os.status, 0) << c.machine;
        EXPECT_EQ(os.output, c.osOutput) << c.machine;
        OrlanTest::CommandResult update = runAction("checkExist_KB2999226");
        EXPECT_EQ(update.status, 0) << c.machine;
        EXPECT_EQ(update.output, c.updateOutput) << c.machine;
    }
}

TEST(SetupCmdLibrary, CommandThroughTheRunnerRunsTheProgram) {
    OrlanTest::TempFolder folder("setupcmd");
    OrlanTest::CommandResult touch = runAction("invokeCmdCommand", {"touch " + folder.file("F")});
    EXPECT_EQ(touch.status, 0);
    EXPECT_EQ(touch.output, "0\n");
    EXPECT_TRUE(std::filesystem::exists(folder.file("F")));

    OrlanTest::CommandResult failing = runAction("invokeCmdCommand", {"false"});
    EXPECT_EQ(failing.status, 0);
    EXPECT_EQ(failing.output, "1\n");
}

TEST(SetupCmdLibrary, ExportsOnlyTheThreeActions) {
    const std::string symbols =
        OrlanTest::checkCommand({"nm", "-D", "--defined-only", "--format=posix", TestPaths::setupcmdLibrary()});
    std::set<std::string> names;
    std::istringstream lines(symbols);
    for (std::string name, rest; lines >> name && std::getline(lines, rest);)
        names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"checkExist_KB2999226", "checkThe_OS_Version", "invokeCmdCommand"}))
        << symbols;
}
