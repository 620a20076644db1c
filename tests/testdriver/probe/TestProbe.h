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
// Empties the records and opens every gate.
TEST_PROBE_API void clear();

// Held answers. The plug-in passes a named gate before it gives an answer (the
// gate names are the events of the requests, e.g. "searchEx.UpdateDeviceParams",
// or a record's "gate"); while the test holds that gate the answer waits on the
// plug-in's thread. hold/release may come from the test or the scenario's "hold".
TEST_PROBE_API void hold(const std::string& driver, const std::string& gate);
// Opens the gate: every answer waiting there goes on, later ones pass at once.
TEST_PROBE_API void release(const std::string& driver, const std::string& gate);
// Plug-in side: returns at once when the gate is open. Else records "held" (detail
// the gate) and waits until it is released or the limit passes, so a forgotten
// release never hangs a test; records "released" or "held.timeout" afterwards.
TEST_PROBE_API void passGate(const std::string& driver, const std::string& gate,
                             std::chrono::milliseconds limit = std::chrono::seconds(30));

// A pointer in the form both sides print it.
TEST_PROBE_API std::string pointerText(const void* pointer);

} // namespace TestProbe
