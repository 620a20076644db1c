// The run state of a polled detector and the switch-on of its camera event at
// Start (the tamper detector's E2, the audio detector's E8). Started reaches
// the host only once the camera took the switch-on; a refused or failed one is
// the Start's Failed (its translated code: 256 for a 500, 265 for a 401) after
// its ERROR line, and the channel is stopped again, so nothing polls. A Start
// while the switch-on is in flight is answered by it; a Stop answers those with
// its Stopped and cancels the request.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AsyncHttp.h"
#include "ReportGuard.h"

namespace Dynacolor {

class Device;

class EventSwitch : public std::enable_shared_from_this<EventSwitch> {
public:
    // Runs on the device's service once the switch-on of a Start still running ended: 0 when the camera took it
    // (after Started was posted), else its failure's code (the channel is stopped again, Failed not yet posted).
    typedef std::function<void(long code)> Ended;

    // The log lines name the detection ("tamper detection") and begin with prefix.
    EventSwitch(Device* device, const char* path, const char* what, const char* prefix);

    // Start, on the host's thread: Started at once while running with no switch-on in flight; otherwise sets
    // running and sends the switch-on on the device's service, or waits for the one in flight.
    void start(QRN8::GDRV::IAsyncDeviceChannelHandler* host, QRN8::IContract* source,
               QRN8::Utility::ReportGuard::Pass reports, Ended ended);
    // Stop or the channel's end, under runLock: the Starts still waiting are answered by the Stop's Stopped.
    void stop();
    // On the device's service, in the Stop's or the destructor's step.
    void cancel();

    // Held while running changes and while a batch is taken, so that every batch taken while running is on the
    // device thread before the Stop's step.
    std::mutex runLock;
    std::atomic<bool> running{false};

private:
    void finish(unsigned start, const boost::system::error_code& error, const std::vector<char>& body,
                const QRN8::http::HttpResponse& response, QRN8::GDRV::IAsyncDeviceChannelHandler* host,
                QRN8::IContract* source, const QRN8::Utility::ReportGuard::Pass& reports, const Ended& ended);

    Device* const device_;
    const char* const path_;
    const std::string what_;
    const std::string prefix_;
    // Under runLock: the Starts the switch-on in flight answers, and the number of the Start that sent it.
    unsigned waitingStarts_ = 0;
    unsigned start_ = 0;
    // On the device's service only.
    QRN8::http::CancellationPtr pending_;
};

} // namespace Dynacolor
