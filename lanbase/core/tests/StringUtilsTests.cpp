/*
 * Checks the text and file helpers, mostly with tables of input and expected output. Functions
 * that edit a string in place are checked for both the returned flag and the text, which must stay
 * as it was on failure. The last two tests change the environment or the thread's locale and
 * verify that conversions follow them without altering the process locale.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <fstream>
#include <locale.h>
#include <sstream>
#include <string>

#include "NetworkNamespace.h"
#include "ScopedEnvironment.h"
#include "StringUtils.h"
#include "TempFolder.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace QRN8::Utility;

namespace {

using OrlanTest::readFile;

using OrlanTest::ScopedEnvironment;

#if defined(__SANITIZE_ADDRESS__)
// While an object of this type lives, the leak checker ignores what the thread allocates. Each
// disable needs its enable, which the destructor provides on every way out of the scope.
struct IgnoreLeaks {
    IgnoreLeaks() { __lsan_disable(); }
    ~IgnoreLeaks() { __lsan_enable(); }
};
#else
struct IgnoreLeaks {
    // The written destructor keeps compilers from reporting the guard variable as unused in builds
    // without the leak checker.
    ~IgnoreLeaks() {}
};
#endif

} // namespace

// The zero byte and the "\r\n" must come back unchanged, so the length and not a terminator
// decides, and no line ends are translated. The shorter second text shows that the old content is
// cut off.
TEST(StringUtils, SavesBuffersAndStringsReplacingOldContent) {
    OrlanTest::TempFolder dir("strings");
    const std::string path = dir.path() + "/out.bin";
    const std::string data("a\0b\r\n", 5);
    SaveBufferAsFile(path, boost::iterator_range<const char*>(data.data(), data.data() + data.size()));
    EXPECT_EQ(readFile(path), data);
    SaveStringAsFile(path, "xy");
    EXPECT_EQ(readFile(path), "xy");

    SaveStringAsFile(dir.path() + "/missing/out.txt", "lost"); // no folder: silently nothing
    EXPECT_NE(access((dir.path() + "/missing/out.txt").c_str(), F_OK), 0);
}

// Byte 0xA0, a no-break space in Latin-1, stays because it is not ASCII and may be part of a
// longer UTF-8 character. Spaces inside the text stay too.
TEST(StringUtils, CleanupTrimsOnlyAsciiWhitespace) {
    const struct {
        std::string in, out;
    } cases[] = {{" \t \t", ""}, {"  x  ", "x"}, {"\r\n\v\fa b\n", "a b"}, {"\xa0x\xa0", "\xa0x\xa0"}, {"", ""}};
    for (const auto& c : cases) {
        std::string text = c.in;
        cleanupStringFromSpaces(text);
        EXPECT_EQ(text, c.out);
    }
}

TEST(StringUtils, ReplaceChangesOnlyTheFirstOccurrence) {
    std::string text = "a-b-c";
    // An empty search text counts as not found, although std::string::find would match it at
    // position 0.
    EXPECT_FALSE(replaceSubString(text, "", "x"));
    EXPECT_FALSE(replaceSubString(text, "z", "x"));
    EXPECT_EQ(text, "a-b-c");
    EXPECT_TRUE(replaceSubString(text, "-", "+="));
    EXPECT_EQ(text, "a+=b-c");
}

// Both markers stay and what lies between them is replaced, even if that is nothing. Just the
// first pair is used, and an end marker before the begin marker does not count.
TEST(StringUtils, UpdateReplacesContentBetweenMarkers) {
    const struct {
        std::string text, begin, end, with;
        bool result;
        std::string out;
    } cases[] = {
        {"<a>old</a> <a>two</a>", "<a>", "</a>", "new", true, "<a>new</a> <a>two</a>"},
        {"[]", "[", "]", "x", true, "[x]"},
        {"key=old;", "key=", ";", "", true, "key=;"},
        {"<a>old", "<a>", "</a>", "new", false, "<a>old"},
        {"</a><a>old", "<a>", "</a>", "new", false, "</a><a>old"},
        {"old</a>", "<a>", "</a>", "new", false, "old</a>"},
        {"x>y", "x>", ">", "z", false, "x>y"}, // the end marker must follow the whole begin marker
    };
    for (const auto& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(updateSubString(text, c.begin, c.end, c.with), c.result) << c.text;
        EXPECT_EQ(text, c.out);
    }
}

// Only the first separator is changed, so "1,5,7" becomes "1.5,7" and parsing stops at the comma
// with 1.5. Text without a number gives 0.
TEST(StringUtils, NumbersReadWithEitherSeparator) {
    EXPECT_EQ(normalizeDecimalSeparator("1,5,7"), "1.5,7");
    EXPECT_DOUBLE_EQ(stringToDouble("1,5"), 1.5);
    EXPECT_DOUBLE_EQ(stringToDouble("  -2.25"), -2.25);
    EXPECT_DOUBLE_EQ(stringToDouble("1,5,7"), 1.5);
    EXPECT_DOUBLE_EQ(stringToDouble("abc"), 0.0);
    EXPECT_DOUBLE_EQ(stringToDouble(""), 0.0);
}

// Bytes outside the printable range become two upper-case hex digits in quotes, while '~' and the
// space pass through. A range whose end lies before its begin yields an empty string.
TEST(StringUtils, ToAsciiEscapesNonPrintableBytes) {
    const std::string data("A\0\xff\r~ ", 6);
    EXPECT_EQ(toAsciiString(data.data(), data.data() + data.size()), "A'00'FF'0D~ ");
    EXPECT_EQ(toAsciiString(data.data() + 2, data.data()), "");
    EXPECT_EQ(toAsciiString(nullptr, nullptr), "");
}

TEST(StringUtils, WideToMultiByteKeepsWholeCharactersAndTheProcessLocale) {
    // A null argument only asks for the locale. The answer is copied because a later setlocale
    // call may overwrite it.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    EXPECT_EQ(wideToMultiByte(L"plain text"), "plain text");
    EXPECT_EQ(wideToMultiByte(L""), "");

    // UTF-8 whether the user's locale is the C one or a UTF-8 one.
    for (const char* user : {"C", "C.UTF-8"}) {
        ScopedEnvironment env("LC_ALL", user);
        EXPECT_EQ(wideToMultiByte(L"caf\u00e9 \u20ac\U0001F600"), "caf\xc3\xa9 \xe2\x82\xac\xf0\x9f\x98\x80") << user;
        // A value that is no character ends the text before it.
        std::wstring bad = L"ab";
        // 0xD800 is half of a surrogate pair and has no UTF-8 form, so "ab" is kept and "cd" is
        // lost.
        bad.push_back(static_cast<wchar_t>(0xD800));
        bad += L"cd";
        EXPECT_EQ(wideToMultiByte(bad), "ab") << user;
    }
    EXPECT_EQ(before, std::setlocale(LC_ALL, nullptr));
}

TEST(StringUtils, DecimalSeparatorFollowsTheCallingThreadsLocale) {
    // A locale whose only category is a decimal comma, compiled into a scratch
    // folder (localedef warns about the missing categories and still writes it).
    OrlanTest::TempFolder dir("strings");
    SaveStringAsFile(dir.path() + "/comma.src",
                     "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n");
    OrlanTest::runCommand(
        {"localedef", "-c", "-i", dir.path() + "/comma.src", "-f", "ANSI_X3.4-1968", dir.path() + "/xx_XX"});
    ASSERT_EQ(access((dir.path() + "/xx_XX/LC_NUMERIC").c_str(), F_OK), 0)
        << "localedef could not build a locale (packages libc-bin and locales)";
    // LOCPATH makes the C library look for "xx_XX" in the scratch folder, so it must be set before
    // newlocale.
    ScopedEnvironment path("LOCPATH", dir.path());
    locale_t comma;
    {
        // The C library keeps its parsed copy of LOCPATH for good.
        IgnoreLeaks ignore;
        comma = newlocale(LC_NUMERIC_MASK, "xx_XX", static_cast<locale_t>(0));
    }
    ASSERT_NE(comma, static_cast<locale_t>(0));

    locale_t previous = uselocale(comma);
    // The results are stored first and compared after the switch back, so the test framework does
    // not run under the comma locale. The thread must leave the locale before freelocale, which
    // may not be given one in use.
    const std::string normalised = normalizeDecimalSeparator("1.5.7");
    const double fromPoint = stringToDouble("1.5");
    const double fromComma = stringToDouble("1,5");
    uselocale(previous);
    freelocale(comma);

    EXPECT_EQ(normalised, "1,5.7");
    EXPECT_DOUBLE_EQ(fromPoint, 1.5);
    EXPECT_DOUBLE_EQ(fromComma, 1.5);
    // Other threads and later calls keep the C locale's full stop.
    EXPECT_EQ(normalizeDecimalSeparator("1,5"), "1.5");
}
