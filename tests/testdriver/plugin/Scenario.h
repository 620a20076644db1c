// The test driver's scenario: a JSON object read from "<base>.json" beside the
// plug-in at every initModule. Each top-level section belongs to the source file
// that registers a reader for it; a section nobody reads is an error, so a typo
// fails the load instead of passing unnoticed.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <json/value.h>

namespace TestDriver {

struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The plug-in's file name without its extension, found from its own address.
const std::string& baseName();
// The driver name of the description read at initModule.
const std::string& driverName();

// The whole scenario; a section is scenario()["name"], null when absent.
const Json::Value& scenario();

// Registers, at load time of the plug-in, the reader of one section. The reader
// gets the section (null when absent) after every load and throws on a bad one.
using SectionReader = void (*)(const Json::Value& section);
struct ScenarioSection {
    ScenarioSection(const char* name, SectionReader reader);
};

// Reads "<folder>/<base>.json" (an empty scenario when missing) and runs every
// section reader; throws ScenarioError.
void loadScenario(const std::string& folder, const std::string& driver);

// Section helpers: an object with only the given keys, and typed members with defaults.
void expectKeys(const Json::Value& section, const char* where, const std::vector<std::string>& keys);
bool flag(const Json::Value& section, const char* key, bool fallback);
int number(const Json::Value& section, const char* key, int fallback);
std::string text(const Json::Value& section, const char* key, const std::string& fallback);

// Records one event of this plug-in in the probe.
void probe(const std::string& what, const std::string& detail = "");
// Waits while the test holds this plug-in's gate of that name (TestProbe::passGate).
void gate(const std::string& name);

} // namespace TestDriver
