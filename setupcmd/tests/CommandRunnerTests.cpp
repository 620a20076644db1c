#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "InstallerActions.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

TEST(InvokeCmdCommand, RunsNoInterpreterBetweenLineAndProgram) {
    OrlanTest::TempFolder folder("setupcmd");
    const std::string f = folder.file("F");
    const std::string lines[] = {
        "true ; touch " + f,       "true && touch " + f,     "true & touch " + f, "true | touch " + f,
        "true $(touch " + f + ")", "true `touch " + f + "`", "true > " + f,       "true %COMSPEC% /c touch " + f,
    };
    for (const std::string& line : lines) {
        EXPECT_EQ(invokeCmdCommand(line.c_str()), 0) << line;
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << line;
    }
}

TEST(InvokeCmdCommand, GivesZeroOnlyForAProgramThatExitedWithZero) {
    struct Case {
        const char* line;
        int result;
    };
    const Case cases[] = {
        {"true", 0},
        {"sh -c \"exit 0\"", 0},
        {"false", 1},
        {"sh -c \"exit 3\"", 1},
        {"sh -c \"kill -KILL $$\"", 1},
        {"orlan-no-such-program", 1},
        {"/nonexistent/program", 1},
        {"\"\" true", 1},
        {" \t ", 1},
        {"", 1},
        {nullptr, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(invokeCmdCommand(c.line), c.result) << (c.line ? c.line : "(null)");
}

TEST(InvokeCmdCommand, PassesTheWordsAndTheEnvironmentToTheProgram) {
    OrlanTest::TempFolder folder("setupcmd");
    const std::string line = "touch \"" + folder.file("a b") + "\"";
    ASSERT_EQ(invokeCmdCommand(line.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.file("a b")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("a")));

    const char* probe = R"(sh -c "test \"$ORLAN_SETUPCMD_PROBE\" = 'a b'")";
    {
        OrlanTest::ScopedEnvironment variable("ORLAN_SETUPCMD_PROBE", std::string("a b"));
        EXPECT_EQ(invokeCmdCommand(probe), 0);
    }
    OrlanTest::ScopedEnvironment unset("ORLAN_SETUPCMD_PROBE", std::nullopt);
    EXPECT_EQ(invokeCmdCommand(probe), 1);
}
