// Reads one model into its description record and its weight bytes.
#pragma once

#include <string>

#include "NetModelInfo.h"

namespace QrnCv {

// An empty modelFilePath reads weightsPath as a sealed model. Failures are
// exceptions; then neither out-parameter has been written.
void ReadModelDescription(NetModelInfo& out, const std::string& modelFilePath, const std::string& weightsPath,
                          std::string& outWeights);

} // namespace QrnCv
