// The host's remote control of the playback of one recording (a recorder
// channel): every Seek opens a new playback stream from the seek time on, Play
// sends the speed commands to it, Teardown stops it and answers Torndown.
//
// Threading: Play, Seek and Teardown only post to the device thread, where the
// steps run one after another; Step answers on the caller's thread. Posted steps
// hold a weak reference to the playback's state, so a step after Destroy does
// nothing.
#pragma once

#include <memory>
#include <string>

#include "MultimediaFrames.h"
#include "StorageContracts.h"

namespace HikvisionNvr {

class Device;

class RecordingPlayback : public QRN8::GDRV::IRecordingPlayback {
public:
    RecordingPlayback(const std::string& recordingId, Device* device, QRN8::MFF::IMultimediaFrameFactory* factory,
                      QRN8::GDRV::Storage::ITrackIdEnumerator* tracks, QRN8::GDRV::IRecordingPlaybackHandler* handler);
    ~RecordingPlayback() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Destroy() override { delete this; }
    void Teardown() override;
    void Play(double speed, QRN8::IAsyncActionHandler* handler) override;
    void Seek(std::uint64_t time, QRN8::IAsyncActionHandler* handler) override;
    void Step(int frames, QRN8::IAsyncActionHandler* handler) override;

    // The largest speed, the device type's "playbackSpeed"; 0 when absent.
    int maximumSpeed() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace HikvisionNvr
