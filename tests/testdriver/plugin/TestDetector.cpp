// The camera's detector "motion" and its units, built on the analytics bases
// the shipped drivers use. Start reports Started and then raises what the
// scenario's "detector" section lists, on the detector's own thread: the begin
// of a two-phase event, one target report per frame, a licence-plate reading,
// and the end. Geometry the host sets is copied and recorded in the probe.
//
// Section read here:
//   "detector": {"twoPhase": name (""), "frames": [[target ids], ...] ([]),
//                "plate": {"text", "country", "image": JPEG file, "quality"} (none),
//                "unitEvent": two-phase event a unit begins at Start ("")}
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "AnprEvent.h"
#include "HandlerHolder.h"
#include "Scenario.h"
#include "TargetsList.h"
#include "TestDriver.h"
#include "TestProbe.h"
#include "TimeStamp.h"
#include "UnitBase.h"
#include "VideoAnalyticsBase.h"
#include "VisualElements.h"
#include "Worker.h"

namespace TestDriver {

using namespace QRN8;

// One licence-plate reading. The image is a file path that is opened when the reading is raised,
// not when the scenario loads.
struct PlateScenario {
    std::string text;
    std::string country;
    std::string image;
    int quality = 0;
};

// What a detector raises after Start, plus the event a unit begins. An absent "plate" means no
// reading, while an empty object gives a reading with empty text and quality 0.
struct DetectorScenario {
    std::string twoPhase;
    // One entry per target report, holding that report's ids: [[1, 2], [2]] gives two reports, and
    // an empty inner list still gives one.
    std::vector<std::vector<unsigned int>> frames;
    std::optional<PlateScenario> plate;
    std::string unitEvent;
};

namespace {

// Replaced whole at each load. A detector copies all of it at construction and a unit copies its
// event name, so existing ones keep what they were created with.
DetectorScenario g_detector;

// Fills a local and assigns it last, so a bad section throws without touching the previous
// scenario.
void readDetector(const Json::Value& section) {
    expectKeys(section, "detector", {"twoPhase", "frames", "plate", "unitEvent"});
    DetectorScenario parsed;
    parsed.twoPhase = text(section, "twoPhase", "");
    parsed.unitEvent = text(section, "unitEvent", "");
    if (section.isObject() && section.isMember("frames")) {
        const Json::Value& frames = section["frames"];
        if (!frames.isArray())
            throw ScenarioError("detector.frames: a list of lists of target ids");
        for (const Json::Value& frame : frames) {
            if (!frame.isArray())
                throw ScenarioError("detector.frames: a list of lists of target ids");
            std::vector<unsigned int> ids;
            for (const Json::Value& id : frame) {
                // Checked before asUInt, so an id such as -1, 1.5 or "7" fails the load with a
                // message about the scenario.
                if (!id.isUInt())
                    throw ScenarioError("detector.frames: target ids are unsigned numbers");
                ids.push_back(id.asUInt());
            }
            parsed.frames.push_back(ids);
        }
    }
    if (section.isObject() && section.isMember("plate")) {
        const Json::Value& plate = section["plate"];
        expectKeys(plate, "detector.plate", {"text", "country", "image", "quality"});
        PlateScenario reading;
        reading.text = text(plate, "text", "");
        reading.country = text(plate, "country", "");
        reading.image = text(plate, "image", "");
        reading.quality = number(plate, "quality", 0);
        parsed.plate = reading;
    }
    g_detector = parsed;
}

ScenarioSection detectorSection("detector", readDetector);

// Binary mode keeps the picture's bytes free of newline translation. A file that can't be opened
// gives an empty string, not an error.
std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Derives the place from the id, so a test can tell targets apart by x: id 1 gives 0.1 and id 3
// about 0.3, while y and the size stay fixed.
RectangleF box(unsigned int id) {
    RectangleF area;
    area.x = 0.1 * id;
    area.y = 0.1;
    area.width = 0.2;
    area.height = 0.3;
    return area;
}

// Host calls post their work to worker_, so Started, the scenario's events and the stop report
// come from one thread. SetRectangleArray is the exception: it works and answers on the caller's
// thread.
class TestDetector : public Utility::VideoAnalyticsBase, public Utility::Detector::TargetsListHolder {
public:
    // VideoAnalyticsBase has to stay the first base: the arguments for TargetsListHolder call
    // factory() and getDetectorsGroup(), which need it already constructed. The id must not be
    // null, which createDetector ensures.
    TestDetector(GDRV::IVideoAnalyticsHandler* handler, unsigned int channel, const char* detectorId,
                 LoggerOwner* owner, const GDRV::DriverInfo* driver)
        : VideoAnalyticsBase(handler, channel, detectorId, owner, driver),
          TargetsListHolder(g_services, factory(), "Targets", getDetectorsGroup()), driver_(driver),
          scenario_(g_detector) {
        worker_.start();
        // Without a description, or with an id it doesn't list, the detector is still created but
        // gets no declared properties.
        if (driver_ != nullptr) {
            auto found = driver_->detectors.find(detectorId);
            if (found != driver_->detectors.end())
                params().addPropertySet(found->second.properties);
        }
    }

    void Start() override {
        probe("detector.Start");
        // Started goes out first and in the same task, so no event can reach the host before it.
        worker_.post([this] {
            handler()->Started(self());
            raiseScenario();
        });
    }
    void Stop() override {
        probe("detector.Stop");
        // Posted to the worker that runs raiseScenario, so the factory isn't reset on another
        // thread while that function is still raising events through it. The stop is reported
        // after the reset.
        worker_.post([this] {
            factory().reset();
            Utility::reportStopped(handler(), self(), false);
        });
    }
    void Destroy() override {
        probe("detector.Destroy");
        VideoAnalyticsBase::Destroy();
    }
    void ApplySettings(IAsyncActionHandler* handler) override {
        // The base call comes first, as it takes the handler; the worker then applies the next
        // batch. The callback returns 0 whatever the parameters are, so it refuses no setting.
        SimpleAdjuster::ApplySettings(handler);
        worker_.post([this] { applyNextBatch([](const Utility::ParameterMap&) { return 0L; }, self()); });
    }

    // The host's windows, copied with their declared properties and bounded
    // by the description's "maxCount".
    long SetRectangleArray(const char* name, IRectangleEnumerator* rectangles) override {
        // Filled in by checkAreaName and dereferenced just after that call has returned 0.
        const PropertyMap* declared = nullptr;
        const std::string setting = name ? name : "";
        if (driver_ == nullptr || rectangles == nullptr)
            return 10;
        const long checked = checkAreaName({"windows"}, setting, *driver_, declared, true);
        if (checked != 0)
            return checked;
        std::vector<Utility::Rectangle> windows = Utility::createRectArray(*rectangles, *declared);
        // Without a declared maximum the limit is 16: of 20 windows the first 16 stay, the last
        // four are dropped, and the call still returns 0. The count in the probe is the one after
        // this cut.
        const unsigned int limit = getWindowsMaxCountOrDefaultValue(*driver_, setting, 16);
        if (windows.size() > limit)
            windows.erase(windows.begin() + limit, windows.end());
        std::ostringstream detail;
        detail << setting << " n=" << windows.size();
        // Two windows might be recorded as "zone n=2 x=0.1 level=3 x=0.5": the level is written
        // where the window has one. It has to be an int, because any_cast throws on another type.
        for (const Utility::Rectangle& window : windows) {
            detail << " x=" << window.getObject().x;
            const boost::any level = window.getProp("level");
            if (!level.empty())
                detail << " level=" << boost::any_cast<int>(level);
        }
        probe("detector.SetRectangleArray", detail.str());
        return 0;
    }

private:
    // Gives the handler the interface address it expects, as the class has more than one base.
    GDRV::IVideoAnalytics* self() { return this; }

    // Runs on the worker. Times rise by one per step from a single reading of the clock, so the
    // order is fixed however fast the code runs. With an event, two frames and a plate, the begin
    // is at T, the frames at T+1 and T+2, the plate at T+3 and the end at T+4; without the plate
    // the end is at T+3.
    void raiseScenario() {
        const std::uint64_t start = Utility::timeStamp();
        if (!scenario_.twoPhase.empty())
            factory().RaiseTwoPhaseEvent(scenario_.twoPhase, true, start, "", getDetectorsGroup());
        std::uint64_t time = start;
        for (const std::vector<unsigned int>& frame : scenario_.frames) {
            for (unsigned int id : frame) {
                // The speed repeats the id, so target 3 has speed 3 and a box at x 0.3, and a test
                // can check parameters without further scenario keys.
                Utility::Detector::TargetAdjuster target;
                target.setArea(box(id), true).setParam("speed", static_cast<int>(id));
                targetsList().addTarget(id, target);
            }
            // Called once per frame after its targets are added, also when the frame lists none.
            raiseTargets(++time, false);
        }
        if (scenario_.plate) {
            Utility::ANPREventData reading;
            reading.timeBest = ++time;
            reading.plateFull = scenario_.plate->text;
            reading.plateCountry = scenario_.plate->country;
            reading.ocrQuality = static_cast<std::uint32_t>(scenario_.plate->quality);
            // Without a path the image is left unset; an unreadable file gives an empty one.
            if (!scenario_.plate->image.empty())
                reading.plateImage = readAll(scenario_.plate->image);
            raiseAnprEvent(reading, "Plate");
        }
        // Uses the same name and group as the begin above, so that the two phases belong together,
        // and comes last to enclose the frames and the plate.
        if (!scenario_.twoPhase.empty())
            factory().RaiseTwoPhaseEvent(scenario_.twoPhase, false, ++time, "", getDetectorsGroup());
    }

    // Borrowed and possibly null, hence the checks before it is used.
    const GDRV::DriverInfo* driver_;
    DetectorScenario scenario_;
    Utility::Worker worker_; // last: it runs what is queued before the rest goes
};

} // namespace

// The units' root: the logger owner, the description and one thread for the
// units' operations.
class DetectorSupport final : public Utility::UnitParent {
public:
    // The members are built in the order they are declared, and that order matters: the guard
    // needs context_, and the thread must start after the guard exists, or run() could find no
    // work and return before the first unit posts any.
    explicit DetectorSupport(const GDRV::DriverInfo* driver)
        : owner_(g_logger, "TestDriver"), driver_(driver), work_(context_.get_executor()),
          thread_([this] { context_.run(); }) {}
    ~DetectorSupport() override {
        // Dropping the guard lets run() return once the remaining operations are done; joining
        // first would wait forever. A thread can't join itself, so the support must not be
        // destroyed from an operation on its own context.
        work_.reset();
        thread_.join();
    }

    LoggerOwner* getLoggerOwner() override { return &owner_; }
    const GDRV::DriverInfo* getDriverInfo() override { return driver_; }
    boost::asio::io_context& getService() override { return context_; }

private:
    // Detectors and units receive its address, so this object has to outlive them.
    LoggerOwner owner_;
    const GDRV::DriverInfo* driver_;
    boost::asio::io_context context_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::thread thread_;
};

namespace {

class TestUnit : public Utility::UnitAnalyticsBase {
public:
    // The unit runs on the support's context and copies the event name now, so a scenario loaded
    // later affects just units created after it.
    TestUnit(GDRV::IAsyncDeviceChannelHandler* handler, GDRV::IUnit* parent, const char* type, const char* id,
             DetectorSupport& support)
        : UnitAnalyticsBase(handler, parent, type, id, &support), event_(g_detector.unitEvent) {
        hasSettings = true;
        hasDynamicParameters = true;
    }
    // Fixed, whatever type the host passed when creating the unit.
    const char* GetDefinitionType() const override { return "TestTracker"; }
    void Destroy() override {
        // Recorded before the base call, because the id is read from the unit and the unit may be
        // gone afterwards.
        probe("unit.Destroy", GetId());
        UnitAnalyticsBase::Destroy();
    }

protected:
    void startImpl() override {
        // The base starts first, and the event is raised just when a factory is present. This
        // class raises the begin phase and no end, so the event stays open.
        UnitAnalyticsBase::startImpl();
        if (!event_.empty() && hasFactory())
            factory().RaiseTwoPhaseEvent(event_, true, Utility::timeStamp(), "", "");
    }

private:
    std::string event_;
};

} // namespace

// The deleter is created here, where DetectorSupport is complete, so holders such as the camera
// can own one without knowing the type.
std::unique_ptr<DetectorSupport, void (*)(DetectorSupport*)> makeDetectorSupport(const GDRV::DriverInfo* driver) {
    return std::unique_ptr<DetectorSupport, void (*)(DetectorSupport*)>(
        new DetectorSupport(driver), [](DetectorSupport* support) { delete support; });
}

GDRV::IVideoAnalytics* createDetector(DetectorSupport& support, GDRV::IVideoAnalyticsHandler* handler,
                                      unsigned int videoSource, const char* detectorId) {
    // Turns a null id into an empty one, which the constructor and the probe can both take.
    const std::string id = detectorId ? detectorId : "";
    probe("detector.Create", std::to_string(videoSource) + "|" + id);
    try {
        return new TestDetector(handler, videoSource, id.c_str(), support.getLoggerOwner(), support.getDriverInfo());
    } catch (const std::exception& error) {
        // A std::exception from the constructor stops here: the host sees null, and the reason is
        // kept in the probe for the test.
        probe("detector.error", error.what());
        return nullptr;
    }
}

GDRV::IUnit* createUnit(DetectorSupport& support, GDRV::IAsyncDeviceChannelHandler* handler, GDRV::IUnit* parent,
                        const char* type, const char* id) {
    // Null names are recorded and passed on as empty strings, so a request with neither shows up
    // as "|".
    probe("unit.Create", std::string(type ? type : "") + "|" + (id ? id : ""));
    return new TestUnit(handler, parent, type ? type : "", id ? id : "", support);
}

} // namespace TestDriver
