#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "InferenceEngineApi.h"
#include "InferenceEngineTesting.h"
#include "NetworkNamespace.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "TestPaths.h"
#include "ThreadState.h"
#include "WaitUntil.h"

using namespace InferenceEngine;

namespace {

class Models {
public:
    Models() { OrlanTest::checkCommand({"/usr/bin/python3", TestPaths::makeModels(), folder_.path()}); }
    std::string read(const std::string& name) const { return folder_.read(name); }

private:
    OrlanTest::TempFolder folder_{"ie-models"};
};

const Models& models() {
    static Models instance;
    return instance;
}

Blob::CPtr bytesBlob(const std::string& bytes) {
    auto blob = make_shared_blob<std::uint8_t>(TensorDesc(Precision::U8, {bytes.size()}, Layout::C));
    blob->allocate();
    std::memcpy(blob->buffer(), bytes.data(), bytes.size());
    return blob;
}

// A completion waited for without sleeping.
struct Completion {
    std::mutex lock;
    std::condition_variable done;
    int calls = 0;
    StatusCode status = OK;
    std::thread::id thread;

    InferRequest::Callback callback() {
        return [this](InferRequest, StatusCode code) {
            std::lock_guard<std::mutex> guard(lock);
            ++calls;
            status = code;
            thread = std::this_thread::get_id();
            done.notify_all();
        };
    }
    void wait(int count = 1) {
        std::unique_lock<std::mutex> guard(lock);
        done.wait(guard, [&] { return calls >= count; });
    }
    // Bounded, for a completion that a fault would hold back for good.
    bool waitFor(std::chrono::seconds limit, int count = 1) {
        std::unique_lock<std::mutex> guard(lock);
        return done.wait_for(guard, limit, [&] { return calls >= count; });
    }
};

// Callbacks that keep their worker until released, as a long forward would.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    int entered = 0;
    bool open = false;

    InferRequest::Callback callback() {
        return [this](InferRequest, StatusCode) {
            std::unique_lock<std::mutex> guard(lock);
            ++entered;
            changed.notify_all();
            changed.wait(guard, [&] { return open; });
        };
    }
    void waitEntered(int count) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return entered >= count; });
    }
    int enteredCount() {
        std::lock_guard<std::mutex> guard(lock);
        return entered;
    }
    void release() {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
};

// Planes of 300x300 with one cell of the 10x10 grid bright.
std::vector<std::uint8_t> ssdInput(int row, int column) {
    std::vector<std::uint8_t> planes(3 * 300 * 300, 10);
    for (int c = 0; c < 3; ++c)
        for (int y = row * 30; y < row * 30 + 30; ++y)
            for (int x = column * 30; x < column * 30 + 30; ++x)
                planes[c * 90000 + y * 300 + x] = 250;
    return planes;
}

struct EngineFixture : ::testing::Test {
    void SetUp() override { Testing::reset(); }
    void TearDown() override { Testing::reset(); }
};

TEST_F(EngineFixture, IrNetworkRunsOnAWorker) {
    Core core;
    CNNNetwork network = core.ReadNetwork(models().read("ssd.xml"), bytesBlob(models().read("ssd.onnx")));
    ASSERT_EQ(network.getInputsInfo().count("data"), 1u);
    EXPECT_EQ(network.getOutputsInfo().begin()->first, "detection_out");
    network.setBatchSize(1);
    network.getInputsInfo().begin()->second->setPrecision(Precision::U8);
    ExecutableNetwork exec = core.LoadNetwork(network, "CPU");
    EXPECT_EQ(exec.GetOutputsInfo().at("detection_out")->getTensorDesc().getDims(), (SizeVector{1, 1, 100, 7}));
    EXPECT_EQ(exec.GetInputsInfo().at("data")->getPrecision(), Precision::U8);

    auto request = exec.CreateInferRequestPtr();
    Completion completion;
    request->SetCompletionCallback(completion.callback());
    auto planes = ssdInput(4, 7);
    AbCustomInferenceData input{planes.data(), static_cast<std::int32_t>(planes.size())};
    request->StartAsyncEx("data", &input);
    // Copied before the return: the caller may reuse its buffer at once.
    std::fill(planes.begin(), planes.end(), 0);
    completion.wait();
    EXPECT_EQ(completion.status, OK);
    EXPECT_NE(completion.thread, std::this_thread::get_id());

    auto blob = request->GetBlob("detection_out");
    ASSERT_EQ(blob->size(), 700u);
    const float* rows = static_cast<const float*>(blob->cbuffer());
    int best = 0;
    for (int r = 0; r < 100; ++r)
        if (rows[r * 7 + 2] > rows[best * 7 + 2])
            best = r;
    EXPECT_EQ(best, 47);
    EXPECT_FLOAT_EQ(rows[best * 7 + 2], 250.0f / 255.0f);
    EXPECT_FLOAT_EQ(rows[best * 7 + 3], 0.7f);
    EXPECT_FLOAT_EQ(rows[best * 7 + 4], 0.4f);
    EXPECT_THROW(request->GetBlob("nothing"), Exception);
    EXPECT_THROW(request->StartAsyncEx("other", &input), Exception);
}

TEST_F(EngineFixture, WrongInputSizeFailsTheRequest) {
    Core core;
    auto exec =
        core.LoadNetwork(core.ReadNetwork(models().read("ssd.xml"), bytesBlob(models().read("ssd.onnx"))), "CPU");
    std::vector<std::uint8_t> small(300 * 300);
    for (std::int32_t size : {300 * 300, 3 * 300 * 300 + 1}) {
        auto request = exec.CreateInferRequest();
        Completion completion;
        request.SetCompletionCallback(completion.callback());
        small.resize(size);
        AbCustomInferenceData input{small.data(), size};
        request.StartAsyncEx("data", &input);
        completion.wait();
        EXPECT_EQ(completion.status, GENERAL_ERROR) << size;
    }
}

TEST_F(EngineFixture, CompiledContainersImport) {
    Core core;
    const std::string container = models().read("ssd.oiec");
    core.SetABGraphMethodConfig(container.data(), container.size());
    EXPECT_EQ(Testing::lastABGraphConfig(), container);
    std::istringstream in(container);
    auto exec = core.ImportNetwork(in, "HDDL");
    EXPECT_EQ(exec.GetOutputsInfo().at("detection_out")->getTensorDesc().getDims(), (SizeVector{1, 1, 100, 7}));

    for (const std::string& bad : {std::string("OIEX") + container.substr(4), container.substr(0, 20), std::string()}) {
        std::istringstream badIn(bad);
        EXPECT_THROW(core.ImportNetwork(badIn, "CPU"), Exception);
        EXPECT_THROW(core.SetABGraphMethodConfig(bad.data(), bad.size()), Exception);
    }
}

TEST_F(EngineFixture, ReshapeChangesTheInput) {
    Core core;
    auto network = core.ReadNetwork(models().read("bench.xml"), bytesBlob(models().read("bench.onnx")));
    auto shapes = network.getInputShapes();
    ASSERT_EQ(shapes.at("data"), (SizeVector{1, 3, 300, 300}));
    shapes["data"] = {1, 3, 40, 60};
    network.reshape(shapes);
    auto exec = core.LoadNetwork(network, "CPU");
    EXPECT_EQ(exec.GetInputsInfo().at("data")->getTensorDesc().getDims(), (SizeVector{1, 3, 40, 60}));
    auto request = exec.CreateInferRequest();
    Completion completion;
    request.SetCompletionCallback(completion.callback());
    std::vector<std::uint8_t> planes(3 * 40 * 60, 1);
    AbCustomInferenceData input{planes.data(), static_cast<std::int32_t>(planes.size())};
    request.StartAsyncEx("data", &input);
    completion.wait();
    EXPECT_EQ(completion.status, OK);
    EXPECT_THROW(network.reshape({{"other", {1, 3, 4, 4}}}), Exception);
}

TEST_F(EngineFixture, DevicesConfigurationAndRefusals) {
    Core core;
    const std::string xml = models().read("ssd.xml");
    const auto weights = bytesBlob(models().read("ssd.onnx"));
    auto network = core.ReadNetwork(xml, weights);
    for (const char* device : {"CPU", "MYRIAD", "GPU", "HETERO", "HDDL", "MULTI", "Balanced"})
        EXPECT_NO_THROW(core.LoadNetwork(network, device)) << device;
    try {
        core.LoadNetwork(network, "NPU");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Device with \"NPU\" name is not registered");
    }
    try {
        core.ReadNetwork("", weights);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Unknown model format");
    }
    EXPECT_THROW(core.ReadNetwork("<net><layers/></net>", weights), Exception);
    EXPECT_THROW(core.ReadNetwork("not xml", weights), Exception);
    EXPECT_THROW(core.LoadNetwork(core.ReadNetwork(xml, bytesBlob("garbage")), "CPU"), Exception);

    core.SetConfig({{"VPU_AB_LOAD_MODEL_OPTIMIZE", "NO"}});
    EXPECT_EQ(Testing::lastConfig().at("VPU_AB_LOAD_MODEL_OPTIMIZE"), "NO");
    EXPECT_EQ(Testing::lastConfigDevice(), "");
    core.SetConfig({{"VPU_AB_LOAD_MODEL_OPTIMIZE", "YES"}}, "MYRIAD");
    EXPECT_THROW(core.SetConfig({{"VPU_AB_LOAD_MODEL_OPTIMIZE", "MAYBE"}}), Exception);
    EXPECT_THROW(core.SetConfig({{"CPU_THREADS_NUM", "2"}}), Exception);
    EXPECT_THROW(core.SetConfig({}, "NPU"), Exception);
    EXPECT_THROW(ExecutableNetwork().CreateInferRequest(), Exception);
}

TEST_F(EngineFixture, DeviceListFromTheEnvironment) {
    setenv("ORLAN_IE_DEVICES", "NPU,FPGA", 1);
    Core core;
    unsetenv("ORLAN_IE_DEVICES");
    auto network = core.ReadNetwork(models().read("ssd.xml"), bytesBlob(models().read("ssd.onnx")));
    EXPECT_NO_THROW(core.LoadNetwork(network, "NPU"));
    EXPECT_NO_THROW(core.LoadNetwork(network, "CPU"));
    EXPECT_THROW(core.LoadNetwork(network, "MYRIAD"), Exception);
}

TEST_F(EngineFixture, ExtensionsOpenBesideTheEngine) {
    Core core;
    auto extension = std::make_shared<Extension>("libcpu_extension_avx2.so");
    EXPECT_EQ(extension->description(), "cpu_extension_avx2");
    core.AddExtension(extension);
    core.AddExtension(extension);
    EXPECT_EQ(Testing::addExtensionCount(), 2);
    EXPECT_THROW(Extension("libno_such_extension.so"), Exception);
}

TEST_F(EngineFixture, DestructionCallsQueuedRequestsBack) {
    Completion completion;
    std::vector<InferRequest> requests;
    std::vector<std::uint8_t> planes(3 * 300 * 300, 0);
    AbCustomInferenceData input{planes.data(), static_cast<std::int32_t>(planes.size())};
    {
        Core core;
        auto exec =
            core.LoadNetwork(core.ReadNetwork(models().read("ssd.xml"), bytesBlob(models().read("ssd.onnx"))), "CPU");
        Testing::holdCompletions();
        for (int i = 0; i < 3; ++i) {
            requests.push_back(exec.CreateInferRequest());
            requests.back().SetCompletionCallback(completion.callback());
            requests.back().StartAsyncEx("data", &input);
        }
        EXPECT_EQ(completion.calls, 0);
    }
    EXPECT_EQ(completion.calls, 3);
    EXPECT_EQ(completion.status, GENERAL_ERROR);
    // The engine is gone: a new start is refused.
    EXPECT_THROW(requests[0].StartAsyncEx("data", &input), Exception);
}

TEST_F(EngineFixture, RequestsFromSeveralThreads) {
    Core core;
    auto exec =
        core.LoadNetwork(core.ReadNetwork(models().read("reid.xml"), bytesBlob(models().read("reid.onnx"))), "CPU");
    Completion completion;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            std::vector<std::uint8_t> planes(3 * 64 * 32, 7);
            for (int i = 0; i < 5; ++i) {
                auto request = exec.CreateInferRequestPtr();
                request->SetCompletionCallback(completion.callback());
                AbCustomInferenceData input{planes.data(), static_cast<std::int32_t>(planes.size())};
                request->StartAsyncEx("data", &input);
            }
        });
    for (auto& t : threads)
        t.join();
    completion.wait(20);
    EXPECT_EQ(completion.status, OK);
}

TEST_F(EngineFixture, ANetworkWaitsOnlyBehindItsOwnRequests) {
    OrlanTest::ScopedEnvironment workers("ORLAN_IE_WORKERS", "2");
    Core core;
    auto busy =
        core.LoadNetwork(core.ReadNetwork(models().read("ssd.xml"), bytesBlob(models().read("ssd.onnx"))), "CPU");
    auto quick =
        core.LoadNetwork(core.ReadNetwork(models().read("reid.xml"), bytesBlob(models().read("reid.onnx"))), "CPU");
    Gate gate;
    std::vector<InferRequest> queued;
    std::vector<std::uint8_t> planes(3 * 300 * 300, 0);
    AbCustomInferenceData input{planes.data(), static_cast<std::int32_t>(planes.size())};
    // Both of the busy network's workers held, one more of its requests queued.
    for (int i = 0; i < 3; ++i) {
        queued.push_back(busy.CreateInferRequest());
        queued.back().SetCompletionCallback(gate.callback());
        queued.back().StartAsyncEx("data", &input);
    }
    gate.waitEntered(2);

    auto request = quick.CreateInferRequest();
    Completion completion;
    request.SetCompletionCallback(completion.callback());
    std::vector<std::uint8_t> small(3 * 64 * 32, 7);
    AbCustomInferenceData smallInput{small.data(), static_cast<std::int32_t>(small.size())};
    request.StartAsyncEx("data", &smallInput);
    const bool ranMeanwhile = completion.waitFor(std::chrono::seconds(10));
    EXPECT_EQ(gate.enteredCount(), 2);
    gate.release();
    EXPECT_TRUE(ranMeanwhile);
    EXPECT_EQ(completion.status, OK);
    // The busy network's own queue still runs once its workers are free.
    gate.waitEntered(3);
}

TEST_F(EngineFixture, ReleasedNetworksLeaveNoWorkers) {
    Core core;
    const std::string xml = models().read("reid.xml");
    const auto weights = bytesBlob(models().read("reid.onnx"));
    std::vector<std::uint8_t> planes(3 * 64 * 32, 7);
    AbCustomInferenceData input{planes.data(), static_cast<std::int32_t>(planes.size())};
    // A sanitizer starts a helper thread of its own with the first thread.
    std::thread([] {}).join();
    // A network only loaded starts no workers.
    auto idle = core.LoadNetwork(core.ReadNetwork(xml, weights), "CPU");
    const std::size_t before = OrlanTest::threadCount();
    for (int i = 0; i < 3; ++i) {
        {
            auto exec = core.LoadNetwork(core.ReadNetwork(xml, weights), "CPU");
            auto request = exec.CreateInferRequest();
            Completion completion;
            request.SetCompletionCallback(completion.callback());
            request.StartAsyncEx("data", &input);
            completion.wait();
            EXPECT_EQ(completion.status, OK);
            EXPECT_GT(OrlanTest::threadCount(), before);
        }
        // The last request may go on a worker: they end soon after, and a later load joins them.
        EXPECT_TRUE(OrlanTest::waitUntil([&] { return OrlanTest::threadCount() == before; })) << i;
        core.LoadNetwork(core.ReadNetwork(xml, weights), "CPU");
    }
}

} // namespace
