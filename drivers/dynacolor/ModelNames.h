// How a model name a device reports becomes the name the driver's repository
// uses: two alias tables and the repository prefix rule. Shared by the
// broadcast search and the autodetect; the tables are built once.
#pragma once

#include <string>

#include "DriverInfo.h"
#include "SearchResults.h"

namespace Dynacolor {

// Alias table 1: the first pair whose reported name equals the model, exactly.
void normalizeModel(std::string& model);
// Alias table 2: "NH221" becomes "HD WDR"; true when it replaced the name.
bool normalizeInMotionModel(std::string& model);
// The repository prefix rule over the result's model; brand and model become a matching entry's.
void normalizeRepositoryModel(QRN8::MMD::IpDeviceSearchResult& result, const QRN8::GDRV::DriverInfo& driver);

// A device text as a log line may carry it: printable ASCII, other bytes escaped, at most 256 bytes read.
std::string displayText(const std::string& text);

} // namespace Dynacolor
