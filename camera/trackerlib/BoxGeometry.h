// Frame-normalised boxes (x, y, w, h; the frame spans 0 to 1) and the two
// routines the tracks and the collection share: clipping and grouping.
#pragma once

#include <cstdint>
#include <vector>

namespace CortiqTracker {

struct Box {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
};

void ClipToFrame(Box& box);

// Greedy suppression by score: the index of every group's highest-scoring box
// whose group has at least minGroupSize other members and minScoreSum in all.
std::vector<std::int32_t> GroupBoxes(const std::vector<Box>& boxes, const std::vector<float>& labels,
                                     const std::vector<float>& scores, std::int32_t minGroupSize,
                                     float overlapThreshold, float minScoreSum);

} // namespace CortiqTracker
