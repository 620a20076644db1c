// The Windows Installer's property setter, with the platform's names and
// status codes, over an in-process property store: one set of properties per
// installer handle. Sessions are opened and read through MsiSession.h.
#pragma once

#include <cstdint>

#define ORLAN_MSI_API __attribute__((visibility("default")))

typedef std::uint32_t MSIHANDLE;
typedef unsigned int UINT;
typedef wchar_t WCHAR;

#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0L
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6L
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87L
#endif

extern "C" {

// Sets the property of the session; an empty value removes it, as the
// installer does. Names compare exactly (installer properties are case
// sensitive). ERROR_INVALID_HANDLE for a handle that is not open,
// ERROR_INVALID_PARAMETER for a null or empty name or a null value.
ORLAN_MSI_API UINT MsiSetPropertyW(MSIHANDLE install, const WCHAR* name, const WCHAR* value);
}
