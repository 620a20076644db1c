/*
 * Fills a test's folder with the plug-in, its description and the libraries it is to find there,
 * and writes the JSON world file. Files keep their names and replace earlier copies; a failed copy
 * throws. The first world text is written before the environment variable names its path.
 */
#include "HikvisionNvrCopy.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "TestPaths.h"

namespace OrlanTest {

namespace {

void copyInto(const TempFolder& folder, const std::string& source) {
    const std::filesystem::path from(source);
    std::filesystem::copy_file(from, folder.file(from.filename().string()),
                               std::filesystem::copy_options::overwrite_existing);
}

} // namespace

std::string hikvisionNvrFolder() {
    return std::filesystem::path(TestPaths::hikvisionNvrModule()).parent_path().string();
}

void installHikvisionNvr(const TempFolder& folder, SadpLibrary sadp, const std::string& cameraDescription) {
    copyInto(folder, TestPaths::hikvisionNvrModule());
    copyInto(folder, hikvisionNvrFolder() + "/Orlan.HikvisionNvr.rep");
    copyInto(folder, TestPaths::hcnetsdkLibrary());
    copyInto(folder, TestPaths::analyzedataLibrary());
    if (sadp == SadpLibrary::Present)
        copyInto(folder, TestPaths::sadpLibrary());
    if (!cameraDescription.empty())
        folder.write("Orlan.Hikvision.rep", cameraDescription);
}

NvrWorldFile::NvrWorldFile(const TempFolder& folder, const std::string& json)
    : path_(folder.write("world.json", json)), environment_("ORLAN_NVR_WORLD", path_) {}

void NvrWorldFile::write(const std::string& json) const {
    const std::string temporary = path_ + ".test";
    {
        // The block closes the stream before the rename, so the text is flushed by then.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << json;
        if (!out)
            throw std::runtime_error("cannot write " + temporary);
    }
    // The rename swaps the file in one step: a reader opening it meanwhile gets the old or the new
    // text, not a half-written one.
    std::filesystem::rename(temporary, path_);
}

} // namespace OrlanTest
