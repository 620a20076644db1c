/*
 * Loads the label file that sits next to a model and translates the caller's label list into the
 * detector's class numbers. Read fills both maps and then replaces labels in place; LabelOf later
 * uses the reverse map to turn a detected class back into a label. Names found in the file go into
 * the table behind labelFileNames(), which lives outside the struct.
 */
#include "trackerlib/LabelMaps.h"

#include <fstream>
#include <stdexcept>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/filesystem/path.hpp>

#include "trackerlib/TrackerTables.h"

namespace CortiqTracker {

namespace {

constexpr qrncvError labelFileError = static_cast<qrncvError>(25);

// Stores the code before throwing, since the exception itself carries only the text.
[[noreturn]] void Fail(qrncvError* error, const char* text) {
    if (error)
        *error = labelFileError;
    throw std::runtime_error(text);
}

} // namespace

void LabelMaps::Read(const std::string& modelPath, std::vector<std::int32_t>& labels, qrncvError* error) {
    const std::string path = boost::filesystem::path(modelPath).replace_extension(".txt").string();
    std::ifstream file(path);
    if (!file)
        Fail(error, "#TCortiqTracker: cannot open txt file.");
    std::string line;
    while (std::getline(file, line)) {
        std::vector<std::string> tokens;
        boost::algorithm::split(tokens, line, boost::algorithm::is_any_of(" \t"), boost::algorithm::token_compress_on);
        // A blank line fails here too, because it splits into one empty token.
        if (tokens.size() < 2)
            Fail(error, "#TCortiqTracker: wrong txt file format.");
        const std::int32_t label = std::stoi(tokens[0]);
        const std::int32_t detectorClass = std::stoi(tokens[1]);
        // emplace keeps the first entry, so a repeated label or class does not replace what an
        // earlier line set.
        labelToClass.emplace(label, detectorClass);
        classToLabel.emplace(detectorClass, label);
        if (tokens.size() > 2)
            labelFileNames().emplace(label, tokens[2]);
    }

    std::vector<std::int32_t> classes;
    if (labels.empty()) {
        for (const auto& [label, detectorClass] : labelToClass) {
            classes.push_back(detectorClass);
            std::string name = "unknown";
            // Once the table holds any name the default names are not consulted, and a label
            // without a name stays "unknown".
            if (!labelFileNames().empty()) {
                const auto found = labelFileNames().find(label);
                if (found != labelFileNames().end())
                    name = found->second;
            } else if (label >= 0 && static_cast<std::size_t>(label) < defaultClassNames().size()) {
                name = defaultClassNames()[static_cast<std::size_t>(label)];
            }
            labelNames[label] = name;
        }
    } else {
        for (const std::int32_t label : labels) {
            if (label < 0)
                Fail(error, "#TCortiqTracker: Invalid label value.");
            // A label the file lacks is entered with class 0; a known one keeps its class.
            classes.push_back(labelToClass.emplace(label, 0).first->second);
        }
    }
    labels = std::move(classes);
}

std::int32_t LabelMaps::LabelOf(std::int32_t detectorClass) const {
    const auto found = classToLabel.find(detectorClass);
    return found == classToLabel.end() ? detectorClass : found->second;
}

} // namespace CortiqTracker
