// Decoding of a completed request's output blobs into the result of each
// analyzer kind. Over any request type with GetBlob(name), so that tests can
// feed built blobs.
#pragma once

#include <stdexcept>
#include <vector>

#include "AnalyzerContract.h"
#include "InferenceEngineApi.h"

namespace InferenceHub {
namespace detail {

// Reads the blob's memory as float without converting it, so the output must have been produced as
// FP32. The pointer borrows from the blob and must not outlive it.
inline const float* floats(const InferenceEngine::Blob::Ptr& blob) {
    return static_cast<const float*>(blob->cbuffer());
}

// Reversing puts the fastest-running dimension first: {1, 38, 8, 15} becomes {15, 8, 38, 1}.
inline std::vector<std::int32_t> dimsOf(const InferenceEngine::Blob::Ptr& blob, bool reversed) {
    const auto& dims = blob->getTensorDesc().getDims();
    std::vector<std::int32_t> result(dims.begin(), dims.end());
    if (reversed)
        std::reverse(result.begin(), result.end());
    return result;
}

// Picks an output by its position in the map's order and throws if there are too few, where
// advancing the iterator past the end would be undefined.
inline const std::string& outputName(const InferenceEngine::ConstOutputsDataMap& outputs, std::size_t index) {
    if (outputs.size() <= index)
        throw std::runtime_error("The network has too few outputs");
    return std::next(outputs.begin(), static_cast<std::ptrdiff_t>(index))->first;
}

} // namespace detail

template <int T, class Request>
std::vector<typename AnalyzerTraits<T>::ResultType>
ProcessIntelIEOutput(const InferenceEngine::ConstOutputsDataMap& outputs, Request request, unsigned batchSize,
                     const PreprocessContext& context, const std::shared_ptr<QrnCv::NetModelInfo>&) {
    using Result = typename AnalyzerTraits<T>::ResultType;
    std::vector<Result> results;
    if constexpr (T == QRNCV_CLASSIFICATION || T == QRNCV_SIAMESE) {
        auto blob = request.GetBlob(detail::outputName(outputs, 0));
        const float* data = detail::floats(blob);
        // Splits the blob evenly over the batch: 256 values for a batch of 2 give 128 each. A
        // batch of 0 avoids the division and yields no results.
        const std::size_t per = batchSize ? blob->size() / batchSize : 0;
        for (unsigned i = 0; i < batchSize; ++i)
            results.emplace_back(data + i * per, data + (i + 1) * per);
    } else if constexpr (T == QRNCV_SSD_DETECTOR) {
        const auto& name = detail::outputName(outputs, 0);
        const auto& dims = outputs.at(name)->getTensorDesc().getDims();
        // A detection is the first seven values of a row, so the described shape is checked before
        // rows are read by it.
        if (dims.size() < 4 || dims[3] < 7)
            throw std::runtime_error("Detection output needs rows of at least seven values");
        const std::size_t rows = dims[2], stride = dims[3];
        auto blob = request.GetBlob(name);
        // Guards the reads below against a blob holding fewer values than the description
        // promises.
        if (blob->size() < rows * stride)
            throw std::runtime_error("Detection output is shorter than its description");
        const float* data = detail::floats(blob);
        // Matches no row that gets past the check for a negative id, so the first detection opens
        // a list.
        float previous = -1.0f;
        for (std::size_t r = 0; r < rows; ++r) {
            const float* row = data + r * stride;
            // A negative image id ends the list; rows after it are not read.
            if (row[0] < 0)
                break;
            // Rows are grouped by runs of equal ids: ids 0, 0, 1 give two lists, with two rows and
            // one row. An image without rows gets no list of its own.
            if (row[0] != previous) {
                results.emplace_back();
                previous = row[0];
            }
            results.back().emplace_back(row, row + 7);
        }
        // Finding nothing is a valid answer. Without this entry AsyncInfer would take the empty
        // vector for a failed inference.
        if (results.empty())
            results.emplace_back();
    } else if constexpr (T == QRNCV_POSE_ESTIMATOR) {
        // Needs two outputs, told apart by their order in the map and not by a particular name.
        auto first = request.GetBlob(detail::outputName(outputs, 0));
        auto second = request.GetBlob(detail::outputName(outputs, 1));
        for (unsigned i = 0; i < batchSize; ++i) {
            Result pose;
            pose.marginFractionX = context.marginFractionX;
            pose.marginFractionY = context.marginFractionY;
            // Copies the whole tensor, since the result outlives the request's blob. Pose
            // dimensions are stored reversed, unlike those of the mask below.
            pose.secondOutputTensor = {
                detail::dimsOf(second, true),
                std::vector<float>(detail::floats(second), detail::floats(second) + second->size())};
            pose.firstOutputTensor = {detail::dimsOf(first, true),
                                      std::vector<float>(detail::floats(first), detail::floats(first) + first->size())};
            results.push_back(std::move(pose));
        }
    } else {
        // The remaining kind keeps the dimensions in the blob's own order and returns a single
        // entry whatever the batch size.
        auto blob = request.GetBlob(detail::outputName(outputs, 0));
        results.push_back({detail::dimsOf(blob, false),
                           std::vector<float>(detail::floats(blob), detail::floats(blob) + blob->size())});
    }
    return results;
}

} // namespace InferenceHub
