// The time ranges of one recording, track by track: an event search for the recording-history topic, polled every
// half second until the device reports it complete, whose state changes become ranges for the host.
//
// Threading: FindRecordings and CancelSearch come from any thread; everything else runs on the device's I/O
// context. The work there holds the search's state by a shared pointer, so a Destroy before Finished leaves that
// work inert instead of dangling; handler calls and the handler itself are guarded by the state's lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/time.h>
#include <vector>

#include "StorageContracts.h"

class tt__FindEventResult;

namespace OnvifUtil {

class ConnectionPolicyBase;

// One track's "data present" change; ordered by time, one per time.
struct TrackStateChange {
    bool dataPresent;
    std::uint64_t time;
    bool operator<(const TrackStateChange& other) const { return time < other.time; }
};

// The ranges of one track's changes: a change with data opens [time, now], one without data ends the last range.
std::vector<QRN8::GDRV::DateTimeRange> rangesOf(const std::set<TrackStateChange>& changes, std::uint64_t now);

// The xsd:dateTime sent for a framework time stamp: at least 2001-01-01, millisecond precision.
struct timeval searchTime(std::uint64_t stamp);

class RecordingSearch : public QRN8::GDRV::IRecordingSearch {
public:
    RecordingSearch(const std::string& recordingToken, ConnectionPolicyBase& device,
                    std::chrono::milliseconds pollDelay = std::chrono::milliseconds(500));
    ~RecordingSearch() override;
    RecordingSearch(const RecordingSearch&) = delete;
    RecordingSearch& operator=(const RecordingSearch&) = delete;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Destroy() override;
    void FindRecordings(const QRN8::GDRV::DateTimeRange* range, QRN8::GDRV::IRecordingSearchHandler* handler) override;
    void CancelSearch() override;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace OnvifUtil
