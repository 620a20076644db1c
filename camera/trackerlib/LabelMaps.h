// The label file beside a detector model ("<model>.txt": label, class and an
// optional name per line) and the maps the tracker core keeps from it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "QrnCvTypes.h"

namespace CortiqTracker {

struct LabelMaps {
    std::map<std::int32_t, std::int32_t> labelToClass;
    std::map<std::int32_t, std::int32_t> classToLabel;
    std::map<std::int32_t, std::string> labelNames;

    // Reads the file, then rewrites labels (label-file numbering, empty for all)
    // into detector classes. Failures set *error to 25 and throw
    // std::runtime_error; a token that is not a number throws std::stoi's
    // exception with no code.
    void Read(const std::string& modelPath, std::vector<std::int32_t>& labels, qrncvError* error);
    // The label of a detector class, or the class when the file does not map it.
    std::int32_t LabelOf(std::int32_t detectorClass) const;
};

} // namespace CortiqTracker
