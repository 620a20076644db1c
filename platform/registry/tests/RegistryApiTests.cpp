/*
 * Checks the registry calls from both sides: through their status codes and returned data, and
 * through the folders and ".values" files they leave on disk. Apart from the root folder test,
 * each test first creates a RegistryTree as its private registry, fills it, then opens keys with
 * openKey or the raw calls and reads with queryValue. Handles are declared after the tree, so they
 * are closed before the tree is destroyed. Several tests edit or delete files directly, to pin the
 * on-disk format and the behaviour when a key changes behind an open handle.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "RegistryApi.h"
#include "RegistryTestTree.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

namespace fs = std::filesystem;
using OrlanTest::RegistryTree;

namespace {

std::string fileText(const fs::path& path) {
    return OrlanTest::readFile(path.string());
}

// Every file and folder below a root, as relative paths.
std::vector<std::string> treeOf(const fs::path& root) {
    std::vector<std::string> entries;
    for (auto& entry : fs::recursive_directory_iterator(root))
        entries.push_back(fs::relative(entry.path(), root).string());
    // Directory iteration has no defined order, so the entries are sorted to make them comparable
    // with a literal list. Dot files such as ".lock" are included.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Owns one opened key and closes it at the end of the scope, also when an ASSERT leaves the test
// early. A null key is skipped, so a failed open needs no extra handling. Pass it by reference, as
// openKey does, because each copy would close the key again.
struct Handle {
    HKEY key = nullptr;
    ~Handle() {
        if (key)
            RegCloseKey(key);
    }
};

// The result goes straight into the handle, so pass one that holds no key yet; a key already in it
// would be overwritten without being closed.
LONG openKey(const std::string& path, REGSAM access, Handle& handle, HKEY base = HKEY_LOCAL_MACHINE) {
    return RegOpenKeyExA(base, path.c_str(), 0, access, &handle.key);
}

// Asks for the size first, then fetches the data into a buffer of that size. The result holds the
// stored bytes, including a string's terminating zero. It is empty both for a failed size query
// and for a value without data, so callers tell these apart by status.
std::string queryValue(HKEY key, const std::string& name, LONG& status, DWORD* type = nullptr) {
    DWORD size = 0;
    status = RegQueryValueExA(key, name.c_str(), nullptr, type, nullptr, &size);
    if (status != ERROR_SUCCESS)
        return std::string();
    std::string data(size, '\0');
    // For a value of size 0 the string still gives a non-null pointer, so this stays a data
    // request and does not turn into a second size query.
    status = RegQueryValueExA(key, name.c_str(), nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size);
    data.resize(size);
    return data;
}

} // namespace

TEST(RegistryRoot, ComesFromTheVariableThenTheConfigurationFolder) {
    struct Case {
        const char* root;
        const char* config;
        const char* home;
        std::string expected;
    };
    // Each row leaves the stronger sources set or makes them unusable, to show which one wins. An
    // empty root variable counts as not set: row two falls through to "/cfg".
    const Case cases[] = {
        {"/srv/reg", "/cfg", "/home/u", "/srv/reg"},
        {"", "/cfg", "/home/u", "/cfg/orlan/registry"},
        {nullptr, "/cfg", "/home/u", "/cfg/orlan/registry"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/orlan/registry"},
        // A relative configuration folder is not a valid one.
        {nullptr, "relative", "/home/u", "/home/u/.config/orlan/registry"},
    };
    // Keeps an unset variable (null) distinct from one that is set but empty.
    const auto valueOf = [](const char* value) { return value ? std::optional<std::string>(value) : std::nullopt; };
    for (const Case& c : cases) {
        const OrlanTest::ScopedEnvironment root("ORLAN_REGISTRY_ROOT", valueOf(c.root));
        const OrlanTest::ScopedEnvironment config("XDG_CONFIG_HOME", valueOf(c.config));
        const OrlanTest::ScopedEnvironment home("HOME", valueOf(c.home));
        EXPECT_EQ(OrlanRegistry::rootFolder(), c.expected) << (c.root ? c.root : "(unset)");
    }
}

TEST(RegistryApi, MissingKeyIsNotFoundAndLeavesNoHandle) {
    RegistryTree tree;
    // Starts as a non-null pointer, so the check below proves that the failed open itself wrote
    // null.
    HKEY key = reinterpret_cast<HKEY>(&tree);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    // Nothing is created by a read, not even the root key's folder.
    EXPECT_TRUE(treeOf(tree.root()).empty());
}

TEST(RegistryApi, KeysAndValuesMatchWithoutRegardToCase) {
    RegistryTree tree;
    tree.setString("SOFTWARE\\Norvane\\Video", "UnloadUnusedDriverTimeout", "30");
    Handle handle;
    // Differs from the stored path in case and also ends in a separator, which is accepted.
    ASSERT_EQ(openKey("software\\NORVANE\\video\\", KEY_QUERY_VALUE, handle), ERROR_SUCCESS);
    LONG status;
    DWORD type = 0;
    EXPECT_EQ(queryValue(handle.key, "unloadunuseddrivertimeout", status, &type), std::string("30\0", 3));
    EXPECT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);

    // A second write in other case replaces the value and keeps the first spelling.
    tree.setString("Software\\norvane\\Video", "UNLOADUNUSEDDRIVERTIMEOUT", "45");
    EXPECT_EQ(queryValue(handle.key, "UnloadUnusedDriverTimeout", status), std::string("45\0", 3));
    // The write through "Software\\norvane" reused the existing folders: a second spelling would
    // show up here as an extra entry. The ".lock" file stays behind after writing.
    EXPECT_EQ(treeOf(tree.root()), (std::vector<std::string>{
                                       "HKEY_LOCAL_MACHINE",
                                       "HKEY_LOCAL_MACHINE/SOFTWARE",
                                       "HKEY_LOCAL_MACHINE/SOFTWARE/Norvane",
                                       "HKEY_LOCAL_MACHINE/SOFTWARE/Norvane/Video",
                                       "HKEY_LOCAL_MACHINE/SOFTWARE/Norvane/Video/.lock",
                                       "HKEY_LOCAL_MACHINE/SOFTWARE/Norvane/Video/.values",
                                   }));
    EXPECT_EQ(fileText(tree.root() / "HKEY_LOCAL_MACHINE/SOFTWARE/Norvane/Video/.values"),
              "UnloadUnusedDriverTimeout=REG_SZ:45%00\n");
}

TEST(RegistryApi, ValueQueriesReportSizesAndShortBuffers) {
    RegistryTree tree;
    // The length of 8 counts the seven letters and the zero, so the size checks below expect 8 and
    // not 7.
    tree.setValue("K", "", REG_SZ, std::string("unnamed\0", 8));
    tree.setValue("K", "empty", REG_BINARY, "");
    Handle handle;
    ASSERT_EQ(openKey("K", KEY_QUERY_VALUE, handle), ERROR_SUCCESS);

    // The type starts at a value no check expects, so a call that left it untouched would be
    // noticed.
    DWORD size = 0, type = 99;
    EXPECT_EQ(RegQueryValueExA(handle.key, nullptr, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(type, REG_SZ);
    // The filler shows that a buffer too small is not partly filled: 4 bytes are offered for 8,
    // the call reports 8, and the x's remain.
    char small[4] = {'x', 'x', 'x', 'x'};
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(handle.key, "", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::string(small, 4), "xxxx");
    // A data buffer without a size is refused, since the call could not know how much fits.
    EXPECT_EQ(RegQueryValueExA(handle.key, "", nullptr, nullptr, reinterpret_cast<BYTE*>(small), nullptr),
              ERROR_INVALID_PARAMETER);

    LONG status;
    EXPECT_EQ(queryValue(handle.key, "empty", status, &type), "");
    EXPECT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    queryValue(handle.key, "absent", status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
}

TEST(RegistryApi, AnyByteInANameStaysInsideItsKey) {
    RegistryTree tree;
    // Each name would do damage if used raw as a folder name. Base/../../escape would land
    // directly under the registry root, ".values" would clash with the key's own value file, and a
    // bare "%41" would read back as "A".
    const std::string names[] = {
        "..",           ".", "a/b", "../../escape", ".values", "%41", std::string("tab\tnew\nline"), "\x7f\xc3\xa9",
        "equals=colon:"};
    // Every name is used both as a key and as a value name, because the two are escaped
    // separately: folder names on one side, lines of ".values" on the other.
    for (const std::string& name : names) {
        tree.createKey("Base\\" + name);
        tree.setString("Base\\" + name, name, "v:" + name);
    }
    // Every folder lies below Base; nothing got out or onto the dot files.
    for (const std::string& entry : treeOf(tree.root()))
        EXPECT_TRUE(entry == "HKEY_LOCAL_MACHINE" || entry.rfind("HKEY_LOCAL_MACHINE/Base", 0) == 0) << entry;
    EXPECT_FALSE(fs::exists(tree.root().parent_path() / "escape"));

    Handle base;
    ASSERT_EQ(openKey("Base", KEY_READ, base), ERROR_SUCCESS);
    std::vector<std::string> found;
    char name[256];
    for (DWORD i = 0;; ++i) {
        // Reset on each pass, because the call replaces the capacity with the length of the name
        // it returned.
        DWORD length = sizeof name;
        LONG status = RegEnumKeyExA(base.key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        // Has to be an ASSERT: the loop ends only at ERROR_NO_MORE_ITEMS, so any other lasting
        // error would keep it running.
        ASSERT_EQ(status, ERROR_SUCCESS);
        found.push_back(std::string(name, length));
    }
    std::vector<std::string> expected(std::begin(names), std::end(names));
    // Both lists are put in plain byte order, so this test does not depend on the order of
    // enumeration.
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);

    // Completes the round trip: the names as originally given must open the keys and find the
    // values again.
    for (const std::string& n : expected) {
        Handle key;
        ASSERT_EQ(RegOpenKeyExA(base.key, n.c_str(), 0, KEY_QUERY_VALUE, &key.key), ERROR_SUCCESS) << n;
        LONG status;
        EXPECT_EQ(queryValue(key.key, n, status), "v:" + n + std::string(1, '\0')) << n;
    }
}

TEST(RegistryApi, RejectsMalformedPaths) {
    RegistryTree tree;
    tree.createKey("A\\B");
    struct Case {
        std::string path;
        LONG status;
    };
    // One trailing separator is tolerated, but an empty name at the start or in the middle is not.
    // The limit of 255 applies to a single key name, so 256 characters fail here while 255 are
    // accepted at the end of the test.
    const Case cases[] = {
        {"A\\B", ERROR_SUCCESS},
        {"A\\B\\", ERROR_SUCCESS},
        {"\\A", ERROR_BAD_PATHNAME},
        {"A\\\\B", ERROR_BAD_PATHNAME},
        {std::string(256, 'x'), ERROR_INVALID_PARAMETER},
        {"A\\C", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        Handle handle;
        EXPECT_EQ(openKey(c.path, KEY_READ, handle), c.status) << c.path;
        HKEY created = nullptr;
        // Creation is tried only with paths that are malformed. "A\\C" is well formed and merely
        // absent, so creating it would succeed and hand back a key.
        if (c.status != ERROR_SUCCESS && c.status != ERROR_FILE_NOT_FOUND) {
            EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, c.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                      &created, nullptr),
                      c.status)
                << c.path;
        }
        EXPECT_EQ(created, nullptr);
    }
    // A key name of 255 characters is legal.
    tree.createKey("A\\" + std::string(255, 'y'));
}

TEST(RegistryApi, HandlesCarryOnlyTheRightsTheyWereOpenedWith) {
    RegistryTree tree;
    tree.setString("K\\Sub", "v", "1");
    Handle query;
    ASSERT_EQ(openKey("K", KEY_QUERY_VALUE, query), ERROR_SUCCESS);
    char name[32];
    DWORD length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(query.key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegSetValueExA(query.key, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1), ERROR_ACCESS_DENIED);
    // "v" belongs to K\\Sub, not to K. Getting ERROR_ACCESS_DENIED instead of ERROR_FILE_NOT_FOUND
    // shows that rights are checked before the value is looked up.
    EXPECT_EQ(RegDeleteValueA(query.key, "v"), ERROR_ACCESS_DENIED);
    // Starts at 7 so that the 0 below must have been written by the call; K itself holds no
    // values.
    DWORD values = 7;
    EXPECT_EQ(RegQueryInfoKeyA(query.key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 0u);

    Handle enumerate;
    ASSERT_EQ(openKey("K", KEY_ENUMERATE_SUB_KEYS, enumerate), ERROR_SUCCESS);
    length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(enumerate.key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "Sub");
    LONG status;
    queryValue(enumerate.key, "v", status);
    EXPECT_EQ(status, ERROR_ACCESS_DENIED);

    // Creating below a read-only handle needs the create right.
    HKEY created = nullptr;
    EXPECT_EQ(RegCreateKeyExA(query.key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
              ERROR_ACCESS_DENIED);
    // Opening a key that already exists through the create call needs no create right, even on the
    // query-only handle.
    DWORD disposition = 0;
    EXPECT_EQ(RegCreateKeyExA(query.key, "Sub", 0, nullptr, 0, KEY_READ, nullptr, &created, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(created);
}

TEST(RegistryApi, InfoAndEnumerationFollowTheStoredOrder) {
    RegistryTree tree;
    tree.setString("K", "zeta", "1");
    tree.setString("K", "alpha", "a much longer text");
    tree.setValue("K", "number", REG_DWORD, std::string("\x2a\0\0\0", 4));
    tree.createKey("K\\beta");
    tree.createKey("K\\Alpha");
    tree.createKey("K\\" + std::string(255, 'g'));
    Handle handle;
    ASSERT_EQ(openKey("K", KEY_READ, handle), ERROR_SUCCESS);

    // The class length starts at 5 to show that it is set to 0. The longest name is "number" with
    // 6 characters, and the longest data is the 18-character text plus its zero, 19 bytes.
    DWORD subKeys, longestKey, values, longestName, longestData, classLength = 5;
    FILETIME written{0, 0};
    ASSERT_EQ(RegQueryInfoKeyA(handle.key, nullptr, &classLength, nullptr, &subKeys, &longestKey, nullptr, &values,
                               &longestName, &longestData, nullptr, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(classLength, 0u);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(longestKey, 255u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(longestName, 6u);
    EXPECT_EQ(longestData, 19u);
    // A FILETIME counts 100-nanosecond steps from 1601, and the low half overflows after about
    // seven minutes, so any present-day time has a non-zero high half.
    EXPECT_NE(written.dwHighDateTime, 0u);

    // Values in the order they were first written.
    const char* order[] = {"zeta", "alpha", "number"};
    for (DWORD i = 0; i < 3; ++i) {
        // The buffers are exactly as large as the reported maxima require: 6 characters plus a
        // terminator, and 19 bytes. Callers can therefore size their buffers from
        // RegQueryInfoKeyA, adding one for the name.
        char name[7];
        BYTE data[19];
        DWORD length = sizeof name, size = sizeof data, type = 0;
        ASSERT_EQ(RegEnumValueA(handle.key, i, name, &length, nullptr, &type, data, &size), ERROR_SUCCESS);
        EXPECT_STREQ(name, order[i]);
        EXPECT_EQ(length, std::strlen(order[i]));
    }
    char name[7];
    BYTE data[8];
    DWORD length = 4, size = sizeof data, type; // "zeta" needs 5 with its terminator
    EXPECT_EQ(RegEnumValueA(handle.key, 0, name, &length, nullptr, &type, data, &size), ERROR_MORE_DATA);
    length = sizeof name;
    // This time the name fits, as "alpha" needs 6 of the 7 characters, but the 19 bytes of data do
    // not fit into 8. The size reports what is needed.
    EXPECT_EQ(RegEnumValueA(handle.key, 1, name, &length, nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 19u);
    length = sizeof name;
    EXPECT_EQ(RegEnumValueA(handle.key, 3, name, &length, nullptr, &type, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // Sub-keys sorted by name without regard to case; a name needs room for its terminator.
    std::vector<char> keyName(256);
    DWORD capacity = 255;
    EXPECT_EQ(RegEnumKeyExA(handle.key, 0, keyName.data(), &capacity, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(keyName.data(), "Alpha");
    capacity = 255;
    EXPECT_EQ(RegEnumKeyExA(handle.key, 1, keyName.data(), &capacity, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(keyName.data(), "beta");
    capacity = 255;
    // The 255 g's need 256 characters with the terminator, so a capacity of 255 fails here
    // although it was enough for the shorter names. On success the returned length leaves the
    // terminator out again.
    EXPECT_EQ(RegEnumKeyExA(handle.key, 2, keyName.data(), &capacity, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    capacity = 256;
    EXPECT_EQ(RegEnumKeyExA(handle.key, 2, keyName.data(), &capacity, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(capacity, 255u);
    capacity = 256;
    EXPECT_EQ(RegEnumKeyExA(handle.key, 3, keyName.data(), &capacity, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

TEST(RegistryApi, HandWrittenValuesFileIsReadAndItsOtherLinesKept) {
    RegistryTree tree;
    tree.createKey("K");
    fs::path file = tree.root() / "HKEY_LOCAL_MACHINE/K/.values";
    {
        // The inner scope closes the stream, so the text is on disk before the registry calls read
        // it. Binary mode keeps the line ends as written.
        std::ofstream out(file, std::ios::binary);
        out << "# written by hand\n"
               "Path=REG_SZ:C:\\Program Files\\x%00\n"
               "broken line\n"
               "Odd%3Dname=REG_BINARY:%01%FF\n"
               "Typed=42:raw\n"
               "bad escape=REG_SZ:%G1\n";
    }
    Handle handle;
    ASSERT_EQ(openKey("K", KEY_ALL_ACCESS, handle), ERROR_SUCCESS);
    LONG status;
    // The type ends at the first colon, so the one in "C:" belongs to the data. With the decoded
    // %00 that makes 18 characters plus a zero, 19 bytes.
    EXPECT_EQ(queryValue(handle.key, "Path", status), std::string("C:\\Program Files\\x\0", 19));
    DWORD type;
    // The name is stored with %3D for '=', because a bare '=' would end the name early.
    EXPECT_EQ(queryValue(handle.key, "Odd=name", status, &type), "\x01\xff");
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(queryValue(handle.key, "Typed", status, &type), "raw");
    EXPECT_EQ(type, 42u);
    // G is not a hexadecimal digit, so the line does not count as a value, but it must survive the
    // rewrite below.
    queryValue(handle.key, "bad escape", status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(RegDeleteValueA(handle.key, "typed"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(handle.key, "typed"), ERROR_FILE_NOT_FOUND);
    // The 5 bytes are 'a', '%', 'b', the newline and the literal's own zero; the last three
    // special ones are stored as %25, %0A and %00.
    ASSERT_EQ(RegSetValueExA(handle.key, "New", 0, REG_SZ, reinterpret_cast<const BYTE*>("a%b\n"), 5), ERROR_SUCCESS);
    // Only the deleted line is gone and the new one is appended. The comment and the unreadable
    // lines keep their text and their place, so changing a value does not cost the user
    // hand-written content.
    EXPECT_EQ(fileText(file), "# written by hand\n"
                              "Path=REG_SZ:C:\\Program Files\\x%00\n"
                              "broken line\n"
                              "Odd%3Dname=REG_BINARY:%01%FF\n"
                              "bad escape=REG_SZ:%G1\n"
                              "New=REG_SZ:a%25b%0A%00\n");
}

TEST(RegistryApi, RootKeysAreFixedHandles) {
    RegistryTree tree;
    HKEY same = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, nullptr, 0, KEY_READ, &same), ERROR_SUCCESS);
    EXPECT_EQ(same, HKEY_CURRENT_USER);
    // Closing a root key succeeds without ending its use: the same constant is written and queried
    // again below.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    // Values straight on a root key, each root in its own folder.
    tree.setString("", "top", "t", HKEY_CURRENT_USER);
    Handle machine;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", 0, KEY_READ, &machine.key), ERROR_SUCCESS);
    LONG status;
    // Root keys work in queries without being opened first. The value was stored under the other
    // root, so finding it here would mean that the two share a folder.
    queryValue(HKEY_LOCAL_MACHINE, "top", status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(queryValue(HKEY_CURRENT_USER, "top", status), std::string("t\0", 2));
    EXPECT_TRUE(fs::exists(tree.root() / "HKEY_CURRENT_USER/.values"));
}

TEST(RegistryApi, KeyRemovedUnderAnOpenHandleReportsDeleted) {
    RegistryTree tree;
    tree.setString("Gone", "v", "1");
    Handle handle;
    ASSERT_EQ(openKey("Gone", KEY_ALL_ACCESS, handle), ERROR_SUCCESS);
    // Deletes the folder behind the library's back while the handle stays open.
    fs::remove_all(tree.root() / "HKEY_LOCAL_MACHINE/Gone");
    LONG status;
    // The status must differ from that of a missing value, so a caller can tell that the whole key
    // has gone.
    queryValue(handle.key, "v", status);
    EXPECT_EQ(status, ERROR_KEY_DELETED);
    // Writing must not bring the key back; the check that follows makes sure that no folder was
    // created again.
    EXPECT_EQ(RegSetValueExA(handle.key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1), ERROR_KEY_DELETED);
    EXPECT_FALSE(fs::exists(tree.root() / "HKEY_LOCAL_MACHINE/Gone"));
}
