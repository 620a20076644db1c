#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "LoggerHelper.h"
#include "RecordingLogger.h"
#include "WaitUntil.h"

using OrlanTest::RecordingLogger;
using QRN8::LoggerOwner;

namespace {

std::string addressOf(const void* p) {
    std::ostringstream out;
    out << p;
    return out.str();
}

struct Named : LoggerOwner {
    using LoggerOwner::LoggerOwner;
    void say(const std::string& text) { QRN8_LOG_ERROR(logger()) << text; }
};

} // namespace

TEST(Contract, KeysAreTheRuntimeTypeNames) {
    EXPECT_STREQ(QRN8::contractKey<QRN8::IContract>(), "N4QRN89IContractE");
    EXPECT_STREQ(QRN8::contractKey<QRN8::ILogger>(), "N4QRN87ILoggerE");
}

TEST(Contract, DecoratorAnswersOnlyTheRootContract) {
    RecordingLogger sink;
    Named owner(&sink, "x");
    QRN8::ILogger* decorator = owner.logger();
    EXPECT_EQ(decorator->QueryConstContract(nullptr), nullptr);
    EXPECT_EQ(decorator->QueryContract(QRN8::contractKey<QRN8::IContract>()),
              static_cast<QRN8::IContract*>(decorator));
    EXPECT_EQ(decorator->QueryContract(QRN8::contractKey<QRN8::ILogger>()), nullptr);
    EXPECT_EQ(decorator->QueryContract("no such interface"), nullptr);
}

TEST(LoggerOwner, LevelTestComposesOnlyAdmittedLines) {
    RecordingLogger sink(2);
    Named owner(&sink, "");
    int composed = 0;
    auto count = [&] { return ++composed; };
    QRN8_LOG_DEBUG(owner.logger()) << count();
    QRN8_LOG_INFO(owner.logger()) << count();
    QRN8_LOG_WARNING(owner.logger()) << count();
    QRN8_LOG_ERROR(owner.logger()) << count();
    EXPECT_EQ(composed, 2);
    EXPECT_EQ(sink.entries().size(), 2u);

    sink.setLevel(0);
    QRN8_LOG_DEBUG(owner.logger()) << "all";
    EXPECT_EQ(sink.entries().size(), 3u);

    sink.setLevel(-1); // a negative level silences the logger
    QRN8_LOG_ERROR(owner.logger()) << count();
    EXPECT_EQ(composed, 2);
}

// A line as the whole body of an unbraced if leaves the else to that if, and draws no dangling-else warning (an
// error here).
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wdangling-else"
TEST(LoggerOwner, ALineUnderAnUnbracedIfLeavesTheElseToThatIf) {
    RecordingLogger sink;
    Named owner(&sink, "x");
    int elses = 0;
    for (bool log : {true, false}) {
        if (log)
            QRN8_LOG_ERROR(owner.logger()) << "taken";
        else
            ++elses;
    }
    EXPECT_EQ(elses, 1);
    EXPECT_EQ(sink.count("taken"), 1u);
}
#pragma GCC diagnostic pop

TEST(LoggerOwner, LinesCarryFileLineAndQualifiedFunction) {
    RecordingLogger sink;
    Named owner(&sink, "");
    owner.say(" hello");
    auto e = sink.entries().at(0);
    EXPECT_EQ(e.level, 3);
    EXPECT_EQ(e.function, "{anonymous}::Named::say");
    EXPECT_EQ(e.file, "lanbase/core/tests/LoggerOwnerTests.cpp");
    EXPECT_GT(e.line, 0u);
}

TEST(LoggerOwner, FileNamedFromTheBuildFolderIsShownFromTheCheckout) {
    RecordingLogger sink;
    for (const char* file : {"../../lanbase/core/X.cpp", "./lanbase/core/X.cpp", "lanbase/core/X.cpp"})
        QRN8::LoggerDetail::LogLine(&sink, 3, file, 1, "f", false).stream() << "t";
    for (const auto& e : sink.entries())
        EXPECT_EQ(e.file, "lanbase/core/X.cpp");
}

TEST(LoggerOwner, QualifiedFunctionNames) {
    using QRN8::LoggerDetail::qualifiedFunctionName;
    EXPECT_EQ(qualifiedFunctionName("QRN8::LoggerOwner::~LoggerOwner()"), "QRN8::LoggerOwner::~LoggerOwner");
    EXPECT_EQ(qualifiedFunctionName("void QRN8::A::f(int, const string&) const"), "QRN8::A::f");
    EXPECT_EQ(qualifiedFunctionName("std::map<int, int> QRN8::A<T>::g() [with T = int]"), "QRN8::A<T>::g");
    EXPECT_EQ(qualifiedFunctionName("void QRN8::A::operator()(int)"), "QRN8::A::operator()");
}

TEST(LoggerOwner, PrefixesOfRootsChildrenAndGrandchildren) {
    RecordingLogger sink;
    Named plain(&sink, "");
    plain.say(" a");
    EXPECT_EQ(sink.texts().back(), "[" + addressOf(&plain) + "] a");

    Named root(&sink, "x");
    root.say(" b");
    EXPECT_EQ(sink.texts().back(), "[" + addressOf(&root) + "][addr [x]] b");

    {
        Named child(&root, "M");
        Named grandchild(&child, "K");
        root.setLogPrefix("10.0.0.1:80");
        child.say(" c");
        EXPECT_EQ(sink.texts().back(), "[" + addressOf(&child) + "][addr 10.0.0.1:80][M] c");
        grandchild.say(" d");
        EXPECT_EQ(sink.texts().back(), "[" + addressOf(&grandchild) + "][addr 10.0.0.1:80][M][K] d");
    }

    Named child(&plain, "N");
    child.say(" e");
    EXPECT_EQ(sink.texts().back(), "[" + addressOf(&child) + "][addr ][N] e");
}

TEST(LoggerOwner, RootOverAnotherOwnersDecoratorDoesNotStack) {
    RecordingLogger sink;
    Named first(&sink, "P");
    Named second(first.logger(), "N");
    second.say(" t");
    std::string expected =
        "[" + addressOf(&second) + "][addr [" + addressOf(&first) + "][addr [P]][N]] t";
    EXPECT_EQ(sink.texts().back(), expected);
}

TEST(LoggerOwner, SelfParentIsRefused) {
    RecordingLogger sink;
    struct SelfChild : LoggerOwner {
        SelfChild() : LoggerOwner(this, "me") {}
    };
    try {
        SelfChild bad;
        FAIL() << "constructed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "To LoggerOwner as parameter parent provided the same object");
    }
}

TEST(LoggerOwner, ParentDestroyedFirstLogsAndDetachesChildren) {
    RecordingLogger sink;
    auto* parent = new Named(&sink, "p");
    Named a(parent, "a");
    Named b(parent, "b");
    delete parent;
    auto texts = sink.texts(3);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0].find(" Destroying parent before children:"), std::string::npos);
    EXPECT_NE(texts[1].find(" Child of detroying parent"), std::string::npos);
    EXPECT_NE(texts[2].find(" Child of detroying parent"), std::string::npos);
    for (const auto& e : sink.entries())
        EXPECT_EQ(e.function, "QRN8::LoggerOwner::~LoggerOwner");
    // The children no longer reach the freed parent.
    a.updatePrefix();
    a.say(" still fine");
}

TEST(LoggerOwner, NullLoggerWritesNothing) {
    Named owner(static_cast<QRN8::ILogger*>(nullptr), "n");
    EXPECT_EQ(owner.logger()->GetLogLevel(), 0);
    EXPECT_NO_THROW(owner.say(" dropped"));
    std::string prefix;
    EXPECT_EQ(QRN8::LoggerDetail::unwrapDecoratedLogger(owner.logger(), prefix), nullptr);
}

// A decorator that outlives its owner's logger (a session after its client):
// once detached, the owner may go while another thread still logs.
TEST(LoggerOwnerThreads, ADetachedDecoratorNeverReachesTheOwnersLoggerAgain) {
    RecordingLogger sink;
    auto owner = std::make_unique<Named>(&sink, "owner");
    QRN8::LoggerDecorator<QRN8::LoggerDetail::TraitsConnectionInfo> link(nullptr, owner->logger(), true);
    std::atomic<bool> detached{false};
    std::atomic<int> afterDetach{0};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            const bool was = detached;
            if (QRN8::ILogger* admitted = QRN8::LoggerDetail::admit(&link, QRN8::LOG_LEVEL_ERROR))
                admitted->Log(QRN8::LOG_LEVEL_ERROR, "f", 1, "g", was ? "late" : "early");
            if (was && ++afterDetach >= 100)
                return;
        }
    });
    EXPECT_TRUE(OrlanTest::waitUntil([&] { return sink.texts().size() >= 50; }));
    link.detach();
    detached = true;
    owner.reset();
    writer.join();
    EXPECT_FALSE(sink.contains("late"));
    EXPECT_EQ(link.logger(), nullptr);
}
