// The run-time chain of stream filters of one media track: each link wraps a
// filter, each link's output is the next link's input, and information objects
// reach every link outside the data path.
#pragma once

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <boost/any.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/noncopyable.hpp>
#include <boost/range/iterator_range.hpp>

#include "ILogger.h"
#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {

class FramesStatistic;

class LANBASE_API DynamicStreamFilter : boost::noncopyable {
public:
    typedef boost::iterator_range<const char*> Range;

    class ChainLinkBase : boost::noncopyable {
    public:
        virtual Range process(Range& input) = 0;
        virtual void consume(Range rest) = 0;
        virtual void handleInfo(const boost::any& info) = 0;
        virtual void* filterPtr() = 0;
        virtual const std::type_info& filterType() const = 0;
        virtual ~ChainLinkBase() = default;
        // The frame statistics of a sender link, null for every other link.
        virtual const FramesStatistic* framesStatistic() const = 0;
        // The input is the stream's last: the link's last output, what it held
        // back when that is complete by its own framing, else empty.
        virtual Range endOfStream(Range& input) = 0;
        // The two hooks a filter may declare as abstract operations of its
        // own; declared here too, so the link's always override something.
        virtual void notifyChain(const boost::any& info) = 0;
        virtual ILogger* chainLogger() = 0;
    };

    // The filter is a base of its link, which supplies the two hooks a filter
    // may declare as abstract operations of its own.
    template <class F> class ChainLinkImpl : public ChainLinkBase, public F {
    public:
        template <class... Args>
        explicit ChainLinkImpl(DynamicStreamFilter* chain, Args&&... args)
            : F(std::forward<Args>(args)...), owner(chain) {}

        Range process(Range& input) override { return F::process(input); }
        void consume(Range rest) override { F::consume(rest); }
        void handleInfo(const boost::any& info) override { F::handleInfo(info); }
        void* filterPtr() override { return static_cast<F*>(this); }
        const std::type_info& filterType() const override { return typeid(F); }
        const FramesStatistic* framesStatistic() const override { return statisticOf(static_cast<const F*>(this)); }
        Range endOfStream(Range& input) override { return endOfStreamOf(static_cast<F*>(this), input); }

        void notifyChain(const boost::any& info) override { owner->processInfo(info); }
        ILogger* chainLogger() override { return owner->logger(); }

    private:
        template <class T> static auto statisticOf(const T* f) -> decltype(static_cast<const FramesStatistic*>(f)) {
            return f;
        }
        static const FramesStatistic* statisticOf(const void*) { return nullptr; }
        template <class T>
        static auto endOfStreamOf(T* f, Range& input) -> decltype(static_cast<Range>(f->endOfStream(input))) {
            return f->endOfStream(input);
        }
        // A filter that holds nothing back drops what is left.
        static Range endOfStreamOf(void*, Range& input) {
            input = Range(input.end(), input.end());
            return input;
        }

        DynamicStreamFilter* owner;
    };

    explicit DynamicStreamFilter(ILogger* logger = nullptr);
    ~DynamicStreamFilter();

    void reset();
    void setLogger(ILogger* logger) { logger_ = logger; }
    ILogger* logger() const { return logger_; }
    std::size_t size() const { return links_.size(); }
    std::vector<std::unique_ptr<ChainLinkBase>>::const_iterator end_iterator() const { return links_.end(); }

    // Runs the chain; range's begin moves past what the first link took.
    void filter(Range& range);
    // Runs the chain on the readable bytes and removes what the first link took.
    void filter(boost::asio::streambuf& buffer);
    void processInfo(const boost::any& info);
    // The stream ended (or its session stops): the range is its last data.
    // Every link hands on what it held back when that is complete, first to
    // last, and keeps nothing.
    void endOfStream(Range& range);
    void endOfStream();
    void endOfStream(boost::asio::streambuf& buffer);

    template <class F, class... Args> F* pushFilter(Args&&... args) {
        std::unique_ptr<ChainLinkImpl<F>> link(new ChainLinkImpl<F>(this, std::forward<Args>(args)...));
        F* filter = link.get();
        links_.push_back(std::move(link));
        return filter;
    }

    template <class F> F* findFilter() const {
        for (const auto& link : links_)
            if (link->filterType() == typeid(F))
                return static_cast<F*>(link->filterPtr());
        return nullptr;
    }

    void logLastFrameStatistic();

private:
    std::string getFramesStatistics() const;
    void processBuffer(std::size_t position, Range& range);
    void endOfStreamFrom(std::size_t position, Range& range);

    std::vector<std::unique_ptr<ChainLinkBase>> links_;
    ILogger* logger_;
};

} // namespace Utility
} // namespace QRN8
