// One track of the results collection: short histories of the detections it
// took, a smoothed velocity, the running mean of its appearance vectors, the
// still-object decision and the neural filter's vote.
#pragma once

#include <cstdint>
#include <vector>

#include <boost/circular_buffer.hpp>

#include "trackerlib/BoxGeometry.h"

namespace QRN8 {
struct ILogger;
}

namespace CortiqTracker {

// Upper limit on the vector elements Update averages.
constexpr std::size_t descriptorLength = 512;

// Coordinates are fractions of the frame and times are milliseconds. A default-made object has
// histories of zero capacity, which drop whatever is pushed; a usable track comes from the long
// constructor.
struct SObject {
    // The empty object of a freshly inserted map entry.
    SObject() = default;
    SObject(std::int32_t id, const Box& box, const std::vector<float>& vector, std::int32_t label,
            std::int64_t timestamp, QRN8::ILogger* logger, std::int32_t numOfFramesToAppear, bool hideStillObjects,
            bool trackLongStillObjectsOnly, float score, float trackRetentionTime);

    void Update(const Box& box, std::int64_t t, const std::vector<float>& vector, float score);
    void GetPosition(Box& result, std::int64_t t);
    bool IsNearBorder(std::int64_t t);
    double OverlapArea(const Box& box, std::int64_t t);
    // 0 alive, 2 lost.
    std::int32_t GetState(std::int64_t t);
    void MarkGone();
    bool IsFilterCheckDue(std::int64_t t) const;
    void AddFilterResult(std::int32_t filterClass, std::int64_t t, float score);

    std::int32_t id = 0;
    std::int32_t outputId = -1;
    // In seconds; GetState halves it near the frame border.
    float trackRetentionTime = 0.7f;
    std::int64_t lastUpdateTime = 0;
    std::int64_t creationTime = 0;
    std::int32_t historyLength = 10;
    std::int32_t numOfFramesToAppear = 6;
    std::int32_t minEarlyPositions = 2;
    std::int32_t sampleHistoryLength = 3;
    std::int64_t earlyAppearanceAge = 1000;
    std::int32_t minFilterPositions = 2;
    // times, scores and positions are pushed together, so the same index means the same detection
    // in all three.
    boost::circular_buffer<std::int64_t> times;
    boost::circular_buffer<float> scores;
    std::int32_t label = 0;
    std::vector<float> meanVector;
    // Kept beside meanVector so that each Update can add one vector and divide by vectorCount.
    std::vector<float> sumVector;
    std::vector<float> firstVector;
    float vectorCount = 0;
    QRN8::ILogger* logger = nullptr;
    double borderMargin = 0.01;
    double velocityX = 0;
    double velocityY = 0;
    bool reported = false;
    bool visible = false;
    bool predicted = false;
    bool gone = false;
    boost::circular_buffer<Box> positions;
    boost::circular_buffer<Box> samples;
    // Starts true when hideStillObjects is on: an object counts as still, and stays hidden, until
    // it is seen to move.
    bool stillSoFar = false;
    bool longStillReached = true;
    bool hideStillObjects = false;
    bool trackLongStillObjectsOnly = false;
    std::int32_t numOfPositions = 0;
    // Kept apart because positions forgets the first box after ten detections.
    Box firstBox;
    Box lastBox;
    std::int64_t lastSampleTime = 0;
    // Share of the old velocity in the new one; a higher value reacts more slowly.
    double velocitySmoothing = 0.8;
    float stillOverlap = 0.85f;
    std::int32_t filterChecks = 0;
    // Holds back IsFilterCheckDue while true. The methods here neither set nor clear it, so the
    // code that starts a check has to do both.
    bool filterPending = false;
    std::int64_t lastFilterTime = 0;
    boost::circular_buffer<float> filterScores;
    boost::circular_buffer<std::int32_t> filterLabels;
    std::int32_t filterLabel = 0;
};

} // namespace CortiqTracker
