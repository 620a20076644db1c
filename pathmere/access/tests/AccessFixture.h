// A driver folder of test-driver copies, the host logger captured, and waits
// on what the wrapper and its callbacks report.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "access/ModuleSettings.h"
#include "RecordingLogger.h"
#include "RepositoryWrapper.h"
#include "TempFolder.h"
#include "TestDriverCopy.h"
#include "TestProbe.h"

namespace AccessTest {

using namespace QRN8;
using namespace QRN8::Grabber_3_0;

const std::chrono::seconds LIMIT(20);

// Values handed over from other threads, awaited with a bound.
template <class T> class Inbox {
public:
    void put(T value) {
        std::lock_guard<std::mutex> guard(lock_);
        values_.push_back(std::move(value));
        changed_.notify_all();
    }
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = LIMIT) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, limit, [&] { return values_.size() >= count; });
    }
    std::vector<T> values() const {
        std::lock_guard<std::mutex> guard(lock_);
        return values_;
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<T> values_;
};

struct Code {
    long code;
    std::thread::id thread;
};

using OrlanTest::readFile;

// The test driver's own description under another driver name.
inline std::string description(const std::string& name) {
    std::string text = readFile(OrlanTest::testDriverDescriptionSource());
    const std::string from = "name=\"Orlan.TestDriver\"";
    text.replace(text.find(from), from.size(), "name=\"" + name + "\"");
    return text;
}

class AccessFixture : public ::testing::Test {
protected:
    AccessFixture() : folder_("access") {
        TestProbe::clear();
        ModuleSettings::instance().loggerHolder().setHostLogger(&log_);
    }
    ~AccessFixture() override { ModuleSettings::instance().loggerHolder().setHostLogger(nullptr); }

    // "<base>.ipd" with the description of driver name and the scenario.
    void addDriver(const std::string& base, const std::string& name, const std::string& scenario = "") {
        OrlanTest::installTestDriver(folder_, base, scenario, description(name));
    }

    static AccessPeriods quick() {
        AccessPeriods periods;
        periods.restartDelay = std::chrono::milliseconds(300);
        periods.stepPause = std::chrono::milliseconds(50);
        return periods;
    }

    const std::string& folder() const { return folder_.path(); }

    OrlanTest::TempFolder folder_;
    OrlanTest::RecordingLogger log_;
};

// A found device as a row holds it.
inline IpDeviceSearchResultExSP row(const std::string& driver, const std::string& model, const std::string& ip,
                                    int port = 80) {
    auto record = boost::make_shared<MMD::IpDeviceSearchResultEx>();
    record->driverName = driver;
    record->model = model;
    record->brand = "Acme";
    record->ipAddress = ip;
    record->port = port;
    return record;
}

} // namespace AccessTest
