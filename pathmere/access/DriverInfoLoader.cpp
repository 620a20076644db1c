#include "DriverInfoLoader.h"

namespace QRN8 {
namespace Grabber_3_0 {

void DriverInfoLoader::Write(const char* repositoryPath, const char*, GDRV::Version, const char*, const char*,
                             const char*) {
    const std::string path = repositoryPath ? repositoryPath : "";
    if (!handled_.insert(path).second)
        return;
    driverInfos_->emplace_back();
    if (reader_.load(path.c_str(), driverInfos_->back()) != 0)
        driverInfos_->pop_back();
}

} // namespace Grabber_3_0
} // namespace QRN8
