// The test plug-in loaded from the build with Library and a Grabber over
// its "TD-CAM" device, for the road tests through the real plug-in.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "DriverModule.h"
#include "Grabber.h"
#include "Library.h"
#include "RepoLoader.h"
#include "TempFolder.h"
#include "TestDriverCopy.h"
#include "TestProbe.h"

namespace GrabberTest {

using namespace QRN8;

class TestDriverRoad {
protected:
    class ModuleSettings : public GDRV::IModuleSettings {
    public:
        QRN8_QUERY_CONTRACT_FORWARD
        const void* QueryConstContract(const char* name) const override {
            return isContractKey<GDRV::IModuleSettings>(name) ? this : nullptr;
        }
        ILogger* GetLogger() override { return nullptr; }
    };

    explicit TestDriverRoad(const std::string& folderName) : folder(folderName) {}

    // The folder holds the plug-in's description and this scenario document.
    void loadTestDriver(const std::string& scenario) {
        OrlanTest::installTestDriver(folder, OrlanTest::TEST_DRIVER, scenario, "", OrlanTest::TestDriverBuild::None);
        ASSERT_TRUE(library.load(OrlanTest::testDriverModule())) << library.getLastErrorMessage();
        auto init = reinterpret_cast<GDRV::InitModuleFunction>(library.getProcAddress("initModule"));
        auto get = reinterpret_cast<GDRV::GetModuleFunction>(library.getProcAddress("getModule"));
        fini = reinterpret_cast<GDRV::FiniModuleFunction>(library.getProcAddress("finiModule"));
        ASSERT_TRUE(init && get && fini);
        TestProbe::clear();
        ASSERT_TRUE(init(&settings, folder.path().c_str()));
        module = get();
        ASSERT_NE(module, nullptr);
        GDRV::RepoLoader loader(nullptr);
        ASSERT_EQ(loader.load((folder.path() + "/Orlan.TestDriver.rep").c_str(), driver), 0);
        for (const GDRV::DeviceInfo& candidate : driver.devices)
            if (!candidate.models.empty() && candidate.models[0].name == "TD-CAM")
                type = &candidate;
        ASSERT_NE(type, nullptr);
        grabber = boost::make_shared<Grabber_3_0::Grabber>(type, &driver);
        GDRV::IDevice* device = module->CreateDevice(grabber.get(), "Acme", "TD-CAM", "2.0");
        ASSERT_NE(device, nullptr);
        grabber->setDevice(device);
    }

    // The Grabber, then the plug-in's module.
    void unloadTestDriver() {
        grabber.reset();
        if (fini)
            fini();
    }

    OrlanTest::TempFolder folder;
    Library library;
    ModuleSettings settings;
    GDRV::FiniModuleFunction fini = nullptr;
    GDRV::IModule* module = nullptr;
    GDRV::DriverInfo driver;
    const GDRV::DeviceInfo* type = nullptr;
    boost::shared_ptr<Grabber_3_0::Grabber> grabber;
};

} // namespace GrabberTest
