/*
 * Turns a pose network's heat maps and direction fields into poses in frame coordinates.
 * DecodePoses first cuts off the margin and enlarges every map, then finds the peaks of each heat
 * map. It goes through the limb table in order, scores peak pairs by how well the fields support
 * the line between them, and joins the accepted pairs into skeletons. Weak skeletons are dropped
 * and the rest are scaled to the frame. Peaks are referred to by id throughout, and an id is the
 * peak's index in the list of all peaks.
 */
#include "PoseDecoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "NetModelInfo.h"

namespace InferenceHub {
namespace {

constexpr int kKeyPoints = 18;
// Heat below this counts as zero in findPeaks, so faint noise cannot form a peak.
constexpr float kPeakThreshold = 0.1f;

// a and b are key point indexes, and the two fields are indexes of the maps holding the x and y
// parts of the direction from a to b.
struct Limb {
    int a, b, xField, yField;
};
// The order matters. Each limb's a is key point 1 or the b of an earlier entry, so skeletons grow
// outwards from point 1, and DecodePoses treats entries 0, 17 and 18 specially by position. The
// highest field index, 37, is why at least 38 field maps are required.
const Limb kLimbs[] = {{1, 2, 12, 13},  {1, 5, 20, 21},   {2, 3, 14, 15},  {3, 4, 16, 17},  {5, 6, 22, 23},
                       {6, 7, 24, 25},  {1, 8, 0, 1},     {8, 9, 2, 3},    {9, 10, 4, 5},   {1, 11, 6, 7},
                       {11, 12, 8, 9},  {12, 13, 10, 11}, {1, 0, 28, 29},  {0, 14, 30, 31}, {14, 16, 34, 35},
                       {0, 15, 32, 33}, {15, 17, 36, 37}, {2, 16, 18, 19}, {5, 17, 26, 27}};

struct Peak {
    int id;
    float x, y, score;
};

struct Connection {
    int a, b;
    float score;
};

// ids holds one peak id per key point, -1 where none was found. count and score grow together, so
// score / count is the mean used to drop weak skeletons.
struct Skeleton {
    std::array<int, kKeyPoints> ids;
    int count = 0;
    float score = 0;
    Skeleton() { ids.fill(-1); }
};

// Cuts the tensor into planes, keeps the top left cropWidth x cropHeight part of each and enlarges
// it ratio times. A 46 x 46 plane cropped to 46 x 26 with ratio 4 becomes 184 x 104.
std::vector<cv::Mat> enlargedMaps(const std::vector<float>& data, int width, int height, int count, int cropWidth,
                                  int cropHeight, int ratio) {
    if (data.size() < static_cast<std::size_t>(width) * height * count)
        throw std::invalid_argument("Pose tensor is shorter than its dimensions");
    std::vector<cv::Mat> maps;
    for (int k = 0; k < count; ++k) {
        // Wraps plane k in place, without copying; the const_cast only satisfies the constructor,
        // as the data is just read. resize then writes to a new matrix, so the returned maps do
        // not depend on the tensor.
        const cv::Mat whole(height, width, CV_32F,
                            const_cast<float*>(data.data()) + static_cast<std::size_t>(k) * width * height);
        cv::Mat enlarged;
        cv::resize(whole(cv::Rect(0, 0, cropWidth, cropHeight)), enlarged, cv::Size(), ratio, ratio, cv::INTER_CUBIC);
        maps.push_back(enlarged);
    }
    return maps;
}

std::vector<Peak> findPeaks(const cv::Mat& map, float minDistance, int firstId) {
    // Reading zero outside the map lets a pixel on the border be a peak without special cases.
    auto v = [&map](int x, int y) {
        if (x < 0 || y < 0 || x >= map.cols || y >= map.rows)
            return 0.0f;
        const float value = map.at<float>(y, x);
        return value >= kPeakThreshold ? value : 0.0f;
    };
    std::vector<cv::Point> candidates;
    for (int y = -1; y <= map.rows; ++y)
        for (int x = -1; x <= map.cols; ++x) {
            const float here = v(x, y);
            // The comparison is strict, so two equal neighbours at the top of a plateau yield no
            // peak. Positions outside the map read as 0 and can never win, which keeps every
            // candidate inside it.
            if (here > v(x + 1, y) && here > v(x - 1, y) && here > v(x, y + 1) && here > v(x, y - 1))
                candidates.emplace_back(x, y);
        }
    // Left to right order decides who survives: a kept candidate suppresses later ones closer than
    // minDistance, whatever their scores. With distance 6 on one row, 10 removes 13, and 18 stays
    // because the suppressed 13 removes nothing.
    std::sort(candidates.begin(), candidates.end(), [](const cv::Point& l, const cv::Point& r) { return l.x < r.x; });
    std::vector<bool> suppressed(candidates.size(), false);
    std::vector<Peak> peaks;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (suppressed[i])
            continue;
        for (std::size_t j = i + 1; j < candidates.size(); ++j) {
            const double dx = candidates[i].x - candidates[j].x, dy = candidates[i].y - candidates[j].y;
            if (std::sqrt(dx * dx + dy * dy) < minDistance)
                suppressed[j] = true;
        }
        peaks.push_back({firstId + static_cast<int>(peaks.size()), static_cast<float>(candidates[i].x),
                         static_cast<float>(candidates[i].y), map.at<float>(candidates[i].y, candidates[i].x)});
    }
    return peaks;
}

// Reads the nearest pixel; with the default rounding mode halves go to the even one, so 2.5 reads
// 2 and 3.5 reads 4. Outside the field the value is 0.
float fieldAt(const cv::Mat& field, float x, float y) {
    const int col = static_cast<int>(std::nearbyint(x)), row = static_cast<int>(std::nearbyint(y));
    if (col < 0 || row < 0 || col >= field.cols || row >= field.rows)
        return 0.0f;
    return field.at<float>(row, col);
}

} // namespace

std::vector<QrnCvTools::Pose> DecodePoses(const AnalyzerTraits<QRNCV_POSE_ESTIMATOR>::PoseData& result,
                                          const cv::Size& frameSize, const QrnCv::PoseNetworkParams& params) {
    const int ratio = static_cast<int>(params.upsampleRatio);
    const int stride = static_cast<int>(params.Stride);
    // Model data with a zero factor would divide an integer by zero.
    if (ratio < 1 || stride < 1)
        throw std::invalid_argument("Pose decoding needs Stride and upsampleRatio of at least 1");
    const auto& heat = result.secondOutputTensor;
    const auto& pafs = result.firstOutputTensor;
    if (heat.dims.size() < 3 || pafs.dims.size() < 3)
        throw std::invalid_argument("Pose tensors need three dimensions");
    // Both tensors are cut with the heat tensor's width and height; enlargedMaps throws if either
    // holds too little data for that.
    const int width = heat.dims[0], height = heat.dims[1], heatCount = heat.dims[2], pafCount = pafs.dims[2];
    if (width < 1 || height < 1 || heatCount < kKeyPoints || pafCount < 38)
        throw std::invalid_argument("Pose tensors are too small");
    // The margin is the padded part at the right or bottom of the network input. Width 46 with
    // fraction 0.25 gives 11.5, rounded to 12, and leaves 34 columns.
    const int cropWidth = width - static_cast<int>(std::round(static_cast<float>(width) * result.marginFractionX));
    const int cropHeight = height - static_cast<int>(std::round(static_cast<float>(height) * result.marginFractionY));
    if (cropWidth < 1 || cropHeight < 1)
        return {};
    const auto heatMaps = enlargedMaps(heat.data, width, height, heatCount, cropWidth, cropHeight, ratio);
    const auto fields = enlargedMaps(pafs.data, width, height, pafCount, cropWidth, cropHeight, ratio);

    std::vector<std::vector<Peak>> peaksOf;
    std::vector<Peak> all;
    for (const auto& map : heatMaps) {
        // Starting the ids at all.size() makes each peak's id its index in all, on which the later
        // all[id] lookups rely.
        peaksOf.push_back(findPeaks(map, params.minPeaksDistance, static_cast<int>(all.size())));
        all.insert(all.end(), peaksOf.back().begin(), peaksOf.back().end());
    }

    std::vector<Skeleton> skeletons;
    const int rows = fields[0].rows;
    for (int limbIndex = 0; limbIndex < static_cast<int>(std::size(kLimbs)); ++limbIndex) {
        const Limb& limb = kLimbs[limbIndex];
        const auto& as = peaksOf[limb.a];
        const auto& bs = peaksOf[limb.b];
        if (as.empty() && bs.empty())
            continue;
        // With only one end seen there is nothing to connect, but each of its peaks not yet in a
        // skeleton starts one of a single point, which a later limb may extend.
        if (as.empty() || bs.empty()) {
            const int point = as.empty() ? limb.b : limb.a;
            for (const auto& peak : as.empty() ? bs : as) {
                const bool taken = std::any_of(skeletons.begin(), skeletons.end(),
                                               [&](const Skeleton& s) { return s.ids[point] == peak.id; });
                if (!taken) {
                    Skeleton s;
                    s.ids[point] = peak.id;
                    s.count = 1;
                    s.score = peak.score;
                    skeletons.push_back(s);
                }
            }
            continue;
        }
        const cv::Mat& xField = fields[limb.xField];
        const cv::Mat& yField = fields[limb.yField];
        struct Candidate {
            std::size_t a, b;
            float score;
        };
        std::vector<Candidate> candidates;
        for (std::size_t i = 0; i < as.size(); ++i)
            for (std::size_t j = 0; j < bs.size(); ++j) {
                const float dx = bs[j].x - as[i].x, dy = bs[j].y - as[i].y;
                const double norm = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
                // Two peaks on the same spot have no direction, and the division below would be by
                // zero.
                if (norm == 0)
                    continue;
                const auto ux = static_cast<float>(dx / norm), uy = static_cast<float>(dy / norm);
                const float mx = (as[i].x + bs[j].x) * 0.5f, my = (as[i].y + bs[j].y) * 0.5f;
                if (ux * fieldAt(xField, mx, my) + uy * fieldAt(yField, mx, my) <= -100)
                    continue;
                // Nine steps give ten samples, the first on peak a and the last on peak b.
                const float stepX = dx / 9, stepY = dy / 9;
                int n = 0;
                float sum = 0;
                for (int k = 0; k < 10; ++k) {
                    const float px = as[i].x + k * stepX, py = as[i].y + k * stepY;
                    const float s = std::fabs(ux * fieldAt(xField, px, py) + uy * fieldAt(yField, px, py));
                    if (s > params.midPointsScoreThreshold) {
                        ++n;
                        sum += s;
                    }
                }
                if (n == 0)
                    continue;
                const float mean = sum / n;
                // Limbs longer than about a quarter of the map height lose score. With 184 rows
                // the limit is 46: a length of 92 gives 0.5 - 1 = -0.5, while one of 40 gives a
                // positive value that is capped at 0.
                const double penalty = std::min((rows / 2) * 0.5 / norm - 1, 0.0);
                const auto score = static_cast<float>(penalty + mean);
                const auto found = static_cast<float>(n / 10);
                if (score > 0 && found > params.foundMidPointsRatioThreshold)
                    candidates.push_back({i, j, score});
            }
        std::sort(candidates.begin(), candidates.end(),
                  [](const Candidate& l, const Candidate& r) { return l.score > r.score; });
        std::vector<bool> usedA(as.size(), false), usedB(bs.size(), false);
        std::vector<Connection> connections;
        const std::size_t most = std::min(as.size(), bs.size());
        // Best first, each peak used once: with a0-b0 at 0.9, a0-b1 at 0.8 and a1-b1 at 0.5, the
        // second is skipped because a0 is taken, and the third is accepted.
        for (const auto& c : candidates) {
            if (connections.size() >= most)
                break;
            if (usedA[c.a] || usedB[c.b])
                continue;
            connections.push_back({as[c.a].id, bs[c.b].id, c.score});
            usedA[c.a] = usedB[c.b] = true;
        }
        if (connections.empty())
            continue;
        auto fresh = [&](const Connection& c) {
            Skeleton s;
            s.ids[limb.a] = c.a;
            s.ids[limb.b] = c.b;
            s.count = 2;
            s.score = all[c.a].score + all[c.b].score + c.score;
            return s;
        };
        if (limbIndex == 0) {
            skeletons.clear();
            for (const auto& c : connections)
                skeletons.push_back(fresh(c));
        } else if (limbIndex == 17 || limbIndex == 18) {
            // These two limbs link points that other limbs also reach, so they only fill an end
            // that is still missing and leave count and score as they are.
            for (const auto& c : connections)
                for (auto& s : skeletons) {
                    if (s.ids[limb.a] == c.a && s.ids[limb.b] == -1)
                        s.ids[limb.b] = c.b;
                    else if (s.ids[limb.b] == c.b && s.ids[limb.a] == -1)
                        s.ids[limb.a] = c.a;
                }
        } else {
            // A connection extends the skeletons that already hold its a peak, adding the new
            // point's score and its own. If none does, it starts a skeleton of two points.
            for (const auto& c : connections) {
                bool matched = false;
                for (auto& s : skeletons)
                    if (s.ids[limb.a] == c.a) {
                        s.ids[limb.b] = c.b;
                        ++s.count;
                        s.score += all[c.b].score + c.score;
                        matched = true;
                    }
                if (!matched)
                    skeletons.push_back(fresh(c));
            }
        }
    }

    // Size in network input pixels of the cropped area. With stride 8 and ratio 4, 184 columns
    // stand for 368 pixels, so in a frame 1472 wide sx is 4 and a peak at x = 100 lands at 100.5 *
    // 2 * 4 = 804.
    const int fullWidth = heatMaps[0].cols * stride / ratio;
    const int fullHeight = heatMaps[0].rows * stride / ratio;
    const float sx = static_cast<float>(frameSize.width) / fullWidth;
    const float sy = static_cast<float>(frameSize.height) / fullHeight;
    const auto f = static_cast<float>(stride / ratio);
    const int leastPoints = static_cast<int>(params.minPeaksDistance);
    std::vector<QrnCvTools::Pose> poses;
    for (const auto& s : skeletons) {
        // Every skeleton starts with a count of 1 or 2, so the division is never by zero.
        if (s.count < leastPoints || s.score / s.count < params.minSubsetScore)
            continue;
        QrnCvTools::Pose pose;
        for (int k = 0; k < kKeyPoints; ++k) {
            if (s.ids[k] == -1)
                continue;
            // Half a pixel moves the point from the pixel's corner to its centre before scaling.
            // Key points without a peak were skipped above and keep the value a new Pose gives
            // them.
            const float x = all[s.ids[k]].x + 0.5f, y = all[s.ids[k]].y + 0.5f;
            pose.keypoints[k] = {x * f * sx, f * y * sy};
        }
        poses.push_back(std::move(pose));
    }
    return poses;
}

} // namespace InferenceHub
