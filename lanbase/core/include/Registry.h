// Reads settings from one registry key: string values, whole numbers stored as
// text, the names of sub-keys and the string values of a whole key tree.
// Nothing throws; a key that cannot be opened turns every read into its default.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "LanbaseExport.h"
#include "RegistryApi.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API Registry {
public:
    // Opens path (relative to root) for reading values.
    Registry(const char* path, HKEY root);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // The status of the open, or of the last value query after it.
    long result() const;

    // The value's bytes without the last one (a string's terminating zero).
    std::string readStringKey(const std::string& name, const std::string& defaultValue);
    // The value's text as a decimal int, nothing else around it.
    int readIntKey(const std::string& name, int defaultValue);

    // REG_SZ values of key (null: this object's key), as stored, terminator included.
    void enumerateStringValues(std::map<std::string, std::string>& values, HKEY key = nullptr);
    // The REG_SZ values of subKey below parent (null: this object's key) and of
    // its whole tree, depth first; a name met later replaces an earlier one.
    void enumerateStringValuesUntilMaxDepth(const std::string& subKey, std::map<std::string, std::string>& values,
                                            HKEY parent = nullptr);
    // Appends the names of this key's sub-keys.
    void enumerateSubKeys(std::vector<std::string>& names);

private:
    HKEY key_;
    long status_;
    // Only a failed open stops later reads; a missing value does not.
    bool opened_;
};

// The 32-bit view needs no redirection in this build; the path stays as it is.
LANBASE_API void addWow6432Node(std::string& path);

} // namespace Utility
} // namespace QRN8
