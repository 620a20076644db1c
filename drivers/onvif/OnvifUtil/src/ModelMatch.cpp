/*
 * Checks a found device against the repository by exact model name and fills in its brand and
 * firmware.
 */
#include "ModelMatch.h"

#include <algorithm>

namespace OnvifUtil {

bool matchDeviceModel(const QRN8::GDRV::DriverInfo& driver, QRN8::MMD::IpDeviceSearchResult& result) {
    for (const QRN8::GDRV::DeviceInfo& type : driver.devices) {
        const QRN8::GDRV::ModelInfo* first = nullptr;
        for (const QRN8::GDRV::ModelInfo& model : type.models) {
            if (model.name != result.model)
                continue;
            if (!first)
                first = &model;
            if (std::find(model.firmwares.begin(), model.firmwares.end(), result.firmware) != model.firmwares.end()) {
                result.brand = model.brand;
                return true;
            }
        }
        // The name matched but no firmware did, so the first such model decides. This ends the
        // search even if a later device type lists the exact firmware.
        if (first) {
            result.firmware = "auto";
            result.brand = first->brand;
            return true;
        }
    }
    return false;
}

} // namespace OnvifUtil
