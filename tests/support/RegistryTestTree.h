// A registry tree in a fresh temporary folder, made the registry's root for
// the life of the fixture.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "RegistryApi.h"
#include "TempFolder.h"

namespace OrlanTest {

// Points the registry's root variable at a new folder on construction and restores it on
// destruction. The environment belongs to the whole process, so trees that overlap in time must be
// destroyed in reverse order of creation.
class RegistryTree {
public:
    RegistryTree() {
        root_ = makeTempFolder("registry");
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        // The flag tells a variable set to empty text from one that was not set.
        const char* previous = std::getenv(OrlanRegistry::ROOT_VARIABLE);
        hadPrevious_ = previous != nullptr;
        if (previous)
            previous_ = previous;
        ::setenv(OrlanRegistry::ROOT_VARIABLE, root_.c_str(), 1);
    }
    ~RegistryTree() {
        if (hadPrevious_)
            ::setenv(OrlanRegistry::ROOT_VARIABLE, previous_.c_str(), 1);
        else
            ::unsetenv(OrlanRegistry::ROOT_VARIABLE);
        // With an error code, remove_all reports filesystem errors there and does not throw them
        // out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // A copy would restore the variable and delete the same folder a second time.
    RegistryTree(const RegistryTree&) = delete;
    RegistryTree& operator=(const RegistryTree&) = delete;

    const std::filesystem::path& root() const { return root_; }

    // Creates the key (and those above it) below HKEY_LOCAL_MACHINE or root.
    void createKey(const std::string& path, HKEY base = HKEY_LOCAL_MACHINE) {
        HKEY key = nullptr;
        // A failed ASSERT_EQ returns from this helper only; the calling test goes on unless it
        // checks for fatal failures.
        ASSERT_EQ(RegCreateKeyExA(base, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    void setValue(const std::string& path, const std::string& name, DWORD type, const std::string& bytes,
                  HKEY base = HKEY_LOCAL_MACHINE) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(base, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // EXPECT_EQ rather than ASSERT_EQ, so that the key is still closed when setting the value
        // fails.
        EXPECT_EQ(RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    // A string value as the registry stores it: with its terminating zero.
    void setString(const std::string& path, const std::string& name, const std::string& text,
                   HKEY base = HKEY_LOCAL_MACHINE) {
        // Taking size() + 1 characters brings the terminator into the byte count: "ab" is stored
        // as 3 bytes.
        setValue(path, name, REG_SZ, std::string(text.c_str(), text.size() + 1), base);
    }

private:
    std::filesystem::path root_;
    std::string previous_;
    bool hadPrevious_ = false;
};

} // namespace OrlanTest
