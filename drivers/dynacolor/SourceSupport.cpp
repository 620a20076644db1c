#include "dynacolor/SourceSupport.h"

#include <algorithm>
#include <future>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "Utility.h"

namespace Dynacolor {

void drainGlobalService() {
    try {
        // None alive: nothing is queued.
        QRN8::Utility::GlobalService::get();
    } catch (const std::runtime_error&) {
        return;
    }
    boost::shared_ptr<QRN8::Utility::GlobalService> service = QRN8::Utility::GlobalService::instance();
    try {
        boost::asio::io_context& context = QRN8::Utility::GlobalService::get();
        if (context.get_executor().running_in_this_thread())
            return;
        auto drained = std::make_shared<std::promise<void>>();
        std::future<void> done = drained->get_future();
        boost::asio::post(context, [drained] { drained->set_value(); });
        done.wait_for(std::chrono::seconds(5));
    } catch (const std::runtime_error&) {
    }
}

struct BatchAnswers::Entry {
    QRN8::Utility::BatchAnswer batch;
    QRN8::http::CancellationPtr request;
};

BatchAnswers::Ticket BatchAnswers::hold(QRN8::Utility::BatchAnswer batch) {
    Ticket ticket = std::make_shared<Entry>(Entry{std::move(batch), nullptr});
    std::lock_guard<std::mutex> guard(lock_);
    held_.push_back(ticket);
    return ticket;
}

void BatchAnswers::attach(const Ticket& ticket, const QRN8::http::CancellationPtr& request) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (std::find(held_.begin(), held_.end(), ticket) != held_.end()) {
            ticket->request = request;
            return;
        }
    }
    if (request)
        request->cancel();
}

void BatchAnswers::answer(const Ticket& ticket, long code, const std::function<void()>& undo) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = std::find(held_.begin(), held_.end(), ticket);
        if (found == held_.end())
            return;
        held_.erase(found);
        if (code && undo)
            undo();
    }
    ticket->batch.finish(code);
}

void BatchAnswers::cutAll(long code) {
    std::vector<Ticket> cut;
    {
        std::lock_guard<std::mutex> guard(lock_);
        cut.swap(held_);
    }
    for (const Ticket& ticket : cut) {
        if (ticket->request)
            ticket->request->cancel();
        ticket->batch.finish(code);
    }
}

void BatchAnswers::answerAll(long code) {
    std::vector<Ticket> held;
    {
        std::lock_guard<std::mutex> guard(lock_);
        held.swap(held_);
    }
    for (const Ticket& ticket : held)
        ticket->batch.finish(code);
}

StoredBatch storeBatch(QRN8::Utility::ParametersContainer& params, QRN8::Utility::ParameterMap& values) {
    StoredBatch batch;
    for (const auto& value : values)
        batch.before[value.first] = params.getPersistentParam(value.first.c_str());
    params.updateParams(values);
    for (auto entry = batch.before.begin(); entry != batch.before.end();)
        entry = values.count(entry->first) ? std::next(entry) : batch.before.erase(entry);
    batch.stored = values;
    return batch;
}

void restoreValues(QRN8::Utility::ParametersContainer& params, const StoredBatch& batch) {
    for (const auto& value : batch.before) {
        const auto stored = batch.stored.find(value.first);
        if (stored != batch.stored.end() &&
            QRN8::Utility::equals(params.getPersistentParam(value.first.c_str()), stored->second))
            params.setPersistentParam(value.first.c_str(), value.second);
    }
}

} // namespace Dynacolor
