/*
 * Reads settings from environment variables with a default for each, converts text between wide
 * characters and UTF-8, and creates and prints UUIDs. The setting getters query the environment on
 * every call, so a change made through Set shows up in the next read.
 */
#include "Environment.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <boost/filesystem/operations.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/locale/encoding_utf.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <uuid/uuid.h>

namespace QrnCvTools {
namespace {

std::string readOr(const char* name, std::string fallback) {
    try {
        std::string value;
        // A variable that is set but empty counts as found, so its empty text is returned and not
        // the fallback.
        if (CEnvar::Lookup(name, value))
            return value;
    } catch (const std::exception&) {
    }
    return fallback;
}

} // namespace

bool CEnvar::Lookup(const std::string& name, std::string& value) {
    const char* text = std::getenv(name.c_str());
    if (!text)
        return false;
    // Copied at once, because a later change of the environment may invalidate the pointer from
    // getenv. When the variable is unset, value keeps what it held.
    value = text;
    return true;
}

bool CEnvar::Set(const std::string& name, const std::string& value) {
    // The 1 lets setenv replace an existing value. Changing the environment while other threads
    // read it is not thread-safe.
    return setenv(name.c_str(), value.c_str(), 1) == 0;
}

std::string CEnvar::CvAscendScheduler() {
    return readOr("HUAWEI_ASCEND_SCHEDULER", "");
}

// The default comes first, so a temporary path that is no folder fails even when
// the variable is set.
std::string CEnvar::RuntimeDirectoryPrivate() {
    return readOr("RUNTIME_DIRECTORY_PRIVATE", boost::filesystem::temp_directory_path().string());
}

std::string CEnvar::RuntimeDirectoryShared() {
    return readOr("RUNTIME_DIRECTORY_SHARED", boost::filesystem::temp_directory_path().string());
}

std::string CEnvar::CvDumpInferenceInput() {
    // The text is handed on as it is, without a check that it is a number.
    return readOr("CV_DUMP_INFERENCE_INPUT", "0");
}

std::string CEnvar::CvDumpInferenceOutput() {
    return readOr("CV_DUMP_INFERENCE_OUTPUT", "0");
}

std::string CEnvar::CvDumpInferenceLayers() {
    return readOr("CV_DUMP_INFERENCE_LAYERS", "0");
}

std::string CEnvar::CvDumpDir() {
    return readOr("CV_DUMP_DIR", "");
}

std::string CEnvar::GpuCacheDir() {
    return readOr("GPU_CACHE_DIR", "");
}

bool CEnvar::CvAscendResizeInputOnHW() {
    std::string value;
    if (!Lookup("CV_ASCEND_RESIZE_INPUT_ON_HW", value))
        return true;
    try {
        // The cast accepts "0" and "1" for a bool. Words such as "false" or "off" throw and so end
        // up as true; "0" is the way to turn this off.
        return boost::lexical_cast<bool>(value);
    } catch (const boost::bad_lexical_cast&) {
        return true;
    }
}

} // namespace QrnCvTools

namespace QrnCv {
namespace Utils {

std::string ToUtf8(const wchar_t* text) {
    const std::size_t length = std::wcslen(text);
    std::string result;
    result.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const auto code = static_cast<std::uint32_t>(text[i]);
        // Each wchar_t is taken as a whole code point, so surrogate halves are dropped and not
        // paired. The unsigned cast makes negative values large, and they are dropped here too.
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            continue;
        if (code < 0x80) {
            result += static_cast<char>(code);
        } else if (code < 0x800) {
            // Two bytes, for example 0xE9 becomes C3 A9.
            result += static_cast<char>(0xC0 | (code >> 6));
            result += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            // Three bytes, for example 0x20AC becomes E2 82 AC: the top 4 bits, then twice 6 bits.
            result += static_cast<char>(0xE0 | (code >> 12));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | (code >> 18));
            result += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return result;
}

std::wstring FromUtf8(const char* text) {
    // Malformed sequences are left out and do not throw, much as ToUtf8 drops invalid code points.
    return boost::locale::conv::utf_to_utf<wchar_t>(text, boost::locale::conv::skip);
}

boost::uuids::uuid GenerateUuid() {
    uuid_t bytes;
    uuid_generate_random(bytes);
    boost::uuids::uuid id{};
    // Both types hold 16 bytes in the same order, so a plain copy keeps the value.
    std::copy(std::begin(bytes), std::end(bytes), id.begin());
    return id;
}

std::string ConvertUuidToString(const boost::uuids::uuid& id) {
    return boost::uuids::to_string(id);
}

} // namespace Utils
} // namespace QrnCv
