// Copies of the Hikvision NVR plug-in with its stand-ins in a test's folder, and
// the world file of simulated recorders they answer from.
#pragma once

#include <string>

#include "ScopedEnvironment.h"
#include "TempFolder.h"

namespace OrlanTest {

enum class SadpLibrary { Present, Missing };

// Puts "Orlan.HikvisionNvr.ipd", its signed description, "libhcnetsdk.so", "libanalyzedata.so" and, unless missing,
// "libsadp.so" into the folder; a camera description, when given, as "Orlan.Hikvision.rep".
// A target that installs it depends on hikvisionnvr.
void installHikvisionNvr(const TempFolder& folder, SadpLibrary sadp = SadpLibrary::Present,
                         const std::string& cameraDescription = "");
// The build's folder of the plug-in and the stand-ins.
std::string hikvisionNvrFolder();

// "<folder>/world.json" with the text given, named by ORLAN_NVR_WORLD while the object lives.
class NvrWorldFile {
public:
    NvrWorldFile(const TempFolder& folder, const std::string& json);
    NvrWorldFile(const NvrWorldFile&) = delete;
    NvrWorldFile& operator=(const NvrWorldFile&) = delete;

    const std::string& path() const { return path_; }
    void write(const std::string& json) const;
    std::string text() const { return readFile(path_); }
    // The stand-ins' journal of calls, "<world>.calls".
    std::string journal() const { return readFile(path_ + ".calls"); }

private:
    std::string path_;
    ScopedEnvironment environment_;
};

} // namespace OrlanTest
