// The camera's own tamper detection: the event E2 switched on at Start, its
// state polled every few seconds on the device thread and turned into the
// two-phase event "tamper"; one setting, the minimum event duration. Timer and
// request completions share a state with the detector that the destructor
// cuts, so a late one does nothing.
#pragma once

#include <chrono>

#include <boost/shared_ptr.hpp>

#include "ReportGuard.h"
#include "VideoAnalyticsBase.h"

namespace Dynacolor {

class Device;

struct TamperTiming {
    std::chrono::milliseconds poll{3000};
    std::chrono::milliseconds failedPoll{5000};
};

class TamperDetection : public QRN8::Utility::VideoAnalyticsBase {
public:
    TamperDetection(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned channel, const char* detectorId,
                    Device* device, TamperTiming timing = TamperTiming());
    ~TamperDetection() override;

    void Start() override;
    void Stop() override;
    void ApplySettings(QRN8::IAsyncActionHandler* handler) override;

    struct State;

private:
    boost::shared_ptr<State> state_;
    QRN8::Utility::ReportGuard reports_;
};

} // namespace Dynacolor
