#include "TestClip.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "NetworkNamespace.h"

namespace OrlanTest {

namespace {

// FNV-1a over the arguments: the same recipe and container give the same name.
std::string recipeName(const std::vector<std::string>& argv, const std::string& extension) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::string& argument : argv)
        for (const char c : argument + '\0') {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name + extension;
}

void runFfmpeg(std::vector<std::string> argv, const std::string& path) {
    argv.push_back(path);
    const CommandResult made = runCommand(argv);
    if (made.status != 0)
        throw std::runtime_error("ffmpeg (package ffmpeg) made no clip: " + made.output);
}

} // namespace

void makeClip(const std::string& path, const ClipRecipe& recipe) {
    std::vector<std::string> argv = {
        "ffmpeg",   "-v", "error",
        "-nostdin", "-y", "-f",
        "lavfi",    "-i", "testsrc=size=" + recipe.size + ":rate=" + std::to_string(recipe.rate)};
    if (recipe.toneRate > 0)
        argv.insert(argv.end(),
                    {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=" + std::to_string(recipe.toneRate)});
    argv.insert(argv.end(), {"-t", std::to_string(recipe.seconds), "-c:v", "libx264", "-g",
                             std::to_string(recipe.keyInterval), "-bf", "0", "-pix_fmt", "yuv420p"});
    argv.insert(argv.end(), recipe.audio.begin(), recipe.audio.end());
    argv.insert(argv.end(), recipe.output.begin(), recipe.output.end());
    // Each recipe is encoded once for the build tree: most of the suite's clips are the same few, and encoding them
    // is most of what their fixtures cost.
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path cached = fs::path(ORLAN_TEST_CLIP_CACHE) / recipeName(argv, target.extension().string());
    std::error_code error;
    if (!fs::exists(cached, error)) {
        fs::create_directories(cached.parent_path(), error);
        // Made under a name of its own, then renamed: a test beside this one sees a whole clip or none.
        static std::atomic<unsigned> made{0};
        const fs::path part = cached.parent_path() / ("part-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(made++) + target.extension().string());
        try {
            runFfmpeg(argv, part.string());
        } catch (...) {
            fs::remove(part, error);
            throw;
        }
        fs::rename(part, cached, error);
        if (error) {
            fs::remove(part, error);
            throw std::runtime_error("the clip cache " + cached.string() + " cannot be written: " + error.message());
        }
    }
    fs::copy_file(cached, target, fs::copy_options::overwrite_existing, error);
    if (error)
        throw std::runtime_error("no clip copied to " + path + ": " + error.message());
}

std::vector<bool> clipKeyFlags(const std::string& path) {
    const CommandResult probed = runCommand(
        {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=flags", "-of", "csv=p=0", path},
        CommandOutput::StandardOutputOnly);
    if (probed.status != 0)
        throw std::runtime_error("ffprobe (package ffmpeg) failed on " + path);
    std::vector<bool> keys;
    std::istringstream lines(probed.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            keys.push_back(line[0] == 'K');
    return keys;
}

} // namespace OrlanTest
