// A search handler that records what a search reports, for the discovery tests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "DriverModule.h"
#include "SearchResults.h"

namespace DiscoveryTest {

class SearchHandlerRecorder : public QRN8::GDRV::IDeviceSearchHandler {
public:
    const void* QueryConstContract(const char* typeName) const override {
        return QRN8::answerContracts<
            QRN8::ContractsAs<QRN8::GDRV::IDeviceSearchHandler, QRN8::IContract, QRN8::GDRV::IDeviceSearchHandler>>(
            this, typeName);
    }
    QRN8_QUERY_CONTRACT_FORWARD

    void Failed(QRN8::IContract* source, long code) override {
        std::lock_guard<std::mutex> lock(lock_);
        failures_.push_back(code);
        sources_.push_back(source);
        changed_.notify_all();
    }
    void DeviceFound(QRN8::IContract* source, QRN8::GDRV::IDeviceSearchResult* result) override {
        {
            std::lock_guard<std::mutex> lock(lock_);
            sources_.push_back(source);
            events_.push_back("found");
            auto ip = static_cast<QRN8::GDRV::IIpDeviceSearchResult*>(
                result->QueryContract(QRN8::contractKey<QRN8::GDRV::IIpDeviceSearchResult>()));
            if (ip)
                found_.emplace_back(*ip);
            ++foundCount_;
            changed_.notify_all();
        }
        if (onFound)
            onFound(source, result);
    }
    void SearchFinished(QRN8::IContract* source) override {
        {
            std::lock_guard<std::mutex> lock(lock_);
            sources_.push_back(source);
            events_.push_back("finished");
            ++finished_;
            changed_.notify_all();
        }
        if (onFinished)
            onFinished(source);
    }

    // An event of the test's own, kept in order with the reports.
    void note(const std::string& event) {
        std::lock_guard<std::mutex> lock(lock_);
        events_.push_back(event);
        changed_.notify_all();
    }

    // Waits until the condition holds or the limit passes; true when it holds. The
    // condition runs under the recorder's lock: use the counters, not the lists.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock<std::mutex> lock(lock_);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (changed_.wait_until(
                    lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20))) ==
                    std::cv_status::timeout &&
                std::chrono::steady_clock::now() >= deadline)
                return condition();
        }
        return true;
    }

    int finishedCount() const { return finished_; }
    std::vector<long> failures() const {
        std::lock_guard<std::mutex> lock(lock_);
        return failures_;
    }
    std::vector<std::string> events() const {
        std::lock_guard<std::mutex> lock(lock_);
        return events_;
    }
    std::vector<QRN8::IContract*> sources() const {
        std::lock_guard<std::mutex> lock(lock_);
        return sources_;
    }
    std::vector<QRN8::MMD::IpDeviceSearchResult> found() const {
        std::lock_guard<std::mutex> lock(lock_);
        return found_;
    }
    std::size_t foundCount() const { return foundCount_; }

    std::function<void(QRN8::IContract*, QRN8::GDRV::IDeviceSearchResult*)> onFound;
    std::function<void(QRN8::IContract*)> onFinished;

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<long> failures_;
    std::vector<std::string> events_;
    std::vector<QRN8::IContract*> sources_;
    std::vector<QRN8::MMD::IpDeviceSearchResult> found_;
    std::atomic<int> finished_{0};
    std::atomic<std::size_t> foundCount_{0};
};

} // namespace DiscoveryTest
