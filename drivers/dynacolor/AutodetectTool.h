// The autodetect of one address: the device's identity groups, asked under
// "/siqura-cgi" and then "/cgi-bin", become a result whose brand and model
// name a device type of the repository. Runs on the framework base's worker.
#pragma once

#include <string>

#include "Autodetect.h"
#include "ConnectionInfo.h"
#include "ModuleDriver.h"

namespace Dynacolor {

extern const char* const IDENTITY_PATH; // "/admin/param.cgi?action=list&group=Brand&group=Properties.Firmware"

// Takes the brands of the family's cameras (any brand when none is asked for).
class AutodetectTool : public QRN8::Utility::DriverAutodetect<QRN8::Utility::Autodetect> {
public:
    AutodetectTool(QRN8::GDRV::IAutodetectHandler* handler, QRN8::Utility::DriverInfoPtr driver);
    ~AutodetectTool() override;

    QRN8::MMD::IpDeviceSearchResult doAutodetect(const std::string& address) override;

    // One identity request and the rules over its answer; false when the answer cannot identify a device. Stop
    // cuts the request through calls.
    static bool requestIdentity(const QRN8::asio::ConnectionInfoPtr& connection, const std::string& path,
                                QRN8::MMD::IpDeviceSearchResult& result, const QRN8::GDRV::DriverInfo& driver,
                                QRN8::Utility::ProbeCalls& calls);
    // The same rules over an answer body.
    static bool evaluateIdentity(const std::string& body, QRN8::MMD::IpDeviceSearchResult& result,
                                 const QRN8::GDRV::DriverInfo& driver);
};

} // namespace Dynacolor
