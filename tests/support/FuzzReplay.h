// A fuzz targets' corpus replayed through the same entry points under the test
// build's sanitizers: root/<target name>/<file>, each file one input.
//
//   const auto seeds = OrlanTest::replayFuzzInputs(seedRoot, targets);
//   OrlanTest::replayFuzzInputs(regressionRoot, targets);
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "TempFolder.h"

namespace OrlanTest {

typedef std::map<std::string, std::function<void(const std::uint8_t*, std::size_t)>> FuzzTargets;

// Every file under root/<name> fed to the target of that name; how many each
// target was fed (a target without a folder is fed none).
inline std::map<std::string, std::size_t> replayFuzzInputs(const std::string& root, const FuzzTargets& targets) {
    std::map<std::string, std::size_t> replayed;
    for (const auto& target : targets) {
        const std::filesystem::path folder = std::filesystem::path(root) / target.first;
        if (!std::filesystem::is_directory(folder))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string data = readFile(entry.path().string());
            SCOPED_TRACE(entry.path().string());
            target.second(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
            ++replayed[target.first];
        }
    }
    return replayed;
}

} // namespace OrlanTest
