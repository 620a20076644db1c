// Helpers of the host's tests: test detector copies with their scripts, JSON
// lines records.
#pragma once

#include <json/json.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "TempFolder.h"
#include "TestPaths.h"

namespace HostTest {

inline std::string jsonText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

inline Json::Value parseJson(const std::string& text) {
    Json::CharReaderBuilder builder;
    Json::Value value;
    std::string errors;
    std::istringstream in(text);
    if (!Json::parseFromStream(builder, in, &value, &errors))
        throw std::runtime_error("not JSON: " + text);
    return value;
}

inline std::vector<Json::Value> readJsonLines(const std::string& path) {
    std::vector<Json::Value> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(parseJson(line));
    return lines;
}

// Copies a build of the test detector to folder/<stem>.so beside its script
// (whose "record" names folder/<recordName>) and returns the module's path.
inline std::string installDetector(const std::string& folder, const std::string& stem, Json::Value script,
                                   const char* build = TestPaths::testDetector(),
                                   const std::string& recordName = "module-calls.jsonl") {
    boost::filesystem::create_directories(folder);
    std::string path = folder + "/" + stem + ".so";
    boost::filesystem::copy_file(build, path, boost::filesystem::copy_options::overwrite_existing);
    script["record"] = folder + "/" + recordName;
    std::ofstream(folder + "/TestDetector.json") << jsonText(script);
    return path;
}

inline std::vector<std::string> callNames(const std::vector<Json::Value>& lines) {
    std::vector<std::string> names;
    for (const auto& line : lines)
        names.push_back(line["call"].asString());
    return names;
}

} // namespace HostTest
