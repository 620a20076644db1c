// The module-wide values the driver's sources read, set by the start-up: the
// plug-in folder the SADP library is loaded from, the camera driver's
// description and the flat list of the driver's models.
#pragma once

#include <functional>
#include <string>

#include "DriverInfo.h"

namespace HikvisionNvr {

// The folder of the last initModule that passed the SDK; empty before.
const std::string& pluginFolder();
void setPluginFolder(const std::string& folder);

// The camera driver's description from "Orlan.Hikvision.rep"; empty without that file.
QRN8::GDRV::DriverInfo& cameraDriverInfo();

// True as soon as the predicate holds for a model entry of the driver's device types, in repository order. The flat
// list is built once per process from the first description passed; false for an empty list.
bool anyModelEntry(const QRN8::GDRV::DriverInfo* driver,
                   const std::function<bool(const QRN8::GDRV::ModelInfo&)>& predicate);

} // namespace HikvisionNvr
