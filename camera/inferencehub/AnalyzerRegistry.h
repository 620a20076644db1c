// The process-wide table of shared analyzers: channels on one kind, mode, GPU
// number and weights file use one analyzer for as long as any of them lives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "InferenceParams.h"

namespace InferenceHub {

using AnalyzerFactory = std::function<std::shared_ptr<void>()>;

// kind|mode|gpu|"weights path made absolute and normal" ('&' escapes quotes).
std::string analyzerKey(std::int32_t kind, const SSampleAnalyzerParameters& parameters);

// Calls the factory only when no live analyzer of the key exists; the result
// keeps the registry slot, and so the analyzer, alive.
std::shared_ptr<void> GetOrCreateShared(qrncvError* error, std::int32_t kind,
                                        const SSampleAnalyzerParameters& parameters, const AnalyzerFactory& factory);

// Distinct keys asked for since load; entries are never pruned.
std::size_t registryKeyCount();

} // namespace InferenceHub
