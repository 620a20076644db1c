// The camera's recordings when the scenario has a "storage" section: one
// recording served over RTSP (a gst-rtsp-server in archive mode), played back
// with Lanbase's archive playback across the plug-in boundary.
#pragma once

#include <memory>

#include "DeviceContracts.h"

namespace TestDriver {

// Null without a "storage" section; the camera answers IStorageDevice with it.
std::unique_ptr<QRN8::GDRV::IStorageDevice> createStorage();

} // namespace TestDriver
