// Scratch folders below the system's temporary folder (TMPDIR or /tmp).
#pragma once

#include <string>

namespace OrlanTest {

// Makes a fresh folder named "orlan-<name>-XXXXXX" and returns its path;
// throws std::runtime_error when it cannot.
std::string makeTempFolder(const std::string& name);

// The whole file; empty when it cannot be read.
std::string readFile(const std::string& path);

// Such a folder, removed with everything in it when the object goes; kept (and
// named on stderr) when the running test has failed.
class TempFolder {
public:
    explicit TempFolder(const std::string& name) : path_(makeTempFolder(name)) {}
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes the bytes to name below the folder (its folders made as needed)
    // with the given mode and returns the file's path; throws
    // std::runtime_error when it cannot.
    std::string write(const std::string& name, const std::string& bytes, int mode = 0644) const;
    std::string read(const std::string& name) const { return readFile(file(name)); }

private:
    std::string path_;
};

} // namespace OrlanTest
