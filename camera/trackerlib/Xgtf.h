// The ViPER ground-truth writer (internal): the tracks of one video as an XGTF
// file in the working directory, between "header.gtf" and "footer.gtf".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct XgtfBox {
    std::int32_t frame;
    std::int32_t x;
    std::int32_t y;
    std::int32_t width;
    std::int32_t height;
};

// False, with nothing written, for step < 1 or a track without boxes; false when
// a template is missing. videoPath comes back as the file URL written.
bool WriteXgtf(std::string& videoPath, const std::map<std::int32_t, std::vector<XgtfBox>>& tracks,
               std::uint32_t numFrames, std::uint32_t frameWidth, std::uint32_t frameHeight, std::uint32_t frameRate,
               std::int32_t step, const std::map<std::int32_t, std::string>& classNames);
