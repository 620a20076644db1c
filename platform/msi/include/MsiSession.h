// The property store's own side, for the program that plays the installer and
// for tests: sessions are opened and closed here and their properties read as
// UTF-8 (a wide character that is no Unicode scalar value reads as U+FFFD).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MsiApi.h"

namespace OrlanMsi {

// A fresh session without properties; its handle is never 0 and not reused.
ORLAN_MSI_API MSIHANDLE openSession();
// ERROR_SUCCESS, or ERROR_INVALID_HANDLE for a handle that is not open.
ORLAN_MSI_API UINT closeSession(MSIHANDLE session);
// The property's value; nothing when it is not set or the handle is not open.
ORLAN_MSI_API std::optional<std::string> property(MSIHANDLE session, const std::string& name);
// Every property of the session, ordered by name; empty for a handle that is not open.
ORLAN_MSI_API std::vector<std::pair<std::string, std::string>> properties(MSIHANDLE session);

// A session closed when the object goes.
class Session {
public:
    Session() : handle_(openSession()) {}
    ~Session() { closeSession(handle_); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    MSIHANDLE handle() const { return handle_; }

private:
    MSIHANDLE handle_;
};

} // namespace OrlanMsi
