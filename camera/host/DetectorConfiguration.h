// One configuration entry into a loaded and configured detector: typed
// parameters, model paths and visual elements.
#pragma once

#include <string>

#include <json/value.h>

#include "EventContracts.h"

namespace QRN8 {

// Never null; errors are thrown.
Analytics::IDetector* LoadVantaDetectorConfiguration(ILogger* logger, const std::string& name, const std::string& path,
                                                     const std::string& modelFolder, const Json::Value& parameters,
                                                     const Json::Value& visualElements,
                                                     PLUGIN::IServiceProvider* services,
                                                     Analytics::IEventFactory* events);

void SetDetectorParams(ILogger* logger, Analytics::IVisualSyncAdjuster* adjuster, const std::string& modelFolder,
                       const Json::Value& parameters);

void SetDetectorVisualElements(ILogger* logger, Analytics::IVisualSyncAdjuster* adjuster,
                               const Json::Value& visualElements);

// A driver name names a file in the module folder and nothing else.
bool IsPlainFileStem(const std::string& name);

} // namespace QRN8
