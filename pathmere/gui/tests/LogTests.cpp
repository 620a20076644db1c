#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "DriverModule.h"
#include "LogSink.h"
#include "access/ModuleSettings.h"
#include "RecordingLogger.h"
#include "TempFolder.h"

namespace {

using OrlanTest::readFile;

class LogSinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, mkdir((folder.path() + "/Logs").c_str(), 0755)); }
    std::string logFile() const { return folder.path() + "/Logs/larkspan.log"; }
    QString dataPath() const { return QString::fromStdString(folder.path()); }

    OrlanTest::TempFolder folder{"gui-log"};
};

TEST_F(LogSinkTest, WritesOneLinePerCallInTheFixedForm) {
    const struct {
        unsigned int level;
        const char* file;
        unsigned int line;
        const char* function;
        const char* text;
        const char* expected;
    } cases[] = {
        {0, "F.cpp", 26, "G::h", " M", "DEBUG: \tF.cpp:26\tG::h: M\n"},
        {1, "F", 26, "G", "M", "INFO: \tF:26\tG:M\n"},
        {2, "F", 0, "G", "M", "WARNING: \tF:0\tG:M\n"},
        {3, "F", 4294967295u, "G", "M", "ERROR: \tF:4294967295\tG:M\n"},
        {4, "F", 1, "G", "M", "\tF:1\tG:M\n"},
        {1, nullptr, 4294967295u, nullptr, "short form", "INFO: \t:4294967295\t:short form\n"},
        {1, "F", 1, "G", nullptr, "INFO: \tF:1\tG:\n"},
        {1, "F", 1, "G", "two\nlines", "INFO: \tF:1\tG:two\nlines\n"},
    };
    std::string expected;
    for (const auto& c : cases) {
        writeLogLine(dataPath(), c.level, c.file, c.line, c.function, c.text);
        expected += c.expected;
    }
    EXPECT_EQ(expected, readFile(logFile()));
}

TEST_F(LogSinkTest, CreatesTheFileAgainButNeverTheFolder) {
    writeLogLine(dataPath() + "/", 1, "F", 1, "G", "first");
    ASSERT_EQ("INFO: \tF:1\tG:first\n", readFile(logFile()));
    ASSERT_EQ(0, unlink(logFile().c_str()));
    writeLogLine(dataPath(), 1, "F", 1, "G", "again");
    EXPECT_EQ("INFO: \tF:1\tG:again\n", readFile(logFile()));
    writeLogLine(dataPath() + "/absent", 1, "F", 1, "G", "dropped");
    struct stat info {};
    EXPECT_NE(0, stat((folder.path() + "/absent").c_str(), &info));
}

TEST_F(LogSinkTest, LinesOfManyThreadsNeverInterleave) {
    const int threads = 8, lines = 200;
    const std::string text(300, 'x');
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < lines; ++i)
                writeLogLine(dataPath(), 1, "F", static_cast<unsigned int>(t), "G", text.c_str());
        });
    for (std::thread& writer : writers)
        writer.join();
    std::istringstream in(readFile(logFile()));
    int count = 0;
    for (std::string line; std::getline(in, line); ++count)
        EXPECT_EQ(0u, line.find("INFO: \tF:")) << line;
    EXPECT_EQ(threads * lines, count);
}

TEST(LoggerHolder, PassesEveryLineToHostThenFileLoggerAndTakesTheHostLevel) {
    ModuleSettings::LoggerHolder holder;
    EXPECT_EQ(0, holder.GetLogLevel());
    holder.Log(1, "to nobody");
    holder.Log(1, "F", 2, "G", "to nobody");

    OrlanTest::RecordingLogger host(2), file(3);
    holder.setHostLogger(&host);
    holder.setFileLogger(&file);
    EXPECT_EQ(2, holder.GetLogLevel());
    holder.Log(0, "short");
    holder.Log(0, "F", 7, "G", "long");
    for (OrlanTest::RecordingLogger* logger : {&host, &file}) {
        auto entries = logger->entries();
        ASSERT_EQ(2u, entries.size());
        EXPECT_EQ("short", entries[0].text);
        EXPECT_EQ("long", entries[1].text);
        EXPECT_EQ(7u, entries[1].line);
    }
    holder.setHostLogger(nullptr);
    holder.Log(1, "file only");
    EXPECT_EQ(2u, host.entries().size());
    EXPECT_EQ(3u, file.entries().size());

    EXPECT_EQ(static_cast<const QRN8::IContract*>(&holder),
              holder.QueryConstContract(QRN8::contractKey<QRN8::IContract>()));
    EXPECT_EQ(nullptr, holder.QueryContract(QRN8::contractKey<QRN8::ILogger>()));
    EXPECT_EQ(nullptr, holder.QueryContract(nullptr));
}

} // namespace
