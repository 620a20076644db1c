#include "FuzzTargets.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/VideoFrames.h"

namespace CameraFuzz {

namespace {

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t next() { return at < size ? data[at++] : 0; }
    bool done() const { return at >= size; }
};

bool samePixel(const QrnCv::SVideoPixel& a, const QrnCv::SVideoPixel& b) {
    if (a.count != b.count)
        return false;
    for (std::int32_t i = 0; i < a.count; ++i)
        if (a.entries[i].component != b.entries[i].component || a.entries[i].value != b.entries[i].value)
            return false;
    return true;
}

} // namespace

void frame(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    const unsigned width = in.next() % 32 + 1, height = in.next() % 32 + 1;
    std::vector<unsigned char> pixels(3 * width * height);
    for (unsigned char& pixel : pixels)
        pixel = in.next();
    BGRPVideoFrame camera(pixels.data(), 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 40);
    AcceleratedVideoConverter converter;
    // Each step: a rectangle inside the frame in hand (the whole one, or the crop of the step before).
    std::vector<std::unique_ptr<QrnCv::IVideoFrame>> views;
    QrnCv::IVideoFrame* current = &camera;
    while (!in.done()) {
        const std::uint8_t kind = in.next();
        const unsigned w = current->GetWidth(), h = current->GetHeight();
        const unsigned x = in.next() % w, y = in.next() % h;
        const unsigned cropWidth = in.next() % (w - x) + 1, cropHeight = in.next() % (h - y) + 1;
        std::unique_ptr<QrnCv::IVideoFrame> crop(current->Crop(x, y, cropWidth, cropHeight));
        const unsigned px = in.next() % cropWidth, py = in.next() % cropHeight;
        if (!samePixel(crop->GetPixel(px, py), current->GetPixel(x + px, y + py)))
            __builtin_trap();
        std::unique_ptr<QrnCv::IVideoFrame> clone(crop->Clone());
        if (clone->GetWidth() != cropWidth || !samePixel(clone->GetPixel(px, py), crop->GetPixel(px, py)))
            __builtin_trap();
        if (kind & 1) {
            std::unique_ptr<QrnCv::IVideoFrame> scaled(
                converter.Resize(in.next() % 16 + 1, in.next() % 16 + 1, (kind & 2) ? clone.get() : crop.get()));
            scaled->GetPixel(0, 0);
        }
        // Deeper: the next step looks into this crop, which lives while its views do.
        if (kind & 4) {
            views.push_back(std::move(crop));
            current = views.back().get();
        }
    }
    while (!views.empty())
        views.pop_back();
}

} // namespace CameraFuzz
