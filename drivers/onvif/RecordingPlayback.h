// One recording of an ONVIF storage device played to the host: GetReplayUri, then an RTSP session under the ONVIF
// replay rules ("Require: onvif-replay", a clock Range, Scale, Rate-Control, Immediate) whose frames carry the
// recording's time from the replay header extension.
//
// Threading: the playback owns one worker thread running its own I/O context; every command is queued there and
// every answer comes from there, except Step (8 at once) and commands after the loop ended (12 at once). Destroy
// without Teardown tears down first; Destroy inside Torndown leaves the join to the process's reaper.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "LoggerHelper.h"
#include "RecordingRecords.h"
#include "StorageContracts.h"

namespace QRN8 {
namespace http {
class HttpHeaders;
} // namespace http
namespace MFF {
struct IMultimediaFrameFactory;
} // namespace MFF
} // namespace QRN8

namespace OnvifUtil {

class ConnectionPolicyBase;

// The device's cached recording of that token, or null.
using RecordingLookup = std::function<boost::shared_ptr<QRN8::Utility::RecordingInfo>(const std::string&)>;

// "Scale" and "Rate-Control" of a PLAY at that speed (not 0).
void addSpeedHeaders(QRN8::http::HttpHeaders& headers, double speed);

class RecordingPlayback : public QRN8::GDRV::IRecordingPlayback, public QRN8::LoggerOwner {
public:
    RecordingPlayback(const std::string& recordingToken, ConnectionPolicyBase& device, RecordingLookup lookup,
                      QRN8::MFF::IMultimediaFrameFactory* factory, QRN8::GDRV::Storage::ITrackIdEnumerator* tracks,
                      QRN8::GDRV::IRecordingPlaybackHandler* handler);
    ~RecordingPlayback() override;
    RecordingPlayback(const RecordingPlayback&) = delete;
    RecordingPlayback& operator=(const RecordingPlayback&) = delete;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Destroy() override;
    void Teardown() override;
    void Play(double speed, QRN8::IAsyncActionHandler* handler) override;
    void Seek(std::uint64_t time, QRN8::IAsyncActionHandler* handler) override;
    void Step(int frames, QRN8::IAsyncActionHandler* handler) override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace OnvifUtil
