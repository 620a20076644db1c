#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>

#include "ScopedEnvironment.h"
#include "SystemReports.h"
#include "TempFolder.h"

using OrlanTest::ScopedEnvironment;

TEST(SystemReports, ReadEachReportFromItsFileExactly) {
    OrlanTest::TempFolder folder("sysinfo");
    folder.write(OrlanSysinfo::OS_VERSION_FILE, "\r\r\nVersion=10.0.19045\r\r\n\r\r\n");
    folder.write(OrlanSysinfo::INSTALLED_UPDATES_FILE, std::string("KB2999226\n\0tail", 16));
    ScopedEnvironment variable(OrlanSysinfo::DIR_VARIABLE, folder.path());

    std::string lines;
    EXPECT_TRUE(OrlanSysinfo::osVersionReport(lines));
    EXPECT_EQ(lines, "\r\r\nVersion=10.0.19045\r\r\n\r\r\n");
    EXPECT_TRUE(OrlanSysinfo::installedUpdatesReport(lines));
    EXPECT_EQ(lines, std::string("KB2999226\n\0tail", 16));

    folder.write(OrlanSysinfo::OS_VERSION_FILE, "");
    lines = "stale";
    EXPECT_TRUE(OrlanSysinfo::osVersionReport(lines));
    EXPECT_EQ(lines, "");
}

TEST(SystemReports, AQueryThatCannotRunFails) {
    // A folder and a FIFO in place of the report files.
    OrlanTest::TempFolder odd("sysinfo");
    odd.write(std::string(OrlanSysinfo::OS_VERSION_FILE) + "/inner", "Version=10.0\n");
    ASSERT_EQ(::mkfifo(odd.file(OrlanSysinfo::INSTALLED_UPDATES_FILE).c_str(), 0600), 0);
    OrlanTest::TempFolder empty("sysinfo");

    struct Case {
        const char* what;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"unset variable", std::nullopt},       {"empty variable", std::string()}, {"missing files", empty.path()},
        {"missing folder", empty.file("none")}, {"no regular files", odd.path()},
    };
    for (const Case& c : cases) {
        ScopedEnvironment variable(OrlanSysinfo::DIR_VARIABLE, c.folder);
        std::string lines = "stale";
        EXPECT_FALSE(OrlanSysinfo::osVersionReport(lines)) << c.what;
        EXPECT_EQ(lines, "") << c.what;
        EXPECT_FALSE(OrlanSysinfo::installedUpdatesReport(lines)) << c.what;
        EXPECT_EQ(lines, "") << c.what;
    }
}
