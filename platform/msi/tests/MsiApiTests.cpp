#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "MsiSession.h"

using OrlanMsi::Session;
using Properties = std::vector<std::pair<std::string, std::string>>;

TEST(MsiProperties, SessionsAreIndependentAndAValueIsReplaced) {
    Session first;
    Session second;
    ASSERT_NE(first.handle(), 0u);
    ASSERT_NE(first.handle(), second.handle());

    EXPECT_EQ(MsiSetPropertyW(first.handle(), L"OS_WINDOWS10", L"any value"), ERROR_SUCCESS);
    EXPECT_EQ(MsiSetPropertyW(first.handle(), L"INSTALLDIR", L"C:\\old"), ERROR_SUCCESS);
    EXPECT_EQ(MsiSetPropertyW(first.handle(), L"INSTALLDIR", L"C:\\new"), ERROR_SUCCESS);
    EXPECT_EQ(MsiSetPropertyW(second.handle(), L"installdir", L"D:\\"), ERROR_SUCCESS);

    EXPECT_EQ(OrlanMsi::properties(first.handle()),
              (Properties{{"INSTALLDIR", "C:\\new"}, {"OS_WINDOWS10", "any value"}}));
    // Names are case sensitive: the second session's property is its own.
    EXPECT_EQ(OrlanMsi::properties(second.handle()), (Properties{{"installdir", "D:\\"}}));
    EXPECT_EQ(OrlanMsi::property(second.handle(), "INSTALLDIR"), std::nullopt);
    EXPECT_EQ(OrlanMsi::property(first.handle(), "INSTALLDIR"), "C:\\new");
}

TEST(MsiProperties, AnEmptyValueRemovesTheProperty) {
    Session session;
    ASSERT_EQ(MsiSetPropertyW(session.handle(), L"A", L"1"), ERROR_SUCCESS);
    EXPECT_EQ(MsiSetPropertyW(session.handle(), L"A", L""), ERROR_SUCCESS);
    EXPECT_EQ(OrlanMsi::property(session.handle(), "A"), std::nullopt);
    EXPECT_TRUE(OrlanMsi::properties(session.handle()).empty());
}

TEST(MsiProperties, RejectsUnknownHandlesAndMissingArguments) {
    Session session;
    const MSIHANDLE closed = OrlanMsi::openSession();
    ASSERT_EQ(OrlanMsi::closeSession(closed), ERROR_SUCCESS);
    EXPECT_EQ(OrlanMsi::closeSession(closed), ERROR_INVALID_HANDLE);

    struct Case {
        MSIHANDLE handle;
        const WCHAR* name;
        const WCHAR* value;
        UINT expected;
    };
    const Case cases[] = {
        {0, L"P", L"v", ERROR_INVALID_HANDLE},
        {closed, L"P", L"v", ERROR_INVALID_HANDLE},
        {closed, nullptr, nullptr, ERROR_INVALID_HANDLE},
        {session.handle(), nullptr, L"v", ERROR_INVALID_PARAMETER},
        {session.handle(), L"", L"v", ERROR_INVALID_PARAMETER},
        {session.handle(), L"P", nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MsiSetPropertyW(c.handle, c.name, c.value), c.expected) << "handle " << c.handle;
    EXPECT_TRUE(OrlanMsi::properties(session.handle()).empty());
    EXPECT_TRUE(OrlanMsi::properties(closed).empty());
    // A closed handle is not handed out again.
    Session next;
    EXPECT_NE(next.handle(), closed);
}

TEST(MsiProperties, NonAsciiNamesAndValuesReadAsUtf8) {
    Session session;
    struct Case {
        const WCHAR* name;
        const WCHAR* value;
        std::string utf8Name;
        std::string utf8Value;
    };
    const Case cases[] = {
        {L"Ордер", L"Größe", "\xD0\x9E\xD1\x80\xD0\xB4\xD0\xB5\xD1\x80",
         "Gr\xC3\xB6\xC3\x9F"
         "e"},
        {L"E\u20AC", L"\u65E5\u672C", "E\xE2\x82\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {L"\U0001F600", L"\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF", "\xF0\x9F\x98\x80",
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(MsiSetPropertyW(session.handle(), c.name, c.value), ERROR_SUCCESS);
        EXPECT_EQ(OrlanMsi::property(session.handle(), c.utf8Name), c.utf8Value);
    }
    // A wide character that is no scalar value (a lone surrogate, beyond U+10FFFF) reads as U+FFFD.
    const WCHAR invalid[] = {L'x', static_cast<WCHAR>(0xD800), static_cast<WCHAR>(0x110000), L'\0'};
    ASSERT_EQ(MsiSetPropertyW(session.handle(), L"BAD", invalid), ERROR_SUCCESS);
    EXPECT_EQ(OrlanMsi::property(session.handle(), "BAD"), "x\xEF\xBF\xBD\xEF\xBF\xBD");
}
