#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "LoggerHelper.h"
#include "NetworkNamespace.h"
#include "TempFolder.h"
#include "TestPaths.h"
#include "TimeStamp.h"

using QRN8::LoggerDetail::prepareBuffer;

namespace {

// The logger reads ORLAN_LOG_PATH once per process, so every case runs in a
// process of its own (modules/FileLoggerChild.cpp); its exit status says
// whether its checks held.
OrlanTest::CommandResult runCase(const std::string& which, const std::string& path = std::string()) {
    std::vector<std::string> argv{TestPaths::fileLoggerChild(), which};
    if (!path.empty())
        argv.push_back(path);
    return OrlanTest::runCommand(argv);
}

std::vector<std::string> readLines(const std::string& path, bool* endsWithLineFeed = nullptr) {
    const std::string text = OrlanTest::readFile(path);
    if (endsWithLineFeed)
        *endsWithLineFeed = !text.empty() && text.back() == '\n';
    std::vector<std::string> lines;
    std::istringstream split(text);
    for (std::string line; std::getline(split, line);)
        lines.push_back(line);
    return lines;
}

// Splits "[time] rest" and checks that the time is a diagnostic time stamp text.
bool splitLine(const std::string& line, std::uint64_t& stamp, std::string& rest) {
    std::string::size_type close = line.find("] ");
    if (line.empty() || line[0] != '[' || close == std::string::npos)
        return false;
    const std::string time = line.substr(1, close - 1);
    try {
        stamp = QRN8::Utility::stringToTimestamp(time);
    } catch (const std::exception&) {
        return false;
    }
    rest = line.substr(close + 2);
    return QRN8::Utility::timestampToString(stamp) == time;
}

} // namespace

TEST(FileLogger, WritesTheLineFormatToTheNamedFile) {
    OrlanTest::TempFolder dir("filelog");
    const std::string path = dir.path() + "/orlan.log";
    const std::uint64_t before = QRN8::Utility::timeStamp();
    const OrlanTest::CommandResult written = runCase("write", path);
    const std::uint64_t after = QRN8::Utility::timeStamp();
    ASSERT_EQ(written.status, 0) << written.output;

    bool endsWithLineFeed = false;
    std::vector<std::string> lines = readLines(path, &endsWithLineFeed);
    EXPECT_TRUE(endsWithLineFeed);
    const char* rests[] = {"WARNING (file:f:10, func:g) text", "INFO plain", "? seven", "? negative",
                           "ERROR (file:src/a.cpp:0, func:QRN8::A::b)no blank"};
    ASSERT_EQ(lines.size(), 5u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::uint64_t stamp = 0;
        std::string rest;
        ASSERT_TRUE(splitLine(lines[i], stamp, rest)) << lines[i];
        EXPECT_EQ(rest, rests[i]);
        EXPECT_LE(before, stamp) << lines[i];
        EXPECT_LE(stamp, after) << lines[i];
    }
}

TEST(FileLogger, AnswersOnlyTheRootContractAndWantsEveryLevel) {
    OrlanTest::TempFolder dir("filelog");
    const std::string path = dir.path() + "/orlan.log";
    const OrlanTest::CommandResult answered = runCase("contracts", path);
    EXPECT_EQ(answered.status, 0) << answered.output;
}

TEST(FileLogger, ReadsTheEnvironmentOnlyOnce) {
    OrlanTest::TempFolder dir("filelog");
    const std::string path = dir.path() + "/late.log";
    // Unset at the first call, set before the second.
    const OrlanTest::CommandResult late = runCase("once", path);
    EXPECT_EQ(late.status, 0) << late.output;
    const OrlanTest::CommandResult empty = runCase("empty");
    EXPECT_EQ(empty.status, 0) << empty.output;
}

TEST(FileLogger, LosesLinesSilentlyWhenTheFolderIsMissing) {
    OrlanTest::TempFolder dir("filelog");
    const std::string path = dir.path() + "/missing/orlan.log";
    const OrlanTest::CommandResult lost = runCase("lost", path);
    EXPECT_EQ(lost.status, 0) << lost.output;
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(FileLogger, LinesOfManyThreadsStayWhole) {
    OrlanTest::TempFolder dir("filelog");
    const std::string path = dir.path() + "/orlan.log";
    // The child's 4 threads write 50 lines each, " thread <t> " and 200 times the letter 'a' + t.
    const int threads = 4, perThread = 50;
    const OrlanTest::CommandResult written = runCase("threads", path);
    ASSERT_EQ(written.status, 0) << written.output;
    std::vector<std::string> lines = readLines(path);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * perThread));
    std::vector<int> seen(threads * perThread, 0);
    for (const std::string& line : lines) {
        std::uint64_t stamp = 0;
        std::string rest;
        ASSERT_TRUE(splitLine(line, stamp, rest)) << line;
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(rest.c_str(), "DEBUG (file:file:%d, func:fn) thread %d ", &i, &t), 2) << line;
        ASSERT_TRUE(t >= 0 && t < threads && i >= 0 && i < perThread) << line;
        EXPECT_EQ(rest, "DEBUG (file:file:" + std::to_string(i) + ", func:fn) thread " + std::to_string(t) + " " +
                            std::string(200, static_cast<char>('a' + t)));
        ++seen[t * perThread + i];
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), threads * perThread);
}

TEST(PrepareBuffer, IndentsEveryLineAndCollapsesWhitespace) {
    const char* indent = "\t\t";
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"x", "\t\tx"},
        {"a\n\n\nb", "\t\ta\n\t\tb"},
        {"a \nb", "\t\ta\n\t\tb"},
        {"  a  \r\n\r\n  b\t c ", "\t\ta\n\t\tb c"},
        {"v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\n", "\t\tv=0\n\t\to=- 1 1 IN IP4 0.0.0.0"},
        {" \t\r\n", ""},
        {"caf\xc3\xa9\xa0", "\t\tcaf\xc3\xa9\xa0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(prepareBuffer(c.in.data(), c.in.data() + c.in.size(), indent), c.out) << c.in;
        EXPECT_EQ(prepareBuffer(c.in, indent), c.out) << c.in;
    }
    EXPECT_EQ(prepareBuffer(nullptr, nullptr, indent), "");
    const std::string x = "x";
    EXPECT_EQ(prepareBuffer(nullptr, x.data() + 1, indent), "");
    EXPECT_EQ(prepareBuffer("a  b\nc", nullptr), "a b\nc");
}
