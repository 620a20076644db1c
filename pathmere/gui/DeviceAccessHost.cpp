#include "DeviceAccessHost.h"

#include "RepositoryWrapper.h"
#include "SettingsFile.h"

namespace QRN8 {
namespace Grabber_3_0 {

std::string configuredDriverFolder() {
    QString folder = SettingsFile::instance().value("options/path").toString();
    if (folder.isEmpty())
        folder = defaultDataPath();
    return folder.toStdString();
}

} // namespace Grabber_3_0
} // namespace QRN8

DeviceAccessHost startDeviceAccessHost() {
    auto wrapper = std::make_shared<QRN8::Grabber_3_0::RepositoryWrapper>(QRN8::Grabber_3_0::configuredDriverFolder());
    DeviceAccessHost host = hostOf(*wrapper);
    host.owned = std::move(wrapper);
    return host;
}

DeviceAccessHost hostOf(QRN8::Grabber_3_0::RepositoryWrapper& wrapper) {
    DeviceAccessHost host;
    host.wrapper = &wrapper;
    host.deviceFound = &wrapper.deviceFoundSignal();
    host.refresh = [&wrapper] { wrapper.refresh(); };
    host.settings = static_cast<QRN8::MMD::IDeviceHubSettings*>(&wrapper.settings());
    host.logLines = &wrapper.settings().logger().lineSignal;
    return host;
}
