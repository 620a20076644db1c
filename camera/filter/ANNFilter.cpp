// CANNFilter: one classification channel, the requests still running on it,
// the allowed classes and the last error text. No thread of its own: answers
// are completed on the channel's side and taken only when already there.
#include "ANNFilter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/format.hpp>
#include <boost/thread/future.hpp>

#include "InferenceEngine.h"
#include "NetModelInfo.h"
#include "filter/AllowedLabels.h"

namespace {

struct DeviceCode {
    qrncvModeType mode;
    std::int32_t index;
};

bool MapDevice(const std::string& device, DeviceCode& code) {
    static const std::pair<const char*, qrncvModeType> names[] = {{"CPU", QRNCV_MODE_CPU},
                                                                  {"Movidius", QRNCV_MODE_MOVIDIUS},
                                                                  {"IntelGPU", QRNCV_MODE_INTEL_GPU},
                                                                  {"Hetero", QRNCV_MODE_INTEL_HETERO},
                                                                  {"HDDL", QRNCV_MODE_INTEL_HDDL},
                                                                  {"MULTI", QRNCV_MODE_INTEL_MULTI},
                                                                  {"Balanced", QRNCV_MODE_INTEL_BALANCED},
                                                                  {"HuaweiNPU", QRNCV_MODE_HUAWEI_NPU}};
    for (const auto& name : names)
        if (device == name.first) {
            code = {name.second, 0};
            return true;
        }
    if (device.size() == 4 && device.compare(0, 3, "GPU") == 0 && device[3] >= '0' && device[3] <= '9') {
        code = {QRNCV_MODE_GPU, device[3] - '0'};
        return true;
    }
    return false;
}

class CANNFilter : public IANNFilter {
public:
    CANNFilter(QRN8::ILogger* logger, const std::string& modelPathText, const std::string& deviceText,
               const std::string& sdkPathText, const InferenceHub::InferenceChannelParams& channelParams)
        : modelPath(modelPathText), device(deviceText), sdkPath(sdkPathText) {
        if (!PreparePaths())
            return;
        DeviceCode code{};
        if (!MapDevice(device, code)) {
            lastError = "Invalid device was specified: " + device;
            return;
        }
        allowedLabels = CortiqFilter::CollectAllowedLabels(logger, modelPath);
        InferenceHub::EngineCreationParams params;
        params.logger = logger;
        params.analyzerType = QRNCV_CLASSIFICATION;
        params.mode = code.mode;
        params.colorScheme = QRNCV_COLOR_SCHEME_16;
        params.gpuDeviceNumber = code.index;
        params.weightsPath = modelPath;
        params.netModelInfo = QrnCv::GetNetModelInfo("", modelPath.c_str());
        params.pluginsPath = sdkPath;
        params.maskParamA = 320;
        params.maskParamB = 640;
        qrncvError error = QRNCV_OK;
        channel = InferenceHub::IInferenceEngine<QRNCV_CLASSIFICATION>::Create(error, params, channelParams);
    }

    void AsyncProcessFrame(std::int64_t id, QrnCv::IVideoFrame* frame) override {
        if (channel)
            pending.push_back({id, channel->AsyncProcessFrame(frame).share()});
    }

    std::uint32_t ExtractResults(std::uint32_t maxCount, std::int64_t* ids, float* scores) override {
        return Extract(maxCount, [&](std::uint32_t i, std::int64_t id, const std::vector<float>& s) {
            ids[i] = id;
            scores[i] = Best(s).score;
        });
    }

    std::uint32_t ExtractResults(std::uint32_t maxCount, std::int64_t* ids, SBestResult* results) override {
        return Extract(maxCount, [&](std::uint32_t i, std::int64_t id, const std::vector<float>& s) {
            ids[i] = id;
            results[i] = Best(s);
        });
    }

    // The channel reports its statistics to its sink and log; it has no result to pass on.
    std::uint32_t TakeStats(std::uint32_t elapsedMs) override {
        if (channel)
            channel->TakeStats(std::chrono::milliseconds(static_cast<std::uint64_t>(elapsedMs)));
        return 0;
    }

    std::uint32_t GetLastError(char* buffer, std::uint32_t size) override {
        if (size == 0)
            return 0;
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(lastError.size(), size - 1));
        std::memcpy(buffer, lastError.data(), n);
        buffer[n] = '\0';
        return n;
    }

    std::pair<std::uint32_t, std::uint32_t> GetInputGeometry() override {
        if (!channel)
            return {0, 0};
        const cv::Size size = channel->GetInputGeometry();
        return {static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height)};
    }

    ~CANNFilter() override {
        lastError.clear();
        allowedLabels.clear();
        pending.clear();
        channel.reset();
    }

private:
    struct PendingRequest {
        std::int64_t id;
        boost::shared_future<InferenceHub::AnalyzerResult<QRNCV_CLASSIFICATION>> result;
    };

    // On Linux the texts are file-system paths as they are, so only the model's
    // existence can stop the filter here.
    bool PreparePaths() {
        boost::system::error_code error;
        if (!boost::filesystem::exists(boost::filesystem::path(modelPath), error) || error) {
            lastError = (boost::format("Specified network file %1% does not exist") % modelPath).str();
            return false;
        }
        return true;
    }

    // Classes 1 and up; of equal scores the lowest class. No class beyond the
    // background gives class 0 with score 0.
    static SBestResult Best(const std::vector<float>& s) {
        SBestResult best{0, 0.0f};
        for (std::size_t i = 1; i < s.size(); ++i)
            if (best.label == 0 || s[i] > best.score)
                best = {static_cast<std::int32_t>(i), s[i]};
        return best;
    }

    template <class Writer> std::uint32_t Extract(std::uint32_t maxCount, Writer write) {
        if (!channel || maxCount == 0)
            return 0;
        std::uint32_t count = 0;
        std::vector<bool> taken(pending.size(), false);
        for (std::size_t r = 0; r < pending.size() && count < maxCount; ++r) {
            if (!pending[r].result.is_ready())
                continue;
            auto answer = pending[r].result.get();
            pending[r].result = boost::shared_future<InferenceHub::AnalyzerResult<QRNCV_CLASSIFICATION>>();
            taken[r] = true;
            if (answer.first != QRNCV_OK) {
                lastError = "Error while processing frame: " + std::to_string(static_cast<int>(answer.first));
                continue;
            }
            std::vector<float>& s = answer.second;
            if (!allowedLabels.empty() && s.size() >= 2)
                for (std::size_t i = 1; i < s.size(); ++i)
                    if (!std::binary_search(allowedLabels.begin(), allowedLabels.end(), static_cast<std::int32_t>(i)))
                        s[i] = 0;
            write(count, pending[r].id, s);
            ++count;
        }
        std::size_t kept = 0;
        for (std::size_t r = 0; r < pending.size(); ++r)
            if (!taken[r]) {
                if (kept != r)
                    pending[kept] = std::move(pending[r]);
                ++kept;
            }
        pending.resize(kept);
        return count;
    }

    std::unique_ptr<InferenceHub::IInferenceEngine<QRNCV_CLASSIFICATION>> channel;
    std::vector<PendingRequest> pending;
    std::string modelPath;
    std::string device;
    std::string sdkPath;
    std::vector<std::int32_t> allowedLabels;
    std::string lastError;
};

} // namespace

extern "C" {

IANNFilter* CreateANNFilter(QRN8::ILogger* logger, const char* modelPath, const char* device, const char* sdkPath,
                            QRN8::Statistics::ISink* statisticsSink, std::int32_t statisticsPeriod) {
    InferenceHub::InferenceChannelParams channelParams;
    channelParams.maxAsyncQueueLength = 50;
    channelParams.statisticsSink = statisticsSink;
    channelParams.statisticsPeriod =
        std::chrono::milliseconds(static_cast<std::int64_t>(static_cast<std::uint32_t>(statisticsPeriod)));
    return new CANNFilter(logger, modelPath ? modelPath : "", device ? device : "", sdkPath ? sdkPath : "",
                          channelParams);
}

void DestroyANNFilter(IANNFilter* filter) {
    delete filter;
}

void FinalizeNeuralFiltersEngine() {}
}
