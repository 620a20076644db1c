/*
 * Checks the default answers of the device-control and application-management bases through their
 * public interfaces. An operation the device does not override must report code 8 to its handler
 * before the call returns, so the tests read the recorded reports right after each call without
 * waiting. Small devices and handlers defined here supply the overrides and the recording.
 */
#include "ApplicationManagementBase.h"
#include "BaseDeviceControl.h"

#include <gtest/gtest.h>

#include "TestHandlers.h"

namespace {

using namespace QRN8;
using DriverTest::ActionHandler;
using DriverTest::EventHandler;

// The getters answer with Failed or DataReady instead of Finished, so they need a handler of their
// own; the name of the report shows which path was taken.
class NetworkParamsHandler : public DriverTest::ContractOf<GDRV::IGetNetworkParamsHandler>,
                             public DriverTest::ReportLog {
public:
    void Failed(IContract* source, long code) override { add("Failed", source, code); }
    void DataReady(IContract* source, const GDRV::INetworkParamsInfo&) override { add("DataReady", source); }
};

// A device that supports only the firmware upgrade.
class FirmwareOnlyDevice : public Utility::BaseDeviceControl {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        // Answers to the IDeviceControl name alone; any other contract is null.
        return isContractKey<GDRV::IDeviceControl>(name) ? static_cast<const GDRV::IDeviceControl*>(this) : nullptr;
    }
    std::string lastFile;

private:
    void FirmwareUpgrade(const char* file, IAsyncActionHandler* handler) override {
        // Keeps the file name so a test can tell that the override ran with its argument, not the
        // base's default answer.
        lastFile = file;
        handler->Finished(this, 0);
    }
};

TEST(BaseDeviceControl, UnsupportedOperationsAnswerEightBeforeReturning) {
    FirmwareOnlyDevice device;
    GDRV::IDeviceControl& control = device;
    ActionHandler action;
    control.Reboot(&action);
    ASSERT_EQ(action.reports().size(), 1u);
    EXPECT_EQ(action.reports()[0].code, 8);
    // The source must be the IContract reached through IDeviceControl, the same address the host
    // holds.
    EXPECT_EQ(action.reports()[0].source, static_cast<IContract*>(&control));

    control.SoftwareDefault(&action);
    control.FactoryDefault(&action);
    MMD::SystemDateAndTimeInfo time;
    control.SetSystemDateTime(time, &action);
    MMD::NTPServerInfo ntp;
    control.SetNTPServer(ntp, &action);
    MMD::NetworkParamsInfo params;
    control.SetNetworkParams(params, &action);
    // Reboot, the two defaults and the three setters share one handler, which makes six answers,
    // one each.
    EXPECT_EQ(action.count("Finished"), 6u);
    for (const auto& r : action.reports())
        EXPECT_EQ(r.code, 8);

    NetworkParamsHandler network;
    control.GetNetworkParams(&network);
    EXPECT_EQ(network.names(), std::vector<std::string>{"Failed"});
    EXPECT_EQ(network.reports()[0].code, 8);
}

TEST(BaseDeviceControl, NullHandlersAreIgnoredAndOverridesWin) {
    FirmwareOnlyDevice device;
    GDRV::IDeviceControl& control = device;
    // These calls have nobody to answer, so the check is simply that they return without touching
    // the null handler.
    control.Reboot(nullptr);
    control.GetNTPServer(nullptr);
    control.GetSystemDateTime(nullptr);
    control.GetNetworkParams(nullptr);

    ActionHandler action;
    // The override is private in the device and is reached through the interface. Code 0 instead
    // of 8 shows that it replaced the base's answer.
    control.FirmwareUpgrade("image.bin", &action);
    EXPECT_EQ(device.lastFile, "image.bin");
    ASSERT_EQ(action.reports().size(), 1u);
    EXPECT_EQ(action.reports()[0].code, 0);
}

class Applications : public Utility::ApplicationManagementBase {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char*) const override { return nullptr; }
};

class ApplicationsListHandler : public DriverTest::ContractOf<GDRV::IGetApplicationsListHandler>,
                                public DriverTest::ReportLog {
public:
    void Failed(IContract* source, long code) override { add("Failed", source, code); }
    void DataReady(IContract* source, GDRV::IApplicationsEnumerator*) override { add("DataReady", source); }
};

// RestartApplication gets a null handler and adds no report, so six calls leave five answers.
TEST(ApplicationManagementBase, EveryOperationAnswersEight) {
    Applications applications;
    GDRV::IApplicationManagement& management = applications;
    ActionHandler action;
    management.UploadApplication("{\"path\":\"app\"}", &action);
    management.RemoveApplication("app", &action);
    management.ConfigureApplication("app", "{}", &action);
    management.StartApplication("app", &action);
    management.StopApplication("app", &action);
    management.RestartApplication("app", nullptr);
    ASSERT_EQ(action.count("Finished"), 5u);
    for (const auto& r : action.reports()) {
        EXPECT_EQ(r.code, 8);
        EXPECT_EQ(r.source, static_cast<IContract*>(&management));
    }
    ApplicationsListHandler list;
    management.GetApplicationsList(&list);
    // The list request fails through Failed, and DataReady is not called with an empty list.
    EXPECT_EQ(list.names(), std::vector<std::string>{"Failed"});
}

TEST(DriverConstants, InstallKeyNames) {
    EXPECT_EQ(Utility::DEFAULT_MODEL, "");
    EXPECT_STREQ(Utility::INSTALL_REG_KEY, "SOFTWARE\\TelvornSoft\\Addons\\IPCorvale");
    EXPECT_EQ(Utility::ORLAN3_ADAPTER_REG_VALUE, "Modules10Path");
    // Both adapter names must stay the same registry value, so changing one means changing the
    // other.
    EXPECT_EQ(Utility::ORLAN2_ADAPTER_REG_VALUE, Utility::ORLAN3_ADAPTER_REG_VALUE);
    EXPECT_EQ(Utility::ORLAN3_PATH_REG_VALUE, "InstallPath");
}

} // namespace
