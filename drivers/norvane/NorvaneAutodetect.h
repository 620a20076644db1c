// The brand's autodetect: asks the device at one address (GetDeviceInformation) who made it, accepts only the
// brand's cameras, and describes what the camera offers (its video sources, their streams' codecs and the two
// on-camera detectors) as the JSON description of a "generic" result. Runs on the worker of the framework's
// autodetect, one run per Start; each run replaces the connection and both bindings of the previous one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "Autodetect.h"
#include "ConnectionInfo.h"
#include "ModuleDriver.h"

class DeviceBinding;
class Media2Binding;
class ns2__MediaProfile;

namespace Norvane {

// The manufacturer text of the brand's cameras, compared exactly.
extern const char* const MANUFACTURER;
extern const char* const AUTODETECT_BRAND;

class Autodetect : public QRN8::Utility::DriverAutodetect<QRN8::Utility::GenericAutodetect> {
public:
    Autodetect(QRN8::GDRV::IAutodetectHandler* handler, QRN8::Utility::DriverInfoPtr driverInfo);
    ~Autodetect() override;

    QRN8::MMD::IpDeviceDescription doAutodetect(const std::string& address) override;

private:
    void createMedia2Binding();
    Json::Value makeVideoSourcesDescription();
    static Json::Value makeCodecDescription(const std::vector<ns2__MediaProfile*>& profiles);
    static Json::Value makeDetectorsDescription();

    QRN8::asio::ConnectionInfoPtr connection_;
    std::unique_ptr<DeviceBinding> deviceBinding_;
    std::unique_ptr<Media2Binding> mediaBinding_;
};

} // namespace Norvane
