// Copies of the test driver plug-in (tests/testdriver) in a test's folder.
#pragma once

#include <string>

#include "TempFolder.h"

namespace OrlanTest {

// The test driver's base name; its scenario is "<base>.json" beside it.
extern const char* const TEST_DRIVER;

enum class TestDriverBuild {
    Standard,
    WithoutFini, // the build lacking finiModule
    None,        // no module at all, the description alone
};

// The build's folder: both plug-ins beside the signed description.
std::string testDriverFolder();
// The built plug-in of that build ("Orlan.TestDriver.ipd" or its variant).
std::string testDriverModule(TestDriverBuild build = TestDriverBuild::Standard);
// The test driver's description: the signed one beside the built plug-in, and
// the unsigned source it is made from.
std::string testDriverDescription();
std::string testDriverDescriptionSource();

// Puts "<base>.ipd" (replacing one there) and "<base>.rep" into the folder:
// the build's signed description when description is empty, else that text;
// and the scenario, when not empty, as "<base>.json".
void installTestDriver(const TempFolder& folder, const std::string& base = TEST_DRIVER,
                       const std::string& scenario = "", const std::string& description = "",
                       TestDriverBuild build = TestDriverBuild::Standard);

// Writes the scenario "<base>.json" and returns its path.
std::string writeScenario(const TempFolder& folder, const std::string& json, const std::string& base = TEST_DRIVER);

} // namespace OrlanTest
