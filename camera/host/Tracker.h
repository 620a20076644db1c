// The host's side of one running detector: it builds the detector from its
// configuration entry, offers the module the host's services, is the detector's
// event factory and turns each frame into the results its detector committed.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "FrameContainers.h"
#include "host/EventCollectors.h"
#include "host/VideoFrames.h"

struct TrackerResult {
    std::uint64_t timeStamp = 0;
    std::string detectorId;
    Json::Value result;
};

class ITracker {
public:
    virtual ~ITracker() = default;
    // Every result waiting after the frame, oldest first.
    virtual std::vector<TrackerResult> Process(std::shared_ptr<QrnCv::IVideoFrame> frame) = 0;
    // What the detector committed since, without a frame (at the end).
    virtual std::vector<TrackerResult> TakeWaiting() = 0;
    virtual const std::string& GetDetectorId() = 0;

    // Failure accounting of the frame loop.
    std::uint64_t failureSeconds = 0;
    std::uint64_t failureCount = 0;
    std::int64_t lastFailureTime = 0;
    bool okReported = false;
};

class IEventsReceiver {
public:
    virtual ~IEventsReceiver() = default;
    virtual void PushEvent(std::unique_ptr<BaseEventArgsAdjuster> collector) = 0;
};

// Committed events a detector has not yet reported; beyond this the oldest goes.
constexpr std::size_t maxPendingEvents = 100;

class Tracker : public ITracker,
                public QRN8::Analytics::IEventFactory,
                public QRN8::Analytics::ITargetEnumeratorFactory,
                IEventsReceiver,
                public QRN8::PLUGIN::IServiceProvider {
public:
    Tracker(const std::string& id, const std::string& detectorName, const std::string& modulePath,
            const Json::Value& parameters, const Json::Value& visualElements);
    // Ends the detector first, then drops what it left pending.
    ~Tracker() override;
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    std::vector<TrackerResult> Process(std::shared_ptr<QrnCv::IVideoFrame> frame) override;
    std::vector<TrackerResult> TakeWaiting() override;
    const std::string& GetDetectorId() override { return id; }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    QRN8::Analytics::IDetectorEventRaiser* BeginOccasionalEventRaising(IContract* sender, const char* eventName,
                                                                       std::uint64_t timeStamp,
                                                                       std::uint32_t phase) override;
    QRN8::Analytics::IDetectorEventRaiser* BeginPeriodicalEventRaising(IContract* sender, const char* eventName,
                                                                       std::uint64_t timeStamp) override;

    QRN8::MFF::IMultimediaBuffer* AllocateCompressedFrame(const char*, unsigned int, std::uint64_t, bool) override;
    QRN8::MFF::IMultimediaBuffer* AllocateCompositeFrame(const char*, unsigned int, unsigned int, std::uint64_t,
                                                         unsigned int, unsigned int) override;
    QRN8::MFF::IMultimediaBuffer* AllocatePlanarFrame(const char*, unsigned int, unsigned int, unsigned int,
                                                      unsigned int, unsigned int, unsigned int, std::uint64_t,
                                                      unsigned int, unsigned int) override;
    QRN8::MFF::IMultimediaBuffer* AllocateAudioCompressedFrame(const char*, unsigned int, std::uint64_t) override;
    QRN8::MFF::IMultimediaBuffer* AllocateAudioPcmFrame(const char*, unsigned int, std::uint64_t, unsigned int,
                                                        unsigned int, unsigned int) override;
    QRN8::MFF::IMultimediaBuffer* AllocateAudioG7xxFrame(const char*, unsigned int, std::uint64_t, unsigned int,
                                                         std::int32_t) override;
    QRN8::Analytics::ITargetEnumeratorAdjuster* AllocateTargetEnumerator(std::uint64_t timeStamp) override;

    IContract* GetService(const char* typeName) override;

private:
    void PushEvent(std::unique_ptr<BaseEventArgsAdjuster> collector) override;
    void RegisterService(const std::string& typeName, IContract* service);
    Json::Value MakeResultJson(const BaseEventArgsAdjuster& collector) const;

    QRN8::ILogger* logger;
    QRN8::Analytics::IDetector* detector = nullptr;
    std::deque<std::unique_ptr<BaseEventArgsAdjuster>> pendingEvents;
    std::map<std::string, IContract*> services;
    AcceleratedVideoConverter converter;
    QRN8::Framework::VideoConverterContainer converterContainer;
    std::mutex lock;
    std::string id;
};
