// A live channel's handler that ends its channel from inside one of its own reports, as a host may: the first
// report named `at` ("Started", "Stopped", "SignalLost", or "Frame" for a frame) runs `ending` (the channel's Stop
// or Destroy) on the thread that delivers it, then makes `ended` ready; the handler touches nothing after that.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <string>

#include "DeviceChannels.h"
#include "MultimediaFrames.h"

namespace OrlanTest {

template <class Base> class EndingHandler : public Base {
public:
    void Started(QRN8::IContract* source) override {
        Base::Started(source);
        end("Started");
    }
    void Stopped(QRN8::IContract* source) override {
        Base::Stopped(source);
        end("Stopped");
    }
    void SignalLost(QRN8::IContract* source, long code) override {
        Base::SignalLost(source, code);
        end("SignalLost");
    }
    void MultimediaFrameReceived(QRN8::IContract* source, QRN8::MFF::IMultimediaBuffer* buffer) override {
        Base::MultimediaFrameReceived(source, buffer);
        end("Frame");
    }
    std::string at;
    std::function<void()> ending;
    std::promise<void> ended;

private:
    void end(const char* name) {
        if (at != name || done_.exchange(true))
            return;
        ending();
        ended.set_value();
    }
    std::atomic<bool> done_{false};
};

} // namespace OrlanTest
