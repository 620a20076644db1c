#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "InstallerActions.h"
#include "MsiSession.h"
#include "ReportLines.h"
#include "ScopedEnvironment.h"
#include "SystemReports.h"
#include "TempFolder.h"

using Properties = std::vector<std::pair<std::string, std::string>>;

TEST(ReportLines, CountsLinesThatContainTheNeedleIgnoringCase) {
    struct Case {
        std::string lines;
        std::string needle;
        std::size_t count;
    };
    const Case cases[] = {
        {"", "10.0", 0},
        {"\r\r\n\r\r\n", "10.0", 0},
        {"\r\r\nVersion=10.0.19045\r\r\n\r\r\n", "10.0", 1},
        {"Version=6.1.7601\r\n", "10.0", 0},
        {"KB2999226\nkb2999226\r\nKb2999226 KB2999226\nKB2999225\n", "KB2999226", 3},
        {"last line without end KB2999226", "KB2999226", 1},
        {"KB2999\n226\n", "KB2999226", 0},
        {"xkb2999226x", "KB2999226", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetupCmd::countLinesContaining(c.lines, c.needle), c.count) << "[" << c.lines << "]";
}

namespace {

const std::pair<std::string, std::string> OS_FOUND{"OS_WINDOWS10", "any value"};
const std::pair<std::string, std::string> KB_FOUND{"KB2999226_INSTALLED", "any value"};

} // namespace

TEST(InstallerChecks, SetAPropertyOnlyWhenItsReportMentionsTheNeedle) {
    struct Case {
        const char* what;
        std::optional<std::string> osVersion;
        std::optional<std::string> updates;
        Properties expected;
    };
    const Case cases[] = {
        {"Windows 10",
         "\r\r\nVersion=10.0.19045\r\r\n\r\r\n\r\r\n",
         "Caption  HotFixID\r\r\nhttp://support.microsoft.com/?kbid=2999226  KB2999226\r\r\n",
         {KB_FOUND, OS_FOUND}},
        {"Windows 11 reports 10.0 as well", "Version=10.0.22631\r\n", std::nullopt, {OS_FOUND}},
        {"Windows 7", "\r\r\nVersion=6.1.7601\r\r\n", "Caption  HotFixID\r\r\n  KB976902\r\r\n", {}},
        {"update in lower case", "Version=6.3.9600\n", "  kb2999226  \n", {KB_FOUND}},
        {"empty reports", "", "", {}},
        {"missing reports", std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        OrlanTest::TempFolder folder("setupcmd");
        if (c.osVersion)
            folder.write(OrlanSysinfo::OS_VERSION_FILE, *c.osVersion);
        if (c.updates)
            folder.write(OrlanSysinfo::INSTALLED_UPDATES_FILE, *c.updates);
        OrlanTest::ScopedEnvironment variable(OrlanSysinfo::DIR_VARIABLE, folder.path());
        OrlanMsi::Session session;
        EXPECT_EQ(checkThe_OS_Version(session.handle()), ERROR_SUCCESS) << c.what;
        EXPECT_EQ(checkExist_KB2999226(session.handle()), ERROR_SUCCESS) << c.what;
        EXPECT_EQ(OrlanMsi::properties(session.handle()), c.expected) << c.what;
    }
}

TEST(InstallerChecks, SucceedWithoutEffectWhenAQueryCannotRunOrTheHandleIsBad) {
    OrlanTest::TempFolder folder("setupcmd");
    folder.write(OrlanSysinfo::OS_VERSION_FILE, "Version=10.0.19045\n");
    folder.write(OrlanSysinfo::INSTALLED_UPDATES_FILE, "KB2999226\n");
    OrlanMsi::Session session;
    {
        OrlanTest::ScopedEnvironment unset(OrlanSysinfo::DIR_VARIABLE, std::nullopt);
        EXPECT_EQ(checkThe_OS_Version(session.handle()), ERROR_SUCCESS);
        EXPECT_EQ(checkExist_KB2999226(session.handle()), ERROR_SUCCESS);
        EXPECT_TRUE(OrlanMsi::properties(session.handle()).empty());
    }
    OrlanTest::ScopedEnvironment variable(OrlanSysinfo::DIR_VARIABLE, folder.path());
    const MSIHANDLE closed = OrlanMsi::openSession();
    OrlanMsi::closeSession(closed);
    for (MSIHANDLE bad : {MSIHANDLE(0), closed}) {
        EXPECT_EQ(checkThe_OS_Version(bad), ERROR_SUCCESS);
        EXPECT_EQ(checkExist_KB2999226(bad), ERROR_SUCCESS);
    }
    EXPECT_TRUE(OrlanMsi::properties(session.handle()).empty());
    EXPECT_TRUE(OrlanMsi::properties(closed).empty());
    // The same reports do set both properties on a session that is open.
    EXPECT_EQ(checkThe_OS_Version(session.handle()), ERROR_SUCCESS);
    EXPECT_EQ(checkExist_KB2999226(session.handle()), ERROR_SUCCESS);
    EXPECT_EQ(OrlanMsi::properties(session.handle()), (Properties{KB_FOUND, OS_FOUND}));
}
