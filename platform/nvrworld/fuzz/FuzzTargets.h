// The entry point shared by the libFuzzer target of the SDK stand-in's records
// and the test that replays its seeds and the inputs once found to crash it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace NvrFuzz {

// Texts cut from the input (NUL between them) become a world's configuration records and recording files; the
// SDK calls then read, write back and search them.
void records(const std::uint8_t* data, std::size_t size);

} // namespace NvrFuzz
