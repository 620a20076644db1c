// What the playback tests share: a host handler that records completions and
// stream reports, and a playback whose hooks wait for the test to finish them.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "RecordingFrameFactory.h"
#include "RecordingLogger.h"
#include "RecordingPlaybackBase.h"
#include "SearchResults.h"
#include "StorageContracts.h"

namespace PlaybackTest {

// Completions and stream reports as the host saw them, in order.
class Host : public OrlanTest::RecordingPlaybackHandler {
public:
    struct ActionHandler : QRN8::IAsyncActionHandler {
        ActionHandler(Host* host, std::string name) : host(host), name(std::move(name)) {}
        void* QueryContract(const char*) override { return nullptr; }
        const void* QueryConstContract(const char*) const override { return nullptr; }
        void Finished(QRN8::IContract*, long code) override { host->note(name + "=" + std::to_string(code)); }
        Host* host;
        std::string name;
    };

    // A handler whose completion is noted as "<name>=<code>".
    QRN8::IAsyncActionHandler* handler(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        handlers.emplace_back(new ActionHandler(this, name));
        return handlers.back().get();
    }
    void EndOfStream(long code) override {
        note("EndOfStream=" + std::to_string(code));
        if (onEndOfStream)
            onEndOfStream(code);
    }
    void Torndown() override { note("Torndown"); }

    void note(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
        changed.notify_all();
    }
    std::vector<std::string> seen() const {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    // Run inside EndOfStream, as a host that answers the report at once; set before the playback runs.
    std::function<void(long)> onEndOfStream;

    bool waitFor(const std::string& event, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] {
            for (const std::string& e : events)
                if (e == event)
                    return true;
            return false;
        });
    }

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    std::vector<std::unique_ptr<ActionHandler>> handlers;
};

// A logger owner over a recording logger, the parent of a playback.
struct LogRoot {
    OrlanTest::RecordingLogger log{0};
    QRN8::LoggerOwner owner{&log, "test"};
};

// Track ids as a host passes them.
struct Tracks {
    explicit Tracks(std::vector<std::string> ids) : ids(std::move(ids)) {}
    std::vector<std::string> ids;
    QRN8::Utility::BasicEnumeratorImpl<QRN8::GDRV::Storage::ITrackIdEnumerator, std::vector<std::string>> enumerator{
        &ids};
};

} // namespace PlaybackTest
