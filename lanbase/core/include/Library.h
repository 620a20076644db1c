// One dynamically loaded module: load by path, resolve exports by name, unload,
// and the system error of the last failed step as a code and a text.
#pragma once

#include <string>

#include "LanbaseExport.h"

namespace QRN8 {

class LANBASE_API Library {
public:
    Library();
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // The flag asks that the module's dependencies be looked up in its own folder
    // first; on this platform a module gets that from its run path ($ORIGIN), so
    // the flag changes nothing here.
    bool load(const std::string& path, bool alteredSearchPath = false);
    // The wide path is taken as Unicode and opened by its UTF-8 name.
    bool load(const std::wstring& path, bool alteredSearchPath = false);
    bool unload();

    // The address of the named export; null when there is none or nothing is loaded.
    void* getProcAddress(const std::string& name) const;

    // errno-style code of the last load or unload step, 0 after a successful one.
    long getLastError() const { return lastError_; }
    // Empty when the last step succeeded; else "error <code>: " and the loader's text.
    std::string getLastErrorMessage() const;

    bool isPersistent() const { return persistent_; }
    void setPersistent(bool persistent) { persistent_ = persistent; }

    explicit operator bool() const { return module_ != nullptr; }

private:
    bool loadNarrow(const std::string& path);
    // Frees the module unless persistent; false (with the error kept) when that fails.
    bool release();
    void fail(long code, const std::string& text);

    void* module_;
    long lastError_;
    bool persistent_;
    std::string path_;
    std::wstring widePath_;
    std::string lastErrorText_;
};

} // namespace QRN8
