/*
 * Checks the stream, file and callback loggers: the shape of a line, the filtering by level, null
 * arguments, contract lookup and writing from several threads. Levels run from 0 for debug to 3
 * for error, and a logger drops messages below its own level. Output is collected in a string
 * stream, a temporary file or a vector and examined afterwards, so the target has to outlive the
 * logger that writes to it.
 */
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Loggers.h"
#include "TempFolder.h"

using namespace QrnCv::Utils;

namespace {

struct Received {
    std::string text;
    qrncvLogSeverity severity;
};

void record(void* userData, const char* text, qrncvLogSeverity severity) {
    // The text is copied into a string at once, so the entry does not depend on the buffer after
    // the callback returns.
    static_cast<std::vector<Received>*>(userData)->push_back({text, severity});
}

// A newline at the end of the text adds no empty entry, so the size equals the number of lines
// written.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

} // namespace

TEST(Loggers, StreamLineFormatAndFilter) {
    std::ostringstream out;
    auto logger = CreateStreamLogger(out, 2);
    EXPECT_EQ(logger->GetLogLevel(), 2);
    logger->Log(0, "debug");
    logger->Log(1, "info");
    logger->Log(2, "warning");
    logger->Log(3, nullptr, 12, "Run", "x");
    logger->Log(3, nullptr);
    // Inserting a null character pointer into a standard stream sets its error state, and later
    // output would be lost. This message shows that the logger avoids that.
    logger->Log(2, "after");
    const auto written = lines(out.str());
    ASSERT_EQ(written.size(), 4u);
    // The text part may be empty, so the line for the null text has to match as well.
    const std::regex shape(R"(\[\d+\] \d{4}-\d\d-\d\d; \d\d:\d\d:\d\d\.\d{3}; (WARN|ERROR); .*)");
    for (const auto& line : written)
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
    EXPECT_NE(written[0].find("; WARN; warning"), std::string::npos);
    // A null file name leaves the text starting at the line number.
    EXPECT_NE(written[1].find("; ERROR; (12): Run : x"), std::string::npos);
    // A null text leaves the stream usable.
    EXPECT_NE(written[2].find("; ERROR; "), std::string::npos);
    EXPECT_NE(written[3].find("; WARN; after"), std::string::npos);
    EXPECT_TRUE(out.good());

    std::ostringstream strict;
    // A threshold above the highest level does not silence the logger: errors still get through.
    auto errorsOnly = CreateStreamLogger(strict, 7);
    errorsOnly->Log(2, "dropped");
    errorsOnly->Log(3, "kept");
    EXPECT_EQ(lines(strict.str()).size(), 1u);
}

TEST(Loggers, CallbackSeverities) {
    std::vector<Received> received;
    auto all = CreateLogCallbackWrapper(record, &received, QRNCV_LOG_DEBUG);
    EXPECT_EQ(all->GetLogLevel(), 0);
    all->Log(0, "d");
    all->Log(1, "i");
    all->Log(2, "w");
    all->Log(3, "f.cpp", 7, "F", "e");
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].severity, QRNCV_LOG_DEBUG);
    EXPECT_EQ(received[1].severity, QRNCV_LOG_INFO);
    EXPECT_EQ(received[2].severity, QRNCV_LOG_WARNING);
    EXPECT_EQ(received[3].severity, QRNCV_LOG_ERROR);
    // The callback gets the bare message with its source position, without the number, time and
    // level that stream lines begin with.
    EXPECT_EQ(received[3].text, "f.cpp(7): F : e");
    // Level 4 has no severity to map to, so it is an error here, and the same holds for a
    // threshold outside the enumeration below.
    EXPECT_THROW(all->Log(4, "?"), std::logic_error);

    received.clear();
    auto warnings = CreateLogCallbackWrapper(record, &received, QRNCV_LOG_WARNING);
    EXPECT_EQ(warnings->GetLogLevel(), 2);
    warnings->Log(1, "dropped");
    warnings->Log(2, "kept");
    EXPECT_EQ(received.size(), 1u);
    EXPECT_THROW(CreateLogCallbackWrapper(record, &received, static_cast<qrncvLogSeverity>(4)), std::logic_error);
}

TEST(Loggers, ContractKeys) {
    std::ostringstream out;
    auto logger = CreateStreamLogger(out, 0);
    // The cast matters because a base class pointer may have another address than the object
    // itself. An unknown key and a null key both give null.
    EXPECT_EQ(logger->QueryContract("N4QRN87ILoggerE"), static_cast<QRN8::ILogger*>(logger.get()));
    EXPECT_NE(logger->QueryConstContract("N4QRN89IContractE"), nullptr);
    EXPECT_EQ(logger->QueryContract("N4QRN812IDestroyableE"), nullptr);
    EXPECT_EQ(logger->QueryContract(nullptr), nullptr);
}

TEST(Loggers, FileLoggerAppends) {
    OrlanTest::TempFolder folder("logs");
    const std::string path = folder.write("camera.log", "earlier\n");
    {
        auto logger = CreateFileLogger(path, 0);
        EXPECT_NE(logger->QueryContract("N4QRN87ILoggerE"), nullptr);
        // The inner scope destroys the logger before the file is read back, so buffered lines are
        // on disk by then.
        logger->Log(1, "first");
        logger->Log(1, nullptr);
        logger->Log(0, "src.cpp", 3, "F", "second");
    }
    const auto written = lines(OrlanTest::readFile(path));
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[0], "earlier");
    EXPECT_NE(written[1].find("; INFO; first"), std::string::npos);
    EXPECT_NE(written[3].find("; DEBUG; src.cpp(3): F : second"), std::string::npos);
    try {
        // The logger does not create missing folders, and the failure shows at creation rather
        // than at the first message.
        CreateFileLogger(folder.path() + "/missing/camera.log", 0);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "Couldn't open log file: " + folder.path() + "/missing/camera.log");
    }
}

TEST(Loggers, StreamLinesFromSeveralThreads) {
    std::ostringstream out;
    auto logger = CreateStreamLogger(out, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&logger, t] {
            // Each thread repeats one letter 200 times, so a line with parts of two messages
            // breaks the pattern below. The index is captured by value because the loop changes it
            // while threads run.
            const std::string text = "thread " + std::to_string(t) + " " + std::string(200, static_cast<char>('a' + t));
            for (int i = 0; i < 50; ++i)
                logger->Log(1, text.c_str());
        });
    for (auto& thread : threads)
        thread.join();
    // Reading is allowed only after the joins, as the stream itself has no lock. Four threads with
    // 50 messages each make 200 lines.
    const auto written = lines(out.str());
    ASSERT_EQ(written.size(), 200u);
    const std::regex whole(R"(.*; INFO; thread (\d) ([a-d])\2{199})");
    for (const auto& line : written)
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
}
