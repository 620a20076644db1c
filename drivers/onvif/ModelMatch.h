// The repository's word on a found device: its model record, brand and firmware.
#pragma once

#include "DriverInfo.h"
#include "SearchResults.h"

namespace OnvifUtil {

// The first device type listing the result's model (firmware not considered) decides. Within it the first record
// of that model whose firmware list holds the result's firmware is taken; without one the firmware becomes "auto" and
// the first record of the model is taken. Its brand goes into the result. False, result unchanged, when no type lists
// the model.
bool matchDeviceModel(const QRN8::GDRV::DriverInfo& driver, QRN8::MMD::IpDeviceSearchResult& result);

} // namespace OnvifUtil
