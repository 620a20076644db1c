// What the driver's polled and streamed channels (the framework's StreamSource) add to it: the wait for the host's
// queued reports when a channel goes, the batches a polled detector still owes an answer, and the channel timings as
// the timer takes them.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "AsyncHandlers.h"
#include "AsyncHttp.h"
#include "ParametersContainer.h"

namespace Dynacolor {

// Returns once every job queued on the module's global service before the call has run (at most 5 s; at once on
// that service's thread or when none is alive). A Stop's report waits there, and the host frees its handler after
// Destroy.
void drainGlobalService();

// The settings batches a channel sent to the camera whose reply has not come: each is answered once, by its reply or,
// cut short, by the channel's Stop or destructor (its request is then cancelled).
class BatchAnswers {
public:
    struct Entry;
    typedef std::shared_ptr<Entry> Ticket;

    // Holds the batch until it is answered.
    Ticket hold(QRN8::Utility::BatchAnswer batch);
    // The ticket's request, cancelled at once when its batch was answered already.
    void attach(const Ticket& ticket, const QRN8::http::CancellationPtr& request);
    // Answers the ticket's batch unless that happened already. A failure (code not 0) first runs undo, under the
    // lock cutAll takes, so an undo that reaches into the channel never runs once its destructor cut the batch.
    void answer(const Ticket& ticket, long code, const std::function<void()>& undo = nullptr);
    // Answers every held batch with the code and cancels their requests.
    void cutAll(long code);
    // Answers every held batch with the code; for requests whose loop never runs again.
    void answerAll(long code);

private:
    std::mutex lock_;
    std::vector<Ticket> held_;
};

// What a batch changed in the stored values: each name's value before it and the value the batch stored.
struct StoredBatch {
    QRN8::Utility::ParameterMap before;
    QRN8::Utility::ParameterMap stored;
};

// Stores the batch's values, dropping those equal to the stored ones, and gives the changed ones' stored values as
// they were: a value counts as the camera's only once the camera took it, so a failure puts them back (restoreValues).
StoredBatch storeBatch(QRN8::Utility::ParametersContainer& params, QRN8::Utility::ParameterMap& values);
// Puts back each value the batch stored that is still stored: a later batch of the channel that stored over it
// already holds what the camera was last given.
void restoreValues(QRN8::Utility::ParametersContainer& params, const StoredBatch& batch);

inline boost::posix_time::time_duration reconnectDelay(std::chrono::steady_clock::duration delay) {
    return boost::posix_time::microseconds(std::chrono::duration_cast<std::chrono::microseconds>(delay).count());
}

} // namespace Dynacolor
