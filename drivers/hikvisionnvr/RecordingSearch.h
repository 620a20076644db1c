// The search of one recording (a recorder channel): the recorder's files between
// two times, each reported as one range of the track "video_track", then one
// Finished: 0 done, 4 the find failed, 10 an id that names no channel, 12
// cancelled.
//
// Threading: FindRecordings and Cancel come from host threads; every SDK call,
// handler call and wait runs on the device thread. Posted steps hold a weak
// reference to the search's state, so a step after Destroy does nothing (a find
// still open is closed).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "HCNetSDK.h"
#include "StorageContracts.h"

namespace HikvisionNvr {

class Device;

// The recorder's time of a framework time stamp (offset: recorder time minus UTC, in ms), and back; whole seconds.
NET_DVR_TIME toSdkTime(std::uint64_t stamp, std::int32_t offset);
std::uint64_t fromSdkTime(const NET_DVR_TIME& time, std::int32_t offset);

class RecordingSearch : public QRN8::GDRV::IRecordingSearch {
public:
    RecordingSearch(const std::string& recordingId, Device* device,
                    std::chrono::milliseconds pollPeriod = std::chrono::milliseconds(10));
    ~RecordingSearch() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Destroy() override { delete this; }
    void FindRecordings(const QRN8::GDRV::DateTimeRange* range, QRN8::GDRV::IRecordingSearchHandler* handler) override;
    void CancelSearch() override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace HikvisionNvr
