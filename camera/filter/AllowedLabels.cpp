#include "filter/AllowedLabels.h"

#include <algorithm>
#include <fstream>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "ILogger.h"

namespace CortiqFilter {

namespace {

void logLine(QRN8::ILogger* logger, int level, unsigned line, const std::string& text) {
    if (logger && logger->GetLogLevel() <= level)
        logger->Log(level, __FILE__, line, "CollectAllowedLabels", text.c_str());
}

} // namespace

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
    const std::size_t nameStart = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart)
        return path + extension;
    return path.substr(0, dot) + extension;
}

std::vector<std::int32_t> CollectAllowedLabels(QRN8::ILogger* logger, const std::string& modelPath) {
    std::vector<std::int32_t> labels;
    const std::string labelPath = ReplaceExtension(modelPath, ".lbl");
    std::ifstream file(labelPath);
    if (!file)
        return labels;
    std::string line;
    while (std::getline(file, line)) {
        boost::algorithm::trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> pieces;
        boost::algorithm::split(pieces, line, boost::algorithm::is_any_of(" \t"), boost::algorithm::token_compress_off);
        if (pieces.size() < 2) {
            logLine(logger, 3, __LINE__, labelPath + ": incorrect label format in line:\n" + line);
            continue;
        }
        const int label = std::stoi(pieces[0]);
        if (label < 1)
            continue;
        labels.push_back(label);
        logLine(logger, 1, __LINE__,
                labelPath + ": allowed class " + std::to_string(label) + " ( " + pieces[1] + " ) has been registered");
    }
    std::sort(labels.begin(), labels.end());
    return labels;
}

} // namespace CortiqFilter
