// Opens a detector module, initialises it with the host's services, asks it for
// one detector and lets go of the module again.
#pragma once

#include <string>

#include "EventContracts.h"

namespace QRN8 {
namespace DetectorManager2 {

// Null when the module refuses the name; errors are thrown.
Analytics::IDetector* CreateDetector(const std::string& path, const std::string& name,
                                     PLUGIN::IServiceProvider* services, Analytics::IEventFactory* events);

} // namespace DetectorManager2
} // namespace QRN8
