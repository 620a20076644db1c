// The runners of child programs: what runCommand keeps, what a peer that ends
// by itself reports through wait(), what it is fed, and the waits on it.
#include <gtest/gtest.h>

#include <chrono>

#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "WaitUntil.h"

namespace {

const std::vector<std::string> SPEAKS_ON_BOTH = {"sh", "-c", "echo out; echo err >&2; exit 3"};

TEST(Programs, RunCommandKeepsStandardErrorApartOnRequest) {
    const OrlanTest::CommandResult both = OrlanTest::runCommand(SPEAKS_ON_BOTH);
    EXPECT_EQ(both.status, 3);
    EXPECT_EQ(both.output, "out\nerr\n");
    const OrlanTest::CommandResult output =
        OrlanTest::runCommand(SPEAKS_ON_BOTH, OrlanTest::CommandOutput::StandardOutputOnly);
    EXPECT_EQ(output.status, 3);
    EXPECT_EQ(output.output, "out\n");
    EXPECT_EQ(OrlanTest::runCommand({"/nonexistent/program"}).status, -1);
}

TEST(Programs, WaitGivesTheExitStatusOfAPeerThatEnds) {
    const struct {
        const char* script;
        int status;
    } cases[] = {{"echo done; exit 5", 5}, {"exit 0", 0}, {"kill -KILL $$", -1}};
    for (const auto& c : cases) {
        OrlanTest::PeerProcess peer({"sh", "-c", c.script}, "dash");
        EXPECT_EQ(peer.wait(), c.status) << c.script;
        EXPECT_FALSE(peer.running()) << c.script;
    }
    OrlanTest::PeerProcess speaking(SPEAKS_ON_BOTH, "dash");
    EXPECT_EQ(speaking.wait(), 3);
    EXPECT_EQ(speaking.output(), "out\nerr\n");
    // One that outlives the limit is stopped.
    OrlanTest::PeerProcess lingering({"sleep", "30"}, "coreutils");
    EXPECT_EQ(lingering.wait(std::chrono::milliseconds(100)), -1);
    EXPECT_FALSE(lingering.running());
    // A "--" of the peer's own names no program to look for.
    OrlanTest::PeerProcess dashes({"echo", "--", "no-such-program"}, "coreutils");
    EXPECT_EQ(dashes.wait(), 0);
    EXPECT_THROW(OrlanTest::PeerProcess({"unshare", "--", "no-such-program"}, "none"), std::runtime_error);
}

TEST(Programs, PeerReadsWhatTheTestFeedsInTheEnvironmentGiven) {
    OrlanTest::PeerOptions options;
    options.input = true;
    options.environment = {"GREETING=hi", "PATH=/usr/bin:/bin"};
    OrlanTest::PeerProcess peer({"sh", "-c", "cat; echo \"[$GREETING][$HOME]\""}, "dash", options);
    peer.writeInput("line one\n");
    peer.writeInput("line two\n");
    peer.closeInput();
    EXPECT_EQ(peer.wait(), 0);
    EXPECT_EQ(peer.output(), "line one\nline two\n[hi][]\n");
    EXPECT_GT(peer.usage().ru_maxrss, 0);

    // One that no longer reads fails the write instead of ending the test.
    OrlanTest::PeerProcess gone({"true"}, "coreutils", OrlanTest::PeerOptions{"", {}, true});
    EXPECT_EQ(gone.wait(), 0);
    EXPECT_THROW(gone.writeInput(std::string(1 << 20, 'x')), std::runtime_error);
    OrlanTest::PeerProcess deaf({"true"}, "coreutils");
    EXPECT_THROW(deaf.writeInput("x"), std::logic_error);
}

TEST(Programs, WaitForOutputEndsWithThePeer) {
    OrlanTest::PeerProcess starting({"sh", "-c", "echo starting; sleep 0.2; echo ready; sleep 30"}, "dash");
    EXPECT_TRUE(starting.waitForOutput("ready"));
    // One that ends without the line is not waited for to the limit.
    OrlanTest::PeerProcess failing({"sh", "-c", "echo cannot start"}, "dash");
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(failing.waitForOutput("ready", std::chrono::seconds(30)));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
}

TEST(Programs, WaitUntilAsksOncePerPeriod) {
    int asked = 0;
    EXPECT_FALSE(OrlanTest::waitUntil([&] { return ++asked > 100; }, std::chrono::milliseconds(300),
                                      std::chrono::milliseconds(50)));
    EXPECT_GE(asked, 2);
    EXPECT_LE(asked, 8);
}

} // namespace
