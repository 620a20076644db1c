// A device around a connection policy for policy tests, and a TCP listener
// that can go away and come back on the same port.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include "AsyncConnectionPolicyBase.h"
#include "TcpListener.h"
#include "TestHandlers.h"

namespace DriverTest {

// The IDevice operations the device template would add, for a bare policy.
template <class Policy> class PolicyDevice : public Policy {
public:
    using Policy::Policy;
    ~PolicyDevice() override { this->stopDeviceThread(); }
    void Connect(const char* connectionString) override { this->connect(connectionString); }
    void Disconnect() override { this->disconnect(); }
    void Destroy() override { delete this; }
    QRN8::GDRV::IVideoSource* CreateVideoSource(QRN8::GDRV::IVideoSourceHandler*, unsigned int, unsigned int,
                                                QRN8::MFF::IMultimediaFrameFactory*) override {
        return nullptr;
    }
    QRN8::GDRV::IAudioSource* CreateAudioSource(QRN8::GDRV::IAudioSourceHandler*, unsigned int,
                                                QRN8::MFF::IMultimediaFrameFactory*) override {
        return nullptr;
    }
    QRN8::GDRV::IAudioDestination* CreateAudioDestination(QRN8::GDRV::IAudioDestinationHandler*,
                                                          unsigned int) override {
        return nullptr;
    }
    QRN8::GDRV::IIODevice* CreateIODevice(QRN8::GDRV::IIODeviceHandler*, unsigned int) override { return nullptr; }
    QRN8::GDRV::ITelemetry* CreateTelemetry(unsigned int) override { return nullptr; }
    QRN8::GDRV::ISerialPort* CreateSerialPort(QRN8::GDRV::ISerialPortHandler*, unsigned int) override {
        return nullptr;
    }
    QRN8::GDRV::IVideoAnalytics* CreateVideoAnalytics(QRN8::GDRV::IVideoAnalyticsHandler*, unsigned int,
                                                      const char*) override {
        return nullptr;
    }
    QRN8::GDRV::IDeviceChannel* CreateTextEventSource(QRN8::GDRV::IAsyncDeviceChannelHandler*, unsigned int) override {
        return nullptr;
    }
    QRN8::GDRV::IUnit* CreateUnit(QRN8::GDRV::IAsyncDeviceChannelHandler*, QRN8::GDRV::IUnit*, const char*,
                                  const char*) override {
        return nullptr;
    }

    // Runs f on the device thread after every timer due within the margin.
    template <class F> void afterDueTimers(F f, int marginMs = 30) {
        auto timer = std::make_shared<boost::asio::deadline_timer>(this->service());
        timer->expires_from_now(boost::posix_time::milliseconds(marginMs));
        timer->async_wait(
            [this, timer, f](const boost::system::error_code&) { boost::asio::post(this->service(), f); });
    }
};

} // namespace DriverTest
