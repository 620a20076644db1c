// The camera's vision interface: hardware resize, here by OpenCV, into blocks
// the caller gives back.
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <mutex>
#include <set>

#include "CameraHostApi.h"

// Resizes planar BGR images with OpenCV and keeps a set of the result blocks that callers still
// hold. An address enters the set once its resize is done and leaves it when the block is given
// back, so an unknown or already returned address is refused and the count shows what is still
// out. The results of init and deinit come from the fake camera's scenario.
extern "C" int ab_fake_scenario_result(const char* name, const char* key);

namespace {

std::mutex blocksMutex;
std::set<std::uintptr_t> liveBlocks;

} // namespace

extern "C" {

int ab_cv_interface_init() {
    return ab_fake_scenario_result("ab_cv_interface_init", "cvInitResult");
}

int ab_cv_interface_deinit() {
    return ab_fake_scenario_result("ab_cv_interface_deinit", "cvDeinitResult");
}

// Returns 1 for arguments it can't use and 2 when memory runs out; in both cases the result record
// is left untouched.
int ab_cv_api_resize(const AbCvImage* source, AbCvImage* result, const AbCvSize* target) {
    if (!source || !result || !target || !source->pixels || source->format != AB_CV_FORMAT_PLANAR_BGR ||
        source->width <= 0 || source->height <= 0 || target->width <= 0 || target->height <= 0)
        return 1;
    std::size_t sourcePlane = static_cast<std::size_t>(source->width) * source->height;
    std::size_t targetPlane = static_cast<std::size_t>(target->width) * target->height;
    auto* block = static_cast<std::uint8_t*>(std::malloc(3 * targetPlane));
    if (!block)
        return 2;
    auto* pixels = reinterpret_cast<std::uint8_t*>(source->pixels);
    // The planes lie one after another, so each is resized as a one-channel image; at 1280x720 the
    // second starts at byte 921600. The matrices wrap existing memory, and as the target already
    // has the right size and type, OpenCV writes straight into the block.
    for (int plane = 0; plane < 3; ++plane) {
        cv::Mat from(source->height, source->width, CV_8UC1, pixels + plane * sourcePlane);
        cv::Mat to(target->height, target->width, CV_8UC1, block + plane * targetPlane);
        cv::resize(from, to, to.size(), 0, 0, cv::INTER_LINEAR);
    }
    result->pixels = reinterpret_cast<std::uintptr_t>(block);
    result->width = target->width;
    result->height = target->height;
    result->format = AB_CV_FORMAT_PLANAR_BGR;
    std::lock_guard<std::mutex> lock(blocksMutex);
    liveBlocks.insert(result->pixels);
    return 0;
}

int ab_cv_api_response_memory_free(std::uintptr_t* field) {
    if (!field || !*field)
        return 1;
    {
        std::lock_guard<std::mutex> lock(blocksMutex);
        // Erasing under the lock before freeing lets just one of two callers with the same address
        // reach free.
        if (liveBlocks.erase(*field) == 0)
            return 2;
    }
    std::free(reinterpret_cast<void*>(*field));
    *field = 0;
    return 0;
}

int ab_cv_fake_live_blocks() {
    std::lock_guard<std::mutex> lock(blocksMutex);
    return static_cast<int>(liveBlocks.size());
}
}
