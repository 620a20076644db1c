// Model files written at test time for the description tests.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NetModelInfo.h"
#include "TempFolder.h"
#include "TestPaths.h"

namespace ModelTest {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A parameter document (the ONNX form) holding the pairs in order.
inline std::string paramsXml(const Pairs& pairs) {
    std::string xml = "<Params>\n";
    for (const auto& [name, value] : pairs)
        xml += "  <param><name>" + name + "</name><value>" + value + "</value></param>\n";
    return xml + "</Params>\n";
}

inline std::string fixture(const std::string& name) {
    return OrlanTest::readFile(std::string(TestPaths::dataFolder()) + "/" + name);
}

// Reads the description and weights through the pool, from fresh files (a
// record still held would otherwise come back for the same paths).
inline std::shared_ptr<QrnCv::NetModelInfo> read(const OrlanTest::TempFolder& folder, const std::string& description,
                                                 const std::string& weightsName = "model.bin") {
    static int serial = 0;
    const std::string stem = "m" + std::to_string(++serial) + "/";
    const std::string d = folder.write(stem + "model.xml", description);
    const std::string w = folder.write(stem + weightsName, "weights");
    return QrnCv::GetNetModelInfo(d.c_str(), w.c_str());
}

} // namespace ModelTest
