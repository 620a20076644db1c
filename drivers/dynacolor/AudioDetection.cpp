#include "dynacolor/AudioDetection.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include <boost/any.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "AsyncHttp.h"
#include "ErrorCodes.h"
#include "TimeStamp.h"
#include "dynacolor/CgiRequest.h"
#include "dynacolor/Device.h"
#include "dynacolor/EventSwitch.h"
#include "dynacolor/SourceSupport.h"

namespace Dynacolor {

namespace {

const char* const ENABLE_REQUEST = "/cgi-bin/admin/param.cgi?action=update&Event.E8.Enabled=yes";
const char* const STATUS_REQUEST = "/cgi-bin/admin/eventdata.cgi?action=get&group=Audio";
const char* const EVENT_NAME = "audioDetect";

} // namespace

struct AudioDetection::State {
    explicit State(Device* device)
        : timer(device->service()),
          run(std::make_shared<EventSwitch>(device, ENABLE_REQUEST, "audio detection", "Dynacolor")) {}

    std::mutex lock;
    AudioDetection* channel = nullptr;
    boost::asio::steady_timer timer;
    std::shared_ptr<EventSwitch> run;
    std::atomic<int> pollFailing{0};
    // The poll in flight; touched on the device's I/O service only.
    QRN8::http::CancellationPtr pendingPoll;
    std::chrono::milliseconds interval{3000};
    std::chrono::milliseconds failingInterval{5000};
    BatchAnswers answers;
};

namespace {

// Runs step on the channel while it lives, on the device's I/O service.
template <class State, class Step> void withDetector(const std::weak_ptr<State>& weak, Step step) {
    std::shared_ptr<State> state = weak.lock();
    if (!state)
        return;
    std::lock_guard<std::mutex> guard(state->lock);
    if (state->channel)
        step(*state->channel);
}

} // namespace

bool audioTriggered(const std::vector<char>& body) {
    static const std::string KEY = "Triggered=";
    auto start = std::search(body.begin(), body.end(), KEY.begin(), KEY.end());
    if (start == body.end())
        return false;
    start += static_cast<std::ptrdiff_t>(KEY.size());
    auto stop = std::find(start, body.end(), ';');
    return stop != body.end() && std::string(start, stop) == "1";
}

AudioDetection::AudioDetection(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned channel, const char* detectorId,
                               Device* device)
    : VideoAnalyticsBase(handler, channel, detectorId, device, nullptr), device_(device),
      state_(std::make_shared<State>(device)) {
    state_->channel = this;
    if (const QRN8::GDRV::DriverInfo* driver = device->driverInfo()) {
        auto found = driver->detectors.find(detectorId ? detectorId : "");
        if (found != driver->detectors.end())
            params().addPropertySet(found->second.properties);
    }
}

// Batches not yet taken by the device thread, or still waiting for the camera, are answered 9 here: the host frees
// their handlers once the channel is gone.
AudioDetection::~AudioDetection() {
    reports_.close();
    std::vector<QRN8::Utility::BatchAnswer> untaken;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->channel = nullptr;
        untaken = params().takeAll(self());
    }
    {
        std::lock_guard<std::mutex> guard(state_->run->runLock);
        state_->run->stop();
    }
    std::shared_ptr<State> state = state_;
    boost::asio::post(device_->service(), [state] {
        state->timer.cancel();
        state->run->cancel();
        if (state->pendingPoll)
            state->pendingPoll->cancel();
    });
    untaken.clear();
    state->answers.cutAll(QRN8::ERR_INVALID_STATE);
}

void AudioDetection::setPollIntervals(std::chrono::milliseconds normal, std::chrono::milliseconds failing) {
    state_->interval = normal;
    state_->failingInterval = failing;
}

void AudioDetection::Start() {
    std::weak_ptr<State> weak = state_;
    state_->run->start(handler(), self(), reports_.pass(), [weak](long code) {
        std::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        if (code)
            // A batch taken meanwhile is cut as by a Stop.
            state->answers.cutAll(QRN8::ERR_INVALID_STATE);
        else
            withDetector(weak, [](AudioDetection& detector) { detector.armPollTimer(); });
    });
}

void AudioDetection::Stop() {
    std::lock_guard<std::mutex> guard(state_->run->runLock);
    state_->run->stop();
    std::shared_ptr<State> state = state_;
    QRN8::GDRV::IVideoAnalyticsHandler* host = handler();
    QRN8::IContract* source = self();
    boost::asio::post(device_->service(), [state, host, source, reports = reports_.pass()] {
        state->timer.cancel();
        state->run->cancel();
        if (state->pendingPoll)
            state->pendingPoll->cancel();
        state->pendingPoll.reset();
        // Every batch taken while running was sent before this step; one still waiting for its reply is cut.
        state->answers.cutAll(QRN8::ERR_INVALID_STATE);
        // Never after the destructor: the host frees its handler once the channel is destroyed.
        reports.postStopped(host, source);
    });
}

void AudioDetection::armPollTimer() {
    if (!state_->run->running)
        return;
    state_->timer.expires_after(state_->pollFailing.load() == 1 ? state_->failingInterval : state_->interval);
    std::weak_ptr<State> weak = state_;
    state_->timer.async_wait([weak](const boost::system::error_code& error) {
        withDetector(weak, [&](AudioDetection& detector) { detector.onPollTimer(error); });
    });
}

void AudioDetection::onPollTimer(const boost::system::error_code& error) {
    if (!state_->run->running || error == boost::asio::error::operation_aborted)
        return;
    if (error) {
        armPollTimer();
        int fine = 0;
        if (state_->pollFailing.compare_exchange_strong(fine, 1)) {
            factory().RaiseTwoPhaseEvent(EVENT_NAME, false, QRN8::Utility::timeStamp(), "", "");
            if (handler())
                handler()->SignalLost(self(), QRN8::Utility::translateSystemError(error));
        }
        return;
    }
    std::weak_ptr<State> weak = state_;
    state_->pendingPoll = QRN8::http::asyncGetEx(
        device_->getConnectionInfo(), STATUS_REQUEST, device_->service(), 0,
        [weak](const boost::system::error_code& failure, const std::vector<char>& body,
               const QRN8::http::HttpResponse&) {
            withDetector(weak, [&](AudioDetection& detector) { detector.handlePollDetectionStatus(failure, body); });
        },
        nullptr);
}

void AudioDetection::handlePollDetectionStatus(const boost::system::error_code& error, const std::vector<char>& body) {
    if (!state_->run->running)
        return;
    state_->pendingPoll.reset();
    bool active = false;
    if (error || body.empty()) {
        QRN8_LOG_ERROR(logger()) << " Can not read audio detection status.";
    } else {
        active = audioTriggered(body);
        int failing = 1;
        state_->pollFailing.compare_exchange_strong(failing, 0);
    }
    factory().RaiseTwoPhaseEvent(EVENT_NAME, active, QRN8::Utility::timeStamp(), "", "");
    armPollTimer();
}

// A stopped channel refuses a batch at once (9), nothing stored or sent; one taken while running is answered by the
// camera's reply, or 9 by the Stop or the destructor that comes first.
void AudioDetection::ApplySettings(QRN8::IAsyncActionHandler* handler) {
    std::unique_lock<std::mutex> guard(state_->run->runLock);
    SimpleAdjuster::ApplySettings(handler);
    if (!state_->run->running) {
        QRN8::Utility::BatchAnswer batch = params().takeBatch(self());
        guard.unlock();
        batch.finish(QRN8::ERR_INVALID_STATE);
        return;
    }
    std::weak_ptr<State> weak = state_;
    boost::asio::post(device_->service(),
                      [weak] { withDetector(weak, [](AudioDetection& detector) { detector.doApplySettings(); }); });
}

// A blocked batch is answered before it is merged, so nothing of it is stored.
void AudioDetection::doApplySettings() {
    QRN8::Utility::BatchAnswer batch = params().takeBatch(self());
    if (!batch)
        return;
    // Stopped since it was taken: the Stop's step may have passed already.
    if (!state_->run->running) {
        batch.finish(QRN8::ERR_INVALID_STATE);
        return;
    }
    if (processBlockingConfiguration(batch))
        return;
    const StoredBatch before = storeBatch(params(), batch.values());
    UpdateRequest request(FIXED_CGI_ROOT);
    try {
        for (const char* name : {"detectionLevel", "timeInterval"}) {
            auto found = batch.values().find(name);
            if (found == batch.values().end())
                continue;
            const std::string item =
                std::string(name) == "detectionLevel" ? "Audio.A0.DetectionLevel" : "Audio.A0.TimeInterval";
            request.add(item, std::to_string(boost::any_cast<int>(found->second)));
        }
    } catch (const std::exception& error) {
        QRN8_LOG_ERROR(logger()) << " Failed to apply parameters, internal error: " << error.what();
        restoreValues(params(), before);
        batch.finish(QRN8::ERR_INTERNAL);
        return;
    }
    if (request.empty()) {
        batch.finish(QRN8::ERR_OK);
        return;
    }
    // A refusal (500, 401) is a failure too, and whatever the camera did not take (or a Stop cut) is put back, so
    // the same values applied again are sent.
    std::shared_ptr<State> state = state_;
    const BatchAnswers::Ticket ticket = state->answers.hold(std::move(batch));
    state->answers.attach(
        ticket, QRN8::http::asyncGetEx(
                    device_->getConnectionInfo(), request.path(), device_->service(), 0,
                    [state, ticket, before](const boost::system::error_code& error, const std::vector<char>&,
                                            const QRN8::http::HttpResponse&) {
                        const long code = QRN8::Utility::translateSystemError(error);
                        if (code)
                            withDetector(std::weak_ptr<State>(state),
                                         [&](AudioDetection& detector) { restoreValues(detector.params(), before); });
                        state->answers.answer(ticket, code);
                    },
                    nullptr));
}

} // namespace Dynacolor
