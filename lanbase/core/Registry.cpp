#include "Registry.h"

#include <boost/lexical_cast.hpp>

namespace QRN8 {
namespace Utility {

namespace {

// Enumerated key names are read into buffers of this many characters,
// terminator included.
const DWORD KEY_NAME_CAPACITY = 255;

} // namespace

Registry::Registry(const char* path, HKEY root) : key_(nullptr), status_(ERROR_SUCCESS), opened_(false) {
    status_ = RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key_);
    opened_ = status_ == ERROR_SUCCESS;
}

Registry::~Registry() {
    RegCloseKey(key_);
}

long Registry::result() const {
    return status_;
}

std::string Registry::readStringKey(const std::string& name, const std::string& defaultValue) {
    if (!opened_)
        return defaultValue;
    std::vector<BYTE> buffer;
    DWORD size = 1024;
    for (int attempt = 0; attempt < 2; ++attempt) {
        buffer.resize(size);
        status_ = RegQueryValueExA(key_, name.c_str(), nullptr, nullptr, buffer.data(), &size);
        if (status_ != ERROR_MORE_DATA)
            break;
    }
    if (status_ != ERROR_SUCCESS)
        return defaultValue;
    if (size == 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(buffer.data()), size - 1);
}

int Registry::readIntKey(const std::string& name, int defaultValue) {
    std::string text = readStringKey(name, std::string());
    int value = 0;
    if (!boost::conversion::try_lexical_convert(text, value))
        return defaultValue;
    return value;
}

void Registry::enumerateStringValues(std::map<std::string, std::string>& values, HKEY key) {
    if (!opened_)
        return;
    if (key == nullptr)
        key = key_;
    DWORD count = 0, longestName = 0, longestData = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName, &longestData,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return;
    std::vector<char> name(longestName + 1);
    std::vector<BYTE> data(longestData + 1);
    for (DWORD index = 0; index < count; ++index) {
        DWORD nameLength = longestName + 1, dataLength = longestData + 1, type = 0;
        if (RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &dataLength) !=
            ERROR_SUCCESS)
            break;
        if (type == REG_SZ)
            values[std::string(name.data(), nameLength)] =
                std::string(reinterpret_cast<const char*>(data.data()), dataLength);
    }
}

void Registry::enumerateStringValuesUntilMaxDepth(const std::string& subKey, std::map<std::string, std::string>& values,
                                                  HKEY parent) {
    if (!opened_)
        return;
    if (parent == nullptr)
        parent = key_;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(parent, subKey.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return;
    DWORD subKeys = 0;
    if (RegQueryInfoKeyA(opened, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS) {
        RegCloseKey(opened);
        return;
    }
    enumerateStringValues(values, opened);
    char name[KEY_NAME_CAPACITY];
    for (DWORD index = 0; index < subKeys; ++index) {
        DWORD length = KEY_NAME_CAPACITY;
        if (RegEnumKeyExA(opened, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            continue;
        enumerateStringValuesUntilMaxDepth(std::string(name, length), values, opened);
    }
    RegCloseKey(opened);
}

void Registry::enumerateSubKeys(std::vector<std::string>& names) {
    if (!opened_)
        return;
    // The own handle may only query values; listing needs one with KEY_READ.
    HKEY listing = nullptr;
    if (RegOpenKeyExA(key_, nullptr, 0, KEY_READ, &listing) != ERROR_SUCCESS)
        return;
    DWORD subKeys = 0;
    if (RegQueryInfoKeyA(listing, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) == ERROR_SUCCESS) {
        char name[KEY_NAME_CAPACITY];
        for (DWORD index = 0; index < subKeys; ++index) {
            DWORD length = KEY_NAME_CAPACITY;
            if (RegEnumKeyExA(listing, index, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
                names.push_back(std::string(name, length));
        }
    }
    RegCloseKey(listing);
}

void addWow6432Node(std::string&) {}

} // namespace Utility
} // namespace QRN8
