// Entry points shared by the libFuzzer targets of the Dynacolor readers and the
// test that replays their seeds and the inputs once found to crash them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace DynacolorFuzz {

// The motion stream, cut into reads at sizes the input chooses.
void motion(const std::uint8_t* data, std::size_t size);
// A parameter list or storage list body: the scanners, the time zone, the list's records.
void cgiLists(const std::uint8_t* data, std::size_t size);

} // namespace DynacolorFuzz
