// Start-up, frame loop and shut-down of the camera plug-in host.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include <json/value.h>

#include "host/Tracker.h"

// Process-wide state, visible symbols of the program.
extern std::list<std::unique_ptr<ITracker>> trackers;
extern std::map<std::uint64_t, std::list<TrackerResult>> trackerResults;
// Set means: keep running.
extern std::atomic_flag isStoppedFlag;

// The loop's clock and back-off, replaceable by tests. nowSeconds counts
// seconds of the steady clock, which no setting of the wall clock moves.
struct HostTiming {
    std::function<std::int64_t()> nowSeconds;
    std::function<void()> backOff;
};
HostTiming& Timing();

int HostMain();
bool InitializeCamera();
Json::Value ReadConfiguration();
void LoadDetectors();
void RunTrackers();
void StopCamera();
[[noreturn]] void StopWithError(const std::string& message, int code);
void SignalHandler(int signal);
[[noreturn]] void OnOutOfMemory();

void HandleTrackerException(std::list<std::unique_ptr<ITracker>>::iterator& position, const std::exception& error);
void SendTrackerResults(const std::list<TrackerResult>& results);
void SendRTPMetadata(const Json::Value& document, std::uint64_t timeStamp);
