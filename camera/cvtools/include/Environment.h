// Environment settings of the vision toolkit, UTF-8 conversion and random
// identifiers.
#pragma once

#include <string>

#include <boost/uuid/uuid.hpp>

#include "QrnCvExport.h"

namespace QrnCvTools {

class QRNCV_API CEnvar {
public:
    // False when the variable is not set (value untouched).
    static bool Lookup(const std::string& name, std::string& value);
    static bool Set(const std::string& name, const std::string& value);

    static std::string CvAscendScheduler();
    // Both throw Boost.Filesystem's error when the temporary folder is not a folder.
    static std::string RuntimeDirectoryPrivate();
    static std::string RuntimeDirectoryShared();
    static std::string CvDumpInferenceInput();
    static std::string CvDumpInferenceOutput();
    static std::string CvDumpInferenceLayers();
    static std::string CvDumpDir();
    static std::string GpuCacheDir();
    static bool CvAscendResizeInputOnHW();
};

} // namespace QrnCvTools

namespace QrnCv {
namespace Utils {

// Wide characters are code points; surrogates and values above U+10FFFF are dropped.
QRNCV_API std::string ToUtf8(const wchar_t* text);
// Bytes that do not decode are skipped; a sequence cut by the end ends the text.
QRNCV_API std::wstring FromUtf8(const char* text);

QRNCV_API boost::uuids::uuid GenerateUuid();
QRNCV_API std::string ConvertUuidToString(const boost::uuids::uuid& id);

} // namespace Utils
} // namespace QrnCv
