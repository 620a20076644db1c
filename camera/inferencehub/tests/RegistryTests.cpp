#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "inferencehub/AnalyzerRegistry.h"

using namespace InferenceHub;

namespace {

SSampleAnalyzerParameters parameters(const std::string& weights, qrncvModeType mode = QRNCV_MODE_CPU, int gpu = 0) {
    SSampleAnalyzerParameters p;
    p.weightsPath = weights;
    p.mode = mode;
    p.gpuDeviceNumber = gpu;
    return p;
}

} // namespace

TEST(AnalyzerRegistry, KeysNameKindModeGpuAndTheNormalPath) {
    const auto cwd = boost::filesystem::current_path().string();
    struct Case {
        int kind;
        SSampleAnalyzerParameters p;
        std::string key;
    };
    const Case cases[] = {
        {1, parameters("/mnt/resource/models/detector.ann", QRNCV_MODE_INTEL_HDDL),
         "1|5|0|\"/mnt/resource/models/detector.ann\""},
        {2, parameters("/a/./b/../reid.bin", QRNCV_MODE_GPU, 3), "2|0|3|\"/a/reid.bin\""},
        {0, parameters("/m/say \"x\" & y"), "0|1|0|\"/m/say &\"x&\" && y\""},
        {0, parameters("/m/dir/"), "0|1|0|\"/m/dir/.\""},
        {0, parameters("rel.bin"), "0|1|0|\"" + cwd + "/rel.bin\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(analyzerKey(c.kind, c.p), c.key);
}

TEST(AnalyzerRegistry, SharesOneAnalyzerPerKeyWhileItLives) {
    int calls = 0;
    auto factory = [&calls]() -> std::shared_ptr<void> {
        ++calls;
        return std::make_shared<int>(calls);
    };
    qrncvError error = QRNCV_FAILURE;
    auto first = GetOrCreateShared(&error, 2, parameters("/a/reid-share.bin"), factory);
    EXPECT_EQ(error, QRNCV_OK);
    error = QRNCV_FAILURE;
    auto same = GetOrCreateShared(&error, 2, parameters("/a/reid-share.bin"), factory);
    EXPECT_EQ(error, QRNCV_OK);
    EXPECT_EQ(first.get(), same.get());
    EXPECT_EQ(calls, 1);

    // Any other part of the key, the folder included, makes its own analyzer.
    auto otherFolder = GetOrCreateShared(&error, 2, parameters("/b/reid-share.bin"), factory);
    auto otherGpu = GetOrCreateShared(&error, 2, parameters("/a/reid-share.bin", QRNCV_MODE_CPU, 1), factory);
    auto otherKind = GetOrCreateShared(&error, 0, parameters("/a/reid-share.bin"), factory);
    auto otherMode = GetOrCreateShared(&error, 2, parameters("/a/reid-share.bin", QRNCV_MODE_MOVIDIUS), factory);
    EXPECT_EQ(calls, 5);

    const auto keys = registryKeyCount();
    first.reset();
    same.reset();
    auto again = GetOrCreateShared(&error, 2, parameters("/a/reid-share.bin"), factory);
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(*static_cast<int*>(again.get()), 6);
    EXPECT_EQ(registryKeyCount(), keys);
}

TEST(AnalyzerRegistry, FailedFactoriesLeaveTheSlotEmpty) {
    int calls = 0;
    auto throwing = [&calls]() -> std::shared_ptr<void> {
        ++calls;
        throw std::runtime_error("load failed");
    };
    qrncvError error = QRNCV_OK;
    EXPECT_THROW(GetOrCreateShared(&error, 1, parameters("/x/fail.bin"), throwing), std::runtime_error);
    EXPECT_THROW(GetOrCreateShared(&error, 1, parameters("/x/fail.bin"), throwing), std::runtime_error);
    EXPECT_EQ(calls, 2);

    // An object made with an error code fills the slot all the same.
    auto withError = [&error]() -> std::shared_ptr<void> {
        error = QRNCV_FAILURE;
        return std::make_shared<int>(7);
    };
    auto first = GetOrCreateShared(&error, 1, parameters("/x/half.bin"), withError);
    EXPECT_EQ(error, QRNCV_FAILURE);
    auto second = GetOrCreateShared(&error, 1, parameters("/x/half.bin"), withError);
    EXPECT_EQ(error, QRNCV_OK);
    EXPECT_EQ(first.get(), second.get());

    auto none = GetOrCreateShared(&error, 1, parameters("/x/null.bin"), [] { return std::shared_ptr<void>(); });
    EXPECT_EQ(none, nullptr);
}

TEST(AnalyzerRegistry, OneKeyFromSeveralThreadsCreatesOnce) {
    std::atomic<int> calls{0};
    auto factory = [&calls]() -> std::shared_ptr<void> {
        ++calls;
        return std::make_shared<int>(1);
    };
    std::vector<std::shared_ptr<void>> results(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            qrncvError error;
            results[i] = GetOrCreateShared(&error, 3, parameters("/t/pose-threads.bin"), factory);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(calls.load(), 1);
    for (const auto& r : results)
        EXPECT_EQ(r.get(), results[0].get());
}
