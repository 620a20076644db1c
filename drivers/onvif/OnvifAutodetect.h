// Identifies the device at one address through GetDeviceInformation and names it
// with the repository's model; refuses (2816) models the repository lacks.
// Runs on the worker thread of the framework's autodetect, one per Start.
#pragma once

#include <string>

#include "Autodetect.h"
#include "ConnectionInfo.h"
#include "ModuleDriver.h"

namespace OnvifUtil {

constexpr long AUTODETECT_REFUSED = 2816;
constexpr long AUTODETECT_UNREADABLE = 512;

class Autodetect : public QRN8::Utility::DriverAutodetect<QRN8::Utility::Autodetect> {
public:
    Autodetect(QRN8::GDRV::IAutodetectHandler* handler, QRN8::Utility::DriverInfoPtr driverInfo);
    ~Autodetect() override;

    QRN8::MMD::IpDeviceSearchResult doAutodetect(const std::string& address) override;
    virtual bool matchDeviceModel(const QRN8::GDRV::DriverInfo& driver, QRN8::MMD::IpDeviceSearchResult& result);
};

} // namespace OnvifUtil
