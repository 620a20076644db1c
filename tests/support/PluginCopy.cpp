#include "PluginCopy.h"

#include <filesystem>

namespace OrlanTest {

void installPlugin(const std::string& buildFolder, const std::string& base, const std::string& folder,
                   const std::vector<std::string>& libraries) {
    for (const auto& entry : std::filesystem::directory_iterator(buildFolder)) {
        const std::string name = entry.path().filename().string();
        bool wanted = name.rfind(base + ".", 0) == 0;
        for (const std::string& library : libraries)
            wanted = wanted || name.rfind(library, 0) == 0;
        if (wanted)
            std::filesystem::copy_file(entry.path(), folder + "/" + name,
                                       std::filesystem::copy_options::overwrite_existing);
    }
}

} // namespace OrlanTest
