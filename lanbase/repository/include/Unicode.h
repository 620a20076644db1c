// Unicode normalisation and case mapping through one process-wide UTF-8 locale.
#pragma once

#include <locale>
#include <string>

#include "ILogger.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

// The process-wide UTF locale ("C.UTF-8", or "C" where that is not UTF-8),
// made on first use.
LANBASE_API const std::locale& GetUtfLocale();
// Makes the UTF locale and warns when it is not a UTF-8 locale.
LANBASE_API void CheckUtfLocale(ILogger* logger);

// Normalisation form NFKC.
LANBASE_API std::string NormalizeUtf(const std::string& text);
LANBASE_API std::string NormalizeUtf(const char* text);
// Unicode lower or upper case, then NFKC.
LANBASE_API std::string UtfToLower(const std::string& text);
LANBASE_API std::string UtfToLower(const char* text);
LANBASE_API std::string UtfToUpper(const std::string& text);
LANBASE_API std::string UtfToUpper(const char* text);

// 0xFFFFFFFF when the bytes are well-formed UTF-8; else the offset just past
// the last byte examined in the first ill-formed sequence.
LANBASE_API unsigned int FindIllegalUtf8Sequence(const char* data, unsigned int size);

} // namespace Utility
} // namespace QRN8
