// The autodetect of one address: a device whose HTTP device information names
// a model the Hikvision camera driver describes steps aside; otherwise an SDK
// login names the recorder's model entry by serial number or type name. Runs
// on the framework base's worker; its HTTP requests on a private context there.
#pragma once

#include <string>
#include <vector>

#include <boost/system/error_code.hpp>

#include "Autodetect.h"
#include "ConnectionInfo.h"
#include "ModuleDriver.h"

namespace HikvisionNvr {

class SdkLogin;

// Takes the brands of the recorders the SDK speaks to (any brand when none is asked for).
class AutodetectTool : public QRN8::Utility::DriverAutodetect<QRN8::Utility::Autodetect> {
public:
    AutodetectTool(QRN8::GDRV::IAutodetectHandler* handler, QRN8::Utility::DriverInfoPtr driver);
    ~AutodetectTool() override;

    QRN8::MMD::IpDeviceSearchResult doAutodetect(const std::string& address) override;

    static bool isCameraDriverDevice(const QRN8::asio::ConnectionInfoPtr& connection, QRN8::Utility::ProbeCalls& calls);
    // One GET of 20 s at most, which Stop cuts through calls; the reply check of the device-information requests.
    static boost::system::error_code getDocument(const QRN8::asio::ConnectionInfoPtr& connection,
                                                 const std::string& path, std::vector<char>& body,
                                                 QRN8::Utility::ProbeCalls& calls);
    // The predicate over model entries: serial prefix, else type name.
    static bool matchModelEntry(const QRN8::GDRV::ModelInfo& entry, QRN8::MMD::IpDeviceSearchResult& result,
                                const SdkLogin& login);
};

} // namespace HikvisionNvr
