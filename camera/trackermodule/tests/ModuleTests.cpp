// The module entry through the built CortiqTracker.so, as the host binds it.
#include <dlfcn.h>

#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "FrameContainers.h"
#include "ModuleContracts.h"
#include "RecordingLogger.h"
#include "TestPaths.h"
#include "VideoConverter.h"
#include "trackermodule/tests/HostObjects.h"

using namespace QRN8;

namespace {

// Stands in for the host's service registry. A key missing from the map gives null, which is how
// the tests present a service the host does not offer. The map holds plain pointers, so the
// services must outlive the calls that use them.
struct Provider : PLUGIN::IServiceProvider {
    std::map<std::string, IContract*> services;
    const void* QueryConstContract(const char*) const override { return nullptr; }
    QRN8_QUERY_CONTRACT_FORWARD
    IContract* GetService(const char* key) override {
        auto found = services.find(key);
        return found == services.end() ? nullptr : found->second;
    }
};

// Hands the frame straight back, so no call creates a frame that somebody must delete. The tests
// use it for its address, to see whether the module installed it.
struct NullConverter : QrnCv::IVideoConverter {
    QrnCv::IVideoFrame* Resize(int, int, QrnCv::IVideoFrame* f) override { return f; }
    QrnCv::IVideoFrame* ChangeFormat(QrnCv::SVideoFormatDescriptor, QrnCv::IVideoFrame* f) override { return f; }
    QrnCv::IVideoFrame* Convert(int, int, QrnCv::SVideoFormatDescriptor, QrnCv::IVideoFrame* f) override { return f; }
    QrnCv::IVideoFrame* Rectangulate(QrnCv::IVideoFrame* f) override { return f; }
};

// Owns one load of the library and the three entry points looked up in it.
class Module {
public:
    // RTLD_NOW resolves the library's undefined functions at load time, so a missing one fails
    // here with the text of dlerror and not in the middle of a test. RTLD_LOCAL keeps its symbols
    // out of the lookups of libraries loaded later.
    Module() : handle(dlopen(TestPaths::cortiqModule(), RTLD_NOW | RTLD_LOCAL)) {
        if (!handle)
            throw std::runtime_error(dlerror());
        // dlsym gives null for a name the library does not export; the first test asserts on all
        // three pointers before it calls them.
        initialize = reinterpret_cast<InitializeModuleFunction>(dlsym(handle, "InitializeModule"));
        get = reinterpret_cast<GetModuleFunction>(dlsym(handle, "GetModule"));
        finalize = reinterpret_cast<FinalizeModuleFunction>(dlsym(handle, "FinalizeModule"));
    }
    ~Module() {
        // Must run before dlclose, because finalize points into the library that is about to be
        // unloaded.
        finalize();
        // The converter pointer is process state and refers to an object local to the test, so it
        // is cleared before the next test can see it.
        QrnCv::HardwareWrapper::setVideoConverter(nullptr);
        dlclose(handle);
    }
    void* handle;
    InitializeModuleFunction initialize = nullptr;
    GetModuleFunction get = nullptr;
    FinalizeModuleFunction finalize = nullptr;
};

} // namespace

TEST(ModuleEntry, InitialisesFromTheServicesItIsGiven) {
    // The converter is optional and its absence still gives 0, while a missing logger or target
    // factory gives 10. Without a logger there is nowhere to report to, so that row expects no
    // message.
    const struct {
        const char* name;
        bool logger, factory, converter;
        std::int32_t result;
        const char* logged; // null: nothing at ERROR
    } cases[] = {
        {"everything", true, true, true, 0, nullptr},
        {"no converter", true, true, false, 0, nullptr},
        {"no logger", false, true, true, 10, nullptr},
        {"no target factory", true, false, true, 10, "Could not obtain ITargetEnumeratorFactory from service provider"},
    };
    for (const auto& c : cases) {
        // A new load and finalise for each row, so a module made by one row cannot make the next
        // one look already initialised.
        Module module;
        ASSERT_TRUE(module.initialize && module.get && module.finalize);
        EXPECT_EQ(nullptr, module.get()) << c.name;
        OrlanTest::RecordingLogger logger;
        DetectorTest::TargetFactory factory;
        NullConverter converter;
        Framework::VideoConverterContainer container(&converter);
        Provider provider;
        if (c.logger)
            provider.services["N4QRN87ILoggerE"] = &logger;
        if (c.factory)
            provider.services["N4QRN89Analytics24ITargetEnumeratorFactoryE"] = &factory;
        if (c.converter)
            provider.services["N4QRN89Framework23VideoConverterContainerE"] = &container;
        EXPECT_EQ(c.result, module.initialize(&provider, "/camera/lib")) << c.name;
        EXPECT_EQ(c.result == 0, module.get() != nullptr) << c.name;
        // Also checks the failing rows: there a converter is offered, yet it must not be installed
        // when initialisation returns 10.
        EXPECT_EQ(c.result == 0 && c.converter, QrnCv::HardwareWrapper::getVideoConverter() == &converter) << c.name;
        auto errors = logger.texts(3);
        if (c.logged) {
            EXPECT_EQ(std::vector<std::string>{c.logged}, errors) << c.name;
        } else {
            EXPECT_TRUE(errors.empty()) << c.name;
        }
    }
}

TEST(ModuleEntry, KeepsTheFirstModuleAndMakesANewOneAfterFinalising) {
    Module module;
    module.finalize(); // nothing to finalise yet
    OrlanTest::RecordingLogger logger;
    DetectorTest::TargetFactory factory;
    Provider provider;
    provider.services["N4QRN87ILoggerE"] = &logger;
    provider.services["N4QRN89Analytics24ITargetEnumeratorFactoryE"] = &factory;
    // No converter is offered on this first call, so the one found installed later must come from
    // the second call.
    ASSERT_EQ(0, module.initialize(&provider, "/camera/lib"));
    PLUGIN::IPluginModule* first = module.get();
    EXPECT_TRUE(logger.contains("CortiqTracker::CModule was created"));
    // A second call keeps the module but still installs the converter it is given.
    NullConverter converter;
    Framework::VideoConverterContainer container(&converter);
    provider.services["N4QRN89Framework23VideoConverterContainerE"] = &container;
    // The code 9 reports that a module already exists. The different path passed here does not
    // lead to a new module, as the unchanged pointer on the next line shows.
    EXPECT_EQ(9, module.initialize(&provider, "/other"));
    EXPECT_EQ(first, module.get());
    EXPECT_EQ(&converter, QrnCv::HardwareWrapper::getVideoConverter());
    EXPECT_TRUE(logger.contains("CortiqTracker::CModule already was initialized"));

    // QueryContract returns an untyped pointer, so the cast is right only while the requested name
    // and the cast's type denote the same interface.
    auto* analytics = static_cast<Analytics::IModule*>(first->QueryContract("N4QRN89Analytics7IModuleE"));
    ASSERT_NE(nullptr, analytics);
    // The module does not answer to the name of its own plug-in interface, and a null name gives
    // null instead of a crash.
    EXPECT_EQ(nullptr, first->QueryContract("N4QRN86PLUGIN13IPluginModuleE"));
    EXPECT_EQ(nullptr, first->QueryContract(nullptr));
    EXPECT_EQ(nullptr, analytics->CreateDetector(nullptr, nullptr));
    // Detector ids are case-sensitive: the lower-case spelling is refused and logged, and the
    // mixed-case one below is accepted.
    EXPECT_EQ(nullptr, analytics->CreateDetector("cortiqtracker", nullptr));
    EXPECT_TRUE(logger.contains("unknown detector id - cortiqtracker"));
    Analytics::IDetector* detector = analytics->CreateDetector("CortiqTracker", nullptr);
    ASSERT_NE(nullptr, detector);

    // The detector outlives the module object.
    module.finalize();
    EXPECT_EQ(nullptr, module.get());
    auto* settings =
        static_cast<Analytics::IVisualSyncAdjuster*>(detector->QueryContract("N4QRN89Analytics19IVisualSyncAdjusterE"));
    ASSERT_NE(nullptr, settings);
    // A setting accepted after finalising shows that the detector does not depend on the module
    // that created it.
    EXPECT_EQ(0, settings->SetValue("frameRate", std::int32_t(25)));
    // The detector is released through its own Destroy, since finalising the module did not end
    // its life.
    detector->Destroy();
    // Returns 0 and not 9, so finalising really cleared the record of the earlier module.
    EXPECT_EQ(0, module.initialize(&provider, "/camera/lib"));
    EXPECT_NE(nullptr, module.get());
}
