// A file-backed registry with the ANSI calls of the Windows registry API and
// their status codes, so that registry readers run unchanged on Linux.
//
// On disk: the tree lives under a root folder, $ORLAN_REGISTRY_ROOT, else
// $XDG_CONFIG_HOME/orlan/registry, else ~/.config/orlan/registry. Each root key
// is a folder named after it ("HKEY_LOCAL_MACHINE", ...), each key a folder
// below its parent's. A key name becomes the folder name with '/', '%', control
// bytes and a leading '.' written as %XX, so no name leaves its parent; names
// starting with '.' belong to the store. A key's values are the lines
// "name=TYPE:data" of its file ".values", in the order they were first written:
// TYPE is REG_SZ, REG_DWORD, ... or a decimal number; name and data are the
// value's exact bytes with '%', control bytes (and '=' in the name) as %XX, so a
// string keeps its terminating zero as "%00". Lines starting with '#' are
// comments. Writers lock ".lock" and replace ".values" by rename.
// Key and value names compare ASCII case-insensitively, as on Windows.
#pragma once

#include <cstdint>
#include <string>

typedef std::uint32_t DWORD;
typedef unsigned char BYTE;
typedef long LONG;
typedef DWORD REGSAM;

struct HKEY__;
typedef HKEY__* HKEY;

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// Root keys are sign-extended constants, as on 64-bit Windows: no object can
// live at such an address, so they never collide with an opened handle.
#define ORLAN_REG_ROOT_KEY(n) (reinterpret_cast<HKEY>(static_cast<std::intptr_t>(INT32_MIN + (n))))
#define HKEY_CLASSES_ROOT ORLAN_REG_ROOT_KEY(0)
#define HKEY_CURRENT_USER ORLAN_REG_ROOT_KEY(1)
#define HKEY_LOCAL_MACHINE ORLAN_REG_ROOT_KEY(2)
#define HKEY_USERS ORLAN_REG_ROOT_KEY(3)
#define HKEY_CURRENT_CONFIG ORLAN_REG_ROOT_KEY(5)

#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0L
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2L
#endif
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5L
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6L
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif
#ifndef ERROR_BAD_PATHNAME
#define ERROR_BAD_PATHNAME 161L
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234L
#endif
#ifndef ERROR_NO_MORE_ITEMS
#define ERROR_NO_MORE_ITEMS 259L
#endif
#ifndef ERROR_KEY_DELETED
#define ERROR_KEY_DELETED 1018L
#endif

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define READ_CONTROL 0x00020000u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_ALL_ACCESS 0x000F003Fu

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// Sub-key paths separate names with '\'. A null or empty path opens the key
// itself (a root key stays the same handle). On failure *result is null.
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);
LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options, REGSAM access,
                     const void* security, HKEY* result, DWORD* disposition);
LONG RegCloseKey(HKEY key);

// A null or empty name is the key's unnamed value. With data null, *size
// receives the value's size; a buffer too small gives ERROR_MORE_DATA and the
// needed size. Data comes back as stored, whatever the type.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueA(HKEY key, const char* name);

// Name lengths are counted without the terminating zero; classes are always
// empty and the security descriptor size is 0.
LONG RegQueryInfoKeyA(HKEY key, char* keyClass, DWORD* classLength, DWORD* reserved, DWORD* subKeys,
                      DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                      DWORD* maxValueLength, DWORD* securityDescriptor, FILETIME* lastWriteTime);
// *nameLength holds the buffer's capacity in characters, terminator included;
// a name that does not fit with its terminator gives ERROR_MORE_DATA. Values
// come in the order they were first written, sub-keys sorted by name.
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* dataLength);
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD* reserved, char* keyClass,
                   DWORD* classLength, FILETIME* lastWriteTime);

namespace OrlanRegistry {

const char* const ROOT_VARIABLE = "ORLAN_REGISTRY_ROOT";

// The folder the tree is kept in, as the calls above resolve it now; empty
// when neither the variables nor a home folder give one.
std::string rootFolder();

} // namespace OrlanRegistry
