// The entry point shared by the libFuzzer target of the camera frame and the
// test that replays its seeds and the inputs once found to crash it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace CameraFuzz {

// A frame over camera memory (width, height and pixels from the input), then crops inside it, crops of crops,
// clones, pixels and the camera's resize, as a detector reads a frame.
void frame(const std::uint8_t* data, std::size_t size);

} // namespace CameraFuzz
