#include "MsiApi.h"

#include <cstddef>
#include <map>
#include <mutex>

#include "MsiSession.h"

namespace {

using Properties = std::map<std::string, std::string>;

struct Store {
    std::mutex mutex;
    std::map<MSIHANDLE, Properties> sessions;
    MSIHANDLE next = 1;
};

Store& store() {
    static Store instance;
    return instance;
}

void appendUtf8(std::string& out, std::uint32_t code) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string toUtf8(const WCHAR* text) {
    std::string out;
    for (; *text != L'\0'; ++text)
        appendUtf8(out, static_cast<std::uint32_t>(*text));
    return out;
}

} // namespace

UINT MsiSetPropertyW(MSIHANDLE install, const WCHAR* name, const WCHAR* value) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto session = s.sessions.find(install);
    if (session == s.sessions.end())
        return ERROR_INVALID_HANDLE;
    if (name == nullptr || *name == L'\0' || value == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (*value == L'\0')
        session->second.erase(toUtf8(name));
    else
        session->second[toUtf8(name)] = toUtf8(value);
    return ERROR_SUCCESS;
}

namespace OrlanMsi {

MSIHANDLE openSession() {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    MSIHANDLE handle;
    do
        handle = s.next++;
    while (handle == 0 || s.sessions.count(handle) != 0);
    s.sessions[handle];
    return handle;
}

UINT closeSession(MSIHANDLE session) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.sessions.erase(session) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

std::optional<std::string> property(MSIHANDLE session, const std::string& name) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto found = s.sessions.find(session);
    if (found == s.sessions.end())
        return std::nullopt;
    auto value = found->second.find(name);
    if (value == found->second.end())
        return std::nullopt;
    return value->second;
}

std::vector<std::pair<std::string, std::string>> properties(MSIHANDLE session) {
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto found = s.sessions.find(session);
    if (found == s.sessions.end())
        return {};
    return {found->second.begin(), found->second.end()};
}

} // namespace OrlanMsi
