#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetworkNamespace.h"
#include "TestPaths.h"

// The tool's successful runs are proved on the installer actions' library
// (setupcmd's tests); here the runs it refuses.
TEST(OrlanMsiRun, RefusesBadUsageAndExportsItCannotBind) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string outputStart;
    };
    const Case cases[] = {
        {{}, 2, "usage: orlan-msi-run"},
        {{"libc.so.6"}, 2, "usage: orlan-msi-run"},
        {{"libc.so.6", "checkThe_OS_Version", "text"}, 2, "orlan-msi-run: checkThe_OS_Version takes no text"},
        {{"/nonexistent/libsetupcmd.so", "invokeCmdCommand", "true"}, 1, "orlan-msi-run: /nonexistent/libsetupcmd.so"},
        {{"libc.so.6", "checkThe_OS_Version"}, 1, "orlan-msi-run: libc.so.6: no export 'checkThe_OS_Version'"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{TestPaths::orlanMsiRunTool()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        OrlanTest::CommandResult run = OrlanTest::runCommand(argv);
        EXPECT_EQ(run.status, c.exitCode) << run.output;
        EXPECT_EQ(run.output.compare(0, c.outputStart.size(), c.outputStart), 0) << run.output;
    }
}
