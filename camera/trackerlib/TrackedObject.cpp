/*
 * Follows one object through its detections: where it is, how fast it moves, whether it should be
 * shown and whether it has been lost. Update takes each new detection, refreshes the histories,
 * velocity and mean vector, and decides visibility from them. GetPosition extends the last box
 * along the velocity, and the border, overlap and lost checks build on that estimate. Filter
 * results arrive separately through AddFilterResult, which combines its vote with the visibility
 * Update last set.
 */
#include "trackerlib/TrackedObject.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "ILogger.h"

namespace CortiqTracker {

namespace {

// Time differences are taken unsigned, as the histories have always done.
std::uint64_t Elapsed(std::int64_t later, std::int64_t earlier) {
    // If earlier lies after later, the result wraps: Elapsed(100, 140) is 2^64 - 40, which the
    // callers see as a very long time.
    return static_cast<std::uint64_t>(later) - static_cast<std::uint64_t>(earlier);
}

} // namespace

SObject::SObject(std::int32_t id_, const Box& box, const std::vector<float>& vector, std::int32_t label_,
                 std::int64_t timestamp, QRN8::ILogger* logger_, std::int32_t numOfFramesToAppear_,
                 bool hideStillObjects_, bool trackLongStillObjectsOnly_, float score, float trackRetentionTime_)
    : id(id_), trackRetentionTime(trackRetentionTime_), lastUpdateTime(timestamp), creationTime(timestamp),
      numOfFramesToAppear(numOfFramesToAppear_), times(10), scores(10), label(label_), meanVector(vector),
      sumVector(vector), firstVector(vector), vectorCount(1), logger(logger_), positions(10), samples(3),
      stillSoFar(hideStillObjects_), longStillReached(!trackLongStillObjectsOnly_), hideStillObjects(hideStillObjects_),
      trackLongStillObjectsOnly(trackLongStillObjectsOnly_), numOfPositions(1), firstBox(box), lastBox(box),
      lastSampleTime(timestamp), filterScores(10), filterLabels(10) {
    // The first detection fills one slot of each history, so the first Update already has two
    // positions to take a velocity from. visible stays false until that Update.
    times.push_back(timestamp);
    scores.push_back(score);
    positions.push_back(box);
    samples.push_back(box);
}

void SObject::Update(const Box& box, std::int64_t t, const std::vector<float>& vector, float score) {
    predicted = false;
    lastUpdateTime = t;
    lastBox = box;
    scores.push_back(score);
    positions.push_back(box);
    times.push_back(t);
    // The history holds 10 entries, so this count stops at 10. With numOfFramesToAppear above 10 a
    // track can become visible just by the age rule below.
    numOfPositions = static_cast<std::int32_t>(scores.size());
    if (numOfPositions < 2)
        return;

    // Velocity is the shift of the box centre in frame widths or heights per millisecond: from
    // 0.40 to 0.44 in 40 ms is 0.001. Two detections with the same time give 0 instead of a
    // division by zero.
    const std::uint64_t dt = Elapsed(times[times.size() - 1], times[times.size() - 2]);
    double vx = 0, vy = 0;
    if (dt != 0) {
        const Box& newest = positions[positions.size() - 1];
        const Box& previous = positions[positions.size() - 2];
        vx = ((newest.x + newest.w / 2) - (previous.x + previous.w / 2)) / static_cast<double>(dt);
        vy = ((newest.y + newest.h / 2) - (previous.y + previous.h / 2)) / static_cast<double>(dt);
    }
    // The second position has no earlier velocity to blend with. Later ones keep 0.8 of the old
    // value: old 0.002 and new 0.001 give 0.0018.
    if (numOfPositions == 2) {
        velocityX = vx;
        velocityY = vy;
    } else {
        velocityX = vx * (1 - velocitySmoothing) + velocitySmoothing * velocityX;
        velocityY = vy * (1 - velocitySmoothing) + velocitySmoothing * velocityY;
    }

    vectorCount += 1;
    // Bounded by the shortest of the three lengths, so a track that began with an empty vector
    // keeps an empty mean.
    for (std::size_t i = 0; i < descriptorLength && i < vector.size() && i < sumVector.size(); ++i) {
        sumVector[i] += vector[i];
        meanVector[i] = sumVector[i] / vectorCount;
    }

    // Samples lie at least 2000 ms apart, so the three that fill the buffer span 4 seconds or
    // more.
    if (Elapsed(t, lastSampleTime) >= 2000) {
        lastSampleTime = t;
        samples.push_back(lastBox);
    }

    // Both flags flip one way. Once the object has moved, or has stood long enough, the matching
    // test is settled for the rest of the track.
    if ((stillSoFar || !longStillReached) && numOfPositions >= numOfFramesToAppear) {
        std::vector<Box> boxes;
        if (hideStillObjects) {
            const std::size_t newest = static_cast<std::size_t>(std::max(numOfFramesToAppear, 0));
            const std::size_t first = positions.size() > newest ? positions.size() - newest : 0;
            boxes.assign(positions.begin() + first, positions.end());
            boxes.push_back(firstBox);
        }
        if (trackLongStillObjectsOnly && samples.full())
            boxes.assign(samples.begin(), samples.end());
        const std::vector<float> ones(boxes.size(), 1.0f);
        const std::size_t groups = GroupBoxes(boxes, ones, ones, 0, stillOverlap, 0).size();
        // With numOfFramesToAppear at 6 there are 7 boxes, the last 6 and the first one, and half
        // is 4. The object counts as moved when they fall into 4 or more groups and its speed
        // exceeds 1e-5 on one axis.
        const std::size_t half = (boxes.size() + 1) / 2;
        if (hideStillObjects && groups >= half && std::max(std::fabs(velocityX), std::fabs(velocityY)) > 1e-5)
            stillSoFar = false;
        if (trackLongStillObjectsOnly && groups == 1)
            longStillReached = true;
    }

    // Few detections are enough once the track is old: with 6 frames asked for, 3 detections show
    // it at an age of 1200 ms but not at 400 ms.
    if (numOfPositions < numOfFramesToAppear &&
        !(numOfPositions >= minEarlyPositions &&
          Elapsed(t, creationTime) > static_cast<std::uint64_t>(earlyAppearanceAge)))
        visible = false;
    else if (hideStillObjects && stillSoFar)
        visible = false;
    else
        visible = !trackLongStillObjectsOnly || longStillReached;
}

// Also writes predicted, so IsNearBorder, OverlapArea and GetState, which call it, change that
// flag as well. Without positions, result is left as it was.
void SObject::GetPosition(Box& result, std::int64_t t) {
    if (numOfPositions == 0) {
        if (logger && logger->GetLogLevel() <= 0)
            logger->Log(0, __FILE__, __LINE__, "GetPosition", "#SObject: numOfPositions less than 1");
        return;
    }
    result = positions.back();
    ClipToFrame(result);
    predicted = false;
    if (numOfPositions >= 2 && !trackLongStillObjectsOnly) {
        // t should not lie before the last detection, as the difference would wrap. With x at 0.30
        // and a velocity of 0.001, 50 ms later x is 0.35; the box is clipped to the frame again
        // after the shift.
        const double dt = static_cast<double>(Elapsed(t, times.back()));
        if (dt >= 1e-10) {
            result.x += dt * velocityX;
            result.y += dt * velocityY;
            ClipToFrame(result);
            predicted = true;
        }
    }
}

bool SObject::IsNearBorder(std::int64_t t) {
    Box p;
    GetPosition(p, t);
    const double m = borderMargin;
    return p.y + p.h > 1 - m || p.y < m || p.x + p.w > 1 - m || p.x < m;
}

double SObject::OverlapArea(const Box& box, std::int64_t t) {
    Box p;
    GetPosition(p, t);
    // The shared area itself, not a ratio: two 0.4 x 0.4 boxes offset by 0.3 on both axes share
    // 0.1 x 0.1 = 0.01. Boxes that merely touch give 0.
    const double iw = std::min(p.x + p.w, box.x + box.w) - std::max(p.x, box.x);
    const double ih = std::min(p.y + p.h, box.y + box.h) - std::max(p.y, box.y);
    return iw > 0 && ih > 0 ? iw * ih : 0.0;
}

std::int32_t SObject::GetState(std::int64_t t) {
    // Needs at least one stored time. With a retention of 0.7 the track is lost after more than
    // 700 ms without a detection, or 350 ms near the border.
    const std::uint64_t age = Elapsed(t, times.back());
    const float limit = trackRetentionTime * (IsNearBorder(t) ? 500.0f : 1000.0f);
    return static_cast<float>(age) > limit ? 2 : 0;
}

void SObject::MarkGone() {
    gone = true;
    reported = false;
    visible = false;
}

bool SObject::IsFilterCheckDue(std::int64_t t) const {
    if (filterPending)
        return false;
    // Checks thin out as results come in: 0.5 s apart up to 2 results, 1 s up to 4, 2 s up to 9,
    // then 3 s.
    const double wait = filterChecks <= 2 ? 0.5 : filterChecks <= 4 ? 1.0 : filterChecks <= 9 ? 2.0 : 3.0;
    return static_cast<double>(Elapsed(t, lastFilterTime)) / 1000 >= wait;
}

// Groups the last 10 results by class and picks the class with the highest mean score, not the
// most votes. Three results of 0.9 for class 1 and one of 0.95 for class 2 choose class 2, whose
// single vote then leaves reported false. On equal means the lower class number stays.
void SObject::AddFilterResult(std::int32_t filterClass, std::int64_t t, float score) {
    lastFilterTime = t;
    filterChecks += 1;
    filterScores.push_back(score);
    filterLabels.push_back(filterClass);
    std::map<std::int32_t, std::pair<int, double>> votes;
    for (std::size_t i = 0; i < filterLabels.size(); ++i) {
        auto& vote = votes[filterLabels[i]];
        vote.first += 1;
        vote.second += filterScores[i];
    }
    std::int32_t best = 0;
    int bestCount = 0;
    double bestMean = 0;
    for (const auto& [candidate, vote] : votes) {
        const double mean = vote.second / vote.first;
        if (mean > bestMean) {
            best = candidate;
            bestCount = vote.first;
            bestMean = mean;
        }
    }
    filterLabel = best;
    // Copies visible as it is now; a later change in Update reaches reported with the next filter
    // result.
    reported = bestCount >= 3 && bestMean > 0.8 ? visible : false;
}

} // namespace CortiqTracker
