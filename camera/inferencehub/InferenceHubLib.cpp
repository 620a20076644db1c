/*
 * Builds inference channels for analyzer kinds 0 to 4 and offers engines to C callers through
 * opaque handles. iwCreate gathers its arguments into one parameter record and returns a handle;
 * the processing calls cast it back to the engine of their own kind, and iwDestroy ends its life.
 * A synchronous call runs a batch, which the engine keeps as its record; detections and poses are
 * fetched from that record by a later call, so the order of calls matters. The asynchronous calls
 * go to the engine's channel and pass results to a callback through HandleAsyncResult.
 */
#include <stdexcept>

#include "inferencehub/Channel.h"
#include "inferencehub/CreationRecords.h"

namespace InferenceHub {

// Passes T on as the kind number, so the template argument alone selects the parameter record and
// the channel type. The channel receives the address of error and is returned whatever code stands
// there, so a non-null pointer alone does not prove success.
template <int T>
std::unique_ptr<IInferenceEngine<T>> IInferenceEngine<T>::Create(qrncvError& error, const EngineCreationParams& params,
                                                                 const InferenceChannelParams& channelParams) {
    if (!params.netModelInfo) {
        // The exception is the signal here: error holds QRNCV_OK when it is thrown, so whoever
        // catches it has to supply a failure code, as iwCreate does at its end.
        error = QRNCV_OK;
        throw std::invalid_argument("Model description is missing");
    }
    auto parameters = makeAnalyzerParameters(T, params);
    return std::make_unique<Channel<T>>(&error, params.logger, channelParams, parameters, params.netModelInfo);
}

// The body of Create is visible only in this source file, so every kind that other sources create
// needs its instantiation here. A new kind without one fails at link time.
template class IInferenceEngine<0>;
template class IInferenceEngine<1>;
template class IInferenceEngine<2>;
template class IInferenceEngine<3>;
template class IInferenceEngine<4>;

} // namespace InferenceHub

// The exported functions of the flat interface.

#include <cmath>
#include <sstream>
#include <variant>

#include <boost/asio/post.hpp>
#include <boost/asio/system_executor.hpp>
#include <boost/thread/executors/inline_executor.hpp>

#include "CachingInferenceEngine.h"
#include "ILogger.h"
#include "InferenceHubApi.h"
#include "NetModelInfo.h"
#include "PoseDecoding.h"
#include "VideoFrame.h"

namespace InferenceHub {
namespace {

const char* const kLibSource = "InferenceHub/src/InferenceHubLib";

// The handle is read as the ICachingInferenceEngine base, just as iwDestroy reads it, and then
// cast down. Neither cast is checked at run time, so T has to be the kind the engine was created
// with.
template <int T> CachingInferenceEngine<T>& engineOf(iwHandle handle) {
    return *static_cast<CachingInferenceEngine<T>*>(static_cast<ICachingInferenceEngine*>(handle));
}

// Key point arrays of one frame's poses: x at 2p, y at 2p + 1 of array k.
struct PoseArrays {
    explicit PoseArrays(const std::vector<QrnCvTools::Pose>& poses) {
        for (int k = 0; k < QrnCvTools::Pose::KeyPointCount; ++k) {
            values[k].reserve(poses.size() * 2);
            for (const auto& pose : poses) {
                values[k].push_back(static_cast<float>(pose.keypoints[k].x));
                values[k].push_back(static_cast<float>(pose.keypoints[k].y));
            }
            // Taken after the array is complete, since a growing vector could move its storage.
            // With no poses the pointer is null rather than the address of an empty buffer.
            pointers[k] = poses.empty() ? nullptr : values[k].data();
        }
    }
    std::vector<float> values[QrnCvTools::Pose::KeyPointCount];
    // Points into values of this same object: the pointers end with it, and a copied PoseArrays
    // would still point into the original's buffers.
    float* pointers[QrnCvTools::Pose::KeyPointCount];
};

// Null when the model's parameters are of another kind. Otherwise the pointer leads into the model
// itself and is good only while the model lives.
const QrnCv::PoseNetworkParams* poseParams(const std::shared_ptr<QrnCv::NetModelInfo>& model) {
    return std::get_if<QrnCv::PoseNetworkParams>(&model->networkParams);
}

} // namespace

// Delivers a ready result on the calling thread, a later one on the thread that
// completes it; failures known at once are only reported through error.
template <class Result, class Delivery>
void HandleAsyncResult(qrncvError& error, Delivery delivery, boost::future<std::pair<qrncvError, Result>> future) {
    if (future.is_ready()) {
        auto value = future.get();
        error = value.first;
        if (value.first == QRNCV_OK)
            delivery(value);
        return;
    }
    // Written before the continuation is attached, because a future that completes meanwhile can
    // run the delivery, and with it the caller's callback, before then() returns.
    error = QRNCV_OK;
    // Static so that the executor outlives the continuations, which may run long after this
    // function has returned.
    static boost::executors::inline_executor executor;
    // A failure that arrives later does go to delivery, as error has already been reported as
    // QRNCV_OK. This is why the deliveries test the code although the ready path calls them for
    // successes only.
    future.then(executor, [delivery](boost::future<std::pair<qrncvError, Result>> done) mutable {
        auto value = done.get();
        delivery(value);
    });
}

} // namespace InferenceHub

using namespace InferenceHub;

namespace {

// Runs one batch and copies each result into the caller's array of the same index. Each outputs[i]
// needs room for engine.outputSize() floats; a negative size counts as 0. On failure the arrays
// are left untouched.
template <int T> void processVectors(iwHandle handle, qrncvError* error, const iwFrameList& frames, float** outputs) {
    auto& engine = engineOf<T>(handle);
    const BatchRecord<T> record = engine.ProcessFrames(frames);
    *error = record.lastError;
    if (record.lastError != QRNCV_OK)
        return;
    const auto size = static_cast<std::size_t>(std::max(engine.outputSize(), 0));
    for (std::size_t i = 0; i < record.results.size(); ++i) {
        // Zeroing first gives a short result a defined tail: with size 5, a result of 3 values
        // yields those 3 and two zeros, while one of 7 values is cut to its first 5.
        std::fill(outputs[i], outputs[i] + size, 0.0f);
        std::copy_n(record.results[i].begin(), std::min(record.results[i].size(), size), outputs[i]);
    }
}

} // namespace

extern "C" {

iwHandle iwCreate(qrncvError* error, QRN8::ILogger* logger, qrncvAnalyzerType kind, qrncvModeType mode, int colorScheme,
                  int outputSize, int gpuDeviceNumber, const char* modelFilePath, const char* weightsPath,
                  const char* pluginsPath, int maskParamA, int maskParamB) {
    // A stale code would make a success look failed and hide a colour-scheme refusal.
    *error = QRNCV_OK;
    try {
        EngineCreationParams params;
        params.logger = logger;
        params.analyzerType = kind;
        params.mode = mode;
        params.colorScheme = colorScheme;
        params.gpuDeviceNumber = gpuDeviceNumber;
        params.maskParamA = maskParamA;
        params.maskParamB = maskParamB;
        params.modelFilePath = modelFilePath;
        params.weightsPath = weightsPath;
        params.pluginsPath = pluginsPath;
        params.netModelInfo = QrnCv::GetNetModelInfo(modelFilePath, weightsPath);
        // An output size of 0 asks for one value per label of the model. If the model holds no
        // classification parameters, std::get throws and creation ends in the handler below.
        if (outputSize == 0 && (kind == QRNCV_CLASSIFICATION || kind == QRNCV_SIAMESE))
            outputSize = static_cast<int>(
                std::get<QrnCv::ClassificationNetworkParams>(params.netModelInfo->networkParams).labels.size());
        InferenceChannelParams channelParams;
        channelParams.maxAsyncQueueLength = 10;
        channelParams.statisticsPeriod = std::chrono::milliseconds(30000);
        return CreateCachingInferenceEngine(kind, error, params, channelParams, outputSize);
    } catch (const std::exception& e) {
        if (logger && logger->GetLogLevel() <= QRN8::LOG_LEVEL_ERROR) {
            const std::string text = std::string("Error during creation. Got std::exception: ") + e.what();
            logger->Log(QRN8::LOG_LEVEL_ERROR, kLibSource, __LINE__, "iwCreate", text.c_str());
        }
    } catch (...) {
        if (logger && logger->GetLogLevel() <= QRN8::LOG_LEVEL_ERROR)
            logger->Log(QRN8::LOG_LEVEL_ERROR, kLibSource, __LINE__, "iwCreate",
                        "Error during creation. Got unknown exception");
    }
    // Reached only after an exception. A specific code set before the throw is kept; QRNCV_OK
    // becomes QRNCV_FAILURE so that the null handle never comes with a success code.
    if (*error == QRNCV_OK)
        *error = QRNCV_FAILURE;
    return nullptr;
}

void iwCreateAsync(void* userData, iwCreateCallback callback, qrncvError* error, QRN8::ILogger* logger,
                   qrncvAnalyzerType kind, qrncvModeType mode, int colorScheme, int outputSize, int gpuDeviceNumber,
                   const char* modelFilePath, const char* weightsPath, const char* pluginsPath, int maskParamA,
                   int maskParamB) {
    // Without a callback nobody could receive the handle and later destroy it, so nothing is
    // started.
    if (!callback) {
        *error = QRNCV_FAILURE;
        return;
    }
    // The paths are copied into strings because the caller's buffers may be gone when the task
    // runs. logger and userData are captured as bare pointers and have to stay valid until the
    // callback, which runs on an executor thread and gets a null handle on failure.
    boost::asio::post(boost::asio::system_executor(), [=, model = std::string(modelFilePath),
                                                       weights = std::string(weightsPath),
                                                       plugins = std::string(pluginsPath)] {
        qrncvError code = QRNCV_OK;
        iwHandle handle = iwCreate(&code, logger, kind, mode, colorScheme, outputSize, gpuDeviceNumber, model.c_str(),
                                   weights.c_str(), plugins.c_str(), maskParamA, maskParamB);
        callback(userData, handle, code);
    });
}

void iwDestroy(iwHandle handle) {
    // Deleting through a null handle has no effect. Any other handle must not be used again
    // afterwards.
    delete static_cast<ICachingInferenceEngine*>(handle);
}

int iwGetInputGeometry(iwHandle handle, int* size) {
    const cv::Size geometry = static_cast<ICachingInferenceEngine*>(handle)->GetInputGeometry();
    // size may be null; otherwise it needs room for two ints, width first.
    if (size) {
        size[0] = geometry.width;
        size[1] = geometry.height;
    }
    return 0;
}

void iwTakeStats(iwHandle handle, std::uint32_t periodMs) {
    static_cast<ICachingInferenceEngine*>(handle)->TakeStats(std::chrono::milliseconds(periodMs));
}

void iwProcessFrames(iwHandle handle, qrncvError* error, const iwFrameList& frames, float** outputs) {
    processVectors<QRNCV_CLASSIFICATION>(handle, error, frames, outputs);
}

void iwsiameseProcessFrames(iwHandle handle, qrncvError* error, const iwFrameList& frames, float** outputs) {
    processVectors<QRNCV_SIAMESE>(handle, error, frames, outputs);
}

// Works in two calls. With detections null it runs the network and writes the number of detections
// of each frame to counts; the caller then allocates rows and calls again with detections set.
void iwssdProcessFrames(iwHandle handle, qrncvError* error, int, const iwFrameList& frames, int* counts,
                        float*** detections) {
    auto& engine = engineOf<QRNCV_SSD_DETECTOR>(handle);
    if (!detections) {
        const auto& record = engine.ProcessFrames(frames);
        *error = record.lastError;
        if (record.lastError == QRNCV_OK)
            for (std::size_t i = 0; i < record.results.size(); ++i)
                counts[i] = static_cast<int>(record.results[i].size());
        return;
    }
    // The second call ignores frames and reads the record of the last batch, so another batch run
    // on the same engine in between would replace what is fetched.
    const auto& record = engine.record();
    *error = record.lastError;
    if (record.lastError != QRNCV_OK)
        return;
    for (std::size_t i = 0; i < record.results.size(); ++i) {
        // On this call counts is an input, the number of rows the caller has for the frame: with
        // 12 detections and a count of 10, ten rows are written, each of at most 7 floats. A
        // negative count means none.
        const std::size_t n = std::min(record.results[i].size(), static_cast<std::size_t>(std::max(counts[i], 0)));
        for (std::size_t j = 0; j < n; ++j)
            std::copy_n(record.results[i][j].begin(), std::min<std::size_t>(record.results[i][j].size(), 7),
                        detections[i][j]);
    }
}

// Only runs the batch and reports its code; ihpeGetResult reads the poses from the record it
// leaves.
void ihpeProcessFrame(iwHandle handle, qrncvError* error, int, const iwFrameList& frames) {
    *error = engineOf<QRNCV_POSE_ESTIMATOR>(handle).ProcessFrames(frames).lastError;
}

void ihpeGetResult(iwHandle handle, qrncvError* error, int, int* poseCounts, float** keypoints) {
    auto& engine = engineOf<QRNCV_POSE_ESTIMATOR>(handle);
    // A copy, so poses decoded below are added to it and not to the engine's own record.
    BatchRecord<QRNCV_POSE_ESTIMATOR> record = engine.record();
    *error = record.lastError;
    if (record.lastError != QRNCV_OK)
        return;
    if (record.poses.empty() && !record.results.empty()) {
        const auto* params = poseParams(engine.model());
        // Decoding scales key points to the size of the source frame, so each result needs its
        // frame size at the same index.
        if (record.results.size() != record.frameSizes.size() || !params) {
            *error = QRNCV_FAILURE;
            return;
        }
        try {
            for (std::size_t i = 0; i < record.results.size(); ++i)
                record.poses.push_back(DecodePoses(
                    record.results[i], cv::Size(record.frameSizes[i].first, record.frameSizes[i].second), *params));
        } catch (const std::exception&) {
            *error = QRNCV_FAILURE;
            return;
        }
    }
    for (std::size_t i = 0; i < record.poses.size(); ++i) {
        // A call with null keypoints only writes the pose counts, from which the caller sizes its
        // arrays for the second call.
        if (!keypoints) {
            poseCounts[i] = static_cast<int>(record.poses[i].size());
            continue;
        }
        const PoseArrays arrays(record.poses[i]);
        // There are 18 arrays per frame, so frame 1's key point 2 goes to keypoints[20]. Each
        // array needs two floats per pose, and no bound is passed in to check this.
        for (int k = 0; k < QrnCvTools::Pose::KeyPointCount; ++k)
            std::copy(arrays.values[k].begin(), arrays.values[k].end(), keypoints[18 * i + k]);
    }
}

// The size is read now and captured by value, so the callback does not have to reach back into the
// engine. The values passed to it are valid only during the call.
void iwAsyncProcessFrame(iwHandle handle, qrncvError* error, void* userData, iwValuesCallback callback,
                         QrnCv::IVideoFrame* frame) {
    auto& engine = engineOf<QRNCV_CLASSIFICATION>(handle);
    const auto size = static_cast<std::size_t>(std::max(engine.outputSize(), 0));
    HandleAsyncResult<std::vector<float>>(
        *error,
        [userData, callback, size](const std::pair<qrncvError, std::vector<float>>& value) {
            if (value.first != QRNCV_OK)
                callback(userData, nullptr, 0);
            else
                callback(userData, value.second.data(), static_cast<std::int32_t>(std::min(value.second.size(), size)));
        },
        engine.channel().AsyncProcessFrame(frame));
}

void iwssdAsyncProcessFrame(iwHandle handle, qrncvError* error, void* userData, iwssdCallback callback,
                            QrnCv::IVideoFrame* frame) {
    using Result = AnalyzerTraits<QRNCV_SSD_DETECTOR>::ResultType;
    auto& engine = engineOf<QRNCV_SSD_DETECTOR>(handle);
    HandleAsyncResult<Result>(
        *error,
        [userData, callback](const std::pair<qrncvError, Result>& value) {
            // A failure passes a row width of 0, while a frame without detections passes 7 with a
            // count of 0; this tells the two apart, as the row pointer is null in both.
            if (value.first != QRNCV_OK) {
                callback(userData, nullptr, 0, 0);
                return;
            }
            // The row pointers lead into the result being delivered, so a callback that wants to
            // keep detections has to copy them.
            std::vector<const float*> rows;
            for (const auto& detection : value.second)
                rows.push_back(detection.data());
            callback(userData, rows.empty() ? nullptr : rows.data(), static_cast<std::int32_t>(rows.size()), 7);
        },
        engine.channel().AsyncProcessFrame(frame));
}

void ihpeAsyncProcessFrame(iwHandle handle, qrncvError* error, void* userData, ihpeCallback callback,
                           QrnCv::IVideoFrame* frame) {
    using Result = AnalyzerTraits<QRNCV_POSE_ESTIMATOR>::ResultType;
    auto& engine = engineOf<QRNCV_POSE_ESTIMATOR>(handle);
    auto future = engine.channel().AsyncProcessFrame(frame);
    const auto* params = poseParams(engine.model());
    if (!params) {
        *error = QRNCV_FAILURE;
        return;
    }
    // The delivery reads the frame's size when the result arrives, so frame has to live until the
    // callback. The decoding parameters are copied into the lambda and do not depend on the
    // engine's model.
    HandleAsyncResult<Result>(
        *error,
        [userData, callback, frame, params = *params](const std::pair<qrncvError, Result>& value) {
            if (value.first != QRNCV_OK) {
                callback(userData, nullptr, nullptr, 0);
                return;
            }
            std::vector<QrnCvTools::Pose> poses;
            try {
                poses = DecodePoses(value.second,
                                    cv::Size(static_cast<int>(frame->GetWidth()), static_cast<int>(frame->GetHeight())),
                                    params);
            } catch (const std::exception&) {
                // Reported as the failure call: model data that cannot be decoded.
                callback(userData, nullptr, nullptr, 0);
                return;
            }
            PoseArrays arrays(poses);
            const auto count = static_cast<std::int32_t>(poses.size());
            // The count goes out twice, by address as the one-frame form of a count array and by
            // value. It and the key point arrays are locals, gone once the callback returns.
            callback(userData, &count, arrays.pointers, count);
        },
        std::move(future));
}

void iwmaskAsyncProcessFrame(iwHandle handle, qrncvError* error, void* userData, iwmaskCallback callback,
                             QrnCv::IVideoFrame* frame) {
    using Result = AnalyzerTraits<QRNCV_MASK_SEGMENTATION>::ResultType;
    auto& engine = engineOf<QRNCV_MASK_SEGMENTATION>(handle);
    HandleAsyncResult<Result>(
        *error,
        [userData, callback](const std::pair<qrncvError, Result>& value) {
            // Both cases pass the address of the code, so this callback can tell which failure
            // occurred; dims and data are null then.
            if (value.first != QRNCV_OK)
                callback(userData, nullptr, nullptr, &value.first);
            else
                callback(userData, value.second.dims.data(), value.second.data.data(), &value.first);
        },
        engine.channel().AsyncProcessFrame(frame));
}

// Cosine similarity, summed in double to limit rounding over long vectors. For (1, 0) and (1, 1)
// dot is 1, na is 1 and nb is 2, giving 1 / sqrt(2), about 0.707. If either vector is all zeros
// the quotient is 0 / 0, a NaN.
float iwsiameseCompareVectors(const float* a, const float* b, int n) {
    double dot = 0, na = 0, nb = 0;
    for (int i = 0; i < n; ++i) {
        dot += static_cast<double>(a[i]) * b[i];
        na += static_cast<double>(a[i]) * a[i];
        nb += static_cast<double>(b[i]) * b[i];
    }
    return static_cast<float>(dot / std::sqrt(na * nb));
}
}
