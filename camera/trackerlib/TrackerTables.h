// The library's process-wide tables: device names by accelerator mode, the
// names that take a device index, the default class names, and the label
// names gathered from every label file read so far.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace CortiqTracker {

const std::map<std::int32_t, std::string>& deviceNames();
const std::set<std::string>& gpuNamedDevices();
const std::vector<std::string>& defaultClassNames();
// Written while trackers are constructed, one at a time; never emptied.
std::map<std::int32_t, std::string>& labelFileNames();

} // namespace CortiqTracker
