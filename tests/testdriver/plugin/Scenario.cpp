/*
 * Loads the JSON scenario that lies beside the driver under the module's own base name and hands
 * each top-level section to the reader registered for it. Readers register through ScenarioSection
 * objects, which must exist before loadScenario runs. The typed getters and expectKeys serve the
 * readers, and probe() and gate() pass events to TestProbe under the same base name.
 */
#include "Scenario.h"

#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include <json/reader.h>

#include "TestProbe.h"

namespace TestDriver {

namespace {

// Created on first use, so a ScenarioSection constructed during static initialisation in another
// source file finds the map ready.
std::map<std::string, SectionReader>& readers() {
    static std::map<std::string, SectionReader> instance;
    return instance;
}

Json::Value& root() {
    static Json::Value instance(Json::objectValue);
    return instance;
}

std::string& loadedDriverName() {
    static std::string instance;
    return instance;
}

// Asks the dynamic loader which module holds this very function. A path "/a/libx.so" gives "libx",
// and "/a/libx.so.1" gives "libx.so", as only the last suffix goes.
std::string findBaseName() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&findBaseName), &info) == 0 || info.dli_fname == nullptr)
        return "unknown";
    std::string name = info.dli_fname;
    const std::string::size_type slash = name.rfind('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const std::string::size_type dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

} // namespace

const std::string& baseName() {
    static const std::string name = findBaseName();
    return name;
}

const std::string& driverName() {
    return loadedDriverName();
}

const Json::Value& scenario() {
    return root();
}

ScenarioSection::ScenarioSection(const char* name, SectionReader reader) {
    readers()[name] = reader;
}

// A file that cannot be opened counts as an empty scenario: the readers still run, each with null.
void loadScenario(const std::string& folder, const std::string& driver) {
    // Set before the readers run, because records take driverName() as their default.
    loadedDriverName() = driver;
    Json::Value parsed(Json::objectValue);
    std::ifstream file(folder + "/" + baseName() + ".json");
    if (file) {
        Json::CharReaderBuilder builder;
        builder["allowComments"] = false;
        std::string errors;
        if (!Json::parseFromStream(builder, file, &parsed, &errors))
            throw ScenarioError("scenario: " + errors);
        if (!parsed.isObject())
            throw ScenarioError("scenario: not an object");
    }
    // A misspelt section is refused before root() is replaced, so the earlier scenario stays in
    // place.
    for (const std::string& name : parsed.getMemberNames())
        if (readers().count(name) == 0)
            throw ScenarioError("scenario: unknown section \"" + name + "\"");
    root() = parsed;
    try {
        // Readers run in the order of their names. Indexing adds a null member for an absent
        // section, but only to parsed, since root() was copied before; every reader must accept
        // null.
        for (const auto& reader : readers())
            reader.second(parsed[reader.first]);
    } catch (const Json::Exception& e) {
        throw ScenarioError(std::string("scenario: ") + e.what());
    }
}

// A null section passes, which lets a reader check its keys without asking first whether the
// section was given.
void expectKeys(const Json::Value& section, const char* where, const std::vector<std::string>& keys) {
    if (section.isNull())
        return;
    if (!section.isObject())
        throw ScenarioError(std::string("scenario: ") + where + " is not an object");
    for (const std::string& name : section.getMemberNames()) {
        if (std::find(keys.begin(), keys.end(), name) == keys.end())
            throw ScenarioError(std::string("scenario: unknown key \"") + name + "\" in " + where);
    }
}

// The fallback stands in for a missing key only. A key given as null yields the library's
// conversion instead: false here, 0 in number() and an empty string in text().
bool flag(const Json::Value& section, const char* key, bool fallback) {
    return section.isObject() && section.isMember(key) ? section[key].asBool() : fallback;
}

int number(const Json::Value& section, const char* key, int fallback) {
    return section.isObject() && section.isMember(key) ? section[key].asInt() : fallback;
}

std::string text(const Json::Value& section, const char* key, const std::string& fallback) {
    return section.isObject() && section.isMember(key) ? section[key].asString() : fallback;
}

void probe(const std::string& what, const std::string& detail) {
    TestProbe::record(baseName(), what, detail);
}

void gate(const std::string& name) {
    TestProbe::passGate(baseName(), name);
}

namespace {

// "hold": ["<gate>", ...]: those gates are held from the load on, until the test releases them.
void readHold(const Json::Value& section) {
    if (section.isNull())
        return;
    if (!section.isArray())
        throw ScenarioError("scenario: hold is not a list of gate names");
    for (const Json::Value& name : section) {
        // asString() would also convert a number, so the type is tested first. Gates listed before
        // a bad entry are already held when this throws.
        if (!name.isString())
            throw ScenarioError("scenario: hold is not a list of gate names");
        TestProbe::hold(baseName(), name.asString());
    }
}

// Constructing this object registers the reader; nothing else refers to readHold.
ScenarioSection holdSection("hold", readHold);

} // namespace

} // namespace TestDriver
