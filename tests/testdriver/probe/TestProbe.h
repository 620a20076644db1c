// What the test driver did, recorded in a library of its own that the test host
// links too: the records outlive every unload of the plug-in.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#define TEST_PROBE_API __attribute__((visibility("default")))

namespace TestProbe {

struct Event {
    std::string driver; // the plug-in's base name, e.g. "Orlan.TestDriver"
    std::string what;   // e.g. "initModule", "search.Start"
    std::string detail; // free text: codes, pointers, arguments
};

TEST_PROBE_API void record(const std::string& driver, const std::string& what, const std::string& detail = "");

// Events of one driver, or of every driver when driver is empty, in record order.
TEST_PROBE_API std::vector<Event> events(const std::string& driver = "");
TEST_PROBE_API std::size_t count(const std::string& driver, const std::string& what);
// The details of one driver's events named what, in record order.
TEST_PROBE_API std::vector<std::string> details(const std::string& driver, const std::string& what);
// Waits until the driver (any driver when empty) recorded at least n events named what.
TEST_PROBE_API bool waitFor(const std::string& driver, const std::string& what, std::size_t n = 1,
                            std::chrono::milliseconds limit = std::chrono::seconds(20));
TEST_PROBE_API void clear();

// A pointer in the form both sides print it.
TEST_PROBE_API std::string pointerText(const void* pointer);

} // namespace TestProbe
