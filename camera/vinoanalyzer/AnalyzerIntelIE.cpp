/*
 * Loads a network into one process-wide engine and turns video frames into futures of decoded
 * output. The constructor picks a device, reads or imports the network and ends in initNetwork,
 * which fixes the input name and output list that inference relies on. AsyncInfer then
 * preprocesses a frame, packs its planes and starts an engine request of its own; the completion
 * callback decodes the blobs with ProcessIntelIEOutput and settles the promise. The request map,
 * outputs and model sit in a state object shared with the callbacks, so a callback can still run
 * after the analyzer is destroyed. The map is guarded by mapLock, and network loading by a
 * file-level lock.
 */
#include "vinoanalyzer/AnalyzerIntelIE.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "Environment.h"
#include "ILogger.h"
#include "NetModelInfo.h"
#include "VideoConverter.h"
#include "VideoFrame.h"
#include "vinoanalyzer/IntelIEOutput.h"

namespace InferenceHub {

// The one engine of the process, shared by every analyzer.
InferenceEngine::Core m_ie{std::string()};

namespace {

const char* const kSource = "Native/VinoAnalyzer/AnalyzerIntelIE";
// Serialises network load, import and the first request across analyzers. A member mutex would not
// do, since separate objects and separate instantiations of the template share the one engine.
std::mutex loadLock;
// Covers AddExtension alone, so registering an extension does not wait for another analyzer's
// network load.
std::mutex extensionLock;

// A future that is ready at once and holds QRNCV_FAILURE with an empty result, so callers handle
// an early refusal like a failed inference.
template <int T> AnalyzerFuture<T> failedFuture() {
    return boost::make_ready_future(AnalyzerResult<T>(QRNCV_FAILURE, typename AnalyzerTraits<T>::ResultType{}));
}

// The fed frame's planes as one unpadded C x H x W run, borrowed when they
// already are one, else copied into buffer.
std::pair<unsigned char*, std::size_t> packedPlanes(QrnCv::IVideoFrame* frame, std::vector<unsigned char>& buffer) {
    const auto* format = frame->GetFormat();
    const std::uint32_t width = frame->GetWidth(), height = frame->GetHeight();
    std::size_t total = 0;
    bool contiguous = true;
    // Where the next plane must begin for the planes to form one run; it moves to the end of each
    // plane as the loop goes on.
    unsigned char* expected = frame->GetPlane(0);
    for (unsigned p = 0; p < format->planeCount; ++p) {
        const auto& plane = format->planes[p];
        // Bytes of picture data in a row, without padding. A 300 x 300 frame with three planes, no
        // shifts and one component per plane has rows of 300 bytes, 90000 bytes per plane and a
        // total of 270000.
        const std::size_t row = (width >> plane.widthShift) * plane.componentCount;
        const std::size_t rows = height >> plane.heightShift;
        // One gap between planes or one stride wider than its row settles the matter for the whole
        // frame, because the engine is given a single pointer and length.
        contiguous =
            contiguous && frame->GetPlane(p) == expected && static_cast<std::size_t>(frame->GetStride(p)) == row;
        expected = frame->GetPlane(p) + row * rows;
        total += row * rows;
    }
    // The returned pointer belongs to the frame here and to buffer below, so both must stay alive
    // and unchanged while it is in use.
    if (contiguous)
        return {frame->GetPlane(0), total};
    buffer.resize(total);
    unsigned char* out = buffer.data();
    for (unsigned p = 0; p < format->planeCount; ++p) {
        const auto& plane = format->planes[p];
        const std::size_t row = (width >> plane.widthShift) * plane.componentCount;
        // Copies row by row to leave out the stride's padding: with rows of 300 bytes and a stride
        // of 320, the last 20 bytes of each row are skipped. out runs on across planes, which puts
        // them back to back.
        for (std::uint32_t y = 0; y < (height >> plane.heightShift); ++y, out += row)
            std::memcpy(out, frame->GetPlane(p) + static_cast<std::size_t>(y) * frame->GetStride(p), row);
    }
    return {buffer.data(), total};
}

} // namespace

// Maps the mode to the engine's device name. Modes without a case of their own fall back to the
// CPU, QRNCV_MODE_CPU among them.
std::string GetAppropriateTargetDevice(qrncvModeType mode) {
    switch (mode) {
    case QRNCV_MODE_MOVIDIUS:
        return "MYRIAD";
    case QRNCV_MODE_INTEL_GPU:
        return "GPU";
    case QRNCV_MODE_INTEL_HETERO:
        return "HETERO";
    case QRNCV_MODE_INTEL_HDDL:
        return "HDDL";
    case QRNCV_MODE_INTEL_MULTI:
        return "MULTI";
    case QRNCV_MODE_INTEL_BALANCED:
        return "Balanced";
    default:
        return "CPU";
    }
}

// Failures leave in two ways. An unsupported Yolo detector and empty weights set *error and
// return, which leaves an object without a loaded network; engine and parsing errors escape as
// exceptions. *error is set to QRNCV_OK first, so a stale code from the caller does not survive.
template <int T>
CAnalyzerIntelIE<T>::CAnalyzerIntelIE(qrncvError* error, QRN8::ILogger* logger,
                                      std::shared_ptr<SSampleAnalyzerParameters> parameters, ResizeFunction resize,
                                      const std::shared_ptr<QrnCv::NetModelInfo>& model)
    : model_(model), logger_(logger), parameters_(std::move(parameters)), resize_(std::move(resize)),
      state_(std::make_shared<SRequestState>()) {
    *error = QRNCV_OK;
    state_->model = model_;
    if (T == QRNCV_SSD_DETECTOR && model_->architecture == QrnCv::ArchitectureType::Yolo) {
        logError("CAnalyzerIntelIE", "Yolo arch is not supported on Openvino");
        *error = QRNCV_FAILURE;
        return;
    }
    const std::string device = GetAppropriateTargetDevice(parameters_->mode);
    // Tests the mode and not the device name, so a mode that merely falls back to "CPU" does not
    // load the extension.
    if (parameters_->mode == QRNCV_MODE_CPU) {
        auto extension = std::make_shared<InferenceEngine::Extension>("libcpu_extension_avx2.so");
        // Taken after the extension library is loaded, so the lock spans just the change to the
        // shared engine.
        std::lock_guard<std::mutex> guard(extensionLock);
        m_ie.AddExtension(extension);
    }
    inputPixelFormat_ = static_cast<std::int32_t>(model_->pixelFormat);
    inputWidth_ = model_->inputWidth;
    inputHeight_ = model_->inputHeight;
    const std::string weights = QrnCv::ConsumeWeightsData(model_);
    const std::string& text = model_->modelText;
    // A model text that begins with a brace is JSON whose "type" selects how the weights are
    // imported as a ready network. Other text is a network description, read together with its
    // weights and then loaded for the device.
    if (!text.empty() && text[0] == '{') {
        boost::property_tree::ptree tree;
        std::istringstream in(text);
        boost::property_tree::read_json(in, tree);
        const auto type = tree.get<std::string>("type");
        if (type == "GNA") {
            m_ie.SetConfig({{"VPU_AB_LOAD_MODEL_OPTIMIZE", "NO"}}, "");
            std::istringstream stream(weights);
            std::lock_guard<std::mutex> guard(loadLock);
            executable_ = m_ie.ImportNetwork(stream, device, {});
        } else if (type == "ABGRP") {
            m_ie.SetABGraphMethodConfig(weights.data(), weights.size());
            std::istringstream stream(weights);
            std::lock_guard<std::mutex> guard(loadLock);
            executable_ = m_ie.ImportNetwork(stream, device, {});
        }
    } else {
        // An empty file gives an empty blob without a buffer to copy into.
        if (weights.empty()) {
            logError("CAnalyzerIntelIE", ("Weights file \"" + parameters_->weightsPath + "\" is empty").c_str());
            *error = QRNCV_FAILURE;
            return;
        }
        auto blob = InferenceEngine::make_shared_blob<std::uint8_t>(
            InferenceEngine::TensorDesc(InferenceEngine::Precision::U8, {weights.size()}, InferenceEngine::Layout::C));
        blob->allocate();
        // The blob gets its own copy because the weights string is local to the constructor.
        // allocate must come first, as it provides the memory written here.
        std::memcpy(blob->buffer(), weights.data(), weights.size());
        m_ie.SetConfig({{"VPU_AB_LOAD_MODEL_OPTIMIZE", "NO"}}, "");
        network_ = m_ie.ReadNetwork(text, blob);
        // AsyncInfer submits one frame per request and decodes with a batch size of 1, so the
        // network is fixed to the same size.
        network_.setBatchSize(1);
        auto inputs = network_.getInputsInfo();
        auto outputs = network_.getOutputsInfo();
        if (!inputs.empty()) {
            // Must agree with packedPlanes, which supplies unsigned bytes plane after plane;
            // another precision or layout would make the engine misread them. Precisions and
            // layout have to be set before LoadNetwork compiles the network.
            inputs.begin()->second->setPrecision(InferenceEngine::Precision::U8);
            inputs.begin()->second->setLayout(InferenceEngine::Layout::NCHW);
        }
        // The decoders read output blobs as float, so the first output is requested in that type.
        if (!outputs.empty())
            outputs.begin()->second->setPrecision(InferenceEngine::Precision::FP32);
        if (T == QRNCV_POSE_ESTIMATOR) {
            // The value is not used; std::get throws std::bad_variant_access if the model does not
            // carry pose parameters, which stops a wrong model before it is reshaped.
            std::get<QrnCv::PoseNetworkParams>(model_->networkParams);
            auto shapes = network_.getInputShapes();
            auto first = *shapes.begin();
            // In NCHW order index 2 is the height and 3 the width, so an input 120 wide and 64
            // high gives a shape ending in 64, 120. Batch and channels keep their values, and at
            // throws if the shape has fewer than four dimensions.
            first.second.at(2) = static_cast<std::size_t>(inputHeight_);
            first.second.at(3) = static_cast<std::size_t>(inputWidth_);
            network_.reshape({first});
        }
        std::lock_guard<std::mutex> guard(loadLock);
        executable_ = m_ie.LoadNetwork(network_, device, {});
    }
    initNetwork();
}

// Last step of construction: it needs a loaded executable_ and fills in what AsyncInfer and its
// callbacks read later.
template <int T> void CAnalyzerIntelIE<T>::initNetwork() {
    inputs_ = executable_.GetInputsInfo();
    state_->outputs = executable_.GetOutputsInfo();
    {
        std::lock_guard<std::mutex> guard(loadLock);
        startupRequest_ = executable_.CreateInferRequest();
    }
    if (inputs_.empty())
        throw std::runtime_error("The network has no input");
    // Frames are fed to the first input in the map's order; further inputs are not filled by this
    // class.
    inputName_ = inputs_.begin()->first;
}

template <int T> CAnalyzerIntelIE<T>::~CAnalyzerIntelIE() {
    // Requests in flight keep the request state; their completions may come later.
    std::lock_guard<std::mutex> guard(state_->mapLock);
    for (auto it = state_->requests.begin(); it != state_->requests.end();)
        it = it->second.completed ? state_->requests.erase(it) : std::next(it);
}

// Does nothing without a logger or when the logger's level is above ERROR, so callers need not
// check either.
template <int T> void CAnalyzerIntelIE<T>::logError(const char* function, const char* text) const {
    if (logger_ && logger_->GetLogLevel() <= QRN8::LOG_LEVEL_ERROR)
        logger_->Log(QRN8::LOG_LEVEL_ERROR, kSource, __LINE__, function, text);
}

template <int T>
std::shared_ptr<IChannelState>
CAnalyzerIntelIE<T>::CreateChannelState(unsigned maxQueueLength, QRN8::Statistics::ISink* sink,
                                        std::chrono::milliseconds period, StatTags tags) {
    return std::make_shared<GenericChannelState>(maxQueueLength, sink, period, tags);
}

// Resizes to the network's input size and then changes the pixel format if the model asks for one
// of two. The result may be the caller's frame or a new one, so the caller must compare pointers
// before deleting it.
template <int T>
QrnCv::IVideoFrame* CAnalyzerIntelIE<T>::Preprocess(QrnCv::IVideoFrame* frame, PreprocessContext& context) {
    // Fetched on each call and not stored, so a converter installed after construction is still
    // picked up.
    QrnCv::IVideoConverter* converter = QrnCv::HardwareWrapper::getVideoConverter();
    if (!resize_)
        throw std::bad_function_call();
    QrnCv::IVideoFrame* sized = resize_(frame, cv::Size(inputWidth_, inputHeight_), context, converter);
    QrnCv::SVideoFormatDescriptor target;
    if (inputPixelFormat_ == static_cast<std::int32_t>(QrnCv::PixelFormat::RGB))
        target = QrnCv::NVideoFormats::TVideoFormatTraits<'G', 'R', 'E', 'Y'>::desc();
    else if (inputPixelFormat_ == static_cast<std::int32_t>(QrnCv::PixelFormat::NV12))
        target = QrnCv::NVideoFormats::TVideoFormatTraits<'B', 'G', 'R', 'P'>::desc();
    else
        return sized;
    QrnCv::IVideoFrame* converted = nullptr;
    try {
        converted = converter->ChangeFormat(target, sized);
    } catch (...) {
        // If the format change throws, the resized frame would have no owner; it is deleted unless
        // it is the caller's own.
        if (sized != frame)
            delete sized;
        throw;
    }
    // A null result or the same pointer means no new frame was made, and the resized one is
    // returned. Otherwise the intermediate frame has served its purpose and is deleted here.
    if (converted && converted != sized) {
        if (sized != frame)
            delete sized;
        return converted;
    }
    return sized;
}

// Reports a wrong batch size or a missing request through a ready failed future, while errors in
// preprocessing or starting are thrown. Once the request has started, decoding errors arrive
// through the returned future.
template <int T>
AnalyzerFuture<T> CAnalyzerIntelIE<T>::AsyncInfer(QrnCv::IVideoFrame* frame, InferenceCounter counter) {
    if (batchSize_ != 1) {
        logError("AsyncInfer", "For async inference batch size of 1 is expected.");
        return failedFuture<T>();
    }
    std::shared_ptr<InferenceEngine::InferRequest> request;
    {
        std::lock_guard<std::mutex> guard(requestLock_);
        request = executable_.CreateInferRequestPtr();
    }
    if (!request) {
        logError("AsyncInfer", "Doesnt create  inferRequestPtr");
        return failedFuture<T>();
    }
    const std::string key = QrnCv::Utils::ConvertUuidToString(QrnCv::Utils::GenerateUuid());
    {
        std::lock_guard<std::mutex> guard(state_->mapLock);
        // Listed before the start, because the completion may run at once on another thread and
        // looks for this key to mark the entry.
        state_->requests[key] = SAsyncRequest{request, false};
    }
    // A promise can only be moved. Holding it behind a shared pointer keeps the callback that
    // captures it copyable.
    struct MovableContext {
        InferenceCounter counter;
        boost::promise<AnalyzerResult<T>> promise;
    };
    QrnCv::IVideoFrame* fed = nullptr;
    try {
        PreprocessContext context;
        fed = Preprocess(frame, context);
        // These are the sizes of the original frame, not of the resized one, so that results can
        // be related to the picture the caller passed in.
        context.frameWidths.push_back(static_cast<std::int32_t>(frame->GetWidth()));
        context.frameHeights.push_back(static_cast<std::int32_t>(frame->GetHeight()));
        auto moving = std::make_shared<MovableContext>();
        moving->counter = std::move(counter);
        // Taken before the callback is handed over, while no other thread can touch the promise.
        auto future = moving->promise.get_future();
        // Captures the shared state and copies of the key and context, but not this, since the
        // analyzer may be destroyed before the completion runs.
        request->SetCompletionCallback([state = state_, moving, key, context](InferenceEngine::InferRequest done,
                                                                              InferenceEngine::StatusCode status) {
            using Result = typename AnalyzerTraits<T>::ResultType;
            bool ok = false;
            Result result{};
            if (status == InferenceEngine::OK) {
                try {
                    auto results = ProcessIntelIEOutput<T>(state->outputs, done, 1, context, state->model);
                    // An empty list counts as a failure. The detection decoder therefore returns
                    // one empty list when it finds nothing.
                    if (!results.empty()) {
                        result = std::move(results.front());
                        ok = true;
                    }
                } catch (const std::exception&) {
                    ok = false;
                }
            }
            if (ok) {
                // The counter is settled before the promise, so whoever wakes on the future
                // already sees the success counted.
                moving->counter.template OnInferenceSucceeded<GenericChannelState>();
                moving->promise.set_value({QRNCV_OK, std::move(result)});
            } else {
                // Settled as a failure before the caller sees the result.
                moving->counter = InferenceCounter();
                moving->promise.set_value({QRNCV_FAILURE, Result{}});
            }
            std::lock_guard<std::mutex> guard(state->mapLock);
            auto entry = state->requests.find(key);
            if (entry != state->requests.end())
                entry->second.completed = true;
        });
        std::vector<unsigned char> buffer;
        const auto planes = packedPlanes(fed, buffer);
        InferenceEngine::AbCustomInferenceData input{planes.first, static_cast<std::int32_t>(planes.second)};
        request->StartAsyncEx(inputName_, &input);
        {
            std::lock_guard<std::mutex> guard(state_->mapLock);
            // Sweeps out requests that have finished by now, so the map does not grow with the
            // number of frames served. Entries still running stay listed and keep their request
            // alive.
            for (auto it = state_->requests.begin(); it != state_->requests.end();)
                it = it->second.completed ? state_->requests.erase(it) : std::next(it);
        }
        // Deletes the frame if Preprocess made it; the caller's own frame stays with the caller.
        if (fed != frame)
            delete fed;
        return future;
    } catch (...) {
        if (fed && fed != frame)
            delete fed;
        // Otherwise a failing frame would keep its request for the analyzer's life.
        std::shared_ptr<InferenceEngine::InferRequest> dropped;
        {
            std::lock_guard<std::mutex> guard(state_->mapLock);
            auto entry = state_->requests.find(key);
            if (entry != state_->requests.end()) {
                // Moved out so that the map's reference is dropped after the guard's block has
                // ended and the request is not destroyed under mapLock.
                dropped = std::move(entry->second.request);
                state_->requests.erase(entry);
            }
        }
        throw;
    }
}

// Counts entries that have completed but have not been swept yet, so the number can stay above
// zero after the last completion.
template <int T> std::size_t CAnalyzerIntelIE<T>::pendingRequests() const {
    std::lock_guard<std::mutex> guard(state_->mapLock);
    return state_->requests.size();
}

// The member templates are defined in this source file, so other files can link only against the
// kinds instantiated here.
template class CAnalyzerIntelIE<0>;
template class CAnalyzerIntelIE<1>;
template class CAnalyzerIntelIE<2>;
template class CAnalyzerIntelIE<3>;
template class CAnalyzerIntelIE<4>;

} // namespace InferenceHub

// Picks the instantiation for the requested kind; the numbers must equal the enumerators that the
// template compares T with. The caller owns the object and must check *error as well as the
// pointer, because a constructor that reports failure through *error still yields an object.
extern "C" QRNCV_API InferenceHub::IAnalyzerBase*
CreateAnalyzer(qrncvAnalyzerType type, qrncvError* error, QRN8::ILogger* logger,
               std::shared_ptr<InferenceHub::SSampleAnalyzerParameters> parameters, InferenceHub::ResizeFunction resize,
               const std::shared_ptr<QrnCv::NetModelInfo>& model) {
    using namespace InferenceHub;
    switch (type) {
    case QRNCV_CLASSIFICATION:
        return new CAnalyzerIntelIE<0>(error, logger, parameters, resize, model);
    case QRNCV_SSD_DETECTOR:
        return new CAnalyzerIntelIE<1>(error, logger, parameters, resize, model);
    case QRNCV_SIAMESE:
        return new CAnalyzerIntelIE<2>(error, logger, parameters, resize, model);
    case QRNCV_POSE_ESTIMATOR:
        return new CAnalyzerIntelIE<3>(error, logger, parameters, resize, model);
    case QRNCV_MASK_SEGMENTATION:
        return new CAnalyzerIntelIE<4>(error, logger, parameters, resize, model);
    }
    // Reached for a kind without a case; *error is left as the caller set it.
    return nullptr;
}
