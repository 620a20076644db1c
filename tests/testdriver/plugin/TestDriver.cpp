// The test driver's exports. It learns its base name from its own file, reads
// "<base>.rep" and "<base>.json" from the folder the host names, and records
// what it does in the probe. Built a second time without finiModule.
//
// Sections read here:
//   "module": {"init": bool (true), "nullModule": bool (false)}
//   "fini":   {"globalJob": bool (false)} leaves a job in the global I/O service;
//             {"leftBehind": bool (false)} leaves a job behind the service's last
//             reference and a worker that retires itself, each at its gate
#include <future>
#include <memory>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

#include "PluginEntry.h"
#include "RepoLoader.h"
#include "Scenario.h"
#include "TestDriver.h"
#include "TestProbe.h"
#include "Utility.h"

namespace TestDriver {

using namespace QRN8;

ILogger* g_logger = nullptr;
PLUGIN::IServiceProvider* g_services = nullptr;

namespace {

struct ModuleScenario {
    bool init = true;
    bool nullModule = false;
    bool globalJob = false;
    bool leftBehind = false;
} g_scenario;

void readModule(const Json::Value& section) {
    expectKeys(section, "module", {"init", "nullModule"});
    g_scenario.init = flag(section, "init", true);
    g_scenario.nullModule = flag(section, "nullModule", false);
}
void readFini(const Json::Value& section) {
    expectKeys(section, "fini", {"globalJob", "leftBehind"});
    g_scenario.globalJob = flag(section, "globalJob", false);
    g_scenario.leftBehind = flag(section, "leftBehind", false);
}

// What a plug-in may leave running when finiModule returns, all of it this plug-in's
// code: a job queued behind the job that dropped the global service's last
// reference, so the service runs it out on its own, and the release a worker of
// the plug-in gave the reaper when it retired on its own thread.
void leaveBehind() {
    auto service = std::make_shared<boost::shared_ptr<Utility::GlobalService>>(Utility::GlobalService::instance());
    boost::asio::io_context& context = Utility::GlobalService::get();
    std::promise<void> dropped;
    boost::asio::post(context, [service, &dropped] {
        service->reset();
        dropped.set_value();
    });
    boost::asio::post(context, [] {
        gate("fini.globalJob");
        probe("fini.globalJob");
    });
    service.reset();
    auto* worker = new Utility::Worker;
    std::promise<void> retired;
    worker->post([worker, &retired] {
        worker->retire([worker] {
            gate("fini.reaped");
            probe("fini.reaped");
            delete worker;
        });
        retired.set_value();
    });
    worker->start();
    dropped.get_future().wait();
    retired.get_future().wait();
    probe("fini.leftBehind");
}
ScenarioSection moduleSection("module", readModule);
ScenarioSection finiSection("fini", readFini);

struct Settings {
    static GDRV::IAutodetect* createAutodetect(GDRV::IAutodetectHandler* handler, const Utility::DriverInfoPtr&) {
        return TestDriver::createAutodetect(handler);
    }
    static GDRV::IDeviceSearch* createDeviceSearch(GDRV::IDeviceSearchHandler* handler, const Utility::DriverInfoPtr&) {
        return TestDriver::createDeviceSearch(handler);
    }
    static GDRV::IDevice* createDevice(GDRV::IDeviceHandler* handler, const char* brand, const char* model,
                                       const char* firmware, const Utility::DriverInfoPtr& driver) {
        return TestDriver::createDevice(handler, brand, model, firmware, driver);
    }
};

typedef Utility::ModuleDriver<Utility::ModuleDriverTraits<Settings>> Module;

// The exports' steps: each records itself in the probe and follows the scenario.
class Entry {
public:
    static Entry& instance() {
        static Entry entry;
        return entry;
    }

    bool init(GDRV::IModuleSettings* settings, const char* folder) {
        probe("initModule", folder ? folder : "");
        if (settings == nullptr || folder == nullptr || module_)
            return false;
        try {
            auto driver = boost::make_shared<GDRV::DriverInfo>();
            GDRV::RepoLoader loader(settings->GetLogger());
            if (loader.load((std::string(folder) + "/" + baseName() + ".rep").c_str(), *driver) != 0)
                return false;
            loadScenario(folder, driver->name);
            if (!g_scenario.init)
                return false;
            g_logger = settings->GetLogger();
            g_services = queryContract<PLUGIN::IServiceProvider>(settings);
            module_.reset(new Module(driver));
            return true;
        } catch (const std::exception& e) {
            probe("initModule.error", e.what());
            return false;
        }
    }

    GDRV::IModule* module() {
        probe("getModule");
        return g_scenario.nullModule ? nullptr : module_.get();
    }

    void fini() {
        probe("finiModule");
        module_.reset();
        if (g_scenario.globalJob) {
            // The job is this plug-in's code: the host must let it run before unloading.
            boost::shared_ptr<Utility::GlobalService> service = Utility::GlobalService::instance();
            boost::asio::post(Utility::GlobalService::get(), [service] { probe("fini.globalJob"); });
        }
        if (g_scenario.leftBehind)
            leaveBehind();
    }

private:
    Entry() = default;
    std::unique_ptr<Module> module_;
};

} // namespace

} // namespace TestDriver

ORLAN_DRIVER_INIT_EXPORTS(TestDriver::Entry)
#ifndef TEST_DRIVER_WITHOUT_FINI
ORLAN_DRIVER_FINI_EXPORT(TestDriver::Entry)
#endif
