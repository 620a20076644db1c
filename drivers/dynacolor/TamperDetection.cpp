/*
 * Switches the camera's tamper event on, polls its state with a timer and raises each reading as a
 * two-phase event. Start hands the enable request to an EventSwitch, whose success arms the timer;
 * each timer expiry sends one request, and its reply arms the timer again. Settings are taken in a
 * step on the device's loop and sent as an update request, with the batch held until the reply.
 * Timer, requests and posted steps own the shared State instead of the detector and reach it
 * through withChannel. Two locks are used: runLock orders Start, Stop and ApplySettings, and
 * State::lock guards the pointer to the detector.
 */
#include "dynacolor/TamperDetection.h"

#include <atomic>
#include <mutex>
#include <vector>

#include <boost/any.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/make_shared.hpp>
#include <boost/optional.hpp>
#include <boost/weak_ptr.hpp>

#include "AsyncHttp.h"
#include "ErrorCodes.h"
#include "TimeStamp.h"
#include "Utility.h"
#include "dynacolor/CgiRequest.h"
#include "dynacolor/Device.h"
#include "dynacolor/EventSwitch.h"
#include "dynacolor/SourceSupport.h"

namespace Dynacolor {

namespace {

const char* const EVENT_NAME = "tamper";
const char* const ENABLE_PATH = "/cgi-bin/admin/param.cgi?action=update&Event.E2.Enabled=yes";
const char* const STATE_PATH = "/cgi-bin/admin/eventdata.cgi?action=get&group=T0";
const char* const DURATION_ITEM = "Tampering.T0.MinDuration";

// "Triggered=" value ";" anywhere in the body; the value must be exactly "1".
bool isTriggered(const std::vector<char>& body) {
    // Only the first occurrence of the key counts. "Triggered=1;" is true; "Triggered=10;" is
    // false because the value has two characters, and "Triggered=1" at the end of the body is
    // false because the semicolon is absent.
    static const std::string key = "Triggered=";
    auto start = std::search(body.begin(), body.end(), key.begin(), key.end());
    if (start == body.end())
        return false;
    start += static_cast<std::ptrdiff_t>(key.size());
    auto stop = std::find(start, body.end(), ';');
    return stop != body.end() && stop - start == 1 && *start == '1';
}

} // namespace

// Everything that may outlive the detector. Completions hold it by shared pointer, so it stays
// valid after the destructor has cleared channel.
struct TamperDetection::State : boost::enable_shared_from_this<TamperDetection::State> {
    State(TamperDetection* owner, Device* device, TamperTiming timing)
        : channel(owner), device(device), timing(timing),
          run(std::make_shared<EventSwitch>(device, ENABLE_PATH, "tamper detection", "")) {
        pollTimer.emplace(device->service());
    }

    // Runs f with the detector unless it is gone.
    template <class F> void withChannel(F&& f) {
        // The lock is held while f runs, so the destructor, which takes it to clear channel, waits
        // for a running f. The mutex is not recursive: f must not call withChannel again, nor
        // destroy the detector.
        std::lock_guard<std::mutex> guard(lock);
        if (channel)
            f(*channel);
    }

    // Does nothing once stopped or once the destructor's step has removed the timer. Setting a new
    // expiry cancels a wait still pending, so a second call replaces the first and does not start
    // a parallel chain of polls. By default the delay is 3000 ms, or 5000 ms while pollFailed is
    // set.
    void schedulePoll() {
        if (!run->running || !pollTimer)
            return;
        pollTimer->expires_after(pollFailed ? timing.failedPoll : timing.poll);
        boost::shared_ptr<State> self = shared_from_this();
        pollTimer->async_wait([self](const boost::system::error_code& error) { self->onPollTimer(error); });
    }

    void onPollTimer(const boost::system::error_code& error) {
        withChannel([&](TamperDetection& detector) {
            // Both tests are needed: a wait that is cancelled in time arrives as
            // operation_aborted, but one that had already expired when it was cancelled arrives
            // without an error, and only the running flag stops that one.
            if (!run->running || error == boost::asio::error::operation_aborted)
                return;
            if (error) {
                onPollTimerError(detector, error);
                return;
            }
            boost::shared_ptr<State> self = shared_from_this();
            pendingPoll = QRN8::http::asyncGetEx(
                device->getConnectionInfo(), STATE_PATH, device->service(), 0,
                [self](const boost::system::error_code& code, const std::vector<char>& body,
                       const QRN8::http::HttpResponse& response) {
                    self->withChannel([&](TamperDetection& owner) { self->handlePoll(owner, code, body, response); });
                },
                nullptr);
        });
    }

    // Runs inside withChannel, with the lock held. A reply that arrives after a Stop raises
    // nothing and arms no timer, which ends the chain.
    void handlePoll(TamperDetection& detector, const boost::system::error_code& error, const std::vector<char>& body,
                    const QRN8::http::HttpResponse& response) {
        if (!run->running)
            return;
        bool triggered = false;
        // A transport error, a status other than success or an empty body is logged and raised as
        // not triggered, so an event begun earlier does not stay active while the state can't be
        // read.
        if (error || !QRN8::http::isSuccessStatus(response.code()) || body.empty()) {
            QRN8_LOG_ERROR(detector.logger()) << " Can not read tamper detection status.";
        } else {
            triggered = isTriggered(body);
            // A readable reply brings back the normal interval and lets the next timer error be
            // reported again.
            pollFailed = false;
        }
        detector.factory().RaiseTwoPhaseEvent(EVENT_NAME, triggered, QRN8::Utility::timeStamp(), "", "");
        // The next wait starts only after this reply, so a slow camera stretches the interval and
        // requests do not pile up.
        schedulePoll();
    }

    void onPollTimerError(TamperDetection& detector, const boost::system::error_code& error) {
        schedulePoll();
        bool failed = false;
        // Only the call that turns the flag from false to true goes on. Further timer errors keep
        // polling but do not repeat SignalLost until a reply has been read.
        if (!pollFailed.compare_exchange_strong(failed, true))
            return;
        detector.factory().RaiseTwoPhaseEvent(EVENT_NAME, false, QRN8::Utility::timeStamp(), "", "");
        if (detector.handler())
            detector.handler()->SignalLost(static_cast<QRN8::GDRV::IVideoAnalytics*>(&detector),
                                           QRN8::Utility::translateSystemError(error));
    }

    // Guards channel. It is separate from the switch's runLock; no code here holds both at once.
    std::mutex lock;
    TamperDetection* channel;
    Device* const device;
    const TamperTiming timing;
    const std::shared_ptr<EventSwitch> run;
    // Bound to the device's loop, so it goes on that loop at the channel's end: a report still queued on the
    // process-wide service may hold this state after the device is gone.
    boost::optional<boost::asio::steady_timer> pollTimer;
    // Set by the first timer error and cleared by the next readable reply. It selects the polling
    // interval and keeps repeated errors quiet.
    std::atomic<bool> pollFailed{false};
    boost::shared_ptr<QRN8::http::ICancellation> pendingPoll;
    BatchAnswers answers;
};

TamperDetection::TamperDetection(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned channel, const char* detectorId,
                                 Device* device, TamperTiming timing)
    : VideoAnalyticsBase(handler, channel, detectorId, device, nullptr),
      state_(boost::make_shared<State>(this, device, timing)) {
    const QRN8::GDRV::DriverInfo* driver = device->driverInfo();
    if (driver && detectorId) {
        // The detector's declared properties are added to the parameters. Without driver
        // information, an id or a matching entry, nothing is added.
        auto found = driver->detectors.find(detectorId);
        if (found != driver->detectors.end())
            params().addPropertySet(found->second.properties);
    }
}

// Batches not yet taken by the device thread, or still waiting for the camera, are answered 9 here: the host frees
// their handlers once the channel is gone.
TamperDetection::~TamperDetection() {
    reports_.close();
    boost::shared_ptr<State> state = state_;
    std::vector<QRN8::Utility::BatchAnswer> untaken;
    {
        // Stopped first, so that steps already queued see running as false even if they get in
        // before channel is cleared.
        std::lock_guard<std::mutex> guard(state->run->runLock);
        state->run->stop();
    }
    {
        std::lock_guard<std::mutex> guard(state->lock);
        state->channel = nullptr;
        untaken = params().takeAll(static_cast<QRN8::GDRV::IVideoAnalytics*>(this));
        // Timer and pending request are cleared on the device's loop, where their completions run.
        // The step owns the state, so it can run after this destructor has returned.
        boost::asio::post(state->device->service(), [state] {
            state->pollTimer.reset();
            state->run->cancel();
            if (state->pendingPoll)
                state->pendingPoll->cancel();
            state->pendingPoll.reset();
        });
    }
    // Destroyed only after the lock is released, so whatever answering a handler sets off does not
    // run under it.
    untaken.clear();
    state->answers.cutAll(QRN8::ERR_INVALID_STATE);
}

void TamperDetection::Start() {
    // The state owns the switch that receives this callback. A strong pointer here could keep both
    // alive through each other.
    boost::weak_ptr<State> weak = state_;
    state_->run->start(handler(), static_cast<QRN8::GDRV::IVideoAnalytics*>(this), reports_.pass(), [weak](long code) {
        boost::shared_ptr<State> state = weak.lock();
        if (!state)
            return;
        if (code)
            // A batch taken meanwhile is cut as by a Stop.
            state->answers.cutAll(QRN8::ERR_INVALID_STATE);
        else
            state->withChannel([&](TamperDetection&) { state->schedulePoll(); });
    });
}

void TamperDetection::Stop() {
    boost::shared_ptr<State> state = state_;
    // The flag change and the post below form one unit against ApplySettings, which holds the same
    // lock over its own check and post.
    std::lock_guard<std::mutex> guard(state->run->runLock);
    state->run->stop();
    QRN8::GDRV::IVideoAnalyticsHandler* host = handler();
    QRN8::GDRV::IVideoAnalytics* self = this;
    boost::asio::post(state->device->service(), [state, host, self, reports = reports_.pass()] {
        if (state->pollTimer)
            state->pollTimer->cancel();
        state->run->cancel();
        if (state->pendingPoll)
            state->pendingPoll->cancel();
        // Every batch taken while started was sent before this step; one still waiting for its reply is cut.
        state->answers.cutAll(QRN8::ERR_INVALID_STATE);
        // Never after the destructor: the host frees its handler once the channel is destroyed.
        reports.postStopped(host, self);
    });
}

// A stopped channel refuses a batch at once (9), nothing stored or sent; one taken while started is answered by the
// camera's reply, or 9 by the Stop or the destructor that comes first.
void TamperDetection::ApplySettings(QRN8::IAsyncActionHandler* handler) {
    boost::shared_ptr<State> state = state_;
    // Held from storing the batch until its step is posted. A Stop can't come in between, so the
    // step of a batch accepted as started is queued ahead of the Stop's step.
    std::unique_lock<std::mutex> guard(state->run->runLock);
    SimpleAdjuster::ApplySettings(handler);
    if (!state->run->running) {
        QRN8::Utility::BatchAnswer batch = params().takeBatch(static_cast<QRN8::GDRV::IVideoAnalytics*>(this));
        // Released before the answer because finish calls into the host, and a handler that calls
        // Start or Stop from there would block on this lock.
        guard.unlock();
        batch.finish(QRN8::ERR_INVALID_STATE);
        return;
    }
    boost::asio::post(state->device->service(), [state] {
        state->withChannel([&](TamperDetection& detector) {
            QRN8::Utility::BatchAnswer batch =
                detector.params().takeBatch(static_cast<QRN8::GDRV::IVideoAnalytics*>(&detector));
            if (!batch)
                return;
            // Stopped since it was taken: the Stop's step may have passed already.
            if (!state->run->running) {
                batch.finish(QRN8::ERR_INVALID_STATE);
                return;
            }
            // A blocked batch leaves nothing stored.
            if (detector.processBlockingConfiguration(batch))
                return;
            // Stores the new values and keeps what is needed to put the old ones back if the value
            // has the wrong type or the request fails.
            const StoredBatch before = storeBatch(detector.params(), batch.values());
            UpdateRequest request(FIXED_CGI_ROOT);
            auto duration = batch.values().find("duration");
            if (duration != batch.values().end()) {
                // The pointer form gives null for another type instead of throwing, so the batch
                // can still be rolled back and answered.
                const int* value = boost::any_cast<int>(&duration->second);
                if (!value) {
                    QRN8_LOG_ERROR(detector.logger())
                        << " Failed to apply parameters, internal error: \"duration\" is not an int";
                    restoreValues(detector.params(), before);
                    batch.finish(QRN8::ERR_INTERNAL);
                    return;
                }
                request.add(DURATION_ITEM, std::to_string(*value));
            }
            // A batch without a duration has nothing for the camera. Its values stay stored and it
            // is answered at once.
            if (request.empty()) {
                batch.finish(QRN8::ERR_OK);
                return;
            }
            // Held before the request starts, because the completion needs the ticket to name the
            // batch it answers.
            const BatchAnswers::Ticket ticket = state->answers.hold(std::move(batch));
            state->answers.attach(
                ticket,
                QRN8::http::asyncGetEx(
                    state->device->getConnectionInfo(), request.path(), state->device->service(), 0,
                    [state, ticket, before](const boost::system::error_code& error, const std::vector<char>&,
                                            const QRN8::http::HttpResponse&) {
                        // Not taken by the camera: the same value applied again is sent.
                        const long code = QRN8::Utility::translateSystemError(error);
                        if (code)
                            state->withChannel([&](TamperDetection& owner) { restoreValues(owner.params(), before); });
                        state->answers.answer(ticket, code);
                    },
                    nullptr));
        });
    });
}

} // namespace Dynacolor
