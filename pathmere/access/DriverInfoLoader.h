// The host's writer for the hub's EnumerateDeviceInfo: it reads every
// repository file the hub names, once, into the wrapper's driver list. Lives
// for one enumeration on the constructing thread; takes no lock.
#pragma once

#include <list>
#include <set>
#include <string>

#include "DeviceHub.h"
#include "DriverInfo.h"
#include "RepoLoader.h"

namespace QRN8 {
namespace Grabber_3_0 {

class DriverInfoLoader : public MMD::IDeviceInfoWriter {
public:
    explicit DriverInfoLoader(std::list<GDRV::DriverInfo>& driverInfos)
        : driverInfos_(&driverInfos), reader_(nullptr) {}

    // Only the repository file is used; a file that fails leaves no record
    // and is not tried again in this enumeration.
    void Write(const char* repositoryPath, const char* driverName, GDRV::Version driverVersion, const char* brand,
               const char* model, const char* firmware) override;

private:
    std::list<GDRV::DriverInfo>* driverInfos_;
    GDRV::RepoLoader reader_;
    std::set<std::string> handled_;
};

} // namespace Grabber_3_0
} // namespace QRN8
