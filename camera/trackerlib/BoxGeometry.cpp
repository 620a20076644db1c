#include "trackerlib/BoxGeometry.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace CortiqTracker {

void ClipToFrame(Box& box) {
    const double x1 = std::max(box.x, 0.0);
    const double y1 = std::max(box.y, 0.0);
    const double x2 = std::min(box.x + box.w, 1.0);
    const double y2 = std::min(box.y + box.h, 1.0);
    if (x2 - x1 > 0 && y2 - y1 > 0 && (x2 - x1) * (y2 - y1) > 0) {
        box = {x1, y1, x2 - x1, y2 - y1};
        return;
    }
    // Outside the frame or empty: the corner moves in and the far edges are clamped as well, so a box wholly
    // outside has no area on whichever side it left; keeping its size at the left or top edge kept a ghost there.
    const double x = std::clamp(box.x, 0.0, 1.0);
    const double y = std::clamp(box.y, 0.0, 1.0);
    box = {x, y, std::max(std::min(box.x + box.w, 1.0) - x, 0.0), std::max(std::min(box.y + box.h, 1.0) - y, 0.0)};
}

namespace {

double Overlap(const Box& a, const Box& b) {
    const double iw = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
    const double ih = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
    const double intersection = iw > 0 && ih > 0 ? iw * ih : 0.0;
    return intersection / (a.w * a.h + b.w * b.h - intersection);
}

} // namespace

std::vector<std::int32_t> GroupBoxes(const std::vector<Box>& boxes, const std::vector<float>& labels,
                                     const std::vector<float>& scores, std::int32_t minGroupSize,
                                     float overlapThreshold, float minScoreSum) {
    // Equal scores keep insertion order, so the last of them has the highest index.
    std::multimap<float, std::int32_t> remaining;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        remaining.emplace(scores[i], static_cast<std::int32_t>(i));
    std::vector<std::int32_t> groups;
    while (!remaining.empty()) {
        const auto top = std::prev(remaining.end());
        const std::int32_t taken = top->second;
        float sum = top->first;
        std::int32_t count = 0;
        remaining.erase(top);
        for (auto it = remaining.begin(); it != remaining.end();) {
            const std::int32_t other = it->second;
            if (labels[other] == labels[taken] && Overlap(boxes[taken], boxes[other]) > overlapThreshold) {
                ++count;
                sum += it->first;
                it = remaining.erase(it);
            } else {
                ++it;
            }
        }
        if (count >= minGroupSize && sum >= minScoreSum)
            groups.push_back(taken);
    }
    return groups;
}

} // namespace CortiqTracker
