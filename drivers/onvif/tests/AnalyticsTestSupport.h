// What the analytics channel tests share: a host whose settings offer the target-enumerator factory, the channel's
// handler over a recording event host, an event source that publishes metadata documents on its worker, and a
// generic device of data/analytics.rep.
#pragma once

#include <atomic>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "AnalyticsHandler.h"
#include "Contract.h"
#include "DriverInfo.h"
#include "FakeHost.h"
#include "RecordingLogger.h"
#include "RepoLoader.h"
#include "TestHandlers.h"
#include "onvif/BaseEventSource.h"
#include "onvif/MetadataSource.h"
#include "onvif/ModuleSettings.h"
#include "onvif/generic/Device.h"

namespace AnalyticsTest {

// The module's host settings: the service provider is the target factory (when offered).
class HostSettings : public QRN8::GDRV::IModuleSettings {
public:
    QRN8::ILogger* GetLogger() override { return nullptr; }
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        if (QRN8::isContractKey<QRN8::PLUGIN::IServiceProvider>(name))
            return provider ? static_cast<const QRN8::PLUGIN::IServiceProvider*>(&targets) : nullptr;
        if (QRN8::isContractKey<QRN8::GDRV::IModuleSettings>(name) || QRN8::isContractKey<QRN8::IContract>(name))
            return static_cast<const QRN8::GDRV::IModuleSettings*>(this);
        return nullptr;
    }
    FakeTargetFactory targets;
    bool provider = true;
};

// The module's settings and log for the test's life; no host at all when host is null.
struct Module {
    explicit Module(HostSettings* host) { OnvifUtil::ModuleSettings::instance().assign(host, &log, nullptr); }
    ~Module() { OnvifUtil::ModuleSettings::instance().assign(nullptr, nullptr, nullptr); }
    OrlanTest::RecordingLogger log;
};

// "id:state@x,y,w,h" of each target of a "TargetList" event's list.
inline std::vector<std::string> targetsOf(const EventRecord& event) {
    std::vector<std::string> out;
    auto* list = dynamic_cast<FakeTargets*>(event.buffer);
    if (!list)
        return out;
    for (const TargetRecord& record : list->records()) {
        std::ostringstream text;
        text << record.id << ":" << record.state << "@" << record.area.x << "," << record.area.y << ","
             << record.area.width << "," << record.area.height;
        out.push_back(text.str());
    }
    return out;
}

// Publishes the documents it is fed on its worker, through the driver's metadata parser; counts starts and stops.
class DocumentSource : public OnvifUtil::BaseEventSource, public OnvifUtil::MetadataParser {
public:
    explicit DocumentSource(QRN8::ILogger* logger) : logger_(logger) { setOwner(this); }
    ~DocumentSource() override { stopThread(); }
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void shutdown() override {}
    QRN8::ILogger* chainLogger() override { return logger_; }

    // One tt:MetadataStream document, published before this returns.
    void feed(const std::string& document) {
        onWorkerAndWait([this, document] {
            Range input(document.data(), document.data() + document.size());
            process(input);
        });
    }
    void lose(long code) {
        onWorkerAndWait([this, code] { errorSignal(code); });
    }
    // Returns once everything posted before has run.
    void drain() {
        onWorkerAndWait([] {});
    }
    std::atomic<int> starts{0}, stops{0};

private:
    template <class Work> void onWorkerAndWait(Work work) {
        std::packaged_task<void()> task(work);
        std::future<void> done = task.get_future();
        boost::asio::post(ioContext(), [&task] { task(); });
        done.wait();
    }
    QRN8::ILogger* logger_;
};

// A tt:MetadataStream with one notification: Source, Key and Data items as given.
using Items = std::vector<std::pair<std::string, std::string>>;
inline std::string itemList(const char* name, const Items& items) {
    if (items.empty())
        return std::string();
    std::string out = std::string("<tt:") + name + ">";
    for (const auto& item : items)
        out += "<tt:SimpleItem Name=\"" + item.first + "\" Value=\"" + item.second + "\"/>";
    return out + "</tt:" + name + ">";
}
inline std::string notification(const std::string& topic, const Items& data, const Items& key = {},
                                const std::string& operation = "Changed",
                                const std::string& time = "2026-12-17T21:00:00Z", const std::string& extraData = "") {
    const std::string op = operation.empty() ? "" : " PropertyOperation=\"" + operation + "\"";
    std::string dataList = itemList("Data", data);
    if (!extraData.empty())
        dataList = "<tt:Data>" + extraData + "</tt:Data>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<tt:MetadataStream xmlns:tt=\"http://www.onvif.org/ver10/schema\" "
           "xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" xmlns:tns1=\"http://www.onvif.org/ver10/topics\" "
           "xmlns:tnsx=\"urn:example:topics\"><tt:Event><wsnt:NotificationMessage>"
           "<wsnt:Topic Dialect=\"http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet\">" +
           topic + "</wsnt:Topic><wsnt:Message><tt:Message UtcTime=\"" + time + "\"" + op + ">" + itemList("Key", key) +
           dataList +
           "</tt:Message></wsnt:Message></wsnt:NotificationMessage></tt:Event>"
           "</tt:MetadataStream>";
}
// A tt:MetadataStream with one tt:VideoAnalytics holding the given content.
inline std::string analytics(const std::string& content) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<tt:MetadataStream xmlns:tt=\"http://www.onvif.org/ver10/schema\"><tt:VideoAnalytics>" +
           content + "</tt:VideoAnalytics></tt:MetadataStream>";
}

// A generic device of the description's "generic" type; never connected unless a test connects it.
class AnalyticsDevice {
public:
    explicit AnalyticsDevice(const std::string& repository = ONVIF_ANALYTICS_REPOSITORY) {
        OrlanTest::RecordingLogger log;
        QRN8::GDRV::RepoLoader loader(&log);
        if (loader.load(repository.c_str(), driver_) != 0) {
            std::string why;
            for (const std::string& line : log.texts())
                why += line + "\n";
            throw std::runtime_error("analytics.rep did not load: " + why);
        }
        const QRN8::GDRV::DeviceInfo& type = driver_.devices.front();
        device_.reset(new OnvifUtil::Generic::Device(&handler, &type, "generic", "1.0", &driver_,
                                                     OnvifUtil::ModuleSettings::instance().logger()));
    }
    ~AnalyticsDevice() {
        if (connected_)
            device_->Disconnect();
        device_.release()->Destroy();
    }
    bool connect(int port) {
        device_->Connect(("127.0.0.1:" + std::to_string(port) + ":admin:secret").c_str());
        connected_ = handler.waitFor("Connected");
        return connected_;
    }
    // Every channel of the device gets this source.
    void useSource(std::shared_ptr<OnvifUtil::BaseEventSource> source) {
        device_->setEventSourceFactory(
            [source](OnvifUtil::EventSourceKind, OnvifUtil::ConnectionPolicyBase&, int, bool) { return source; });
    }
    OnvifUtil::Generic::Device* operator->() { return device_.get(); }
    OnvifUtil::Generic::Device& operator*() { return *device_; }
    DriverTest::DeviceHandler handler;

private:
    QRN8::GDRV::DriverInfo driver_;
    std::unique_ptr<OnvifUtil::Generic::Device> device_;
    bool connected_ = false;
};

// The channel's adjuster.
inline QRN8::Analytics::IVisualAsyncAdjuster* adjusterOf(QRN8::GDRV::IVideoAnalytics* channel) {
    return static_cast<QRN8::Analytics::IVisualAsyncAdjuster*>(
        channel->QueryContract(QRN8::contractKey<QRN8::Analytics::IVisualAsyncAdjuster>()));
}

} // namespace AnalyticsTest
