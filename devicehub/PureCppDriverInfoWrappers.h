// The description objects LoadDriverInfo hands out.
#pragma once

#include "ILogger.h"
#include "PureCppDriverInfo.h"

namespace QRN8 {

// Reads the repository file; the logger serves only while it is read.
IPureCppDriverInfo::IDriverInfo* createDriverInfo(const char* repositoryPath, ILogger* logger);

} // namespace QRN8
