// A detector module scripted by "TestDetector.json" in its folder: per detector
// name it answers settings, frames and raises events as told, and it records
// every call it gets, one JSON object per line.
#include <json/json.h>

#include <fstream>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "EventContracts.h"
#include "FrameContainers.h"

namespace {

using namespace QRN8;

// Ordinary statics, which a detector still uses when it is destroyed: a host
// must end its detectors before they go.
Json::Value script;
std::mutex recordMutex;
std::set<const void*> liveDetectors;

void record(Json::Value line) {
    std::lock_guard<std::mutex> lock(recordMutex);
    std::string path = script.get("record", "").asString();
    if (path.empty())
        return;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    std::ofstream(path, std::ios::app) << Json::writeString(builder, line) << '\n';
}

Json::Value call(const char* name) {
    Json::Value line;
    line["call"] = name;
    return line;
}

class Detector : public Analytics::IDetector, public Analytics::IMediaReceiver, public Analytics::IVisualSyncAdjuster {
public:
    Detector(std::string name, Analytics::IEventFactory* events, Analytics::ITargetEnumeratorFactory* targets)
        : name(std::move(name)), events(events), targets(targets), plan(script["detectors"][this->name]) {
        std::lock_guard<std::mutex> lock(recordMutex);
        liveDetectors.insert(this);
    }

    const void* QueryConstContract(const char* typeName) const override {
        if (isContractKey<IContract>(typeName) || isContractKey<IDestroyable>(typeName) ||
            isContractKey<Analytics::IDetector>(typeName))
            return static_cast<const Analytics::IDetector*>(this);
        if (isContractKey<Analytics::IMediaReceiver>(typeName) && !plan.get("noMediaReceiver", false).asBool())
            return static_cast<const Analytics::IMediaReceiver*>(this);
        if ((isContractKey<ISyncAdjuster>(typeName) || isContractKey<Analytics::IVisualSyncAdjuster>(typeName)) &&
            !plan.get("noAdjuster", false).asBool())
            return static_cast<const Analytics::IVisualSyncAdjuster*>(this);
        return nullptr;
    }
    QRN8_QUERY_CONTRACT_FORWARD

    void Destroy() override {
        Json::Value line = call("Destroy");
        line["detector"] = name;
        {
            std::lock_guard<std::mutex> lock(recordMutex);
            line["registered"] = liveDetectors.erase(this) == 1;
        }
        record(line);
        delete this;
    }

    std::int32_t SetValue(const char* key, bool value) override { return setting(key, "bool", value); }
    std::int32_t SetValue(const char* key, std::int32_t value) override { return setting(key, "int32", value); }
    std::int32_t SetValue(const char* key, double value) override { return setting(key, "double", value); }
    std::int32_t SetValue(const char* key, const char* value) override { return setting(key, "text", value); }

    std::int32_t SetRectangleArray(const char* key, IRectangleEnumerator* rectangles) override {
        Json::Value line = elementCall("SetRectangleArray", key);
        rectangles->Reset();
        while (rectangles->MoveNext()) {
            IRectangle* rectangle = rectangles->GetCurrent();
            RectangleF r = rectangle->GetRectangle();
            Json::Value item;
            item["id"] = idOf(rectangle);
            for (double v : {r.x, r.y, r.width, r.height})
                item["rect"].append(v);
            line["items"].append(item);
        }
        record(line);
        return 0;
    }
    std::int32_t SetMask(const char* key, IMask* mask) override {
        Json::Value line = elementCall("SetMask", key);
        Size size = mask->GetSize();
        line["width"] = size.width;
        line["height"] = size.height;
        line["id"] = idOf(mask);
        record(line);
        return 0;
    }
    std::int32_t SetPolylineArray(const char* key, IPolylineEnumerator* polylines) override {
        Json::Value line = elementCall("SetPolylineArray", key);
        polylines->Reset();
        while (polylines->MoveNext()) {
            IPolyline* polyline = polylines->GetCurrent();
            Json::Value item;
            item["id"] = idOf(polyline);
            item["direction"] = static_cast<int>(polyline->GetNormalDirection());
            item["closed"] = polyline->IsClosed();
            polyline->Reset();
            while (polyline->MoveNext())
                item["points"].append(polyline->GetCurrent().x);
            line["items"].append(item);
        }
        record(line);
        return 0;
    }

    std::int32_t OnMediaBuffer(MFF::IMultimediaBuffer* buffer) override {
        auto* container = queryContract<Framework::MultimediaContainer>(buffer);
        std::uint64_t timeStamp = buffer->GetTimestamp();
        Json::Value line = call("OnMediaBuffer");
        line["detector"] = name;
        line["timeStamp"] = Json::UInt64(timeStamp);
        line["format"] = buffer->GetFormatName();
        line["bufferType"] = buffer->GetBufferType();
        line["firstPixel"] = container && container->frame->GetPlane(0) ? container->frame->GetPlane(0)[0] : -1;
        record(line);
        buffer->Destroy();
        if (plan.isMember("throw"))
            throw std::runtime_error(plan["throw"].asString());
        for (const Json::Value& event : plan["events"])
            raise(event, timeStamp);
        // Events of earlier frames too, as an engine hands back several results after a stall.
        for (const Json::Value& event : plan["eventsAt"][std::to_string(timeStamp)])
            raise(event, event.get("timeStamp", Json::UInt64(timeStamp)).asUInt64());
        int threadCommits = plan.get("threadCommits", 0).asInt();
        if (threadCommits > 0) {
            std::thread worker([&] {
                for (int i = 0; i < threadCommits; ++i)
                    raise(plan["threadEvent"], timeStamp + 1 + i);
            });
            worker.join();
        }
        return plan.get("mediaResult", 0).asInt();
    }

private:
    template <class T> std::int32_t setting(const char* key, const char* type, T value) {
        Json::Value line = call("SetValue");
        line["detector"] = name;
        line["name"] = key;
        line["type"] = type;
        line["value"] = value;
        record(line);
        return plan["setValueResults"].get(key, 0).asInt();
    }

    Json::Value elementCall(const char* which, const char* key) {
        Json::Value line = call(which);
        line["detector"] = name;
        line["name"] = key;
        return line;
    }

    static std::string idOf(IContract* element) {
        auto* properties = queryContract<IPropertiesGetter>(element);
        char buffer[32];
        std::uint32_t size = sizeof buffer;
        if (!properties || properties->GetValue("id", buffer, &size) != 0)
            return "";
        return buffer;
    }

    void raise(const Json::Value& event, std::uint64_t timeStamp) {
        std::string eventName = event.get("name", "TargetList").asString();
        Analytics::IDetectorEventRaiser* raiser =
            events->BeginPeriodicalEventRaising(static_cast<Analytics::IDetector*>(this), eventName.c_str(), timeStamp);
        if (!raiser)
            return;
        Analytics::IEventArgsAdjuster* arguments = raiser->GetEventArgsAdjuster();
        std::int32_t result = arguments->SetValue("DetectorsGroup", "test");
        Analytics::ITargetEnumeratorAdjuster* list = targets->AllocateTargetEnumerator(timeStamp);
        for (const Json::Value& target : event["targets"]) {
            Analytics::ITargetAdjuster* adjuster = list->AddTarget(target["id"].asUInt());
            if (target.isMember("state"))
                adjuster->SetState(static_cast<Analytics::ETargetState>(target["state"].asInt()));
            if (target.isMember("rect")) {
                const Json::Value& r = target["rect"];
                RectangleF rectangle{r[0].asDouble(), r[1].asDouble(), r[2].asDouble(), r[3].asDouble()};
                adjuster->SetRectangle(&rectangle);
            }
            auto* values = static_cast<ISyncAdjuster*>(
                static_cast<Analytics::ITarget*>(adjuster)->QueryContract(contractKey<ISyncAdjuster>()));
            for (const auto& key : target["ints"].getMemberNames())
                values->SetValue(key.c_str(), static_cast<std::int32_t>(target["ints"][key].asInt()));
            for (const auto& key : target["reals"].getMemberNames())
                values->SetValue(key.c_str(), target["reals"][key].asDouble());
        }
        if (result == 0)
            result = arguments->SetMultimediaBuffer(eventName.c_str(), list);
        else
            list->Destroy();
        if (result == 0)
            raiser->Commit();
        else
            raiser->Cancel();
    }

    const std::string name;
    Analytics::IEventFactory* events;
    Analytics::ITargetEnumeratorFactory* targets;
    const Json::Value plan;
};

class Module : public Analytics::IModule {
public:
    explicit Module(Analytics::ITargetEnumeratorFactory* targets) : targets(targets) {}
    const void* QueryConstContract(const char* typeName) const override {
        if (isContractKey<IContract>(typeName) || isContractKey<Analytics::IModule>(typeName))
            return this;
        return nullptr;
    }
    QRN8_QUERY_CONTRACT_FORWARD
    Analytics::IDetector* CreateDetector(const char* detectorId, Analytics::IEventFactory* events) override {
        Json::Value line = call("CreateDetector");
        line["detector"] = detectorId;
        record(line);
        const Json::Value& plan = script["detectors"][detectorId];
        if (!plan.isObject() || plan.get("refuse", false).asBool())
            return nullptr;
        return new Detector(detectorId, events, targets);
    }

private:
    Analytics::ITargetEnumeratorFactory* targets;
};

Module* module = nullptr;

} // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t InitializeModule(PLUGIN::IServiceProvider* services,
                                                                                const char* folder) {
    std::ifstream in(std::string(folder) + "/TestDetector.json");
    Json::CharReaderBuilder builder;
    std::string errors;
    script = Json::Value();
    if (in)
        Json::parseFromStream(builder, in, &script, &errors);
    Json::Value line = call("InitializeModule");
    line["folder"] = folder;
    auto* logger = static_cast<ILogger*>(services->GetService(contractKey<ILogger>()));
    auto* targets = static_cast<Analytics::ITargetEnumeratorFactory*>(
        services->GetService(contractKey<Analytics::ITargetEnumeratorFactory>()));
    auto* converter = static_cast<Framework::VideoConverterContainer*>(
        services->GetService(contractKey<Framework::VideoConverterContainer>()));
    line["services"] = logger && targets && converter && converter->converter;
    record(line);
    if (logger)
        logger->Log(LOG_LEVEL_INFO, __FILE__, __LINE__, "InitializeModule", "test detector initialised");
    std::int32_t result = script.get("initializeResult", 0).asInt();
    if (result == 0 && !script.get("nullModule", false).asBool())
        module = new Module(targets);
    return result;
}

extern "C" __attribute__((visibility("default"))) PLUGIN::IPluginModule* GetModule() {
    record(call("GetModule"));
    return module;
}

#ifndef TEST_DETECTOR_WITHOUT_FINALIZE
extern "C" __attribute__((visibility("default"))) void FinalizeModule() {
    record(call("FinalizeModule"));
    delete module;
    module = nullptr;
}
#endif
