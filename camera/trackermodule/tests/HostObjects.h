// The host's own target lists behind a target factory, and a scripted tracker
// engine that stands in for libTCortiqTrackerLib's where a test sets the records.
#pragma once

#include <deque>
#include <stdexcept>
#include <vector>

#include "SSDTracker.h"
#include "host/Targets.h"

namespace DetectorTest {

// Only target lists are really allocated here; each frame allocator answers null, so code under
// test gets no media buffer from this factory.
struct TargetFactory : QRN8::Analytics::ITargetEnumeratorFactory {
    bool refuse = false;
    const void* QueryConstContract(const char*) const override { return nullptr; }
    QRN8_QUERY_CONTRACT_FORWARD
    QRN8::MFF::IMultimediaBuffer* AllocateCompressedFrame(const char*, unsigned, std::uint64_t, bool) override {
        return nullptr;
    }
    QRN8::MFF::IMultimediaBuffer* AllocateCompositeFrame(const char*, unsigned, unsigned, std::uint64_t, unsigned,
                                                         unsigned) override {
        return nullptr;
    }
    QRN8::MFF::IMultimediaBuffer* AllocatePlanarFrame(const char*, unsigned, unsigned, unsigned, unsigned, unsigned,
                                                      unsigned, std::uint64_t, unsigned, unsigned) override {
        return nullptr;
    }
    QRN8::MFF::IMultimediaBuffer* AllocateAudioCompressedFrame(const char*, unsigned, std::uint64_t) override {
        return nullptr;
    }
    QRN8::MFF::IMultimediaBuffer* AllocateAudioPcmFrame(const char*, unsigned, std::uint64_t, unsigned, unsigned,
                                                        unsigned) override {
        return nullptr;
    }
    QRN8::MFF::IMultimediaBuffer* AllocateAudioG7xxFrame(const char*, unsigned, std::uint64_t, unsigned,
                                                         std::int32_t) override {
        return nullptr;
    }
    // The factory keeps no pointer to the list it creates, so releasing it is up to the receiver.
    // Setting refuse lets a test take the null path.
    QRN8::Analytics::ITargetEnumeratorAdjuster* AllocateTargetEnumerator(std::uint64_t t) override {
        return refuse ? nullptr : new QRN8::Framework::TargetEnumeratorAdjuster(t);
    }
};

// What the scripted engines of a test were asked and what they answer.
struct EngineScript {
    // The frame pointer is stored as passed, with no reference taken here, so it serves for
    // identity checks; pixels keeps whether it was non-null.
    struct Fed {
        bool pixels;
        std::int64_t timestamp;
        QrnCv::IVideoFrame* frame;
    };
    std::deque<std::vector<ISSDTracker::FrameTracks>> replies; // per call; none left: the fed stamp, empty
    std::vector<Fed> fed;
    std::vector<CortiqTrackerParams> created;
    std::vector<std::vector<std::int32_t>> areas; // point counts per SetDetectionArea
    int destroyed = 0;
    // Checked before createError, so the exception wins when both are set.
    bool throwOnCreate = false;
    qrncvError createError = QRNCV_OK;
};

// Returns the pointer by reference so that a test can install its own script. It starts null and
// the engine dereferences it unchecked, so the script must be set before createScripted runs and
// outlive the engine's Destroy call.
inline EngineScript*& script() {
    static EngineScript* current = nullptr;
    return current;
}

class ScriptedEngine : public ISSDTracker {
public:
    // This overload reports failure and records nothing; scripted replies come only through the
    // two-argument one.
    void ProcessFrame(QrnCv::IVideoFrame*, std::int64_t, qrncvError* error) override { *error = QRNCV_FAILURE; }
    // The call is recorded before a reply is chosen. With one reply queued, a first call at 40
    // gets that reply and a second at 80 gets a single empty FrameTracks stamped 80.
    std::vector<FrameTracks> ProcessFrame(QrnCv::IVideoFrame* frame, std::int64_t timestamp) override {
        EngineScript& s = *script();
        s.fed.push_back({frame != nullptr, timestamp, frame});
        if (s.replies.empty())
            return {FrameTracks(timestamp)};
        // Copied, not referenced, because pop_front destroys the queued element.
        auto reply = s.replies.front();
        s.replies.pop_front();
        return reply;
    }
    std::uint32_t GetObjectsCount() override { return 0; }
    std::uint32_t GetObjects(ntObject*, std::uint32_t, qrncvError*) override { return 0; }
    std::uint32_t GetTrackBoxes(std::int32_t*, float (*)[4], std::uint32_t) override { return 0; }
    std::uint32_t GetVector(std::int32_t, float*, ntModelInfo*, qrncvError*) override { return 0; }
    void SetDetectionArea(std::uint32_t count, const std::int32_t* counts, const ntAreaPoint*, bool,
                          qrncvError*) override {
        // Two areas of 4 and 3 points are stored as {4, 3}; a count of 0 stores an empty entry, so
        // the call still shows.
        script()->areas.emplace_back(counts, counts + count);
    }
    std::map<std::int32_t, std::string> GetLabelMap(qrncvError*) override { return {}; }
    void Destroy() override {
        ++script()->destroyed;
        // Requires an engine made with new, as createScripted does; nothing may touch it
        // afterwards.
        delete this;
    }
    qrncvError GetInputGeometry(ntSize* input, ntSize*, ntSize* reid) override {
        if (input)
            *input = {64, 64};
        if (reid)
            *reid = {0, 0};
        return QRNCV_OK;
    }
};

inline ISSDTracker* createScripted(qrncvError* error, CortiqTrackerParams&& params) {
    EngineScript& s = *script();
    // Recorded before either failure branch, so failed attempts count in created too. The named
    // parameter is an lvalue, so this copies and leaves the caller's object intact.
    s.created.push_back(params);
    if (s.throwOnCreate)
        throw std::runtime_error("no engine today");
    if (s.createError != QRNCV_OK) {
        *error = s.createError;
        return nullptr;
    }
    return new ScriptedEngine;
}

} // namespace DetectorTest
