// What the detector tests share: the host's analytics and catalogue handlers, a brand device whose adapter sends
// through the test, and the targets of a raised event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/post.hpp>
#include <gtest/gtest.h>
#include <json/json.h>

#include "AnalyticsHandler.h"
#include "AsyncHttp.h"
#include "DriverInfo.h"
#include "ErrorCodes.h"
#include "FakeHost.h"
#include "HttpMessages.h"
#include "RecordingLogger.h"
#include "TestHandlers.h"
#include "norvane/Device.h"
#include "norvane/tests/CameraPeers.h"

namespace NorvaneTest {

using AnalyticsTest::AnalyticsHandler;

class CatalogueHandler : public DriverTest::ContractOf<QRN8::IDynamicParametersHandler>, public DriverTest::ReportLog {
public:
    void Failed(QRN8::IContract* source, long code) override { add("Failed", source, code); }
    void Finished(QRN8::IContract* source, const char* text, unsigned int length) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            document = std::string(text, length);
        }
        add("Finished", source);
    }
    std::mutex lock;
    std::string document;
};

// The targets of the event-th raised event as "id:state@x,y,w,h".
inline std::vector<std::string> targetsOf(AnalyticsTest::FakeEventHost& host, std::size_t event) {
    std::vector<std::string> out;
    const auto events = host.events();
    if (event >= events.size() || events[event].buffer == nullptr)
        return out;
    auto* list = dynamic_cast<AnalyticsTest::FakeTargets*>(events[event].buffer);
    if (list == nullptr)
        return out;
    for (const AnalyticsTest::TargetRecord& record : list->records()) {
        std::ostringstream text;
        text << record.id << ":" << record.state << "@" << record.area.x << "," << record.area.y << ","
             << record.area.width << "," << record.area.height;
        out.push_back(text.str());
    }
    return out;
}

// The records of the event-th raised event.
inline std::vector<AnalyticsTest::TargetRecord> recordsOf(AnalyticsTest::FakeEventHost& host, std::size_t event) {
    const auto events = host.events();
    if (event >= events.size())
        return {};
    auto* list = dynamic_cast<AnalyticsTest::FakeTargets*>(events[event].buffer);
    return list ? list->records() : std::vector<AnalyticsTest::TargetRecord>();
}

struct Sent {
    std::string method;
    std::string body;
    QRN8::http::AsyncRequestHandler handler;
};

// A brand device connected to an address nobody answers (inside a private namespace), so it has connection
// information and a running device thread; its adapter's requests wait for answer(), which serves them there.
class InjectedDevice {
public:
    explicit InjectedDevice(QRN8::GDRV::DriverInfo& driver) {
        device =
            std::make_unique<Norvane::Device>(&deviceHandler, &driver.devices[0], "generic", nullptr, &driver, &log);
        device->setSettingsTransport(
            [this](const QRN8::asio::ConnectionInfoPtr&, const std::string&,
                   const QRN8::http::AsyncRequestHandler& handler) {
                record({"GET", "", handler});
            },
            [this](const QRN8::asio::ConnectionInfoPtr&, const std::string&, const std::string& body,
                   const QRN8::http::AsyncRequestHandler& handler) {
                record({"POST", body, handler});
            });
        device->Connect("192.0.2.10:80:admin:secret");
    }
    ~InjectedDevice() {
        device->Disconnect();
        device.reset();
    }

    // Waits for the next request, answers it on the device thread and returns what was sent.
    Sent answer(const std::string& method, int status, const std::string& body = "") {
        Sent sent;
        {
            std::unique_lock<std::mutex> guard(lock_);
            EXPECT_TRUE(changed_.wait_for(guard, std::chrono::seconds(10), [&] { return sent_.size() > next_; }));
            if (sent_.size() <= next_)
                return sent;
            sent = sent_[next_++];
        }
        EXPECT_EQ(sent.method, method);
        boost::asio::post(device->service(), [sent, status, body] {
            QRN8::http::HttpResponse response;
            std::istringstream head("HTTP/1.1 " + std::to_string(status) + " Reason\r\n\r\n");
            head >> response;
            boost::system::error_code error;
            if (status < 200 || status > 299)
                error = boost::system::error_code(status, QRN8::http::get_http_category());
            sent.handler(error, std::vector<char>(body.begin(), body.end()), response);
        });
        return sent;
    }

    DriverTest::DeviceHandler deviceHandler;
    OrlanTest::RecordingLogger log;
    std::unique_ptr<Norvane::Device> device;

private:
    void record(Sent sent) {
        std::lock_guard<std::mutex> guard(lock_);
        sent_.push_back(std::move(sent));
        changed_.notify_all();
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Sent> sent_;
    std::size_t next_ = 0;
};

} // namespace NorvaneTest
