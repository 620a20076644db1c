// The fuzz targets' seeds and the inputs once found to crash them, replayed
// through the same entry points under the sanitizers of the test build.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "FuzzReplay.h"
#include "FuzzTargets.h"
#include "TestPaths.h"

namespace {

TEST(LanbaseFuzzReplay, SeedsAndRegressionsRunClean) {
    const OrlanTest::FuzzTargets targets{{"http_head", LanbaseFuzz::httpHead},
                                         {"http_chunked", LanbaseFuzz::httpChunked},
                                         {"http_auth", LanbaseFuzz::httpAuth},
                                         {"url", LanbaseFuzz::url},
                                         {"repository", LanbaseFuzz::repository},
                                         {"rtsp_response", LanbaseFuzz::rtspResponse},
                                         {"sdp_session", LanbaseFuzz::sdpSession},
                                         {"ssdp", LanbaseFuzz::ssdp},
                                         {"mdns", LanbaseFuzz::mdns}};
    std::map<std::string, std::size_t> seeds = OrlanTest::replayFuzzInputs(TestPaths::lanbaseFuzzSeeds(), targets);
    OrlanTest::replayFuzzInputs(TestPaths::lanbaseFuzzRegressions(), targets);
    // The quick fuzz stage starts from these: every target has some.
    for (const auto& target : targets)
        EXPECT_GT(seeds[target.first], 0u) << target.first;
}

} // namespace
