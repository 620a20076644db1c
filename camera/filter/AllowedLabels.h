// The label file beside a classification model: which classes the filter lets
// through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QRN8 {
struct ILogger;
}

namespace CortiqFilter {

// The path with the extension of its file name (from its last dot) replaced,
// or the extension appended when the file name has none.
std::string ReplaceExtension(const std::string& path, const std::string& extension);

// Ascending labels of "<model>.lbl"; empty (every class) when there is no
// such file. A label that is not a number throws std::stoi's exception.
std::vector<std::int32_t> CollectAllowedLabels(QRN8::ILogger* logger, const std::string& modelPath);

} // namespace CortiqFilter
