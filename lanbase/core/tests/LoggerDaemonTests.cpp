#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "LoggerDaemon.h"
#include "RecordingLogger.h"

using OrlanTest::RecordingLogger;
using QRN8::LoggerDeamon;

namespace {

// A deamon on a hand-driven clock.
struct ClockedDeamon {
    ClockedDeamon(QRN8::ILogger* logger, unsigned int lines, float grade)
        : deamon(new LoggerDeamon(logger, lines, grade)) {
        deamon->setClock([this] { return now; });
    }
    ~ClockedDeamon() { delete deamon; }
    std::uint64_t now = 1000000;
    LoggerDeamon* deamon;
};

std::string prefixOf(const void* owner) {
    std::ostringstream out;
    out << "[" << owner << "]";
    return out.str();
}

} // namespace

TEST(LoggerDeamon, FirstLinePassesRepetitionsWaitForTheSummary) {
    RecordingLogger sink;
    ClockedDeamon d(&sink, 25, 0.9f);
    EXPECT_EQ(d.deamon->registerLog("x", 2), "[collapsed 1 line] x");
    for (int i = 2; i < 1000; ++i)
        ASSERT_EQ(d.deamon->registerLog("x", 2), "") << i;
    d.now += 10001; // the summary comes late enough: the period stays 1000
    EXPECT_EQ(d.deamon->registerLog("x", 2), "[collapsed 1000 similar lines] x");
    for (int i = 1001; i < 2000; ++i)
        ASSERT_EQ(d.deamon->registerLog("x", 2), "");
    d.now += 10000; // too soon: the period doubles
    EXPECT_EQ(d.deamon->registerLog("x", 2), "[collapsed 2000 similar lines] x\nSimilar line to occurs too often. "
                                             "Increase collapse count from 1000 to 2000");
    for (int i = 2001; i < 4000; ++i)
        ASSERT_EQ(d.deamon->registerLog("x", 2), "");
    EXPECT_EQ(d.deamon->registerLog("x", 2).substr(0, 31), "[collapsed 4000 similar lines] ");
}

TEST(LoggerDeamon, SimilarityDecidesWhatIsOneLine) {
    RecordingLogger sink;
    ClockedDeamon d(&sink, 25, 0.9f);
    EXPECT_EQ(d.deamon->registerLog("abcdefgh", 1), "[collapsed 1 line] abcdefgh");
    EXPECT_EQ(d.deamon->registerLog("abcdefgX", 1), "[collapsed 1 line] abcdefgX"); // 0.875
    EXPECT_EQ(d.deamon->registerLog("packet 1234 lost", 1), "[collapsed 1 line] packet 1234 lost");
    EXPECT_EQ(d.deamon->registerLog("packet 1235 lost", 1), ""); // 15/16
    EXPECT_EQ(d.deamon->registerLog("packet 1234 los", 1), "");  // one deletion
    EXPECT_EQ(d.deamon->registerLog("", 1), "[collapsed 1 line] ");
    EXPECT_EQ(d.deamon->registerLog("", 1), ""); // two empty texts are equal

    ClockedDeamon exact(&sink, 25, 1.0f);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(exact.deamon->registerLog("same", 1), "[collapsed 1 line] same");
}

TEST(LoggerDeamon, FullStoreDropsLinesSeenOnce) {
    RecordingLogger sink;
    ClockedDeamon d(&sink, 2, 0.9f);
    d.deamon->registerLog("first line", 1);
    d.deamon->registerLog("second line repeated", 1);
    d.deamon->registerLog("second line repeated", 1);
    d.deamon->registerLog("a third one", 1); // drops "first line" only
    EXPECT_EQ(d.deamon->registerLog("first line", 1), "[collapsed 1 line] first line");
    EXPECT_EQ(d.deamon->registerLog("second line repeated", 1), "");
}

TEST(LoggerDeamon, DestructionSummarisesUnreportedRepetitions) {
    RecordingLogger sink(0);
    LoggerDeamon* deamon = new LoggerDeamon(&sink, 25, 0.9f);
    for (int i = 0; i < 5; ++i)
        deamon->registerLog("five times", 3);
    deamon->registerLog("once", 1);
    for (int i = 0; i < 1000; ++i)
        deamon->registerLog("thousand times exactly", 2);
    const std::string prefix = prefixOf(static_cast<QRN8::LoggerOwner*>(deamon));
    delete deamon;

    auto entries = sink.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, 0);
    EXPECT_EQ(entries[0].text, prefix + "Destroing log deamon, log all remaining lines");
    EXPECT_EQ(entries[0].function, "QRN8::LoggerDeamon::~LoggerDeamon");
    EXPECT_NE(entries[0].file.find("LoggerDaemon"), std::string::npos);
    EXPECT_EQ(entries[1].level, 3);
    EXPECT_EQ(entries[1].text, prefix + "[collapsed 5 similar lines] five times");
}

TEST(LoggerDeamon, DestructionHonoursTheLevelTest) {
    RecordingLogger sink(3);
    {
        LoggerDeamon deamon(&sink, 25, 0.9f);
        for (int i = 0; i < 3; ++i) {
            deamon.registerLog("warning line", 2);
            deamon.registerLog("error line!!", 3);
        }
    }
    auto texts = sink.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("[collapsed 3 similar lines] error line!!"), std::string::npos);
}

TEST(LoggerDeamon, ChildOfAnOwnerCarriesItsChain) {
    RecordingLogger sink;
    QRN8::LoggerOwner parent(&sink, "cam");
    {
        LoggerDeamon deamon(&parent, 10, 0.5f);
        QRN8_LOG_ERROR(deamon.logger()) << deamon.registerLog("x", 3);
        ASSERT_EQ(sink.texts().size(), 1u);
        EXPECT_EQ(sink.texts()[0],
                  prefixOf(static_cast<QRN8::LoggerOwner*>(&deamon)) + "[addr [cam]][][collapsed 1 line] x");
    }
}

TEST(LoggerDeamon, RejectsLimitsOutOfRange) {
    RecordingLogger sink;
    const struct {
        unsigned int lines;
        float grade;
        const char* message;
    } cases[] = {
        {0, 0.5f, "Stored lines count value is not in range (0, 500]"},
        {501, 0.5f, "Stored lines count value is not in range (0, 500]"},
        {501, 1.5f, "Stored lines count value is not in range (0, 500]"},
        {10, -0.1f, "Similarity grade value is not in range [0.0, 1.0]"},
        {10, 1.5f, "Similarity grade value is not in range [0.0, 1.0]"},
    };
    for (const auto& c : cases) {
        try {
            LoggerDeamon deamon(&sink, c.lines, c.grade);
            ADD_FAILURE() << "no exception for " << c.lines << " " << c.grade;
        } catch (const std::range_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_NO_THROW(LoggerDeamon(&sink, 500, 1.0f));
    EXPECT_NO_THROW(LoggerDeamon(&sink, 1, 0.0f));

    // A failed child leaves no trace in its parent.
    QRN8::LoggerOwner parent(&sink, "p");
    EXPECT_THROW(LoggerDeamon(&parent, 0, 0.5f), std::range_error);
    sink.clear();
    parent.setLogPrefix("renamed");
    EXPECT_TRUE(sink.entries().empty());
}

TEST(LogCollapser, LetsTheFirstAndEveryNthOfferThrough) {
    QRN8::LoggerDetail::LogCollapserMaker maker;
    std::vector<unsigned int> results;
    for (int i = 0; i < 9; ++i)
        results.push_back(maker.logCollapser("file.cpp10f", 3));
    EXPECT_EQ(results, (std::vector<unsigned int>{1, 0, 3, 0, 0, 3, 0, 0, 3}));
    EXPECT_EQ(maker.logCollapser("other", 3), 1u);

    for (unsigned int n : {0u, 1u}) {
        const std::string key = "key" + std::to_string(n);
        EXPECT_EQ(maker.logCollapser(key, n), 1u);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(maker.logCollapser(key, n), 0u);
    }
}
