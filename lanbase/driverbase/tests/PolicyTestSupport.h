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
#include "TestHandlers.h"

namespace DriverTest {

// The IDevice operations the device template would add, for a bare policy.
template <class Policy> class PolicyDevice : public Policy {
public:
    using Policy::Policy;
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

// Accepts and drops connections on 127.0.0.1 until stopped; restartable on the
// same port.
class TcpListener {
public:
    TcpListener() { start(0); }
    ~TcpListener() { stop(); }

    unsigned short port() const { return port_; }
    void stop() {
        if (!thread_.joinable())
            return;
        boost::asio::post(io_, [this] {
            boost::system::error_code ignored;
            acceptor_->close(ignored);
        });
        thread_.join();
        acceptor_.reset();
    }
    void restart() { start(port_); }

private:
    void start(unsigned short port) {
        io_.restart();
        acceptor_ = std::make_unique<boost::asio::ip::tcp::acceptor>(io_);
        boost::asio::ip::tcp::endpoint at(boost::asio::ip::make_address("127.0.0.1"), port);
        acceptor_->open(at.protocol());
        acceptor_->set_option(boost::asio::socket_base::reuse_address(true));
        acceptor_->bind(at);
        acceptor_->listen();
        port_ = acceptor_->local_endpoint().port();
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    void accept() {
        acceptor_->async_accept([this](const boost::system::error_code& error, boost::asio::ip::tcp::socket) {
            if (!error)
                accept();
        });
    }

    boost::asio::io_context io_;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
    std::thread thread_;
    unsigned short port_ = 0;
};

} // namespace DriverTest
