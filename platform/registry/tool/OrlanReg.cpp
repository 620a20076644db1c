// orlan-reg: reads and writes values of the file-backed registry.
//
//   orlan-reg get <root> <path> <name>
//   orlan-reg set <root> <path> <name> <text>
//   orlan-reg delete <root> <path> <name>
//   orlan-reg list <root> <path>
//
// <root> is a root key such as HKEY_LOCAL_MACHINE (or HKLM); <path> separates
// key names with '\' (quote it in the shell); an empty <name> is the key's
// unnamed value. `set` writes a string value (REG_SZ, stored with its
// terminating zero) and creates the keys on the way.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "RegistryApi.h"

namespace {

const char* const USAGE = "usage: orlan-reg get <root> <path> <name>\n"
                          "       orlan-reg set <root> <path> <name> <text>\n"
                          "       orlan-reg delete <root> <path> <name>\n"
                          "       orlan-reg list <root> <path>\n"
                          "<root>: HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER (HKCU), HKEY_CLASSES_ROOT (HKCR),\n"
                          "        HKEY_USERS (HKU), HKEY_CURRENT_CONFIG (HKCC); <path>: names separated by '\\'\n";

// One accepted spelling pair of a root key; rootByName tries both names of each row.
struct RootName {
    const char* longName;
    const char* shortName;
    HKEY key;
};

// Letter case is ignored, so "hklm" and "HKEY_LOCAL_MACHINE" give the same key. A null result
// means the name is unknown, and main tests for it before it runs a command.
HKEY rootByName(const std::string& name) {
    const RootName roots[] = {
        {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},   {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
        {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},     {"HKEY_USERS", "HKU", HKEY_USERS},
        {"HKEY_CURRENT_CONFIG", "HKCC", HKEY_CURRENT_CONFIG},
    };
    for (const RootName& root : roots)
        if (strcasecmp(name.c_str(), root.longName) == 0 || strcasecmp(name.c_str(), root.shortName) == 0)
            return root.key;
    return nullptr;
}

// Names the statuses a user is likely to meet; any other one appears as its decimal number, so no
// failure loses its cause.
std::string statusText(LONG status) {
    switch (status) {
    case ERROR_FILE_NOT_FOUND:
        return "not found";
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_INVALID_PARAMETER:
        return "invalid parameter";
    case ERROR_BAD_PATHNAME:
        return "bad key path";
    case ERROR_KEY_DELETED:
        return "key deleted";
    default:
        return "error " + std::to_string(status);
    }
}

// Returns the exit code 1, so a command can end with "return fail(...)". Errors go to stderr and
// leave stdout to the values. Exit code 2 is kept for wrong usage, which main handles.
int fail(const std::string& what, LONG status) {
    std::cerr << "orlan-reg: " << what << ": " << statusText(status) << '\n';
    return 1;
}

// A type without a name here is printed as its number, which keeps the middle column of list
// filled.
std::string typeName(DWORD type) {
    switch (type) {
    case REG_NONE:
        return "REG_NONE";
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_DWORD_BIG_ENDIAN:
        return "REG_DWORD_BIG_ENDIAN";
    case REG_LINK:
        return "REG_LINK";
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ";
    case REG_QWORD:
        return "REG_QWORD";
    default:
        return std::to_string(type);
    }
}

// Strings without their terminating zero, numbers in decimal, anything else
// (or a number of the wrong size) as hexadecimal bytes.
std::string displayText(DWORD type, const std::vector<BYTE>& data) {
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::string text(data.begin(), data.end());
        // Only one zero is dropped, the one that set stores. Data written without a terminator
        // stays whole, and empty data gives an empty text.
        if (!text.empty() && text.back() == '\0')
            text.pop_back();
        return text;
    }
    // The lowest byte comes first: 01 02 00 00 gives 1 + 2 * 256 = 513. The cast of the top byte
    // keeps a value from 0x80000000 up from turning negative, since it makes the whole sum
    // unsigned.
    if (type == REG_DWORD && data.size() == 4)
        return std::to_string(data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24);
    if (type == REG_QWORD && data.size() == 8) {
        std::uint64_t value = 0;
        // Starts at the highest byte, data[7], and shifts it up as the lower ones follow, so
        // data[0] ends in the lowest place.
        for (int i = 7; i >= 0; --i)
            value = value << 8 | data[i];
        return std::to_string(value);
    }
    std::string hex;
    // Room for a space, two digits and the terminating zero. The first byte gets no space, so 0a
    // ff becomes "0a ff".
    char byte[4];
    for (BYTE b : data) {
        std::snprintf(byte, sizeof byte, "%s%02x", hex.empty() ? "" : " ", b);
        hex += byte;
    }
    return hex;
}

// Owns one registry handle and closes it on every way out of a command, early returns included.
// Each command keeps its Key as a local and does not copy it, as a copy would close the same
// handle again.
class Key {
public:
    ~Key() {
        if (key_)
            RegCloseKey(key_);
    }
    // For the open and create calls to fill in. Use it once per object: a second handle written
    // here would replace the first without closing it.
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Asks for the value twice: first without a buffer to learn its size, then with a buffer of that
// size.
int get(HKEY root, const std::string& path, const std::string& name) {
    Key key;
    LONG status = RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE, key.out());
    if (status != ERROR_SUCCESS)
        return fail("key '" + path + "'", status);
    DWORD type = 0, size = 0;
    status = RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size);
    if (status == ERROR_SUCCESS)
        status = RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, data.data(), &size);
    if (status != ERROR_SUCCESS)
        return fail("value '" + name + "'", status);
    // The second call sets size to the bytes it delivered, and only those may reach displayText.
    data.resize(size);
    std::cout << displayText(type, data) << '\n';
    return 0;
}

// The key is created before the value is written, so keys made on the way remain when the value
// then fails.
int set(HKEY root, const std::string& path, const std::string& name, const std::string& text) {
    Key key;
    LONG status = RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                                  key.out(), nullptr);
    if (status != ERROR_SUCCESS)
        return fail("key '" + path + "'", status);
    // The length counts the terminating zero: "abc" is stored as 4 bytes, and an empty text as 1.
    status = RegSetValueExA(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1));
    if (status != ERROR_SUCCESS)
        return fail("value '" + name + "'", status);
    return 0;
}

// Deletes a value only; the key stays, even when this was its last value.
int remove(HKEY root, const std::string& path, const std::string& name) {
    Key key;
    LONG status = RegOpenKeyExA(root, path.c_str(), 0, KEY_SET_VALUE, key.out());
    if (status != ERROR_SUCCESS)
        return fail("key '" + path + "'", status);
    status = RegDeleteValueA(key.get(), name.c_str());
    if (status != ERROR_SUCCESS)
        return fail("value '" + name + "'", status);
    return 0;
}

// Sub-keys first, each as its name and '\', then "name<TAB>type<TAB>text".
int list(HKEY root, const std::string& path) {
    Key key;
    LONG status = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.out());
    if (status != ERROR_SUCCESS)
        return fail("key '" + path + "'", status);
    DWORD subKeys = 0, longestKey = 0, values = 0, longestName = 0, longestData = 0;
    status = RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subKeys, &longestKey, nullptr, &values,
                              &longestName, &longestData, nullptr, nullptr);
    if (status != ERROR_SUCCESS)
        return fail("key '" + path + "'", status);
    // One buffer serves both loops. The reported lengths leave out the terminating zero, hence the
    // extra place: a longest key name of 5 and a longest value name of 9 need 10.
    std::vector<char> name(std::max(longestKey, longestName) + 1);
    for (DWORD i = 0; i < subKeys; ++i) {
        // The call takes the buffer's size in length and returns the name's length there, so it
        // must be set anew for each entry.
        DWORD length = static_cast<DWORD>(name.size());
        if (RegEnumKeyExA(key.get(), i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            std::cout << std::string(name.data(), length) << "\\\n";
    }
    // The extra byte keeps the buffer from being empty when no value holds data.
    std::vector<BYTE> data(longestData + 1);
    for (DWORD i = 0; i < values; ++i) {
        DWORD length = static_cast<DWORD>(name.size()), size = static_cast<DWORD>(data.size()), type = 0;
        if (RegEnumValueA(key.get(), i, name.data(), &length, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            continue;
        // The buffer may still hold the tail of a longer value read before, so only the first size
        // bytes are passed on.
        std::cout << std::string(name.data(), length) << '\t' << typeName(type) << '\t'
                  << displayText(type, std::vector<BYTE>(data.begin(), data.begin() + size)) << '\n';
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
        std::cout << USAGE;
        return args.empty() ? 2 : 0;
    }
    const std::string& command = args[0];
    // The counts include the command itself: "get HKLM path name" is 4 arguments. An empty name
    // still counts as one, and 0 marks an unknown command.
    std::size_t wanted = command == "get" || command == "delete" ? 4 : command == "set" ? 5 : command == "list" ? 3 : 0;
    if (wanted == 0 || args.size() != wanted) {
        std::cerr << USAGE;
        return 2;
    }
    HKEY root = rootByName(args[1]);
    if (root == nullptr) {
        std::cerr << "orlan-reg: unknown root key '" << args[1] << "'\n" << USAGE;
        return 2;
    }
    if (command == "get")
        return get(root, args[2], args[3]);
    if (command == "set")
        return set(root, args[2], args[3], args[4]);
    if (command == "delete")
        return remove(root, args[2], args[3]);
    // Only list is left here, because unknown commands were turned away by the count above.
    return list(root, args[2]);
}
