// The fuzz targets' seeds and the inputs once found to crash them, replayed
// through the same entry points under the sanitizers of the test build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "FuzzTargets.h"
#include "TestPaths.h"

namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LanbaseFuzzReplay, SeedsAndRegressionsRunClean) {
    const std::map<std::string, std::function<void(const std::uint8_t*, std::size_t)>> targets{
        {"http_head", LanbaseFuzz::httpHead},
        {"http_chunked", LanbaseFuzz::httpChunked},
        {"http_auth", LanbaseFuzz::httpAuth},
        {"url", LanbaseFuzz::url},
        {"repository", LanbaseFuzz::repository},
        {"rtsp_response", LanbaseFuzz::rtspResponse},
        {"sdp_session", LanbaseFuzz::sdpSession},
        {"ssdp", LanbaseFuzz::ssdp},
        {"mdns", LanbaseFuzz::mdns}};
    std::map<std::string, std::size_t> seeds;
    for (const std::string root : {TestPaths::lanbaseFuzzSeeds(), TestPaths::lanbaseFuzzRegressions()}) {
        for (const auto& target : targets) {
            const std::filesystem::path folder = std::filesystem::path(root) / target.first;
            if (!std::filesystem::is_directory(folder))
                continue;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                const std::string data = readAll(entry.path());
                SCOPED_TRACE(entry.path().string());
                target.second(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
                if (root == TestPaths::lanbaseFuzzSeeds())
                    ++seeds[target.first];
            }
        }
    }
    // The quick fuzz stage starts from these: every target has some.
    for (const auto& target : targets)
        EXPECT_GT(seeds[target.first], 0u) << target.first;
}

} // namespace
