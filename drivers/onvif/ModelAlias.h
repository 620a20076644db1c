// Reported model texts that devices send in place of the repository's model names.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace OnvifUtil {

using ModelAliasTable = std::vector<std::pair<std::string, std::string>>;

// The rows in table order; built once per process.
const ModelAliasTable& modelAliasTable();

// Replaces the model by the value of the first row whose key equals it byte for byte; one pass, no chains.
void applyModelAlias(std::string& model);

} // namespace OnvifUtil
