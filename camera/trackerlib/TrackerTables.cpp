/*
 * Holds the library's shared tables and hands them out by reference; three are constant, while the
 * label names can be changed through theirs.
 */
#include "trackerlib/TrackerTables.h"

namespace CortiqTracker {

namespace {
// Built at load time, before any tracker exists.
const std::map<std::int32_t, std::string> deviceTable = {{0, "GPU"},      {1, "CPU"},  {2, "Movidius"},
                                                         {3, "IntelGPU"}, {5, "HDDL"}, {8, "HuaweiNPU"}};
// The device numbers have gaps, such as 4, so a look-up in the table above has to allow for a
// missing entry.
const std::set<std::string> gpuTable = {"GPU"};
const std::vector<std::string> classTable = {
    "background",  "aeroplane", "bicycle", "bird",        "boat",      "bottle", "bus",       "car",
    "cat",         "chair",     "cow",     "diningtable", "dog",       "horse",  "motorbike", "person",
    "pottedplant", "sheep",     "sofa",    "train",       "tvmonitor", "other"};
std::map<std::int32_t, std::string> fileNames;
} // namespace

const std::map<std::int32_t, std::string>& deviceNames() {
    return deviceTable;
}

const std::set<std::string>& gpuNamedDevices() {
    return gpuTable;
}

const std::vector<std::string>& defaultClassNames() {
    return classTable;
}

// Writes through this reference are seen by all trackers in the process, and no lock guards them.
std::map<std::int32_t, std::string>& labelFileNames() {
    return fileNames;
}

} // namespace CortiqTracker
