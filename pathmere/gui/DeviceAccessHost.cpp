#include "DeviceAccessHost.h"

// The repository wrapper with DeviceHub and the drivers is not part of this
// build yet. Until it is, nothing reports devices and a refresh has nothing to
// restart: the window opens with an empty table.
DeviceAccessHost startDeviceAccessHost() {
    static DeviceFoundSignal noDevices;
    DeviceAccessHost host;
    host.deviceFound = &noDevices;
    host.refresh = [] {};
    return host;
}
