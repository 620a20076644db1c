// The back end's parameter record built from a caller's creation record, and
// the names a channel tags its statistics with.
#pragma once

#include <memory>
#include <string>

#include "InferenceParams.h"

namespace InferenceHub {

std::shared_ptr<SSampleAnalyzerParameters> makeAnalyzerParameters(int kind, const EngineCreationParams& params);
// "" for a mode or kind outside the tables.
std::string deviceName(qrncvModeType mode, int gpuDeviceNumber);
const char* kindName(int kind);

} // namespace InferenceHub
