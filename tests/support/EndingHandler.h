// A channel's handler that ends its channel from inside one of its own reports, as a host may: armed with a report
// and a call, the first such report runs the channel's Stop or Destroy on the thread that delivers it. What came of
// it is kept in `outcome`, apart from the handler, so the test may free the handler as soon as it hears the end.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include <boost/thread/exceptions.hpp>

#include "DeviceChannels.h"
#include "MultimediaFrames.h"

namespace OrlanTest {

// The report a handler ends its channel from: Frame for a video or audio channel's frame, Record for whatever else a
// channel delivers (a detector's event or target list, reported through `endFrom` by the handler that sees it).
enum class Report { None, Started, Stopped, SignalLost, Frame, Record };
enum class EndBy { Stop, Destroy };

inline const char* nameOf(Report report) {
    switch (report) {
    case Report::Started:
        return "Started";
    case Report::Stopped:
        return "Stopped";
    case Report::SignalLost:
        return "SignalLost";
    case Report::Frame:
        return "Frame";
    case Report::Record:
        return "Record";
    case Report::None:
        break;
    }
    return "None";
}

struct EndOutcome {
    // Ready once the handler's call returned (or threw).
    std::promise<void> done;
    // The Stop threw boost::thread_resource_error "resource deadlock would occur": a channel refusing a Stop on its
    // own thread.
    std::atomic<bool> refused{false};
    std::atomic<bool> destroyed{false};
};

namespace detail {
template <class Base>
constexpr bool HAS_FRAMES = std::is_base_of<QRN8::GDRV::IVideoSourceHandler, Base>::value ||
                            std::is_base_of<QRN8::GDRV::IAudioSourceHandler, Base>::value;

// A handler of frames ends from its frame too; the others (I/O, detectors) have none.
template <class Base, bool = HAS_FRAMES<Base>> class FrameEnds : public Base {
protected:
    virtual bool endFrom(Report here) = 0;
};
template <class Base> class FrameEnds<Base, true> : public Base {
public:
    void MultimediaFrameReceived(QRN8::IContract* source, QRN8::MFF::IMultimediaBuffer* buffer) override {
        Base::MultimediaFrameReceived(source, buffer);
        endFrom(Report::Frame);
    }

protected:
    virtual bool endFrom(Report here) = 0;
};
} // namespace detail

template <class Base> class EndingHandler : public detail::FrameEnds<Base> {
public:
    void arm(Report at, EndBy by, std::function<void()> stop, std::function<void()> destroy) {
        at_ = at;
        by_ = by;
        stop_ = std::move(stop);
        destroy_ = std::move(destroy);
    }
    template <class Channel> void arm(Report at, EndBy by, Channel* channel) {
        arm(
            at, by, [channel] { channel->Stop(); }, [channel] { channel->Destroy(); });
    }
    // The end's outcome; once only.
    std::future<void> ended() { return outcome->done.get_future(); }
    bool refused() const { return outcome->refused; }
    bool destroyed() const { return outcome->destroyed; }

    void Started(QRN8::IContract* source) override {
        Base::Started(source);
        endFrom(Report::Started);
    }
    void Stopped(QRN8::IContract* source) override {
        Base::Stopped(source);
        endFrom(Report::Stopped);
    }
    void SignalLost(QRN8::IContract* source, long code) override {
        Base::SignalLost(source, code);
        endFrom(Report::SignalLost);
    }

    const std::shared_ptr<EndOutcome> outcome = std::make_shared<EndOutcome>();

protected:
    // Ends the channel if `here` is the armed report, once (true then); the handler touches nothing of its own after
    // the call.
    bool endFrom(Report here) override {
        if (here != at_ || acted_.exchange(true))
            return false;
        const std::shared_ptr<EndOutcome> kept = outcome;
        if (by_ == EndBy::Destroy) {
            kept->destroyed = true;
            destroy_();
        } else {
            try {
                stop_();
            } catch (const boost::thread_resource_error& e) {
                kept->refused = e.code() == boost::system::errc::resource_deadlock_would_occur;
            }
        }
        kept->done.set_value();
        return true;
    }

private:
    Report at_ = Report::None;
    EndBy by_ = EndBy::Stop;
    std::atomic<bool> acted_{false};
    std::function<void()> stop_, destroy_;
};

} // namespace OrlanTest
