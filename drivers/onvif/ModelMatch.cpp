#include "onvif/ModelMatch.h"

#include "RepositoryHolder.h"

namespace OnvifUtil {

bool matchDeviceModel(const QRN8::GDRV::DriverInfo& driver, QRN8::MMD::IpDeviceSearchResult& found) {
    const std::string model = found.GetModel();
    const std::string firmware = found.GetFirmware();
    for (const QRN8::GDRV::DeviceInfo& type : driver.devices) {
        auto byModel =
            QRN8::Utility::findDeviceInfo(type.models.begin(), type.models.end(), model.c_str(), nullptr, false);
        if (byModel == type.models.end())
            continue;
        auto exact = QRN8::Utility::findDeviceInfo(type.models.begin(), type.models.end(), model.c_str(),
                                                   firmware.c_str(), false);
        if (exact == type.models.end()) {
            found.firmware = "auto";
            exact = byModel;
        }
        found.brand = exact->brand;
        return true;
    }
    return false;
}

} // namespace OnvifUtil
