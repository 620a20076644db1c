/*
 * Implements a set of Windows registry calls on the file system: a key is a folder, its sub-keys
 * are the folders inside it, and its values are lines of a text file there. The query,
 * enumeration, set and delete calls turn the handle into a folder, check the right it was opened
 * with and then work on the disk, so nothing is cached between calls. Setting or deleting a value
 * rewrites the values file under a lock kept for each key. Handles other than the predefined roots
 * are heap objects that the caller owns until RegCloseKey.
 */
#include "RegistryApi.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

// What an ordinary handle points to. The predefined root handles are constants that do not point
// to one, so rootFolderName has to be asked before any field is read. access holds the rights
// requested at opening, which resolveFor tests later.
struct HKEY__ {
    std::uint64_t magic;
    fs::path folder;
    REGSAM access;
};

namespace {

// Marks an open handle; resolve and RegCloseKey refuse one whose first field differs.
const std::uint64_t HANDLE_MAGIC = 0x4f524c414e524547ull;
// The leading dot keeps these files apart from keys: folderName escapes a leading dot, so a key
// named ".values" gets the folder "%2Evalues", and keyNameOfFolder skips entries that start with
// one.
const char* const VALUES_FILE = ".values";
const char* const LOCK_FILE = ".lock";
// Counts the bytes of the name before escaping. Escaping turns one byte into three, so a shorter
// name can still be too long for the file system; mkdir then fails and errorOf gives
// ERROR_INVALID_PARAMETER.
const std::size_t MAX_KEY_NAME = 255;

struct RootKey {
    HKEY key;
    const char* folder;
};

// The folder names are part of the layout on disk: changing one would cut off everything already
// stored under that root.
const RootKey ROOT_KEYS[] = {
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},     {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},   {HKEY_USERS, "HKEY_USERS"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
};

// Compares handle values without following them, so it also serves as the test for a root key:
// null means an ordinary handle.
const char* rootFolderName(HKEY key) {
    for (const RootKey& root : ROOT_KEYS)
        if (root.key == key)
            return root.folder;
    return nullptr;
}

// Folds only the letters A to Z, whatever the locale. "Run" equals "RUN", but bytes outside ASCII
// must match exactly.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z')
            y = y - 'A' + 'a';
        if (x != y)
            return false;
    }
    return true;
}

// Folds to upper case, which decides where '_' (0x5F) sorts: "ab" comes before "A_", because 'B'
// is 0x42. Folding to lower case would turn that round. The unsigned bytes put non-ASCII names
// after ASCII ones.
bool lessName(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        unsigned char p = x, q = y;
        if (p >= 'a' && p <= 'z')
            p = p - 'a' + 'A';
        if (q >= 'a' && q <= 'z')
            q = q - 'a' + 'A';
        return p < q;
    });
}

const char HEX[] = "0123456789ABCDEF";

// Two digits in every case, as unescape expects: '%' (0x25) becomes "%25".
void appendEscaped(std::string& out, unsigned char c) {
    out += '%';
    out += HEX[c >> 4];
    out += HEX[c & 15];
}

// Lower-case digits are accepted too, although appendEscaped writes upper case, so escapes typed
// by hand can be read.
int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Undoes %XX escapes; false for a malformed escape.
bool unescape(const std::string& text, std::string& out) {
    // On failure out keeps what was decoded so far, so callers must not use it after false.
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two characters must follow the '%'. In "a%4" it stands at index 1, and 1 + 2 reaches the
        // size of 3, so the text is refused.
        if (i + 2 >= text.size())
            return false;
        int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        // "%2F" gives 2 * 16 + 15 = 47, which is '/'. The step of 2 and the loop's own increment
        // then pass the whole escape.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// A key name as a folder name: '/', '%', control bytes and a leading '.' are
// escaped, so no name can step out of its parent or hit the dot files.
std::string folderName(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = name[i];
        // '%' is escaped itself so that a key really named "%2F" is stored as "%252F" and reads
        // back unchanged. Only a leading dot needs it: ".a.b" becomes "%2Ea.b".
        if (c < 0x20 || c == 0x7f || c == '/' || c == '%' || (i == 0 && c == '.'))
            appendEscaped(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

// The reverse of folderName. Dot entries and folders with a malformed escape are reported as no
// key, so listings leave them out.
bool keyNameOfFolder(const std::string& folder, std::string& name) {
    if (folder.empty() || folder[0] == '.')
        return false;
    return unescape(folder, name) && !name.empty();
}

// '=' is escaped in names only, because parseValueLine splits at the first one. ':' can stay,
// since it is searched for after the '='. A newline is a control byte and gets escaped, which
// keeps a value on one line.
std::string escapeField(const std::string& text, bool isName) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f || c == '%' || (isName && c == '='))
            appendEscaped(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

struct TypeName {
    DWORD type;
    const char* name;
};

const TypeName TYPE_NAMES[] = {
    {REG_NONE, "REG_NONE"},           {REG_SZ, "REG_SZ"},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ"}, {REG_BINARY, "REG_BINARY"},
    {REG_DWORD, "REG_DWORD"},         {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN"},
    {REG_LINK, "REG_LINK"},           {REG_MULTI_SZ, "REG_MULTI_SZ"},
    {REG_QWORD, "REG_QWORD"},
};

// A type outside the table is written as a decimal number, such as "42", and parseType accepts
// both forms.
std::string typeText(DWORD type) {
    for (const TypeName& t : TYPE_NAMES)
        if (t.type == type)
            return t.name;
    return std::to_string(type);
}

bool parseType(const std::string& text, DWORD& type) {
    for (const TypeName& t : TYPE_NAMES)
        if (text == t.name) {
            type = t.type;
            return true;
        }
    // Ten digits are enough for the largest 32-bit value, 4294967295, and far too few to overflow
    // strtoull. The check below then refuses the ten-digit numbers above it.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (value > 0xffffffffull)
        return false;
    type = static_cast<DWORD>(value);
    return true;
}

// An empty name is the key's unnamed value; the calls below turn a null name into it. data holds
// the bytes as the caller gave them, with any terminator included and none added.
struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

// One line of a values file. A rewrite keeps every line it did not change as
// it was, comments and lines edited by hand into something unreadable too.
struct Line {
    std::string raw;
    bool isValue = false;
    // Makes writeLines build the line from value; otherwise raw is written back.
    bool changed = false;
    Value value;
};

// The form is name=type:data. "Name=REG_SZ:abc%00" has its '=' at 4 and its ':' at 11, so the type
// is the 6 characters from 5, and the data is four bytes long with the closing zero.
bool parseValueLine(const std::string& line, Value& value) {
    std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return false;
    // Searching from behind the '=' lets a name contain ':', as in "a:b=REG_SZ:x".
    std::size_t colon = line.find(':', equals + 1);
    if (colon == std::string::npos)
        return false;
    return unescape(line.substr(0, equals), value.name) &&
           parseType(line.substr(equals + 1, colon - equals - 1), value.type) &&
           unescape(line.substr(colon + 1), value.data);
}

std::string valueLine(const Value& value) {
    return escapeField(value.name, true) + "=" + typeText(value.type) + ":" + escapeField(value.data, false);
}

// Every error without a case of its own becomes ERROR_ACCESS_DENIED, a full disk included.
LONG errorOf(int error) {
    switch (error) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case ENAMETOOLONG:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

// A key without a values file simply has no values. A file that exists but cannot be opened must
// be an error, or editLines would go on and replace it with a nearly empty one.
LONG readLines(const fs::path& folder, std::vector<Line>& lines) {
    lines.clear();
    std::ifstream in(folder / VALUES_FILE, std::ios::binary);
    if (!in) {
        struct stat info;
        // The stream does not say why it failed to open, so stat is asked whether the file is
        // absent.
        if (::stat((folder / VALUES_FILE).c_str(), &info) != 0 && errno == ENOENT)
            return ERROR_SUCCESS;
        return ERROR_ACCESS_DENIED;
    }
    std::string text;
    while (std::getline(in, text)) {
        Line line;
        line.raw = text;
        line.isValue = !text.empty() && text[0] != '#' && parseValueLine(text, line.value);
        lines.push_back(std::move(line));
    }
    return ERROR_SUCCESS;
}

// Keeps the order in which names first appear in the file; RegEnumValueA's index counts in this
// order.
std::vector<Value> valuesOf(const std::vector<Line>& lines) {
    std::vector<Value> values;
    for (const Line& line : lines) {
        if (!line.isValue)
            continue;
        // A name written twice by hand counts once, with its last data.
        auto same = std::find_if(values.begin(), values.end(),
                                 [&](const Value& v) { return sameName(v.name, line.value.name); });
        if (same != values.end())
            *same = line.value;
        else
            values.push_back(line.value);
    }
    return values;
}

// Serialises writers of one key, across processes too. Readers need no lock:
// the values file is replaced by rename, so they see the old or the new one.
class KeyWriteLock {
public:
    explicit KeyWriteLock(const fs::path& folder) {
        // The lock sits on a file of its own because each write replaces the values file: a lock
        // on that file would stay with the old one. The key's folder has to exist, or open fails
        // and error() tells the caller.
        fd_ = ::open((folder / LOCK_FILE).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        // flock waits until the other writer is done. A signal can interrupt the wait, which is no
        // failure, so it is tried again.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = errno;
                break;
            }
        }
    }
    // Closing the descriptor releases the lock, and the system does the same if the process dies.
    // The lock file stays behind for the next writer.
    ~KeyWriteLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor, ending the lock while the other object still relied
    // on it.
    KeyWriteLock(const KeyWriteLock&) = delete;
    KeyWriteLock& operator=(const KeyWriteLock&) = delete;
    int error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

LONG writeLines(const fs::path& folder, const std::vector<Line>& lines) {
    static std::atomic<unsigned> counter{0};
    // Placed in the key's own folder because rename can only replace a file within one file
    // system. The process id and the counter keep writers from sharing a temporary name.
    fs::path temporary = folder / (std::string(VALUES_FILE) + ".tmp." + std::to_string(::getpid()) + "." +
                                   std::to_string(counter.fetch_add(1)));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        // The fallback to EACCES keeps an errno of 0 from turning a failed open into
        // ERROR_SUCCESS.
        if (!out)
            return errorOf(errno ? errno : EACCES);
        for (const Line& line : lines)
            out << (line.changed ? valueLine(line.value) : line.raw) << '\n';
        // Brings out errors of buffered writes before the rename, so that a half-written file
        // never replaces the good one.
        out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return ERROR_ACCESS_DENIED;
        }
    }
    if (::rename(temporary.c_str(), (folder / VALUES_FILE).c_str()) != 0) {
        // Saved first, because removing the temporary file may change errno.
        int error = errno;
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return errorOf(error);
    }
    return ERROR_SUCCESS;
}

// Reads a key's lines under its write lock, lets edit change them and writes them back unless edit failed.
template <class Edit> LONG editLines(const fs::path& folder, Edit&& edit) {
    // Held to the end of the function, across reading, editing and writing. Otherwise two writers
    // could start from the same lines and one change would be lost.
    KeyWriteLock lock(folder);
    if (lock.error())
        return errorOf(lock.error());
    std::vector<Line> lines;
    LONG status = readLines(folder, lines);
    if (status == ERROR_SUCCESS)
        status = edit(lines);
    // An edit that fails leaves the file untouched, as when RegDeleteValueA finds no such value.
    return status == ERROR_SUCCESS ? writeLines(folder, lines) : status;
}

// stat follows symbolic links, so a link to a folder counts as one. Any failure counts as no
// folder.
bool isFolder(const fs::path& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder of an open key and the rights it was opened with.
LONG resolve(HKEY key, fs::path& folder, REGSAM& access) {
    if (key == nullptr)
        return ERROR_INVALID_HANDLE;
    // Must come before the look at key->magic, since a root handle is no pointer to an HKEY__.
    if (const char* root = rootFolderName(key)) {
        std::string base = OrlanRegistry::rootFolder();
        if (base.empty())
            return ERROR_FILE_NOT_FOUND;
        // The folder is not checked for existence here: a root that nothing was written to yet
        // reads as a key without values or sub-keys.
        folder = fs::path(base) / root;
        access = KEY_ALL_ACCESS;
        return ERROR_SUCCESS;
    }
    if (key->magic != HANDLE_MAGIC)
        return ERROR_INVALID_HANDLE;
    // An ordinary key had its folder when it was opened, so a missing one means that the key was
    // deleted since.
    if (!isFolder(key->folder))
        return ERROR_KEY_DELETED;
    folder = key->folder;
    access = key->access;
    return ERROR_SUCCESS;
}

// The folder of an open key that was opened with the given right.
LONG resolveFor(HKEY key, REGSAM right, fs::path& folder) {
    REGSAM access;
    LONG status = resolve(key, folder, access);
    if (status != ERROR_SUCCESS)
        return status;
    // One shared bit is enough to pass, which is exact as long as callers ask for a single right,
    // as those below do.
    return (access & right) == 0 ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}

// The values of a key opened for querying them.
LONG readValuesFor(HKEY key, fs::path& folder, std::vector<Value>& values) {
    LONG status = resolveFor(key, KEY_QUERY_VALUE, folder);
    if (status != ERROR_SUCCESS)
        return status;
    std::vector<Line> lines;
    if ((status = readLines(folder, lines)) != ERROR_SUCCESS)
        return status;
    values = valuesOf(lines);
    return ERROR_SUCCESS;
}

// A root key's folder comes into being with the first thing written below it.
LONG makeRootFolder(HKEY key, const fs::path& folder) {
    if (!rootFolderName(key))
        return ERROR_SUCCESS;
    std::error_code error;
    // Creates missing parents too, and does not fail if the folder is already there.
    fs::create_directories(folder, error);
    return error ? errorOf(error.value()) : ERROR_SUCCESS;
}

// Splits "a\b\c" into names; a trailing '\' is allowed, a leading one or an
// empty name between two separators is not.
LONG splitPath(const char* subKey, std::vector<std::string>& names) {
    names.clear();
    // No path means the key itself: success with an empty list, which the open and create calls
    // test for.
    if (subKey == nullptr || *subKey == '\0')
        return ERROR_SUCCESS;
    std::string path(subKey);
    // Removes a single separator, so "a\b\" gives a and b. With two at the end an empty last name
    // remains and the path is refused, as is a lone separator.
    if (path.back() == '\\')
        path.pop_back();
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('\\', start);
        std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (name.empty())
            return ERROR_BAD_PATHNAME;
        if (name.size() > MAX_KEY_NAME)
            return ERROR_INVALID_PARAMETER;
        names.push_back(name);
        if (end == std::string::npos)
            return ERROR_SUCCESS;
        start = end + 1;
    }
}

// The folder a key handle stands for and the names of a sub-key path below it.
LONG resolvePath(HKEY key, const char* subKey, fs::path& folder, REGSAM& access, std::vector<std::string>& names) {
    LONG status = resolve(key, folder, access);
    if (status != ERROR_SUCCESS)
        return status;
    return splitPath(subKey, names);
}

struct SubKey {
    std::string name;
    fs::path folder;
};

std::vector<SubKey> subKeysOf(const fs::path& folder) {
    std::vector<SubKey> keys;
    std::error_code error;
    // The error code forms keep exceptions out of the registry calls. A folder that is absent
    // gives an empty list, and an error on the way ends the list early.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name;
        if (!keyNameOfFolder(it->path().filename().string(), name) || !isFolder(it->path()))
            continue;
        keys.push_back({name, it->path()});
    }
    // A folder is listed in no particular order; sorting gives RegEnumKeyExA's index the same
    // meaning from call to call while the keys stay the same.
    std::sort(keys.begin(), keys.end(), [](const SubKey& a, const SubKey& b) { return lessName(a.name, b.name); });
    return keys;
}

// The folder of a child key, matched without regard to ASCII case.
bool findChild(const fs::path& folder, const std::string& name, fs::path& child) {
    // Trying the exact spelling first saves listing the folder in the usual case, and decides
    // between folders whose names differ only in case. RegOpenKeyExA passes one object as both
    // folder and child, so folder must not be read once child is set.
    fs::path exact = folder / folderName(name);
    if (isFolder(exact)) {
        child = exact;
        return true;
    }
    for (const SubKey& key : subKeysOf(folder))
        if (sameName(key.name, name)) {
            child = key.folder;
            return true;
        }
    return false;
}

// The caller owns the result; RegCloseKey deletes it.
HKEY newHandle(const fs::path& folder, REGSAM access) {
    return new HKEY__{HANDLE_MAGIC, folder, access};
}

// 100-nanosecond steps since 1601-01-01, from the folder's modification time.
FILETIME changeTimeOf(const fs::path& folder) {
    // A folder that cannot be read gives a time of 0. 1970-01-01 itself comes out as
    // 116444736000000000. Setting a value moves the time too, because the rename changes the
    // folder.
    struct stat info;
    std::uint64_t stamp = 0;
    if (::stat(folder.c_str(), &info) == 0)
        stamp = (static_cast<std::uint64_t>(info.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(stamp), static_cast<DWORD>(stamp >> 32)};
}

// Copies a value's type and data out the way every query call does: the
// needed size is reported whether or not the caller's buffer holds it.
LONG copyValueData(const Value& value, DWORD* type, BYTE* data, DWORD* size) {
    if (type)
        *type = value.type;
    DWORD needed = static_cast<DWORD>(value.data.size());
    // With a 4-byte buffer and 10 bytes of data, the size becomes 10, the type is already set and
    // the buffer stays untouched. Without a buffer the call is a question for the size and
    // succeeds.
    if (data != nullptr && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr)
        std::memcpy(data, value.data.data(), needed);
    if (size)
        *size = needed;
    return ERROR_SUCCESS;
}

// A name with its terminator into a caller's buffer; the length reported
// leaves the terminator out.
LONG copyName(const std::string& text, char* name, DWORD* nameLength) {
    // "Run" needs a length of 4 on the way in and reports 3 on the way out. When the buffer is too
    // small, neither it nor the length changes.
    if (text.size() + 1 > *nameLength)
        return ERROR_MORE_DATA;
    std::memcpy(name, text.c_str(), text.size() + 1);
    *nameLength = static_cast<DWORD>(text.size());
    return ERROR_SUCCESS;
}

// Keys here have no class: an empty one, if the caller asks for it.
LONG copyEmptyClass(char* keyClass, DWORD* classLength) {
    if (keyClass != nullptr) {
        // Even an empty class needs one byte for its terminator.
        if (*classLength == 0)
            return ERROR_MORE_DATA;
        keyClass[0] = '\0';
    }
    if (classLength)
        *classLength = 0;
    return ERROR_SUCCESS;
}

} // namespace

namespace OrlanRegistry {

// The first usable source wins: the program's own variable, XDG_CONFIG_HOME, HOME, then the user's
// password entry. If none helps, the result is empty and resolve reports ERROR_FILE_NOT_FOUND.
// Root keys ask again on each call, whereas open handles keep the full path they were given.
std::string rootFolder() {
    const char* root = std::getenv(ROOT_VARIABLE);
    if (root && *root)
        return root;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative path is skipped, since it would make the registry depend on the working
    // directory.
    if (config && config[0] == '/')
        return (fs::path(config) / "orlan" / "registry").string();
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        struct passwd* entry = ::getpwuid(::getuid());
        home = entry ? entry->pw_dir : nullptr;
    }
    if (!home || !*home)
        return std::string();
    return (fs::path(home) / ".config" / "orlan" / "registry").string();
}

} // namespace OrlanRegistry

LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result) {
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    fs::path folder;
    REGSAM ignored;
    std::vector<std::string> names;
    LONG status = resolvePath(key, subKey, folder, ignored, names);
    if (status != ERROR_SUCCESS)
        return status;
    // A root opened without a path is handed back as it is, so this works before its folder exists
    // and allocates nothing. An ordinary key opened this way gets a second handle with the new
    // rights.
    if (names.empty() && rootFolderName(key)) {
        *result = key;
        return ERROR_SUCCESS;
    }
    // Goes down one name at a time, ignoring case, and stops at the first that is missing without
    // creating anything.
    for (const std::string& name : names)
        if (!findChild(folder, name, folder))
            return ERROR_FILE_NOT_FOUND;
    if (!isFolder(folder))
        return ERROR_FILE_NOT_FOUND;
    *result = newHandle(folder, access);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options, REGSAM access,
                     const void* security, HKEY* result, DWORD* disposition) {
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    fs::path folder;
    REGSAM parentAccess;
    std::vector<std::string> names;
    LONG status = resolvePath(key, subKey, folder, parentAccess, names);
    if (status != ERROR_SUCCESS)
        return status;
    // Has to come before the loop, because mkdir makes only one level and needs the parent to
    // exist.
    if ((status = makeRootFolder(key, folder)) != ERROR_SUCCESS)
        return status;
    DWORD outcome = REG_OPENED_EXISTING_KEY;
    // Existing levels are entered and missing ones made. A failure halfway leaves the levels made
    // so far in place.
    for (const std::string& name : names) {
        fs::path child;
        if (findChild(folder, name, child)) {
            folder = child;
            continue;
        }
        // Creating needs the right on the given key; below a new key it is ours.
        if (outcome == REG_OPENED_EXISTING_KEY && (parentAccess & KEY_CREATE_SUB_KEY) == 0)
            return ERROR_ACCESS_DENIED;
        child = folder / folderName(name);
        // Another process may make the same folder between the lookup and this call, so EEXIST
        // counts as success.
        if (::mkdir(child.c_str(), 0755) != 0 && errno != EEXIST)
            return errorOf(errno);
        // Stays set for the levels below: for "a\b" with only a present, the caller is told that a
        // new key was created.
        outcome = REG_CREATED_NEW_KEY;
        folder = child;
    }
    *result = names.empty() && rootFolderName(key) ? key : newHandle(folder, access);
    if (disposition)
        *disposition = outcome;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    if (key == nullptr)
        return ERROR_INVALID_HANDLE;
    // Root handles own no memory, so closing one does nothing and may be repeated.
    if (rootFolderName(key))
        return ERROR_SUCCESS;
    if (key->magic != HANDLE_MAGIC)
        return ERROR_INVALID_HANDLE;
    key->magic = 0;
    delete key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size) {
    // A buffer without a size is refused here because copyValueData reads the size whenever there
    // is a buffer.
    if (reserved != nullptr || (data != nullptr && size == nullptr))
        return ERROR_INVALID_PARAMETER;
    fs::path folder;
    std::vector<Value> list;
    LONG status = readValuesFor(key, folder, list);
    if (status != ERROR_SUCCESS)
        return status;
    std::string wanted = name ? name : "";
    for (const Value& value : list) {
        if (sameName(value.name, wanted))
            return copyValueData(value, type, data, size);
    }
    return ERROR_FILE_NOT_FOUND;
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size) {
    // A null pointer is fine with a size of 0, and stores a value with empty data.
    if (data == nullptr && size != 0)
        return ERROR_INVALID_PARAMETER;
    fs::path folder;
    LONG status = resolveFor(key, KEY_SET_VALUE, folder);
    if (status != ERROR_SUCCESS)
        return status;
    if ((status = makeRootFolder(key, folder)) != ERROR_SUCCESS)
        return status;
    Value value;
    value.name = name ? name : "";
    value.type = type;
    value.data.assign(reinterpret_cast<const char*>(data), size);
    return editLines(folder, [&](std::vector<Line>& lines) -> LONG {
        bool replaced = false;
        for (auto it = lines.begin(); it != lines.end();) {
            if (it->isValue && sameName(it->value.name, value.name)) {
                // Only the first line of that name is updated, in its place; repeats of it are
                // dropped, so one line remains.
                if (replaced) {
                    it = lines.erase(it);
                    continue;
                }
                // The name keeps the spelling it was first written with.
                it->value.type = value.type;
                it->value.data = value.data;
                it->changed = true;
                replaced = true;
            }
            ++it;
        }
        // A new value goes to the end of the file, and so also to the end of the enumeration.
        if (!replaced) {
            Line line;
            line.isValue = true;
            line.changed = true;
            line.value = value;
            lines.push_back(line);
        }
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueA(HKEY key, const char* name) {
    fs::path folder;
    LONG status = resolveFor(key, KEY_SET_VALUE, folder);
    if (status != ERROR_SUCCESS)
        return status;
    // resolve lets a root pass without its folder, and the lock file could not be made in a folder
    // that does not exist.
    if (!isFolder(folder))
        return ERROR_FILE_NOT_FOUND;
    const std::string wanted = name ? name : "";
    return editLines(folder, [&](std::vector<Line>& lines) -> LONG {
        // Takes out every line of that name. If a repeat were left, the deleted value would
        // reappear with older data.
        auto removed = std::remove_if(lines.begin(), lines.end(), [&](const Line& line) {
            return line.isValue && sameName(line.value.name, wanted);
        });
        if (removed == lines.end())
            return ERROR_FILE_NOT_FOUND;
        lines.erase(removed, lines.end());
        return ERROR_SUCCESS;
    });
}

LONG RegQueryInfoKeyA(HKEY key, char* keyClass, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                      DWORD* maxValueLength, DWORD* securityDescriptor, FILETIME* lastWriteTime) {
    if (reserved != nullptr || (keyClass != nullptr && classLength == nullptr))
        return ERROR_INVALID_PARAMETER;
    fs::path folder;
    std::vector<Value> list;
    // The right to query values is enough for the whole call, the sub-key counts included.
    LONG status = readValuesFor(key, folder, list);
    if (status != ERROR_SUCCESS)
        return status;
    std::vector<SubKey> keys = subKeysOf(folder);

    if ((status = copyEmptyClass(keyClass, classLength)) != ERROR_SUCCESS)
        return status;
    if (subKeys)
        *subKeys = static_cast<DWORD>(keys.size());
    if (maxSubKeyLength) {
        // Lengths leave out the terminator: if the longest name is "Run", this gives 3, and
        // RegEnumKeyExA needs a buffer of 4.
        std::size_t longest = 0;
        for (const SubKey& k : keys)
            longest = std::max(longest, k.name.size());
        *maxSubKeyLength = static_cast<DWORD>(longest);
    }
    if (maxClassLength)
        *maxClassLength = 0;
    if (values)
        *values = static_cast<DWORD>(list.size());
    std::size_t longestName = 0, longestData = 0;
    for (const Value& v : list) {
        longestName = std::max(longestName, v.name.size());
        longestData = std::max(longestData, v.data.size());
    }
    if (maxValueNameLength)
        *maxValueNameLength = static_cast<DWORD>(longestName);
    if (maxValueLength)
        *maxValueLength = static_cast<DWORD>(longestData);
    if (securityDescriptor)
        *securityDescriptor = 0;
    if (lastWriteTime)
        *lastWriteTime = changeTimeOf(folder);
    return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* dataLength) {
    if (name == nullptr || nameLength == nullptr || reserved != nullptr || (data != nullptr && dataLength == nullptr))
        return ERROR_INVALID_PARAMETER;
    fs::path folder;
    std::vector<Value> list;
    LONG status = readValuesFor(key, folder, list);
    if (status != ERROR_SUCCESS)
        return status;
    // The list is read afresh on each call, so values added or removed during an enumeration can
    // shift the index.
    if (index >= list.size())
        return ERROR_NO_MORE_ITEMS;
    const Value& value = list[index];
    // The name is copied before the data. If the data then does not fit, *nameLength already holds
    // the shorter length and has to be set again before a retry.
    if ((status = copyName(value.name, name, nameLength)) != ERROR_SUCCESS)
        return status;
    return copyValueData(value, type, data, dataLength);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved, char* keyClass,
                   DWORD* classLength, FILETIME* lastWriteTime) {
    if (name == nullptr || nameLength == nullptr || reserved != nullptr ||
        (keyClass != nullptr && classLength == nullptr))
        return ERROR_INVALID_PARAMETER;
    fs::path folder;
    LONG status = resolveFor(key, KEY_ENUMERATE_SUB_KEYS, folder);
    if (status != ERROR_SUCCESS)
        return status;
    // Read and sorted again on each call: a caller that deletes keys while counting the index up
    // will skip some.
    std::vector<SubKey> keys = subKeysOf(folder);
    if (index >= keys.size())
        return ERROR_NO_MORE_ITEMS;
    const SubKey& sub = keys[index];
    if ((status = copyName(sub.name, name, nameLength)) != ERROR_SUCCESS)
        return status;
    if ((status = copyEmptyClass(keyClass, classLength)) != ERROR_SUCCESS)
        return status;
    // The time belongs to the sub-key's folder, not to the key being listed.
    if (lastWriteTime)
        *lastWriteTime = changeTimeOf(sub.folder);
    return ERROR_SUCCESS;
}
