#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"

using Words = std::vector<std::string>;

TEST(CommandLine, SplitsByTheWindowsRules) {
    struct Case {
        std::string line;
        Words words;
    };
    const Case cases[] = {
        {"a b\tc", {"a", "b", "c"}},
        {" \t lead \t trail \t ", {"lead", "trail"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        // A closing quote followed by an opening one: both only group.
        {"\"a\"\" b\"", {"a b"}},
        {"\"\ttab\"", {"\ttab"}},
        {"\"open to the end ", {"open to the end "}},
        // Backslashes before a quote: 2n give n and the quote groups, 2n+1 give n and a quote.
        {R"(a\"b)", {R"(a"b)"}},
        {R"(a\\"b c")", {R"(a\b c)"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"(a\\\\"b c")", {R"(a\\b c)"}},
        {R"("C:\Program Files\\" next)", {R"(C:\Program Files\)", "next"}},
        // Backslashes away from quotes are literal.
        {R"(C:\dir\file.txt)", {R"(C:\dir\file.txt)"}},
        {R"(a\\\\b \)", {R"(a\\\\b)", R"(\)"}},
        // Characters a shell would interpret are plain.
        {"true ; touch F | x & y > z %PATH% $(id)",
         {"true", ";", "touch", "F", "|", "x", "&", "y", ">", "z", "%PATH%", "$(id)"}},
        {"", {}},
        {" \t  ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetupCmd::splitCommandLine(c.line), c.words) << "line [" << c.line << "]";
}
