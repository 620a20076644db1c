// The code-page calls against glibc's iconv program and the Windows contract:
// measuring with a zero output size, failing on a small buffer or an unknown
// page, replacement characters in both directions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodePageApi.h"
#include "NetworkNamespace.h"
#include "TempFolder.h"

namespace {

std::wstring decode(const std::string& bytes, unsigned int page) {
    const int needed = MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(needed > 0 ? needed : 0), L'\0');
    if (needed > 0) {
        EXPECT_EQ(MultiByteToWideChar(page, 0, bytes.data(), static_cast<int>(bytes.size()), &out[0], needed), needed);
    }
    return out;
}

std::string encode(const std::wstring& text, unsigned int page, int* usedDefault = nullptr) {
    const int needed =
        WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
    if (needed > 0) {
        EXPECT_EQ(WideCharToMultiByte(page, 0, text.data(), static_cast<int>(text.size()), &out[0], needed, nullptr,
                                      usedDefault),
                  needed);
    }
    return out;
}

// Every byte that Windows-1252 defines, from the blank on.
std::string cp1252Bytes() {
    std::string bytes;
    for (int c = 0x20; c <= 0xFF; ++c)
        if (c != 0x7F && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D)
            bytes += static_cast<char>(c);
    return bytes;
}

TEST(CodePageApi, SystemPageAgreesWithIconvBothWays) {
    OrlanTest::TempFolder folder("codepage");
    const std::string bytes = cp1252Bytes();
    const std::string path = folder.write("cp1252.txt", bytes);
    const std::string utf8 = OrlanTest::checkCommand({"iconv", "-f", "CP1252", "-t", "UTF-8", path});

    const std::wstring wide = decode(bytes, CP_ACP);
    ASSERT_EQ(wide.size(), bytes.size());
    EXPECT_EQ(wide[bytes.find('\x80')], L'\u20AC');
    EXPECT_EQ(encode(wide, CP_UTF8), utf8);
    EXPECT_EQ(decode(utf8, CP_UTF8), wide);
    EXPECT_EQ(encode(wide, CP_ACP), bytes);
}

TEST(CodePageApi, ReplacesWhatCannotBeConverted) {
    int used = 0;
    EXPECT_EQ(encode(L"a\u4E2Db", CP_ACP, &used), "a?b");
    EXPECT_EQ(used, 1);
    encode(L"ab", CP_ACP, &used);
    EXPECT_EQ(used, 0);
    // A broken sequence inside, and one cut at the end.
    EXPECT_EQ(decode("a\xC3(b", CP_UTF8), L"a\uFFFD(b");
    EXPECT_EQ(decode("a\xE2\x82", CP_UTF8).substr(0, 2), L"a\uFFFD");
    EXPECT_EQ(decode("\x81", CP_ACP), L"\uFFFD");
}

TEST(CodePageApi, FollowsTheWindowsCallContract) {
    const std::string zero("a\0b", 3);
    EXPECT_EQ(decode(zero, CP_UTF8), std::wstring(L"a\0b", 3));
    // -1: up to and including the terminating zero.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    wchar_t small[2];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, small, 2), 0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", 0, nullptr, 0), 0);
    EXPECT_EQ(MultiByteToWideChar(4242, 0, "abc", 3, nullptr, 0), 0);
    EXPECT_EQ(WideCharToMultiByte(4242, 0, L"abc", 3, nullptr, 0, nullptr, nullptr), 0);
    // Another page by number: Windows-1251's Cyrillic letter.
    EXPECT_EQ(decode("\xC0", 1251), L"\u0410");
}

} // namespace
