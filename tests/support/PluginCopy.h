// A built plug-in copied into a test's driver folder as an installation holds it.
#pragma once

#include <string>
#include <vector>

namespace OrlanTest {

// Copies every file of the build folder whose name starts with "<base>." (the module and its description),
// and the libraries whose names start with one of the given ones.
void installPlugin(const std::string& buildFolder, const std::string& base, const std::string& folder,
                   const std::vector<std::string>& libraries = {"libonvif_soap.so"});

} // namespace OrlanTest
