#include "host/Tracker.h"

#include <cstdio>
#include <stdexcept>

#include "host/DetectorConfiguration.h"
#include "host/PluginFiles.h"
#include "host/Targets.h"

namespace {

class DetectorEventRaiser : public QRN8::Analytics::IDetectorEventRaiser {
public:
    DetectorEventRaiser(std::uint64_t timeStamp, std::unique_ptr<BaseEventArgsAdjuster> collector,
                        IEventsReceiver* receiver)
        : timeStamp(timeStamp), collector(std::move(collector)), receiver(receiver) {}

    const void* QueryConstContract(const char* typeName) const override {
        using namespace QRN8;
        if (isContractKey<IContract>(typeName) || isContractKey<IEventRaiser>(typeName) ||
            isContractKey<Analytics::IDetectorEventRaiser>(typeName))
            return static_cast<const Analytics::IDetectorEventRaiser*>(this);
        return nullptr;
    }
    QRN8_QUERY_CONTRACT_FORWARD
    std::uint64_t GetTimeStamp() override { return timeStamp; }
    void Commit() override {
        receiver->PushEvent(std::move(collector));
        delete this;
    }
    void Cancel() override { delete this; }
    QRN8::Analytics::IEventArgsAdjuster* GetEventArgsAdjuster() override { return collector.get(); }

private:
    std::uint64_t timeStamp;
    std::unique_ptr<BaseEventArgsAdjuster> collector;
    IEventsReceiver* receiver;
};

QRN8::MFF::IMultimediaBuffer* unsupported(const char* name) {
    std::printf("------------ %s\n", name);
    std::fflush(stdout);
    return nullptr;
}

} // namespace

Tracker::Tracker(const std::string& id, const std::string& detectorName, const std::string& modulePath,
                 const Json::Value& parameters, const Json::Value& visualElements)
    : logger(GetLogger()), converterContainer(&converter), id(id) {
    using namespace QRN8;
    RegisterService(contractKey<ILogger>(), logger);
    RegisterService(contractKey<Analytics::ITargetEnumeratorFactory>(),
                    static_cast<Analytics::ITargetEnumeratorFactory*>(this));
    RegisterService(contractKey<Framework::VideoConverterContainer>(), &converterContainer);
    detector = LoadVantaDetectorConfiguration(logger, detectorName, modulePath, CameraPath("/mnt/resource/models/"),
                                              parameters, visualElements, static_cast<PLUGIN::IServiceProvider*>(this),
                                              static_cast<Analytics::IEventFactory*>(this));
}

Tracker::~Tracker() {
    if (detector)
        detector->Destroy();
    std::lock_guard<std::mutex> guard(lock);
    pendingEvents.clear();
}

void Tracker::RegisterService(const std::string& typeName, IContract* service) {
    services.emplace(typeName, service);
    std::printf("REGISTERED: %s\n", typeName.c_str());
}

QRN8::IContract* Tracker::GetService(const char* typeName) {
    std::printf("TRY GET: %s\n", typeName);
    auto found = services.find(typeName);
    return found == services.end() ? nullptr : found->second;
}

const void* Tracker::QueryConstContract(const char* typeName) const {
    using namespace QRN8;
    if (isContractKey<IContract>(typeName) || isContractKey<MFF::IMultimediaFrameFactory>(typeName) ||
        isContractKey<Analytics::ITargetEnumeratorFactory>(typeName))
        return static_cast<const Analytics::ITargetEnumeratorFactory*>(this);
    if (isContractKey<Analytics::IEventFactory>(typeName))
        return static_cast<const Analytics::IEventFactory*>(this);
    if (isContractKey<PLUGIN::IServiceProvider>(typeName))
        return static_cast<const PLUGIN::IServiceProvider*>(this);
    return nullptr;
}

QRN8::Analytics::IDetectorEventRaiser* Tracker::BeginOccasionalEventRaising(IContract*, const char*, std::uint64_t,
                                                                            std::uint32_t) {
    std::printf("------------ BeginOccasionalEventRaising\n");
    return nullptr;
}

QRN8::Analytics::IDetectorEventRaiser* Tracker::BeginPeriodicalEventRaising(IContract*, const char* eventName,
                                                                            std::uint64_t timeStamp) {
    std::string name = eventName ? eventName : "";
    std::unique_ptr<BaseEventArgsAdjuster> collector;
    if (name == "HumanBoneTargetList")
        collector.reset(new BoneEventArgsAdjuster(name, timeStamp));
    else
        collector.reset(new AppDataArgsAdjuster(name, timeStamp));
    return new DetectorEventRaiser(timeStamp, std::move(collector), this);
}

QRN8::MFF::IMultimediaBuffer* Tracker::AllocateCompressedFrame(const char*, unsigned int, std::uint64_t, bool) {
    return unsupported("AllocateCompressedFrame");
}
QRN8::MFF::IMultimediaBuffer* Tracker::AllocateCompositeFrame(const char*, unsigned int, unsigned int, std::uint64_t,
                                                              unsigned int, unsigned int) {
    return unsupported("AllocateCompositeFrame");
}
QRN8::MFF::IMultimediaBuffer* Tracker::AllocatePlanarFrame(const char*, unsigned int, unsigned int, unsigned int,
                                                           unsigned int, unsigned int, unsigned int, std::uint64_t,
                                                           unsigned int, unsigned int) {
    return unsupported("AllocatePlanarFrame");
}
QRN8::MFF::IMultimediaBuffer* Tracker::AllocateAudioCompressedFrame(const char*, unsigned int, std::uint64_t) {
    return unsupported("AllocateAudioCompressedFrame");
}
QRN8::MFF::IMultimediaBuffer* Tracker::AllocateAudioPcmFrame(const char*, unsigned int, std::uint64_t, unsigned int,
                                                             unsigned int, unsigned int) {
    return unsupported("AllocateAudioPcmFrame");
}
QRN8::MFF::IMultimediaBuffer* Tracker::AllocateAudioG7xxFrame(const char*, unsigned int, std::uint64_t, unsigned int,
                                                              std::int32_t) {
    return unsupported("AllocateAudioG7xxFrame");
}

QRN8::Analytics::ITargetEnumeratorAdjuster* Tracker::AllocateTargetEnumerator(std::uint64_t timeStamp) {
    return new QRN8::Framework::TargetEnumeratorAdjuster(timeStamp);
}

void Tracker::PushEvent(std::unique_ptr<BaseEventArgsAdjuster> collector) {
    std::lock_guard<std::mutex> guard(lock);
    if (pendingEvents.size() >= maxPendingEvents) {
        LogText(logger, QRN8::LOG_LEVEL_WARNING,
                "Metadata backlog full, dropped time stamp " + std::to_string(pendingEvents.front()->timeStamp));
        pendingEvents.pop_front();
    }
    pendingEvents.push_back(std::move(collector));
}

Json::Value Tracker::MakeResultJson(const BaseEventArgsAdjuster& collector) const {
    Json::Value result(Json::objectValue);
    result["detectorId"] = id;
    for (const auto& object : collector.objects)
        result["objects"].append(object);
    return result;
}

std::vector<TrackerResult> Tracker::Process(std::shared_ptr<QrnCv::IVideoFrame> frame) {
    try {
        auto* receiver = QRN8::queryContract<QRN8::Analytics::IMediaReceiver>(detector);
        if (!receiver)
            throw std::runtime_error("internal error");
        QRN8::Framework::MultimediaContainer container(frame, "BGRP", 2);
        if (receiver->OnMediaBuffer(&container) != 0)
            throw std::runtime_error("internal error");
        // All of them: an engine that hands back several results in one frame would otherwise keep the delay of
        // every stall for good.
        return TakeWaiting();
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("Detector error: ") + error.what());
    }
}

std::vector<TrackerResult> Tracker::TakeWaiting() {
    std::deque<std::unique_ptr<BaseEventArgsAdjuster>> taken;
    {
        std::lock_guard<std::mutex> guard(lock);
        taken.swap(pendingEvents);
    }
    std::vector<TrackerResult> results;
    results.reserve(taken.size());
    for (const auto& collector : taken)
        results.push_back(TrackerResult{collector->timeStamp, id, MakeResultJson(*collector)});
    return results;
}
