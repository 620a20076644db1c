// Scratch folders below the system's temporary folder (TMPDIR or /tmp).
#pragma once

#include <string>

namespace OrlanTest {

// Makes a fresh folder named "orlan-<name>-XXXXXX" and returns its path;
// throws std::runtime_error when it cannot.
std::string makeTempFolder(const std::string& name);

// Such a folder, removed with everything in it when the object goes.
class TempFolder {
public:
    explicit TempFolder(const std::string& name) : path_(makeTempFolder(name)) {}
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // Writes the bytes to name below the folder (its folders made as needed)
    // and returns the file's path; throws std::runtime_error when it cannot.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

} // namespace OrlanTest
