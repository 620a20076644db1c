/*
 * Checks how Registry opens a key, reads single values and walks subkeys. Apart from the last
 * test, the tests fill a RegistryTree first and then open a Registry on it, so the constructor
 * finds the keys already in place. Single reads give back the stored bytes less the last one,
 * while the enumerations hand over the bytes as stored; many expectations differ by just that
 * terminator. The status from result() comes from the open and then from the latest single read.
 * Containers passed to the enumerations are added to and not cleared.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "Registry.h"
#include "RegistryTestTree.h"

using OrlanTest::RegistryTree;
using QRN8::Utility::Registry;
using Values = std::map<std::string, std::string>;

namespace {

const char* const KEY = "SOFTWARE\\Norvane\\Quorline\\Video";

// Gives the text with its terminating zero as a real character, so "30" becomes three characters.
// Reading one past size() is allowed here because c_str() guarantees a zero there. Enumerated
// values need this form, whereas readStringKey results do not.
std::string withZero(const std::string& text) {
    return std::string(text.c_str(), text.size() + 1);
}

} // namespace

// The tree holds a different key, so the failure comes from the path and not from an empty
// registry. With no key open, reads return the caller's default and enumerations do nothing.
TEST(Registry, MissingKeyGivesDefaultsEverywhere) {
    RegistryTree tree;
    tree.setString("SOFTWARE\\Other", "v", "1");
    Registry registry(KEY, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(registry.result(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry.readStringKey("UnloadUnusedDriverTimeout", "60"), "60");
    EXPECT_EQ(registry.readIntKey("UnloadUnusedDriverTimeout", 60), 60);
    // Filled beforehand, so that an enumeration that cleared the map would show as well as one
    // that added to it.
    Values values{{"kept", "x"}};
    registry.enumerateStringValues(values);
    registry.enumerateStringValuesUntilMaxDepth("", values);
    registry.enumerateStringValuesUntilMaxDepth("", values, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(values, (Values{{"kept", "x"}}));
    std::vector<std::string> names{"first"};
    registry.enumerateSubKeys(names);
    EXPECT_EQ(names, std::vector<std::string>{"first"});
    EXPECT_EQ(registry.result(), ERROR_FILE_NOT_FOUND);
}

// The status moves with each read: success after the open, not found for "Absent", success again
// for the timeout, then not found once more. A failed read must therefore not spoil the open key
// for the calls that follow.
TEST(Registry, MissingValueDoesNotHideTheValuesThatExist) {
    RegistryTree tree;
    tree.setString(KEY, "UnloadUnusedDriverTimeout", "30");
    tree.createKey(std::string(KEY) + "\\Sub");
    Registry registry(KEY, HKEY_LOCAL_MACHINE);
    ASSERT_EQ(registry.result(), ERROR_SUCCESS);
    EXPECT_EQ(registry.readStringKey("Absent", "dflt"), "dflt");
    EXPECT_EQ(registry.result(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry.readIntKey("UnloadUnusedDriverTimeout", 60), 30);
    EXPECT_EQ(registry.result(), ERROR_SUCCESS);

    EXPECT_EQ(registry.readIntKey("Absent", -1), -1);
    EXPECT_EQ(registry.result(), ERROR_FILE_NOT_FOUND);
    Values values;
    registry.enumerateStringValues(values);
    EXPECT_EQ(values, (Values{{"UnloadUnusedDriverTimeout", withZero("30")}}));
    std::vector<std::string> names;
    registry.enumerateSubKeys(names);
    EXPECT_EQ(names, std::vector<std::string>{"Sub"});
    // The enumerations leave the status of the last query alone.
    EXPECT_EQ(registry.result(), ERROR_FILE_NOT_FOUND);
}

// The lengths sit around the 1024-byte first query: 1023 characters and a terminator just fit,
// 1024 characters need 1025 bytes and so a second query, and 70000 lies far beyond. Either way the
// caller sees plain success and the full text.
TEST(Registry, ReadsStringsOfAnyLengthWithoutTheirLastByte) {
    RegistryTree tree;
    const std::string fits(1023, 'a');   // 1024 bytes with the terminator
    const std::string longer(1024, 'b'); // one byte too many for the first query
    const std::string large(70000, 'c');
    tree.setString(KEY, "fits", fits);
    tree.setString(KEY, "longer", longer);
    tree.setString(KEY, "large", large);
    // One stored byte, the terminator, leaves an empty string once the last byte is dropped. The
    // next value has no bytes at all, so there is nothing to drop. Both exist, so the result is ""
    // and not the default.
    tree.setValue(KEY, "empty", REG_SZ, std::string(1, '\0'));
    tree.setValue(KEY, "nothing", REG_SZ, "");
    tree.setValue(KEY, "unterminated", REG_BINARY, "abc");
    Registry registry(KEY, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(registry.readStringKey("fits", ""), fits);
    EXPECT_EQ(registry.readStringKey("longer", ""), longer);
    EXPECT_EQ(registry.result(), ERROR_SUCCESS);
    EXPECT_EQ(registry.readStringKey("large", ""), large);
    EXPECT_EQ(registry.readStringKey("empty", "dflt"), "");
    EXPECT_EQ(registry.readStringKey("nothing", "dflt"), "");
    EXPECT_EQ(registry.result(), ERROR_SUCCESS);
    // The type is not checked: any value loses its last byte.
    EXPECT_EQ(registry.readStringKey("unterminated", ""), "ab");
}

// The default -99 is none of the valid expected numbers, so a refused text cannot be mistaken for
// a parsed one. A sign is accepted and both ends of the int range are read, but one step beyond
// either end, outer or inner spaces, a hex prefix, an exponent or trailing letters give the
// default.
TEST(Registry, ReadIntKeyTakesOnlyAWholeDecimalInt) {
    RegistryTree tree;
    struct Case {
        std::string text;
        int expected;
    };
    const Case cases[] = {
        {"42", 42},
        {"+7", 7},
        {"-2147483648", INT_MIN},
        {"2147483647", INT_MAX},
        {"0", 0},
        {"2147483648", -99},
        {"-2147483649", -99},
        {" 42", -99},
        {"42 ", -99},
        {"0x10", -99},
        {"", -99},
        {"-", -99},
        {"+", -99},
        {"4 2", -99},
        {"1e3", -99},
        {"12abc", -99},
    };
    // The index names the value, so "v0" holds "42"; the second loop builds the same names to pair
    // each result with its case.
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        tree.setString(KEY, "v" + std::to_string(i), cases[i].text);
    Registry registry(KEY, HKEY_LOCAL_MACHINE);
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(registry.readIntKey("v" + std::to_string(i), -99), cases[i].expected) << '"' << cases[i].text << '"';
}

// A DWORD has four bytes and the read drops the last. Stored low byte first, 0x00323334 is '4',
// '3', '2', 0, which leaves "432" and parses as 432. The number 42 leaves 0x2a and two zeros,
// which is no decimal text, so readIntKey returns its default 7.
TEST(Registry, DwordValueReadsAsItsFirstThreeBytes) {
    RegistryTree tree;
    // The explicit length is needed: without it the string would end at the first zero byte and
    // the value would be shorter than four bytes.
    tree.setValue(KEY, "digits", REG_DWORD, std::string("432\0", 4)); // 0x00323334
    tree.setValue(KEY, "number", REG_DWORD, std::string("\x2a\0\0\0", 4));
    Registry registry(KEY, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(registry.readStringKey("digits", ""), "432");
    EXPECT_EQ(registry.readIntKey("digits", 0), 432);
    EXPECT_EQ(registry.readStringKey("number", ""), std::string("\x2a\0\0", 3));
    EXPECT_EQ(registry.readIntKey("number", 7), 7);
}

// Only REG_SZ values are gathered; binary, DWORD and REG_EXPAND_SZ ones are left out, as is the
// value in the subkey. The bytes come unchanged, so "raw" has no zero at its end and "none" is
// empty.
TEST(Registry, EnumeratesStringValuesAsStored) {
    RegistryTree tree;
    tree.setString(KEY, "text", "hello");
    tree.setValue(KEY, "raw", REG_SZ, "no terminator");
    tree.setValue(KEY, "none", REG_SZ, "");
    tree.setValue(KEY, "binary", REG_BINARY, "bin");
    tree.setValue(KEY, "number", REG_DWORD, std::string("\1\0\0\0", 4));
    tree.setValue(KEY, "expand", REG_EXPAND_SZ, withZero("%PATH%"));
    tree.setString(std::string(KEY) + "\\Other", "elsewhere", "e");
    Registry registry(KEY, HKEY_LOCAL_MACHINE);
    // "text" is already present to show that a stored value replaces an entry of the same name,
    // while "kept" has no counterpart and survives.
    Values values{{"text", "old"}, {"kept", "k"}};
    registry.enumerateStringValues(values);
    EXPECT_EQ(values, (Values{{"text", withZero("hello")}, {"raw", "no terminator"}, {"none", ""}, {"kept", "k"}}));

    // Another key's handle may be given.
    HKEY other = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(KEY) + "\\Other").c_str(), 0, KEY_READ, &other),
              ERROR_SUCCESS);
    Values otherValues;
    registry.enumerateStringValues(otherValues, other);
    // The test opened this handle and closes it itself, once the enumeration that uses it is over.
    RegCloseKey(other);
    EXPECT_EQ(otherValues, (Values{{"elsewhere", withZero("e")}}));
}

// One map collects the values of all visited keys by bare name, so keys visited later overwrite
// earlier ones: "shared" goes from "top" to "a" to "b".
TEST(Registry, GathersAWholeTreeDepthFirstWithTheLastNameWinning) {
    RegistryTree tree;
    const std::string base = std::string(KEY) + "\\Tree";
    tree.setString(base, "shared", "top");
    tree.setString(base, "onlyTop", "t");
    tree.setString(base + "\\A", "shared", "a");
    tree.setString(base + "\\A\\Deep", "deep", "d");
    tree.setString(base + "\\B", "shared", "b");
    tree.setString(base + "\\B", "onlyB", "ob");
    // A name that needs all 255 characters of the buffer is skipped with its tree.
    tree.setString(base + "\\" + std::string(255, 'z'), "hidden", "h");
    // With its terminator, 254 characters take 255 places and still fit, which puts this name just
    // inside the limit.
    tree.setString(base + "\\" + std::string(254, 'y'), "long", "l");

    Registry registry(KEY, HKEY_LOCAL_MACHINE);
    Values values;
    registry.enumerateStringValuesUntilMaxDepth("Tree", values);
    // Visited: Tree, A, A\Deep, B, yyy…; B is the last to write "shared".
    EXPECT_EQ(values, (Values{{"shared", withZero("b")},
                              {"onlyTop", withZero("t")},
                              {"deep", withZero("d")},
                              {"onlyB", withZero("ob")},
                              {"long", withZero("l")}}));

    Values fromRoot;
    Registry top("SOFTWARE", HKEY_LOCAL_MACHINE);
    // An empty path starts at the opened key itself. The keys between SOFTWARE and Tree hold no
    // values, so the walk from higher up gathers the same map.
    top.enumerateStringValuesUntilMaxDepth("", fromRoot);
    EXPECT_EQ(fromRoot, values);

    Values missing{{"kept", "k"}};
    registry.enumerateStringValuesUntilMaxDepth("NoSuchKey", missing);
    EXPECT_EQ(missing, (Values{{"kept", "k"}}));

    // The parent may be another handle.
    Values viaParent;
    // The path is relative to the given parent, here the root, so it must be complete. B lies
    // outside this subtree, hence "shared" stays "a".
    registry.enumerateStringValuesUntilMaxDepth(std::string(KEY) + "\\Tree\\A", viaParent, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(viaParent, (Values{{"shared", withZero("a")}, {"deep", withZero("d")}}));
}

// Only direct children are listed, so Child does not appear below Alpha. The 255-character name is
// skipped without a trace in the status, and the names follow the entry already in the vector.
TEST(Registry, EnumerateSubKeysAppendsNamesThatFit) {
    RegistryTree tree;
    tree.createKey(std::string(KEY) + "\\beta");
    tree.createKey(std::string(KEY) + "\\Alpha\\Child");
    tree.createKey(std::string(KEY) + "\\" + std::string(255, 'z'));
    tree.createKey(std::string(KEY) + "\\" + std::string(254, 'y'));
    Registry registry(KEY, HKEY_LOCAL_MACHINE);
    std::vector<std::string> names{"existing"};
    registry.enumerateSubKeys(names);
    EXPECT_EQ(names, (std::vector<std::string>{"existing", "Alpha", "beta", std::string(254, 'y')}));
    EXPECT_EQ(registry.result(), ERROR_SUCCESS);
}

// An empty path opens the root key itself, whose values and children are then read like those of
// any other key.
TEST(Registry, RootKeyItselfCanBeRead) {
    RegistryTree tree;
    tree.setString("", "top", "t", HKEY_CURRENT_USER);
    tree.createKey("Child", HKEY_CURRENT_USER);
    Registry registry("", HKEY_CURRENT_USER);
    EXPECT_EQ(registry.result(), ERROR_SUCCESS);
    EXPECT_EQ(registry.readStringKey("top", ""), "t");
    std::vector<std::string> names;
    registry.enumerateSubKeys(names);
    EXPECT_EQ(names, std::vector<std::string>{"Child"});
}

// The function takes the path by reference, so the copy is compared with KEY to show that nothing
// was inserted.
TEST(Registry, Wow6432NodeLeavesThePathAlone) {
    std::string path = KEY;
    QRN8::Utility::addWow6432Node(path);
    EXPECT_EQ(path, KEY);
}
