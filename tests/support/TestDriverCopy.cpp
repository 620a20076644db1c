/*
 * Builds a driver's set of files in a test's folder by copying built files or writing given text
 * under one shared base name. The path functions pick the sources, and the installer works through
 * module, description and scenario in turn.
 */
#include "TestDriverCopy.h"

#include <filesystem>

#include "TestPaths.h"

namespace OrlanTest {

const char* const TEST_DRIVER = "Orlan.TestDriver";

std::string testDriverModule(TestDriverBuild build) {
    return build == TestDriverBuild::WithoutFini ? TestPaths::testDriverModuleWithoutFini()
                                                 : TestPaths::testDriverModule();
}

std::string testDriverFolder() {
    return std::filesystem::path(TestPaths::testDriverModule()).parent_path().string();
}

std::string testDriverDescription() {
    return testDriverFolder() + "/" + TEST_DRIVER + ".rep";
}

std::string testDriverDescriptionSource() {
    return TestPaths::testDriverDescriptionSource();
}

void installTestDriver(const TempFolder& folder, const std::string& base, const std::string& scenario,
                       const std::string& description, TestDriverBuild build) {
    // Without a module, an ".ipd" already in the folder stays. This check must come first, since
    // testDriverModule answers None with the standard build's path.
    if (build != TestDriverBuild::None)
        std::filesystem::copy_file(testDriverModule(build), folder.file(base + ".ipd"),
                                   std::filesystem::copy_options::overwrite_existing);
    if (description.empty())
        std::filesystem::copy_file(testDriverDescription(), folder.file(base + ".rep"),
                                   std::filesystem::copy_options::overwrite_existing);
    else
        folder.write(base + ".rep", description);
    // An empty scenario writes nothing, so an earlier "<base>.json" remains in force.
    if (!scenario.empty())
        writeScenario(folder, scenario, base);
}

std::string writeScenario(const TempFolder& folder, const std::string& json, const std::string& base) {
    return folder.write(base + ".json", json);
}

} // namespace OrlanTest
