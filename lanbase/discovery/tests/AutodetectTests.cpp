#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/error.hpp>

#include "Autodetect.h"
#include "RecordingLogger.h"

using OrlanTest::RecordingLogger;
using QRN8::MMD::IpDeviceDescription;
using QRN8::MMD::IpDeviceSearchResult;
using QRN8::Utility::AutodetectException;

namespace {

class AutodetectRecorder : public QRN8::GDRV::IAutodetectHandler {
public:
    const void* QueryConstContract(const char*) const override { return nullptr; }
    QRN8_QUERY_CONTRACT_FORWARD

    void Failed(QRN8::IContract* source, long code) override {
        std::lock_guard<std::mutex> lock(lock_);
        failures.push_back(code);
        lastSource = source;
        changed_.notify_all();
    }
    void Autodetected(QRN8::IContract* source, QRN8::GDRV::IDeviceSearchResult* result) override {
        if (throwFromAutodetected)
            throw std::runtime_error("host failed");
        std::lock_guard<std::mutex> lock(lock_);
        auto ip = static_cast<QRN8::GDRV::IIpDeviceSearchResult*>(
            result->QueryContract(QRN8::contractKey<QRN8::GDRV::IIpDeviceSearchResult>()));
        results.emplace_back(*ip);
        auto provider = static_cast<const QRN8::GDRV::IDeviceDescriptionProvider*>(
            result->QueryConstContract(QRN8::contractKey<QRN8::GDRV::IDeviceDescriptionProvider>()));
        descriptions.push_back(provider ? provider->GetDescription() : "");
        lastSource = source;
        changed_.notify_all();
    }

    bool waitReports(std::size_t count) {
        std::unique_lock<std::mutex> lock(lock_);
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return failures.size() + results.size() >= count; });
    }

    std::vector<long> failures;
    std::vector<IpDeviceSearchResult> results;
    std::vector<std::string> descriptions;
    QRN8::IContract* lastSource = nullptr;
    bool throwFromAutodetected = false;

private:
    std::mutex lock_;
    std::condition_variable changed_;
};

QRN8::GDRV::DriverInfo acmeDriver() {
    QRN8::GDRV::DriverInfo info;
    info.name = "Acme.Driver";
    info.version = QRN8::GDRV::Version(0x010203);
    QRN8::GDRV::DeviceInfo device;
    QRN8::GDRV::ModelInfo model;
    model.brand = "Acme";
    model.name = "Cam 1";
    device.models.push_back(model);
    info.devices.push_back(device);
    return info;
}

template <class Base, class T> class ProbeAutodetect : public Base {
public:
    ProbeAutodetect(QRN8::GDRV::IAutodetectHandler* handler, const QRN8::GDRV::DriverInfo& info, QRN8::ILogger* logger,
                    std::function<T(const std::string&)> probe)
        : Base(handler, info, logger), probe_(std::move(probe)) {}
    ~ProbeAutodetect() override { this->Stop(); }
    T doAutodetect(const std::string& address) override { return probe_(address); }

private:
    std::function<T(const std::string&)> probe_;
};

using PlainProbe = ProbeAutodetect<QRN8::Utility::Autodetect, IpDeviceSearchResult>;
using DescriptionProbe = ProbeAutodetect<QRN8::Utility::GenericAutodetect, IpDeviceDescription>;

IpDeviceSearchResult camera(const std::string& model) {
    IpDeviceSearchResult r;
    r.brand = "Acme";
    r.model = model;
    r.ipAddress = "192.0.2.5";
    r.driverName = "probe's own";
    r.driverVersion = 99;
    return r;
}

QRN8::IContract* asSource(QRN8::GDRV::IAutodetect* autodetect) {
    return autodetect;
}

} // namespace

TEST(Autodetect, BrandTestComesFirstAndOnTheCallersThread) {
    const QRN8::GDRV::DriverInfo info = acmeDriver();
    AutodetectRecorder handler;
    std::atomic<int> probes{0};
    PlainProbe autodetect(&handler, info, nullptr, [&](const std::string&) {
        ++probes;
        return camera("Cam 1");
    });
    autodetect.Start("192.0.2.5", "acme"); // brands compare with case
    EXPECT_EQ(handler.failures, std::vector<long>{770});
    EXPECT_EQ(handler.lastSource, asSource(&autodetect));
    autodetect.Stop();
    EXPECT_EQ(probes, 0);

    autodetect.Start("192.0.2.5", "Acme");
    ASSERT_TRUE(handler.waitReports(2));
    autodetect.Stop();
    autodetect.Start("192.0.2.5", nullptr);
    ASSERT_TRUE(handler.waitReports(3));
    autodetect.Stop();
    EXPECT_EQ(probes, 2);
}

TEST(Autodetect, ReportsTheRecordWithTheDriversNameAndVersion) {
    const QRN8::GDRV::DriverInfo info = acmeDriver();
    AutodetectRecorder handler;
    RecordingLogger log;
    std::string probed;
    PlainProbe autodetect(&handler, info, &log, [&](const std::string& address) {
        probed = address;
        return camera("Cam 9");
    });
    autodetect.Start("192.0.2.5:80:admin:secret", nullptr);
    ASSERT_TRUE(handler.waitReports(1));
    autodetect.Stop();
    EXPECT_EQ(probed, "192.0.2.5:80:admin:secret");
    ASSERT_EQ(handler.results.size(), 1u);
    EXPECT_EQ(handler.results[0].driverName, "Acme.Driver");
    EXPECT_EQ(handler.results[0].driverVersion, 0x010203);
    EXPECT_EQ(handler.results[0].model, "Cam 9");
    EXPECT_TRUE(log.contains("  Autodetect returns unknown model. Driver 'Acme.Driver' detected device with brand "
                             "'Acme' and model 'Cam 9', but such device is not described in repository."));
    for (const auto& entry : log.entries())
        EXPECT_EQ(entry.text.find("secret"), std::string::npos) << entry.text;

    // A known model gives no warning.
    log.clear();
    PlainProbe known(&handler, info, &log, [](const std::string&) { return camera("Cam 1"); });
    known.Start("192.0.2.5", nullptr);
    ASSERT_TRUE(handler.waitReports(2));
    known.Stop();
    EXPECT_FALSE(log.contains("unknown model"));
}

TEST(Autodetect, SecondStartFailsUntilStopJoinsTheFirst) {
    const QRN8::GDRV::DriverInfo info = acmeDriver();
    AutodetectRecorder handler;
    PlainProbe autodetect(&handler, info, nullptr, [](const std::string&) { return camera("Cam 1"); });
    autodetect.Start("192.0.2.5", nullptr);
    ASSERT_TRUE(handler.waitReports(1));
    autodetect.Start("192.0.2.6", nullptr); // the first already reported, but is not joined
    EXPECT_EQ(handler.failures, std::vector<long>{3});
    autodetect.Stop();
    autodetect.Start("192.0.2.6", nullptr);
    ASSERT_TRUE(handler.waitReports(3));
    EXPECT_EQ(handler.results.size(), 2u);
}

TEST(Autodetect, ProbeFailuresBecomeOneCodedFailure) {
    const QRN8::GDRV::DriverInfo info = acmeDriver();
    struct Case {
        const char* what;
        std::function<IpDeviceSearchResult(const std::string&)> probe;
        long code;
        const char* line;
    };
    const Case cases[] = {
        {"own code",
         [](const std::string&) -> IpDeviceSearchResult {
             throw AutodetectException(768, "cannot determine model name");
         },
         768, " Autodetect exception: 768.cannot determine model name"},
        {"timed out",
         [](const std::string&) -> IpDeviceSearchResult { throw AutodetectException(boost::asio::error::timed_out); },
         262, " Autodetect exception: 262."},
        {"refused",
         [](const std::string&) -> IpDeviceSearchResult {
             throw AutodetectException(boost::asio::error::connection_refused);
         },
         262, nullptr},
        {"reset",
         [](const std::string&) -> IpDeviceSearchResult {
             throw AutodetectException(boost::asio::error::connection_reset);
         },
         261, nullptr},
        {"access denied",
         [](const std::string&) -> IpDeviceSearchResult {
             throw AutodetectException(boost::asio::error::access_denied);
         },
         257, nullptr},
        {"network down",
         [](const std::string&) -> IpDeviceSearchResult {
             throw AutodetectException(boost::asio::error::network_down);
         },
         263, nullptr},
        {"other network error",
         [](const std::string&) -> IpDeviceSearchResult {
             throw AutodetectException(boost::asio::error::no_buffer_space);
         },
         769, nullptr},
        {"system error",
         [](const std::string&) -> IpDeviceSearchResult {
             throw boost::system::system_error(boost::asio::error::connection_refused, "connect");
         },
         QRN8::Utility::translateSystemError(boost::asio::error::connection_refused),
         " System_error exception. Result: "},
        {"anything else", [](const std::string&) -> IpDeviceSearchResult { throw std::runtime_error("bad reply"); }, 1,
         " Unexpected exception. Error: bad reply"},
    };
    for (const Case& c : cases) {
        AutodetectRecorder handler;
        RecordingLogger log;
        PlainProbe autodetect(&handler, info, &log, c.probe);
        autodetect.Start("192.0.2.5", nullptr);
        ASSERT_TRUE(handler.waitReports(1)) << c.what;
        autodetect.Stop();
        EXPECT_EQ(handler.failures, std::vector<long>{c.code}) << c.what;
        EXPECT_TRUE(handler.results.empty()) << c.what;
        if (c.line) {
            EXPECT_TRUE(log.contains(c.line)) << c.what;
        }
    }

    AutodetectRecorder throwing;
    throwing.throwFromAutodetected = true;
    PlainProbe autodetect(&throwing, info, nullptr, [](const std::string&) { return camera("Cam 1"); });
    autodetect.Start("192.0.2.5", nullptr);
    ASSERT_TRUE(throwing.waitReports(1));
    autodetect.Stop();
    EXPECT_EQ(throwing.failures, std::vector<long>{1});
}

TEST(Autodetect, StopEndsAWaitingProbeSilentlyAndWaitsForOneThatDoesNotWait) {
    const QRN8::GDRV::DriverInfo info = acmeDriver();
    AutodetectRecorder handler;
    std::promise<void> entered;
    PlainProbe waiting(&handler, info, nullptr, [&](const std::string&) -> IpDeviceSearchResult {
        entered.set_value();
        boost::this_thread::sleep_for(boost::chrono::hours(1));
        return camera("Cam 1");
    });
    waiting.Start("192.0.2.5", nullptr);
    entered.get_future().wait();
    waiting.Stop();
    EXPECT_TRUE(handler.failures.empty());
    EXPECT_TRUE(handler.results.empty());

    std::promise<void> started, release;
    std::shared_future<void> gate = release.get_future().share();
    PlainProbe busy(&handler, info, nullptr, [&](const std::string&) {
        started.set_value();
        gate.wait(); // not an interruption point
        return camera("Cam 1");
    });
    busy.Start("192.0.2.5", nullptr);
    started.get_future().wait();
    std::thread stopper([&] { busy.Stop(); });
    release.set_value();
    stopper.join();
    EXPECT_EQ(handler.results.size(), 1u);

    busy.Stop(); // idle: nothing happens
}

TEST(Autodetect, GenericFormCarriesTheDescription) {
    const QRN8::GDRV::DriverInfo info = acmeDriver();
    AutodetectRecorder handler;
    DescriptionProbe autodetect(&handler, info, nullptr, [](const std::string&) {
        IpDeviceDescription d;
        d.brand = "Acme";
        d.model = "Cam 1";
        d.description = "{\"serial\":\"X1\"}";
        return d;
    });
    autodetect.Start("192.0.2.5", "Acme");
    ASSERT_TRUE(handler.waitReports(1));
    autodetect.Stop();
    ASSERT_EQ(handler.descriptions.size(), 1u);
    EXPECT_EQ(handler.descriptions[0], "{\"serial\":\"X1\"}");
    EXPECT_EQ(handler.results[0].driverName, "Acme.Driver");
    EXPECT_EQ(autodetect.QueryConstContract(QRN8::contractKey<QRN8::GDRV::IAutodetect>()),
              static_cast<const QRN8::GDRV::IAutodetect*>(&autodetect));
    EXPECT_EQ(autodetect.QueryConstContract(QRN8::contractKey<QRN8::GDRV::IDeviceSearch>()), nullptr);
}

TEST(Autodetect, DestroyStopsARunningProbe) {
    const QRN8::GDRV::DriverInfo info = acmeDriver();
    AutodetectRecorder handler;
    std::promise<void> entered;
    auto* autodetect = new PlainProbe(&handler, info, nullptr, [&](const std::string&) -> IpDeviceSearchResult {
        entered.set_value();
        boost::this_thread::sleep_for(boost::chrono::hours(1));
        return camera("Cam 1");
    });
    autodetect->Start("192.0.2.5", nullptr);
    entered.get_future().wait();
    autodetect->Destroy();
    EXPECT_TRUE(handler.results.empty());
}
