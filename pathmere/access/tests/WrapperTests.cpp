// The wrapper's search restarts, its start and shut-down order, the
// configuration requests and the autodetect, against the recording hub.
#include <chrono>
#include <stdexcept>

#include "AccessFixture.h"
#include "HubDouble.h"

namespace AccessTest {

namespace {

class WrapperOverDouble : public AccessFixture {
protected:
    WrapperOverDouble() { hub().reset(); }
    static HubDouble& hub() { return HubDouble::instance(); }
    std::unique_ptr<RepositoryWrapper> make(const AccessPeriods& periods = quick()) {
        return std::make_unique<RepositoryWrapper>(folder(), periods, HubDouble::exports());
    }
    bool waitForCalls(const std::string& what, std::size_t count) { return hub().waitFor(what, count); }
};

TEST_F(WrapperOverDouble, StartsTheHubOverTheFolderAndStopsInOrder) {
    std::thread::id worker;
    {
        auto wrapper = make();
        EXPECT_TRUE(log_.contains("DeviceHubSettings set driver load path : \"" + folder() + "\""));
        EXPECT_EQ(hub().names(),
                  (std::vector<std::string>{"InitializeDeviceHub", "GetDeviceHub", "EnumerateDeviceInfo"}));
        EXPECT_EQ(hub().calls()[0].detail, folder());
    }
    // No search ever ran: the last job still stops it, on the worker, before the hub goes.
    const std::vector<HubCall> calls = hub().calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[3].what, "StopSearch");
    EXPECT_NE(calls[3].thread, std::this_thread::get_id());
    EXPECT_EQ(calls[4].what, "FinalizeDeviceHub");
    EXPECT_EQ(calls[4].thread, std::this_thread::get_id());
    EXPECT_EQ(hub().driverPathAtFinalize, folder());
}

TEST_F(WrapperOverDouble, AHubThatCannotStartFailsTheConstruction) {
    hub().initializeAnswer = false;
    try {
        make();
        FAIL() << "constructed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Can't load device repository");
    }
    // Nothing was stored, so nothing is finalised.
    EXPECT_EQ(hub().names(), std::vector<std::string>{"InitializeDeviceHub"});
}

TEST_F(WrapperOverDouble, FirstRefreshSearchesAtOnceAndABurstGivesOneSearchAfterTheDelay) {
    AccessPeriods periods = quick();
    periods.restartDelay = std::chrono::milliseconds(500);
    auto wrapper = make(periods);
    wrapper->refresh();
    ASSERT_TRUE(waitForCalls("StartSearch", 1));
    EXPECT_EQ(hub().count("StopSearch"), 0u);

    const auto burst = std::chrono::steady_clock::now();
    wrapper->refresh();
    wrapper->refresh();
    wrapper->refresh();
    ASSERT_TRUE(waitForCalls("StartSearch", 2));
    EXPECT_GE(std::chrono::steady_clock::now() - burst, periods.restartDelay);
    wrapper.reset();

    std::vector<std::string> searches;
    for (const HubCall& call : hub().calls())
        if (call.what == "StartSearch")
            searches.push_back(call.detail);
    ASSERT_EQ(searches.size(), 2u);
    // One handler for every search, in continuous mode.
    EXPECT_EQ(searches[0], searches[1]);
    EXPECT_NE(searches[0].find(" continuous"), std::string::npos);
    // Three restarts and the last job.
    EXPECT_EQ(hub().count("StopSearch"), 4u);
}

struct ListCase {
    const char* name;
    std::vector<std::pair<std::string, long>> codes;
    std::vector<std::string> expectedCalls;
    long expectedCode;
};

TEST_F(WrapperOverDouble, ListRequestsRunLastToFirstOnTheWorkerAndStopAtTheFirstFailure) {
    const ListCase cases[] = {
        {"all succeed", {}, {"192.0.2.3", "192.0.2.2", "192.0.2.1"}, 0},
        {"middle fails", {{"192.0.2.2", 8}}, {"192.0.2.3", "192.0.2.2"}, 8},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        hub().reset();
        hub().codes = c.codes;
        auto wrapper = make();
        RepositoryWrapper::DeviceList devices = {row("D", "M", "192.0.2.1"), row("D", "M", "192.0.2.2"),
                                                 row("D", "M", "192.0.2.3")};
        for (bool activate : {true, false}) {
            Inbox<Code> results;
            const auto start = std::chrono::steady_clock::now();
            auto callback = [&](long code) { results.put({code, std::this_thread::get_id()}); };
            if (activate)
                wrapper->activate("admin", "secret", devices, callback);
            else
                wrapper->updateNetworkParams("admin", "secret", devices, callback);
            ASSERT_TRUE(results.waitFor(1));
            const char* what = activate ? "ActivateDevice" : "UpdateDeviceParams";
            EXPECT_GE(std::chrono::steady_clock::now() - start, quick().stepPause * c.expectedCalls.size());
            std::vector<std::string> sent;
            for (const HubCall& call : hub().calls())
                if (call.what == what) {
                    sent.push_back(call.detail);
                    EXPECT_NE(call.thread, std::this_thread::get_id());
                }
            EXPECT_EQ(sent, c.expectedCalls);
            wrapper.reset();
            ASSERT_EQ(results.values().size(), 1u);
            EXPECT_EQ(results.values()[0].code, c.expectedCode);
            EXPECT_NE(results.values()[0].thread, std::this_thread::get_id());
            wrapper = make();
        }
    }
}

TEST_F(WrapperOverDouble, RequestsWithoutWorkAnswerAtOnce) {
    auto wrapper = make();
    std::vector<long> codes;
    wrapper->activate("a", "b", {}, [&](long code) { codes.push_back(code); });
    wrapper->updateNetworkParams("a", "b", {}, [&](long code) { codes.push_back(code); });
    wrapper->resetPassword("", "new", "/k", nullptr, [&](long code) { codes.push_back(code); });
    const char* text = "untouched";
    wrapper->exportKeyRequest("", "", nullptr, [&](long code, const char* value) {
        codes.push_back(code);
        text = value;
    });
    EXPECT_EQ(codes, (std::vector<long>{0, 0, 10, 10}));
    EXPECT_EQ(text, nullptr);
    wrapper.reset();
    EXPECT_EQ(hub().count("ActivateDevice") + hub().count("UpdateDeviceParams") + hub().count("ResetPassword") +
                  hub().count("GetDeviceConfig"),
              0u);
}

TEST_F(WrapperOverDouble, KeyRequestAsksForKindOneAndAHubWithoutDeviceOperationsAnswers8) {
    auto wrapper = make();
    Inbox<std::pair<long, std::string>> texts;
    wrapper->exportKeyRequest("", "", row("D", "M", "192.0.2.9"), [&](long code, const char* text) {
        texts.put({code, text ? text : "(null)"});
    });
    ASSERT_TRUE(texts.waitFor(1));
    EXPECT_EQ(texts.values()[0], (std::pair<long, std::string>{0, "key text"}));
    wrapper.reset();
    EXPECT_EQ(hub().calls().at(3).detail, "192.0.2.9 kind=1");

    hub().reset();
    hub().offerDeviceOperations = false;
    wrapper = make();
    Inbox<long> codes;
    wrapper->resetPassword("", "new", "/key", row("D", "M", "192.0.2.9"), [&](long code) { codes.put(code); });
    wrapper->activate("a", "b", {row("D", "M", "192.0.2.9")}, [&](long code) { codes.put(code); });
    ASSERT_TRUE(codes.waitFor(2));
    EXPECT_EQ(codes.values(), (std::vector<long>{8, 8}));
}

// The hub may report the end of an autodetect inside StartAutodetect: the
// wrapper holds no lock then, and the ended autodetect needs no stop.
TEST_F(WrapperOverDouble, AnAutodetectEndingInsideItsStartNeedsNoStop) {
    auto wrapper = make();
    Inbox<std::string> finished;
    wrapper->autodetectFinishedSignal().connect([&](const char* address) { finished.put(address); });
    wrapper->startAutodetect("192.0.2.7", "Acme", "TD-1");
    wrapper->startAutodetect("192.0.2.8", nullptr, nullptr);
    ASSERT_TRUE(finished.waitFor(2));
    EXPECT_EQ(finished.values(), (std::vector<std::string>{"192.0.2.7", "192.0.2.8"}));
    wrapper.reset();
    EXPECT_EQ(hub().count("StopAutodetect"), 0u);
}

} // namespace

} // namespace AccessTest
