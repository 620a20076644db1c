// The detector's per-frame target report: 200 targets with 8 properties, 10 %
// of them replaced every frame, over 20,000 frames. Ours fills a vector-backed
// host enumerator through the target list; the reference does the same work
// by hand: it keeps the last frame's targets, gives each target of this frame
// or the last its state (appeared, normal, disappeared) and hands the same
// structures to the same host enumerator. Both sides must report as many
// targets. A second line compares one UUID draw with libuuid's.
#include <uuid/uuid.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "AddOnlyTargets.h"
#include "EventRaising.h"
#include "FramelessTargetFactory.h"
#include "TargetsList.h"

namespace {

using namespace QRN8;
using Clock = std::chrono::steady_clock;

const unsigned int TARGETS = 200;
unsigned int frames = 20000; // or the first argument
const unsigned int CHURN = TARGETS / 10;
const unsigned int UUIDS = 200000;

// A host's target: its values in a vector, as a plain host keeps them.
struct HostValue {
    const char* name;
    double number;
    std::string text;
};

class HostTarget : public AnalyticsTest::AddOnlyTarget {
public:
    explicit HostTarget(unsigned int id) : id_(id) { values_.reserve(8); }
    unsigned int GetId() const override { return id_; }
    long GetState(Analytics::ETargetState* state) const override {
        *state = state_;
        return 0;
    }
    long GetRectangle(RectangleF* rectangle) const override {
        *rectangle = area_;
        return 0;
    }
    long SetState(Analytics::ETargetState state) override {
        state_ = state;
        return 0;
    }
    long SetRectangle(const RectangleF& rectangle) override {
        area_ = rectangle;
        return 0;
    }
    long SetValue(const char* name, const char* value) override {
        values_.push_back(HostValue{name, 0, value});
        return 0;
    }
    long SetValue(const char* name, double value) override {
        values_.push_back(HostValue{name, value, std::string()});
        return 0;
    }
    long SetValue(const char* name, int value) override { return SetValue(name, static_cast<double>(value)); }
    long SetValue(const char* name, bool value) override { return SetValue(name, value ? 1.0 : 0.0); }

private:
    unsigned int id_;
    Analytics::ETargetState state_ = Analytics::TARGET_STATE_NORMAL;
    RectangleF area_;
    std::vector<HostValue> values_;
};

class HostList : public AnalyticsTest::AddOnlyTargetList {
public:
    explicit HostList(std::uint64_t time) : AddOnlyTargetList(time) { targets_.reserve(TARGETS + CHURN); }
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char*) const override { return nullptr; }
    const char* GetName() override { return "HostList"; }
    Analytics::ITargetAdjuster* AddTarget(unsigned int id) override {
        targets_.emplace_back(id);
        return &targets_.back();
    }
    std::size_t size() const { return targets_.size(); }

private:
    std::vector<HostTarget> targets_;
};

class HostFactory : public Analytics::FramelessTargetFactory {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char*) const override { return nullptr; }
    Analytics::ITargetEnumeratorAdjuster* AllocateTargetEnumerator(std::uint64_t time) override {
        return new HostList(time);
    }
};

// One target as the detector sees it in a frame.
struct Seen {
    unsigned int id;
    RectangleF area;
    int age;
    int lane;
    double speed;
    double confidence;
    bool moving;
    bool occluded;
    std::string kind;
    std::string colour;
};

Seen seen(unsigned int id, unsigned int frame) {
    Seen s;
    s.id = id;
    s.area.x = (id % 100) / 100.0;
    s.area.y = (frame % 100) / 100.0;
    s.area.width = 0.05;
    s.area.height = 0.1;
    s.age = static_cast<int>(frame);
    s.lane = static_cast<int>(id % 4);
    s.speed = id * 0.25;
    s.confidence = 0.5 + (id % 50) / 100.0;
    s.moving = id % 2 == 0;
    s.occluded = id % 7 == 0;
    s.kind = id % 3 ? "vehicle" : "person";
    s.colour = id % 5 ? "white" : "red";
    return s;
}

// The targets in view: every frame the oldest tenth leaves and new ids come.
class Window {
public:
    Window() {
        for (unsigned int id = 0; id < TARGETS; ++id)
            targets_.push_back(seen(id, 0));
    }
    const std::vector<Seen>& advance(unsigned int frame) {
        for (unsigned int i = 0; i < CHURN; ++i) {
            targets_[next_ % TARGETS] = seen(TARGETS + next_, frame);
            ++next_;
        }
        return targets_;
    }

private:
    std::vector<Seen> targets_;
    unsigned int next_ = 0;
};

__attribute__((noinline)) double ours(std::size_t& reported) {
    Window window;
    HostFactory factory;
    Utility::Detector::TargetsList list(&factory);
    const auto start = Clock::now();
    for (unsigned int f = 0; f < frames; ++f) {
        for (const Seen& s : window.advance(f)) {
            Utility::Detector::TargetAdjuster target;
            target.setArea(s.area, true)
                .setParam("age", s.age)
                .setParam("lane", s.lane)
                .setParam("speed", s.speed)
                .setParam("confidence", s.confidence)
                .setParam("moving", s.moving)
                .setParam("occluded", s.occluded)
                .setParam("kind", s.kind)
                .setParam("colour", s.colour);
            list.addTarget(s.id, target);
        }
        auto* report = static_cast<HostList*>(list.createEnumerator(f));
        reported += report->size();
        report->Destroy();
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / frames;
}

// The target list's work written out: this frame's and the last frame's
// targets by id, each with its state, area and values, into the host's list.
__attribute__((noinline)) double reference(std::size_t& reported) {
    Window window;
    HostFactory factory;
    std::map<unsigned int, Seen> previous, current;
    const auto report = [](Analytics::ITargetAdjuster* target, const Seen& s, Analytics::ETargetState state) {
        target->SetState(state);
        target->SetRectangle(s.area);
        target->SetValue("age", s.age);
        target->SetValue("lane", s.lane);
        target->SetValue("speed", s.speed);
        target->SetValue("confidence", s.confidence);
        target->SetValue("moving", s.moving);
        target->SetValue("occluded", s.occluded);
        target->SetValue("kind", s.kind.c_str());
        target->SetValue("colour", s.colour.c_str());
    };
    const auto start = Clock::now();
    for (unsigned int f = 0; f < frames; ++f) {
        for (const Seen& s : window.advance(f))
            current.emplace(s.id, s);
        auto* list = static_cast<HostList*>(factory.AllocateTargetEnumerator(f));
        for (const auto& [id, s] : current)
            report(list->AddTarget(id), s,
                   previous.count(id) ? Analytics::TARGET_STATE_NORMAL : Analytics::TARGET_STATE_APPEARED);
        for (const auto& [id, s] : previous)
            if (!current.count(id))
                report(list->AddTarget(id), s, Analytics::TARGET_STATE_DISAPPEARED);
        reported += list->size();
        list->Destroy();
        previous.swap(current);
        current.clear();
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / frames;
}

double ourUuids(std::size_t& length) {
    const auto start = Clock::now();
    for (unsigned int i = 0; i < UUIDS; ++i)
        length += Utility::makeUuid().size();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / UUIDS;
}

double libuuid(std::size_t& length) {
    const auto start = Clock::now();
    for (unsigned int i = 0; i < UUIDS; ++i) {
        uuid_t value;
        char text[37];
        uuid_generate_random(value);
        uuid_unparse_lower(value, text);
        length += std::string(text).size();
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / UUIDS;
}

} // namespace

// analytics_targets_bench [frames]: fewer frames for instruction counts under callgrind, which counts
// each side alone (neither is inlined into main).
int main(int argc, char** argv) {
    if (argc > 1)
        frames = std::max(1, std::atoi(argv[1]));
    std::size_t reported = 0, byHand = 0, ourLength = 0, theirLength = 0;
    const double ourFrame = ours(reported);
    const double handFrame = reference(byHand);
    std::printf("target report per frame: TargetsList %.2f us, by hand %.2f us, ratio %.3f (%.1f and %.1f targets "
                "per frame)\n",
                ourFrame, handFrame, ourFrame / handFrame, static_cast<double>(reported) / frames,
                static_cast<double>(byHand) / frames);
    const double ourUuid = ourUuids(ourLength);
    const double theirUuid = libuuid(theirLength);
    std::printf("UUID draw: getrandom %.3f us, libuuid %.3f us, ratio %.3f\n", ourUuid, theirUuid, ourUuid / theirUuid);
    return ourLength == theirLength && reported == byHand ? 0 : 1;
}
