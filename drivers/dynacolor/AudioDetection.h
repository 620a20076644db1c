// The audio-level detector: the camera detects, the channel switches the
// camera's audio event on, writes its two settings and polls the event state
// over CGI, turning the polled state into the two-phase event "audioDetect".
// The timer, the polls and the apply step run on the device's I/O service and
// reach the channel through a shared state, which the destructor detaches:
// a late completion then does nothing.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ReportGuard.h"
#include "VideoAnalyticsBase.h"

namespace QRN8 {
namespace http {
class HttpResponse;
} // namespace http
} // namespace QRN8

namespace Dynacolor {

class Device;

// The state value of an eventdata reply: what follows the first "Triggered=" up to the next ";"; none without one.
bool audioTriggered(const std::vector<char>& body);

class AudioDetection : public QRN8::Utility::VideoAnalyticsBase {
public:
    AudioDetection(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned channel, const char* detectorId,
                   Device* device);
    ~AudioDetection() override;

    void Start() override;
    void Stop() override;
    void ApplySettings(QRN8::IAsyncActionHandler* handler) override;

    // The poll periods: 3 s, and 5 s after a failed wait until a poll succeeds.
    void setPollIntervals(std::chrono::milliseconds normal, std::chrono::milliseconds failing);

private:
    struct State;

    void armPollTimer();
    void onPollTimer(const boost::system::error_code& error);
    void handlePollDetectionStatus(const boost::system::error_code& error, const std::vector<char>& body);
    void doApplySettings();
    QRN8::IContract* self() { return static_cast<QRN8::GDRV::IVideoAnalytics*>(this); }

    Device* device_;
    std::shared_ptr<State> state_;
    QRN8::Utility::ReportGuard reports_;
};

} // namespace Dynacolor
