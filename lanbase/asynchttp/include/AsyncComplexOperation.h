// The step engine of asynchronous HTTP operations: a fixed list of steps run one
// at a time, each limited by the same re-armed timer, with jumps between steps
// asked for by codes of the change-step category and looked up in a codes map,
// and one final result posted to the operation's I/O context.
//
// A step is an object with `void operator()(Context&, Handler)`; it calls the
// handler exactly once with 0 (next step), a change-step code (-2: done, other
// values: a jump through the map) or an error (the end).
//
// One thread must run an operation's I/O context (or its handlers must be
// serialised otherwise): the engine takes no lock and uses no strand.
#pragma once

#include <cstddef>
#include <ostream>
#include <tuple>
#include <type_traits>
#include <utility>

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

#include "LanbaseExport.h"
#include "LoggerHelper.h"

namespace QRN8 {
namespace http {

struct SocketHolderContext;

// Closes the connection of a context: the plain socket, or the TLS stream
// (close-notify sent without waiting for the device's answer, so it never
// blocks) and its socket. True when something was open.
LANBASE_API bool handleTimeout(SocketHolderContext& context);

namespace detail {

class LANBASE_API change_step_category_impl : public boost::system::error_category {
public:
    const char* name() const noexcept override;
    std::string message(int value) const override;
};

// "Lanbase.http.changestep"
LANBASE_API const boost::system::error_category& change_step_category();

inline boost::system::error_code changeStep(int code) {
    return boost::system::error_code(code, change_step_category());
}

} // namespace detail

// When the step at `Step` reports jump code `Code`, go on at `Target`.
template <int Step, int Code, int Target> struct Translate {
    static constexpr int step = Step;
    static constexpr int code = Code;
    static constexpr int target = Target;
};

// Steps and CodesMap are types with a nested `Tuple`: Steps derives from its
// tuple of step objects, CodesMap lists Translate entries.
template <class Steps, class Context, class CodesMap>
class AsyncComplexOperation : public Context,
                              public boost::enable_shared_from_this<AsyncComplexOperation<Steps, Context, CodesMap>> {
public:
    typedef boost::function<void(const boost::system::error_code&)> Completion;
    typedef AsyncComplexOperation<Steps, Context, CodesMap> Self;
    static constexpr int END = static_cast<int>(std::tuple_size<typename Steps::Tuple>::value);

    template <class... Args>
    explicit AsyncComplexOperation(boost::asio::io_context& io, Args&&... args)
        : Context(io, std::forward<Args>(args)...), currentStep(0), stepTimer(io),
          stepTimeout(boost::posix_time::seconds(10)) {}

    // Runs the steps from `first`; `done` gets the final code, posted.
    void start(const Completion& done, int first) {
        completion = done;
        running_ = true;
        currentStep = first;
        runStep();
    }

    bool isRunning() const { return running_; }

    // Posted by a cancellation: closes the connection, which interrupts the
    // step in progress; a running operation with nothing to close ends here.
    void cancelOperation() {
        const bool closed = handleTimeout(static_cast<Context&>(*this));
        if (running_ && !closed)
            abandonStep(boost::asio::error::operation_aborted);
    }

    Steps steps;
    int currentStep;
    boost::asio::deadline_timer stepTimer;
    boost::posix_time::time_duration stepTimeout;
    Completion completion;

private:
    struct StepHandler {
        boost::shared_ptr<Self> self;
        unsigned int run;
        void operator()(const boost::system::error_code& code) const { self->handleStep(run, code); }
    };

    void runStep() {
        if (currentStep == END) {
            finish(boost::system::error_code());
            return;
        }
        const unsigned int run = ++stepRun_;
        stepTimedOut_ = false;
        armTimer(run);
        dispatch<0>(StepHandler{this->shared_from_this(), run});
    }

    void armTimer(unsigned int run) {
        boost::system::error_code ignored;
        stepTimer.expires_from_now(stepTimeout, ignored);
        boost::shared_ptr<Self> self = this->shared_from_this();
        stepTimer.async_wait([self, run](const boost::system::error_code& code) { self->handleTimer(run, code); });
    }

    template <int I> void dispatch(const StepHandler& handler) {
        if constexpr (I < END) {
            if (currentStep == I) {
                std::get<I>(static_cast<typename Steps::Tuple&>(steps))(static_cast<Context&>(*this), handler);
                return;
            }
            dispatch<I + 1>(handler);
        } else {
            // A jump target outside the list: the map is wrong.
            finish(detail::changeStep(currentStep));
        }
    }

    template <std::size_t I = 0> static bool lookup(int step, int code, int& target) {
        typedef typename CodesMap::Tuple Entries;
        if constexpr (I < std::tuple_size<Entries>::value) {
            typedef typename std::tuple_element<I, Entries>::type Entry;
            if (Entry::step == step && Entry::code == code) {
                target = Entry::target;
                return true;
            }
            return lookup<I + 1>(step, code, target);
        } else {
            return false;
        }
    }

    void handleStep(unsigned int run, const boost::system::error_code& code) {
        // A step abandoned by a time-out or a cancellation may still complete.
        if (!running_ || run != stepRun_)
            return;
        boost::system::error_code ignored;
        stepTimer.cancel(ignored);
        if (!code) {
            ++currentStep;
            runStep();
            return;
        }
        if (code.category() == detail::change_step_category()) {
            int target = 0;
            if (code.value() == -2)
                finish(boost::system::error_code());
            else if (lookup(currentStep, code.value(), target)) {
                currentStep = target;
                runStep();
            } else
                finish(code);
            return;
        }
        // The timer closed the connection: the step's own error is only the
        // consequence.
        finish(stepTimedOut_ ? boost::system::error_code(boost::asio::error::timed_out) : code);
    }

    void handleTimer(unsigned int run, const boost::system::error_code& code) {
        if (code || !running_ || run != stepRun_)
            return;
        QRN8_LOG_ERROR(this->logger) << " [aco " << static_cast<const void*>(this) << "] timeout";
        stepTimedOut_ = true;
        if (!handleTimeout(static_cast<Context&>(*this)))
            abandonStep(boost::asio::error::timed_out);
    }

    // A step that has nothing open to interrupt would never report back.
    void abandonStep(const boost::system::error_code& code) {
        ++stepRun_;
        finish(code);
    }

    void finish(const boost::system::error_code& code) {
        running_ = false;
        ++stepRun_;
        boost::system::error_code ignored;
        stepTimer.cancel(ignored);
        Completion done;
        done.swap(completion);
        if (done)
            boost::asio::post(this->ioContext, [done, code, self = this->shared_from_this()]() { done(code); });
    }

    bool running_ = false;
    bool stepTimedOut_ = false;
    unsigned int stepRun_ = 0;
};

} // namespace http
} // namespace QRN8
