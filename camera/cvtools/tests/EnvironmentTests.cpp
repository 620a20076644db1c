/*
 * Checks the environment variable readers, the UTF-8 and UUID helpers and the frame rate counter
 * against values worked out by hand. The environment cases change variables of the whole process,
 * so they must not run beside other threads that read them. The counter takes its time from a
 * lambda over a local variable, so its cases neither sleep nor depend on the speed of the machine.
 */
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Environment.h"
#include "FpsCounter.h"
#include "RecordingLogger.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/operations.hpp>

using QrnCvTools::CEnvar;

TEST(Environment, LookupSetAndDefaults) {
    std::string value = "untouched";
    unsetenv("CV_DUMP_DIR");
    // A failed lookup must leave the output string alone. CvDumpDir gives empty text for an unset
    // variable, so it takes the result of Lookup to tell unset from set but empty.
    EXPECT_FALSE(CEnvar::Lookup("CV_DUMP_DIR", value));
    EXPECT_EQ(value, "untouched");
    EXPECT_EQ(CEnvar::CvDumpDir(), "");
    ASSERT_TRUE(CEnvar::Set("CV_DUMP_DIR", ""));
    EXPECT_TRUE(CEnvar::Lookup("CV_DUMP_DIR", value));
    EXPECT_EQ(value, "");
    ASSERT_TRUE(CEnvar::Set("CV_DUMP_DIR", "/var/dump"));
    EXPECT_EQ(CEnvar::CvDumpDir(), "/var/dump");
    unsetenv("CV_DUMP_DIR");

    unsetenv("CV_DUMP_INFERENCE_INPUT");
    EXPECT_EQ(CEnvar::CvDumpInferenceInput(), "0");
    unsetenv("RUNTIME_DIRECTORY_SHARED");
    EXPECT_EQ(CEnvar::RuntimeDirectoryShared(), boost::filesystem::temp_directory_path().string());
}

TEST(Environment, RuntimeFolderNeedsATemporaryFolder) {
    OrlanTest::TempFolder folder("notafolder");
    const std::string file = folder.write("plain", "x");
    const OrlanTest::ScopedEnvironment runtime("RUNTIME_DIRECTORY_PRIVATE", "/run/app");
    {
        const OrlanTest::ScopedEnvironment temporary("TMPDIR", file);
        // The temporary folder is resolved even though RUNTIME_DIRECTORY_PRIVATE is set, so a
        // TMPDIR that names a plain file makes the call throw. The same call works once the inner
        // scope has ended.
        EXPECT_THROW(CEnvar::RuntimeDirectoryPrivate(), boost::filesystem::filesystem_error);
    }
    EXPECT_EQ(CEnvar::RuntimeDirectoryPrivate(), "/run/app");
}

TEST(Environment, ResizeOnHardwareFlag) {
    // Text that reads as the number zero turns the flag off, however it is spelled. Text that is
    // no number, such as yes or the empty string, leaves it on, as does an unset variable.
    const struct {
        const char* text;
        bool expected;
    } cases[] = {{"0", false}, {"-0", false}, {"000", false}, {"1", true}, {"001", true},
                 {"+1", true}, {"yes", true}, {"2", true},    {"", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CEnvar::Set("CV_ASCEND_RESIZE_INPUT_ON_HW", c.text);
        EXPECT_EQ(CEnvar::CvAscendResizeInputOnHW(), c.expected);
    }
    unsetenv("CV_ASCEND_RESIZE_INPUT_ON_HW");
    EXPECT_TRUE(CEnvar::CvAscendResizeInputOnHW());
}

TEST(Environment, Utf8BothWays) {
    const wchar_t wide[] = {0xE9, 0x20AC, 0x1F600, 0xD800, 0x110000, 'A', 0};
    // The literal is split before A because a hex escape takes in all hex digits that follow it.
    // The surrogate 0xD800 and the value 0x110000, past the last code point, yield no bytes.
    EXPECT_EQ(QrnCv::Utils::ToUtf8(wide), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
                                          "A");
    EXPECT_EQ(QrnCv::Utils::ToUtf8(L""), "");
    // Malformed input is dropped without a replacement character. In the first case 0xC3 needs a
    // continuation byte, and the 0x28 after it is lost as well, which leaves AB.
    const struct {
        const char* bytes;
        std::wstring expected;
    } cases[] = {
        {"\x41\xC3\x28\x42", L"\x41\x42"},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", std::wstring{0xE9, 0x20AC, 0x1F600}},
        {"\x80\xC0\xAF\xF5Z", L"Z"},
        {"\xED\xA0\x80x", L"x"},
        {"ab\xE2\x82", L"ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(QrnCv::Utils::FromUtf8(c.bytes), c.expected);
    }
}

TEST(Environment, UuidText) {
    boost::uuids::uuid id{};
    for (int i = 0; i < 16; ++i)
        id.data[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(QrnCv::Utils::ConvertUuidToString(id), "00010203-0405-0607-0809-0a0b0c0d0e0f");
    const auto a = QrnCv::Utils::GenerateUuid();
    const auto b = QrnCv::Utils::GenerateUuid();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.version(), boost::uuids::uuid::version_random_number_based);
}

TEST(FpsCounter, RateEveryThreeHundredFrames) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point now{};
    OrlanTest::RecordingLogger logger;
    auto counter = QrnCvTools::CreateFpsCounter("det", nullptr, &logger, [&] { return now; });
    // Stops one tick short of a full window, so the rate stays 0 until Recalculate forces it. A
    // frame every 10 ms is 100 per second.
    for (int i = 0; i < 299; ++i) {
        now += std::chrono::milliseconds(10);
        counter->Tick();
    }
    EXPECT_EQ(counter->GetFps(), 0);
    counter->Recalculate();
    EXPECT_NEAR(counter->GetFps(), 100.0, 1e-9);
    now += std::chrono::milliseconds(10);
    counter->Tick();
    EXPECT_NEAR(counter->GetFps(), 100.0, 1e-9);
    ASSERT_EQ(logger.entries().size(), 1u);
    EXPECT_EQ(logger.entries()[0].text, "[det]:  FPS=100.00");
    EXPECT_EQ(logger.entries()[0].level, 1);

    // Three hundred frames within one millisecond.
    for (int i = 0; i < 300; ++i)
        counter->Tick();
    EXPECT_TRUE(std::isinf(counter->GetFps()));

    counter->Reset();
    EXPECT_EQ(counter->GetFps(), 0);
    // The clock has not moved since Reset, yet a single frame must give 0 here and not the
    // infinity of a full window.
    counter->Tick();
    counter->Recalculate();
    EXPECT_EQ(counter->GetFps(), 0);

    int owner = 0;
    auto owned = QrnCvTools::CreateFpsCounter("det", &owner, &logger, [&] { return now; });
    for (int i = 0; i < 300; ++i) {
        now += std::chrono::milliseconds(20);
        owned->Tick();
    }
    // Searching backwards from position 0 is a prefix test: a non-null owner adds its address to
    // the label.
    EXPECT_EQ(logger.texts().back().rfind("[det:0x", 0), 0u);
    EXPECT_NE(logger.texts().back().find("]:  FPS=50.00"), std::string::npos);
}
