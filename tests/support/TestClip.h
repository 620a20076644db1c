// Media files the tests serve, made by ffmpeg (package ffmpeg) from its test
// pattern: H.264 in 4:2:0 without B-frames, so that delivery order is the
// file's order, and optionally a 440 Hz tone.
#pragma once

#include <string>
#include <vector>

namespace OrlanTest {

struct ClipRecipe {
    std::string size = "320x240";
    int rate = 25;
    double seconds = 2;
    // Frames from one key frame to the next.
    int keyInterval = 25;
    // The tone's sample rate; 0: no audio.
    int toneRate = 0;
    // How the tone is encoded ("-c:a", "pcm_alaw", ...).
    std::vector<std::string> audio;
    // Further output options ("-f", "vob", ...); otherwise the file name's
    // extension chooses the container.
    std::vector<std::string> output;
};

// Writes the clip to path: a copy of the recipe's clip in the build tree's
// clip cache, encoded there the first time; throws std::runtime_error with
// ffmpeg's output when it fails.
void makeClip(const std::string& path, const ClipRecipe& recipe = ClipRecipe());

// The key flags of the file's video packets in file order, as ffprobe lists
// them; throws std::runtime_error when ffprobe fails.
std::vector<bool> clipKeyFlags(const std::string& path);

} // namespace OrlanTest
