#include "TestClip.h"

#include <sstream>
#include <stdexcept>

#include "NetworkNamespace.h"

namespace OrlanTest {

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
    argv.push_back(path);
    const CommandResult made = runCommand(argv);
    if (made.status != 0)
        throw std::runtime_error("ffmpeg (package ffmpeg) made no clip: " + made.output);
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
