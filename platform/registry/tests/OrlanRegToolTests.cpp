/*
 * Drives the orlan-reg command-line tool as a separate process and compares its exit status and
 * printed text with fixed expectations. Each test creates a RegistryTree before it calls tool(),
 * since the tool has to see the same registry root as the test's own calls. Status 0 means
 * success, 1 a missing entry or malformed key path, and 2 a command line the tool could not
 * interpret.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetworkNamespace.h"
#include "RegistryApi.h"
#include "RegistryTestTree.h"
#include "TestPaths.h"

using OrlanTest::RegistryTree;

namespace {

using Outcome = OrlanTest::CommandResult;

// Runs the tool with the registry root of the test, stdout and stderr joined.
Outcome tool(std::initializer_list<std::string> args) {
    // The program path comes first, as argv[0]; an empty list therefore runs the tool with no
    // arguments at all, which one of the usage cases relies on.
    std::vector<std::string> argv{TestPaths::orlanRegTool()};
    argv.insert(argv.end(), args);
    return OrlanTest::runCommand(argv);
}

} // namespace

TEST(OrlanRegTool, SetValueIsWhatTheRegistryCallsRead) {
    RegistryTree tree;
    const std::string path = "SOFTWARE\\Norvane\\Quorline\\Video";
    Outcome set = tool({"set", "HKLM", path, "UnloadUnusedDriverTimeout", "15"});
    ASSERT_EQ(set.status, 0) << set.output;
    EXPECT_EQ(set.output, "");

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    char data[16];
    DWORD size = sizeof data, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "UnloadUnusedDriverTimeout", nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, REG_SZ);
    // The tool stores the terminating zero with the text, so "15" takes 3 bytes. The explicit
    // length is needed because a string built from the bare literal would end at the zero.
    EXPECT_EQ(std::string(data, size), std::string("15\0", 3));

    Outcome get = tool({"get", "HKEY_LOCAL_MACHINE", path, "unloadunuseddrivertimeout"});
    EXPECT_EQ(get.status, 0);
    EXPECT_EQ(get.output, "15\n");
}

TEST(OrlanRegTool, ListsSubKeysThenValuesInReadableForm) {
    RegistryTree tree;
    tree.createKey("App\\Plugins", HKEY_CURRENT_USER);
    tree.setString("App", "InstallPath", "/opt/orlan", HKEY_CURRENT_USER);
    // The bytes are little-endian: 0x10 0x27 0 0 is 0x2710, which the tool prints as 10000.
    tree.setValue("App", "Count", REG_DWORD, std::string("\x10\x27\0\0", 4), HKEY_CURRENT_USER);
    tree.setValue("App", "Blob", REG_BINARY, "\x01\xab", HKEY_CURRENT_USER);
    Outcome list = tool({"list", "HKCU", "App"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.output, "Plugins\\\n"
                           "InstallPath\tREG_SZ\t/opt/orlan\n"
                           "Count\tREG_DWORD\t10000\n"
                           "Blob\tREG_BINARY\t01 ab\n");
    EXPECT_EQ(tool({"get", "HKCU", "App", "Count"}).output, "10000\n");
}

TEST(OrlanRegTool, DeleteRemovesOnlyThatValue) {
    RegistryTree tree;
    tree.setString("K", "a", "1");
    tree.setString("K", "b", "2");
    EXPECT_EQ(tool({"delete", "HKLM", "K", "a"}).status, 0);
    EXPECT_EQ(tool({"list", "HKLM", "K"}).output, "b\tREG_SZ\t2\n");
    // The first call already removed the value, so repeating it must fail rather than pass
    // silently.
    Outcome again = tool({"delete", "HKLM", "K", "a"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.output, "orlan-reg: value 'a': not found\n");
}

TEST(OrlanRegTool, ReportsMissingEntriesAndBadUsage) {
    RegistryTree tree;
    struct Case {
        std::initializer_list<std::string> args;
        int exitCode;
        std::string outputStart;
    };
    // Only the start of the output is compared, so the usage text may change after "usage:". The
    // doubled backslashes are C++ escapes: 'A\\\\B' is a path with an empty name between two
    // separators.
    const Case cases[] = {
        {{"get", "HKLM", "No\\Such", "v"}, 1, "orlan-reg: key 'No\\Such': not found\n"},
        {{"list", "HKLM", "\\bad"}, 1, "orlan-reg: key '\\bad': bad key path\n"},
        {{"set", "HKLM", "A\\\\B", "v", "x"}, 1, "orlan-reg: key 'A\\\\B': bad key path\n"},
        {{"get", "HKEY_NOWHERE", "K", "v"}, 2, "orlan-reg: unknown root key 'HKEY_NOWHERE'\nusage:"},
        {{"get", "HKLM", "K"}, 2, "usage:"},
        {{"frobnicate", "HKLM", "K"}, 2, "usage:"},
        {{}, 2, "usage:"},
    };
    for (const Case& c : cases) {
        Outcome outcome = tool(c.args);
        EXPECT_EQ(outcome.status, c.exitCode) << outcome.output;
        EXPECT_EQ(outcome.output.rfind(c.outputStart, 0), 0u) << outcome.output;
    }
    // With the key present, the complaint moves from the key to the value.
    tree.createKey("K");
    Outcome missing = tool({"get", "HKLM", "K", "v"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.output, "orlan-reg: value 'v': not found\n");
}
