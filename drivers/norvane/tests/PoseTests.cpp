// The pose channel on the detector base over an injected adapter transport: its entry of the configuration
// document and the model file it names, its catalogue, and pose objects turned into HumanBoneTargetList events.
#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <gtest/gtest.h>
#include <json/json.h>

#include "VisualElements.h"
#include "norvane/HumanBoneDetection.h"
#include "norvane/tests/DetectorTestSupport.h"

namespace {

using namespace QRN8;
using namespace NorvaneTest;

// Runs the pose channel against a camera played by the test. Pose records go in as JSON through
// postData and come out as events on the fake host, where their targets are read back. Settings
// take the other way: Start, Stop and ApplySettings read the camera's document with a GET and send
// it back with a POST, and the test answers both requests in that order. The fixture keeps the
// description, the host objects, the device and the channel together, and their order of
// declaration decides the order in which they go.
GDRV::DriverInfo poseDescription() {
    GDRV::DriverInfo driver;
    GDRV::DeviceInfo type;
    type.models.resize(1);
    type.models[0].name = "generic";
    driver.devices = {type};
    GDRV::DetectorInfo& pose = driver.detectors["HumanBoneDetector"];
    pose.id = "HumanBoneDetector";
    pose.visualElements["regionOfInterest"].geometry = GDRV::Polylines();
    GDRV::PropertyInt debug;
    // With this property at 1 the channel writes the "TRACE: [ex]" lines that the pose test
    // searches the log for.
    debug.value = 1;
    pose.properties["fullDebugLogging"] = debug;
    return driver;
}

// Members are built from top to bottom, so the description exists before the device that takes it,
// and the channel is made last, in the constructor's body, from the addresses of the others.
class NorvanePoseThreads : public ::testing::Test {
protected:
    NorvanePoseThreads() : driver_(poseDescription()), camera_(driver_) {
        pose_ = Norvane::DetectorBase::adopt(boost::make_shared<Norvane::HumanBoneDetection>(
            &handler_, 0, "HumanBoneDetector", camera_.device.get(), &targets_));
    }
    // The channel is released first, while the device, the target factory and the handler still
    // exist.
    ~NorvanePoseThreads() override { pose_->Destroy(); }

    // Hands a record to the channel on the calling thread, so an exception from postData reaches
    // the test. A property tree keeps numbers and quoted numbers alike as text, which is why the
    // width "320" is as good as 320 further down.
    void post(const std::string& json, std::uint64_t stamp) {
        boost::property_tree::ptree tree;
        std::istringstream in(json);
        boost::property_tree::read_json(in, tree);
        pose_->postData(tree, stamp);
    }
    // Gives the targets of one event as "id:state". They are sorted as text, so the comparison
    // does not depend on the order in which the channel adds them.
    std::vector<std::string> ids(std::size_t event) {
        std::vector<std::string> out;
        for (const auto& record : recordsOf(handler_.host, event))
            out.push_back(std::to_string(record.id) + ":" + std::to_string(record.state));
        std::sort(out.begin(), out.end());
        return out;
    }

    GDRV::DriverInfo driver_;
    // The host's objects outlive the device, whose thread releases the channel.
    AnalyticsHandler handler_;
    AnalyticsTest::FakeTargetFactory targets_;
    InjectedDevice camera_;
    // A plain pointer from adopt; the object is ended with Destroy and must not be deleted.
    Norvane::HumanBoneDetection* pose_ = nullptr;
};

// A double target parameter as the fake host keeps it.
std::string d(double value) {
    // std::to_string writes six decimals, so 0.25 becomes "d0.250000". Both sides are rounded in
    // the same way, which hides the last-digit differences of computed coordinates. Integers carry
    // the prefix "i" instead.
    return "d" + std::to_string(value);
}

// Builds a record with all body parts, each position derived from the part's index i: x is 0.01 *
// i and y is 0.5 + 0.01 * i. The last part has index 17 and gets [0.17, 0.67], so a swapped or
// shifted part shows up in the values.
std::string fullPose(unsigned int id) {
    std::ostringstream text;
    text << R"({"id": )" << id << R"(, "width": 640, "height": 480)";
    for (std::size_t i = 0; i < Norvane::bodyPartNames.size(); ++i)
        text << ", \"" << Norvane::bodyPartNames[i] << "\": [" << 0.01 * static_cast<double>(i) << ", "
             << 0.5 + 0.01 * static_cast<double>(i) << "]";
    text << "}";
    return text.str();
}

// Follows one channel through several records: a mixed first one, then some that must change
// nothing, then one that proves the targets were kept in between.
TEST_F(NorvanePoseThreads, PosesBecomeTargets) {
    EXPECT_EQ(Norvane::bodyPartNames.size(), 18u);
    EXPECT_EQ(Norvane::bodyPartNames.front(), "leftAnkle");
    EXPECT_EQ(Norvane::bodyPartNames.back(), "leftEar");
    // A full pose; partial forms; children skipped for their id; an id twice, the first counting.
    post("[" + fullPose(1) + R"(,
          {"id": "2", "width": "320", "height": 240, "nose": [0.25, 0.5], "leftEye": [0.1],
           "rightEye": [0.1, 0.2, 0.9], "neck": {"x": 0.3, "y": 0.4}},
          {"width": 1, "height": 1}, {"id": 7.5, "width": 1, "height": 1}, {"id": "abc", "width": 1, "height": 1},
          {"id": -1, "width": 1, "height": 1},
          {"id": 3, "width": 100, "height": 100}, {"id": 3, "width": 200, "height": 200}])",
         1000);
    // The whole array makes a single event, however many poses it holds. Children with no id, or
    // with 7.5, "abc" or -1, are left out without harming their neighbours.
    auto events = handler_.host.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "HumanBoneTargetList");
    EXPECT_EQ(events[0].phase, 0u) << "periodical";
    EXPECT_EQ(events[0].time, 1000u);
    EXPECT_EQ(ids(0), (std::vector<std::string>{"1:1", "2:1", "3:1"}));
    std::map<unsigned int, AnalyticsTest::TargetRecord> byId;
    for (const auto& record : recordsOf(handler_.host, 0))
        byId[record.id] = record;
    const auto& full = byId.at(1).values;
    // Two coordinates for each of 18 parts, plus Width and Height: 2 * 18 + 2 = 38.
    EXPECT_EQ(full.size(), 38u);
    EXPECT_EQ(full.at("Width"), "i640");
    EXPECT_EQ(full.at("Height"), "i480");
    EXPECT_EQ(full.at("leftAnkle_X"), d(0));
    // The nose has index 1, so its y is 0.5 + 0.01 = 0.51.
    EXPECT_EQ(full.at("nose_Y"), d(0.51));
    EXPECT_EQ(full.at("leftEar_X"), d(0.17));
    EXPECT_EQ(byId.at(1).area.width, 0.0) << "poses carry no rectangle";
    const auto& partial = byId.at(2).values;
    // A key point needs exactly two members. "leftEye" with one and "rightEye" with three are left
    // out while the pose stays, and "neck" shows that an object with two members counts like an
    // array of two.
    EXPECT_EQ(partial, (std::map<std::string, std::string>{{"Width", "i320"},
                                                           {"Height", "i240"},
                                                           {"nose_X", d(0.25)},
                                                           {"nose_Y", d(0.5)},
                                                           {"neck_X", d(0.3)},
                                                           {"neck_Y", d(0.4)}}));
    EXPECT_EQ(byId.at(3).values.at("Width"), "i100");
    EXPECT_TRUE(camera_.log.contains(" TRACE: [ex] Reported: nameBodyX: nose_X =0.25, nameBodyY: nose_Y =0.5"));
    EXPECT_TRUE(camera_.log.contains(" TRACE: [ex] Reported: , objectID: 2, widthFrame: 320, heightFrame: 240"));

    // A bad frame size or key point drops the whole record: no event, the targets stay as they were.
    struct Dropped {
        const char* name;
        const char* objects;
    };
    // Unlike a bad id, these errors end the whole record with an exception. In the last case the
    // good pose 5 comes first and must still not become a target.
    const Dropped dropped[] = {
        {"width not an integer", R"([{"id": 4, "width": "1280.0", "height": 480}])"},
        {"no height", R"([{"id": 4, "width": 1280}])"},
        {"key point not numbers", R"([{"id": 4, "width": 1, "height": 1, "nose": ["a", "b"]}])"},
        {"bad neighbour of a good pose", R"([{"id": 5, "width": 1, "height": 1}, {"id": 4, "width": "w"}])"},
    };
    for (const Dropped& c : dropped) {
        EXPECT_THROW(post(c.objects, 2000), boost::property_tree::ptree_error) << c.name;
        EXPECT_EQ(handler_.host.events().size(), 1u) << c.name;
    }
    // An empty record does not make the known targets disappear: 1, 2 and 3 are still held when
    // the next record arrives.
    post("[]", 3000);
    pose_->postData(boost::none, 3500);
    EXPECT_EQ(handler_.host.events().size(), 1u) << "no pose, no event";

    post(R"([{"id": 2, "width": 1, "height": 1}, {"id": 8, "width": 1, "height": 1}])", 4000);
    ASSERT_EQ(handler_.host.events().size(), 2u);
    // Held were 1, 2 and 3; the record brings 2 and 8. So 2 is normal, 8 has appeared, and 1 and 3
    // are gone. Neither 4 nor 5 shows up, which proves that the dropped records left no trace.
    EXPECT_EQ(ids(1), (std::vector<std::string>{"1:2", "2:0", "3:2", "8:1"})) << "normal, appeared, disappeared";
}

TEST_F(NorvanePoseThreads, EntryRegionAndModelFile) {
    Utility::PolylineEnumerator region({{{{0.1, 0.2}, {0.9, 0.2}, {0.9, 0.8}}, {}}});
    // No parameter ever set: the entry is switched on, the missing samplingInterval is logged, "params" and the
    // region stay as the camera has them.
    pose_->Start();
    camera_.answer(
        "GET", 200,
        R"({"version": 1, "PoseDetector": {"params": {"samplingInterval": 55}, "visualElements": {"x": 1}}})");
    // The body is the document the channel sends back. The entry is named "PoseDetector" there,
    // although the channel was created as "HumanBoneDetector".
    Json::Value written = parseJson(camera_.answer("POST", 200).body);
    const Json::Value* entry = &written["PoseDetector"];
    EXPECT_TRUE((*entry)["enabled"].asBool());
    EXPECT_EQ((*entry)["driver"].asString(), "PoseDetector");
    EXPECT_EQ((*entry)["detector"].asString(), "PoseDetector");
    EXPECT_EQ((*entry)["params"]["samplingInterval"].asInt(), 55);
    EXPECT_EQ((*entry)["visualElements"]["x"].asInt(), 1);
    EXPECT_TRUE(camera_.log.contains(" Failed to configure detector! Error: Property 'samplingInterval' not found"));
    ASSERT_TRUE(handler_.waitFor("Started"));

    // The camera's model path: its own stored value, else the host's "filterANNModelFile", else the fallback.
    struct Model {
        const char* name;
        const char* own;
        const char* offered;
        const char* written;
        bool region;
    };
    // The rows build on one another, because stored parameters and the region stay set from row to
    // row. The first must run before anything is offered, and the last has both paths stored to
    // show that the channel's own one wins.
    const Model models[] = {
        {"nothing stored", nullptr, nullptr, "poseEstimator_movidius.ann", false},
        {"offered one stored", nullptr, "host.ann", "host.ann", true},
        {"own path stored", "own.ann", "host.ann", "own.ann", true},
    };
    // From here on the interval is stored, so the parameters are written and no longer left as the
    // camera has them.
    pose_->params().setPersistentParam("samplingInterval", 200);
    pose_->params().setPersistentParam("mode", std::string("Movidius"));
    DriverTest::ActionHandler applied;
    // The handler collects reports over the whole test, so each wait asks for the next higher
    // count; waiting for one report would return at once on an old one.
    std::size_t finished = 0;
    for (const Model& c : models) {
        SCOPED_TRACE(c.name);
        if (c.own)
            pose_->params().setPersistentParam("ANNPathToPoseDetectorNet", std::string(c.own));
        if (c.offered)
            pose_->params().setPersistentParam("filterANNModelFile", std::string(c.offered));
        if (c.region) {
            EXPECT_EQ(pose_->SetPolylineArray("regionOfInterest", &region), 0);
        }
        pose_->ApplySettings(&applied);
        camera_.answer("GET", 200, R"({"version": 1, "PoseDetector": {"visualElements": {"x": 1}}})");
        written = parseJson(camera_.answer("POST", 200).body);
        // The pointer is taken again because the assignment above has replaced the document it
        // pointed into.
        entry = &written["PoseDetector"];
        EXPECT_EQ((*entry)["params"]["ANNPathToPoseDetectorNet"].asString(), c.written);
        EXPECT_EQ((*entry)["params"]["samplingInterval"].asInt(), 200);
        EXPECT_EQ((*entry)["params"]["mode"].asString(), "Movidius");
        // The host's name for the model file never reaches the camera; only its value does, under
        // "ANNPathToPoseDetectorNet".
        EXPECT_FALSE((*entry)["params"].isMember("filterANNModelFile"));
        if (c.region) {
            EXPECT_EQ((*entry)["visualElements"]["regionOfInterest"]["type"].asString(), "polyline");
            // The points follow in their given order, x and y joined by a comma and the points
            // parted by a space.
            EXPECT_EQ((*entry)["visualElements"]["regionOfInterest"]["value"].asString(), "BC 0.1,0.2 0.9,0.2 0.9,0.8");
            EXPECT_EQ((*entry)["visualElements"]["x"].asInt(), 1) << "other elements stay";
        } else {
            // With parameters stored but no region set, the camera's visual elements are replaced
            // by an empty object, so "x" is gone here. The Start above, with no parameters, left
            // it alone.
            EXPECT_EQ((*entry)["visualElements"], Json::Value(Json::objectValue));
        }
        ASSERT_TRUE(applied.waitFor("Finished", ++finished));
        EXPECT_EQ(applied.reports().back().code, 0);
    }

    // Another version: nothing is written and the batch fails; the next request is the Stop's read.
    pose_->ApplySettings(&applied);
    camera_.answer("GET", 200, R"({"version": 2})");
    ASSERT_TRUE(applied.waitFor("Finished", ++finished));
    EXPECT_EQ(applied.reports().back().code, 1);
    EXPECT_TRUE(
        camera_.log.contains(" Apply settings failed. Plugin version does not match KP version. Update required."));

    pose_->Stop();
    // The camera's document has no entry for the channel, so Stop adds one that is switched off.
    camera_.answer("GET", 200, R"({"version": 1})");
    EXPECT_FALSE(parseJson(camera_.answer("POST", 200).body)["PoseDetector"]["enabled"].asBool());
    ASSERT_TRUE(handler_.waitFor("Stopped"));
}

// Asks for the catalogue and waits for it. The handler's lock is held while the text is copied out
// and parsed. The check is an EXPECT because ASSERT cannot be used in a function that returns a
// value.
Json::Value catalogueOf(Norvane::HumanBoneDetection& pose) {
    CatalogueHandler catalogue;
    pose.AcquireDynamicParameters(&catalogue);
    EXPECT_TRUE(catalogue.waitFor("Finished"));
    std::lock_guard<std::mutex> guard(catalogue.lock);
    return parseJson(catalogue.document);
}

TEST_F(NorvanePoseThreads, Catalogue) {
    const Json::Value document = catalogueOf(*pose_);
    EXPECT_EQ(document["schemaVersion"].asInt(), 1);
    const Json::Value& settings = document["settings"];
    // Nothing has been stored, so the current values are the channel's fallbacks. The checks below
    // go by index and depend on this order.
    ASSERT_EQ(settings.size(), 3u);
    EXPECT_EQ(settings[0]["name"].asString(), "mode");
    EXPECT_EQ(settings[0]["current"].asString(), "Movidius");
    EXPECT_EQ(settings[0]["enum"], parseJson(R"(["Movidius"])"));
    EXPECT_EQ(settings[1]["name"].asString(), "filterANNModelFile");
    EXPECT_EQ(settings[1]["current"].asString(), "poseEstimator_movidius.ann");
    EXPECT_EQ(settings[2]["name"].asString(), "samplingInterval");
    EXPECT_EQ(settings[2]["current"].asInt(), 100);
    EXPECT_EQ(settings[2]["minimum"].asInt(), 30);
    EXPECT_EQ(settings[2]["maximum"].asInt(), 10000);
    for (const Json::Value& setting : settings)
        EXPECT_TRUE(setting["keep"].asBool());
    // The values are checked against the bounds and lists just reported: 29 is one below the
    // minimum of 30, and "Other" is not in the list of modes. The model file has no list, so any
    // name passes.
    EXPECT_EQ(pose_->SetValue("samplingInterval", 29), 6);
    EXPECT_EQ(pose_->SetValue("mode", "Other"), 6);
    EXPECT_EQ(pose_->SetValue("filterANNModelFile", "mine.ann"), 0);

    // A stored value below the range is reported as it is, and the recorded range widens to hold it.
    auto* other = Norvane::DetectorBase::adopt(boost::make_shared<Norvane::HumanBoneDetection>(
        &handler_, 0, "HumanBoneDetector", camera_.device.get(), &targets_));
    // Stored directly, without the range check that SetValue makes; that is how a value below 30
    // can be there at all. It has to be in place before the catalogue is requested.
    other->params().setPersistentParam("samplingInterval", 20);
    const Json::Value widened = catalogueOf(*other)["settings"][2];
    EXPECT_EQ(widened["current"].asInt(), 20);
    EXPECT_EQ(widened["minimum"].asInt(), 30);
    EXPECT_EQ(widened["maximum"].asInt(), 10000);
    // The report still says 30, but the range used for checking now starts at the stored 20. So 20
    // is accepted and 19 refused.
    EXPECT_EQ(other->SetValue("samplingInterval", 20), 0);
    EXPECT_EQ(other->SetValue("samplingInterval", 19), 6);
    other->Destroy();

    // A stored value of another type: no report, Failed, and the device thread goes on.
    pose_->params().setPersistentParam("samplingInterval", std::string("often"));
    CatalogueHandler refused;
    pose_->AcquireDynamicParameters(&refused);
    ASSERT_TRUE(refused.waitFor("Failed"));
    EXPECT_EQ(refused.reports().back().code, 1);
    EXPECT_EQ(refused.count("Finished"), 0u);
}

} // namespace
