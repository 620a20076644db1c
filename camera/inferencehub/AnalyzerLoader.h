// Loading of the analyzer back end of an execution mode from beside this library.
#pragma once

#include <memory>
#include <string>

#include "AnalyzerContract.h"

namespace InferenceHub {

// Throws std::invalid_argument for a mode no back end serves.
std::string backEndLibraryName(qrncvModeType mode);

template <int T>
std::shared_ptr<IAnalyzer<T>> LoadAnalyzer(qrncvError* error, QRN8::ILogger* logger,
                                           std::shared_ptr<SSampleAnalyzerParameters> parameters, ResizeFunction resize,
                                           const std::shared_ptr<QrnCv::NetModelInfo>& model);

} // namespace InferenceHub
