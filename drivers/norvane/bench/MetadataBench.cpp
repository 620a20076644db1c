// The metadata track's per-document cost on the device thread: tracker documents (50 objects) and pose documents
// (10 persons with 18 key points), each inside tt:MetadataStream and bare. Ours is the parser link handing the
// records to both detector channels' postData, which report into a counting host; the reference reads the same
// bytes with JsonCpp's CharReader and takes the same fields into the same target lists of the same host.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/property_tree/ptree.hpp>
#include <json/json.h>

#include "AddOnlyTargets.h"
#include "DriverInfo.h"
#include "FramelessTargetFactory.h"
#include "TargetsList.h"
#include "TestHandlers.h"
#include "norvane/CortiqTracker.h"
#include "norvane/Device.h"
#include "norvane/HumanBoneDetection.h"
#include "norvane/MetadataParser.h"

namespace {

using namespace QRN8;
using Clock = std::chrono::steady_clock;

const int ROUNDS = 2000;
const int TRACKED = 50;
const int PERSONS = 10;

// The host counts what reaches it: targets and the values set on them.
struct Counts {
    std::size_t lists = 0;
    std::size_t targets = 0;
    std::size_t values = 0;
};

class CountingTarget : public AnalyticsTest::AddOnlyTarget {
public:
    CountingTarget(unsigned int id, Counts& counts) : id_(id), counts_(counts) {}
    unsigned int GetId() const override { return id_; }
    long GetState(Analytics::ETargetState* state) const override {
        *state = Analytics::TARGET_STATE_NORMAL;
        return 0;
    }
    long GetRectangle(RectangleF* rectangle) const override {
        *rectangle = RectangleF();
        return 0;
    }
    long SetState(Analytics::ETargetState) override { return 0; }
    long SetRectangle(const RectangleF&) override { return 0; }
    long SetValue(const char*, const char*) override { return count(); }
    long SetValue(const char*, double) override { return count(); }
    long SetValue(const char*, int) override { return count(); }
    long SetValue(const char*, bool) override { return count(); }

private:
    long count() {
        ++counts_.values;
        return 0;
    }
    unsigned int id_;
    Counts& counts_;
};

class CountingList : public AnalyticsTest::AddOnlyTargetList {
public:
    CountingList(std::uint64_t time, Counts& counts) : AddOnlyTargetList(time), counts_(counts) {
        targets_.reserve(TRACKED * 2);
    }
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char*) const override { return nullptr; }
    const char* GetName() override { return "CountingList"; }
    Analytics::ITargetAdjuster* AddTarget(unsigned int id) override {
        ++counts_.targets;
        targets_.emplace_back(id, counts_);
        return &targets_.back();
    }

private:
    Counts& counts_;
    std::vector<CountingTarget> targets_;
};

class CountingFactory : public Analytics::FramelessTargetFactory, public PLUGIN::IServiceProvider {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char*) const override { return nullptr; }
    Analytics::ITargetEnumeratorAdjuster* AllocateTargetEnumerator(std::uint64_t time) override {
        ++counts.lists;
        return new CountingList(time, counts);
    }
    void* GetService(const char* name) override {
        return isContractKey<Analytics::ITargetEnumeratorFactory>(name)
                   ? static_cast<Analytics::ITargetEnumeratorFactory*>(this)
                   : nullptr;
    }
    Counts counts;
};

// The host's side of the channels' events: the target list arrives and is released.
class CountingHost : public DriverTest::ChannelHandlerOf<GDRV::IVideoAnalyticsHandler>,
                     public Analytics::IDetectorEventRaiser,
                     public Analytics::IEventArgsAdjuster {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        return ChannelHandlerOf<GDRV::IVideoAnalyticsHandler>::QueryConstContract(name);
    }
    Analytics::IDetectorEventRaiser* BeginOccasionalEventRaising(IContract*, const char*, std::uint64_t,
                                                                 unsigned int) override {
        return this;
    }
    Analytics::IDetectorEventRaiser* BeginPeriodicalEventRaising(IContract*, const char*, std::uint64_t) override {
        return this;
    }
    std::uint64_t GetTimestamp() override { return 0; }
    void Commit() override {}
    void Cancel() override {}
    Analytics::IEventArgsAdjuster* GetEventArgsAdjuster() override { return this; }
    long SetValue(const char*, const char*) override { return 0; }
    long SetValue(const char*, double) override { return 0; }
    long SetValue(const char*, int) override { return 0; }
    long SetValue(const char*, bool) override { return 0; }
    long SetRectangleArray(const char*, IRectangleEnumerator*) override { return 0; }
    long SetMask(const char*, IMask*) override { return 0; }
    long SetPolylineArray(const char*, IPolylineEnumerator*) override { return 0; }
    long SetMultimediaBuffer(const char*, MFF::IMultimediaBuffer* buffer) override {
        if (buffer)
            buffer->Destroy();
        return 0;
    }
    long SetTargetList(const char*, Analytics::ITargetEnumerator*) override { return 0; }
};

std::string wrapped(const std::string& json) {
    return "<tt:MetadataStream xmlns:tt=\"http://www.onvif.org/ver10/schema\">" + json + "</tt:MetadataStream>";
}

std::string trackerDocument(int round) {
    std::ostringstream text;
    text << R"({"CortiqTracker":{"detectorId":"CortiqTracker","objects":[)";
    for (int i = 0; i < TRACKED; ++i)
        text << (i ? "," : "") << R"({"id":)" << (round + i) % 1000 << R"(,"rect":[)" << 0.01 * (i % 90) << ","
             << 0.02 * (i % 40) << ",0.1,0.2]}";
    text << "]}}";
    return text.str();
}

std::string poseDocument(int round) {
    std::ostringstream text;
    text << R"({"PoseDetector":{"detectorId":"PoseDetector","objects":[)";
    for (int p = 0; p < PERSONS; ++p) {
        text << (p ? "," : "") << R"({"id":)" << (round + p) % 100 << R"(,"width":1920,"height":1080)";
        for (std::size_t k = 0; k < Norvane::bodyPartNames.size(); ++k)
            text << ",\"" << Norvane::bodyPartNames[k] << "\":[" << 0.05 * (k % 19) << "," << 0.9 - 0.04 * (k % 20)
                 << "]";
        text << "}";
    }
    text << "]}}";
    return text.str();
}

struct Input {
    const char* name;
    std::vector<std::string> documents; // one per round: ids move, so targets appear and go
};

// The reference's records, taken with JsonCpp into the same target lists.
class Reference {
public:
    explicit Reference(CountingFactory& factory) : tracker_(&factory), pose_(&factory) {
        builder_["collectComments"] = false;
        reader_.reset(builder_.newCharReader());
    }
    void document(const std::string& text) {
        const char* begin = text.data();
        const char* end = text.data() + text.size();
        if (!text.empty() && text[0] == '<') {
            begin = std::find(begin, end, '>') + 1;
            const std::size_t closing = text.rfind("</");
            if (closing != std::string::npos)
                end = text.data() + closing;
        }
        Json::Value root;
        if (!reader_->parse(begin, end, &root, nullptr))
            return;
        for (const auto& name : root.getMemberNames()) {
            const Json::Value& record = root[name];
            const std::string id = record["detectorId"].asString();
            if (id == "CortiqTracker")
                tracked(record["objects"]);
            else if (id == "PoseDetector")
                posed(record["objects"]);
        }
    }

private:
    void report(Utility::Detector::TargetsList& list) {
        if (Analytics::ITargetEnumerator* made = list.createEnumerator(0))
            made->Destroy();
    }
    void tracked(const Json::Value& objects) {
        for (const Json::Value& object : objects) {
            const Json::Value& rect = object["rect"];
            if (!object["id"].isUInt() || rect.size() != 4)
                continue;
            RectangleF area;
            area.x = rect[0].asDouble();
            area.y = rect[1].asDouble();
            area.width = rect[2].asDouble();
            area.height = rect[3].asDouble();
            Utility::Detector::TargetAdjuster target;
            target.setArea(area, true);
            tracker_.addTarget(object["id"].asUInt(), target);
        }
        report(tracker_);
    }
    void posed(const Json::Value& objects) {
        for (const Json::Value& object : objects) {
            if (!object["id"].isUInt())
                continue;
            Utility::Detector::TargetAdjuster target;
            target.setParam("Width", object["width"].asInt());
            target.setParam("Height", object["height"].asInt());
            for (const std::string& part : Norvane::bodyPartNames) {
                const Json::Value& point = object[part];
                if (point.size() != 2)
                    continue;
                target.setParam(part + "_X", point[0].asDouble());
                target.setParam(part + "_Y", point[1].asDouble());
            }
            pose_.addTarget(object["id"].asUInt(), target);
        }
        report(pose_);
    }

    Json::CharReaderBuilder builder_;
    std::unique_ptr<Json::CharReader> reader_;
    Utility::Detector::TargetsList tracker_;
    Utility::Detector::TargetsList pose_;
};

template <class Feed> double perDocument(const Input& input, Feed feed) {
    const auto start = Clock::now();
    for (const std::string& document : input.documents)
        feed(document);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
           static_cast<double>(input.documents.size());
}

} // namespace

int main() {
    GDRV::DriverInfo driver;
    GDRV::DeviceInfo type;
    type.models.resize(1);
    type.models[0].name = "generic";
    driver.devices = {type};
    for (const char* id : {"EmbeddedTracker", "HumanBoneDetector"})
        driver.detectors[id].id = id;
    DriverTest::DeviceHandler deviceHandler;
    auto device =
        std::make_unique<Norvane::Device>(&deviceHandler, &driver.devices[0], "generic", nullptr, &driver, nullptr);
    CountingHost host;
    CountingFactory ourFactory, referenceFactory;
    auto tracker = boost::make_shared<Norvane::CortiqTracker>(&host, 0, "EmbeddedTracker", device.get(), &ourFactory);
    auto pose =
        boost::make_shared<Norvane::HumanBoneDetection>(&host, 0, "HumanBoneDetector", device.get(), &ourFactory);
    Norvane::MetadataParser parser(
        [&](boost::optional<const boost::property_tree::ptree&> objects, std::uint64_t time,
            const std::string& detectorId) {
            if (detectorId == Norvane::TRACKER_KEY)
                tracker->postData(objects, time);
            else if (detectorId == Norvane::POSE_KEY)
                pose->postData(objects, time);
        },
        nullptr, false);
    Reference reference(referenceFactory);

    std::vector<Input> inputs = {
        {"tracker, wrapped", {}}, {"tracker, bare", {}}, {"pose, wrapped", {}}, {"pose, bare", {}}};
    for (int round = 0; round < ROUNDS; ++round) {
        const std::string tracked = trackerDocument(round), posed = poseDocument(round);
        inputs[0].documents.push_back(wrapped(tracked));
        inputs[1].documents.push_back(tracked);
        inputs[2].documents.push_back(wrapped(posed));
        inputs[3].documents.push_back(posed);
    }
    std::printf("%-18s %12s %12s %12s %12s %8s\n", "documents", "ours us/doc", "ours doc/s", "JsonCpp us", "JsonCpp/s",
                "ratio");
    double oursTotal = 0, referenceTotal = 0;
    for (const Input& input : inputs) {
        const double ours = perDocument(input, [&](const std::string& document) {
            Norvane::MetadataParser::Range range(document.data(), document.data() + document.size());
            parser.process(range);
        });
        const double theirs = perDocument(input, [&](const std::string& document) { reference.document(document); });
        oursTotal += ours;
        referenceTotal += theirs;
        std::printf("%-18s %12.2f %12.0f %12.2f %12.0f %8.2f\n", input.name, ours, 1e6 / ours, theirs, 1e6 / theirs,
                    ours / theirs);
    }
    std::printf("%-18s %12.2f %12.0f %12.2f %12.0f %8.2f\n", "all", oursTotal / 4, 4e6 / oursTotal, referenceTotal / 4,
                4e6 / referenceTotal, oursTotal / referenceTotal);
    const bool same = ourFactory.counts.targets == referenceFactory.counts.targets &&
                      ourFactory.counts.values == referenceFactory.counts.values;
    std::printf("targets ours %zu, reference %zu; values ours %zu, reference %zu%s\n", ourFactory.counts.targets,
                referenceFactory.counts.targets, ourFactory.counts.values, referenceFactory.counts.values,
                same ? "" : "  (DIFFER)");
    tracker.reset();
    pose.reset();
    device.reset();
    return same ? 0 : 1;
}
