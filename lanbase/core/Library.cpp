#include "Library.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>

#include "StringUtils.h"

namespace QRN8 {

namespace {

// The loader reports failures as text only (errno is left untouched), but texts
// caused by a system error end in that error's own message: recover the code
// from there, so callers can still tell a missing file from a broken one.
long codeFromLoaderText(const std::string& text, long fallback) {
    for (int code = 1; code < 256; ++code) {
        char buffer[256];
        const char* message = strerror_r(code, buffer, sizeof buffer);
        std::size_t length = std::strlen(message);
        if (length == 0 || std::strncmp(message, "Unknown error", 13) == 0)
            continue;
        if (text.size() >= length + 2 && text.compare(text.size() - length, length, message) == 0 &&
            text.compare(text.size() - length - 2, 2, ": ") == 0)
            return code;
    }
    return fallback;
}

std::string takeLoaderText() {
    const char* text = ::dlerror();
    return text ? text : "";
}

} // namespace

Library::Library() : module_(nullptr), lastError_(0), persistent_(false) {}

Library::~Library() {
    unload();
}

void Library::fail(long code, const std::string& text) {
    lastError_ = code;
    lastErrorText_ = text;
}

bool Library::release() {
    if (module_ == nullptr)
        return true;
    if (persistent_) {
        // A persistent module stays in the process for good; the wrapper forgets it.
        module_ = nullptr;
        return true;
    }
    if (::dlclose(module_) != 0) {
        std::string text = takeLoaderText();
        fail(codeFromLoaderText(text, EINVAL), text);
        return false;
    }
    module_ = nullptr;
    lastError_ = 0;
    lastErrorText_.clear();
    return true;
}

bool Library::loadNarrow(const std::string& path) {
    release();
    // Every symbol resolved now, none shown to later modules: a plug-in is complete
    // or refused, and two plug-ins never bind to each other's exports.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        module_ = nullptr;
        std::string text = takeLoaderText();
        fail(codeFromLoaderText(text, ENOEXEC), text);
        return false;
    }
    module_ = module;
    lastError_ = 0;
    lastErrorText_.clear();
    return true;
}

bool Library::load(const std::string& path, bool) {
    path_ = path;
    return loadNarrow(path);
}

bool Library::load(const std::wstring& path, bool) {
    widePath_ = path;
    std::string narrow;
    if (!Utility::appendUtf8(narrow, path)) {
        release();
        module_ = nullptr;
        fail(EILSEQ, "the path is not valid Unicode");
        return false;
    }
    return loadNarrow(narrow);
}

bool Library::unload() {
    if (persistent_)
        return false;
    if (module_ != nullptr && !release())
        return false;
    module_ = nullptr;
    lastError_ = 0;
    lastErrorText_.clear();
    return true;
}

void* Library::getProcAddress(const std::string& name) const {
    // dlsym with a null handle would search the whole process; nothing is loaded here.
    if (module_ == nullptr)
        return nullptr;
    return ::dlsym(module_, name.c_str());
}

std::string Library::getLastErrorMessage() const {
    if (lastError_ == 0)
        return std::string();
    return "error " + std::to_string(lastError_) + ": " + lastErrorText_;
}

} // namespace QRN8
