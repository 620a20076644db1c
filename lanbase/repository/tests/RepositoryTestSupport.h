// Helpers of the repository tests: temporary documents, loads with a recording
// logger, and the independent verdicts of xmllint, xsltproc and iconv.
#pragma once

#include <string>
#include <vector>

#include "DriverInfo.h"
#include "RecordingLogger.h"
#include "TempFolder.h"

namespace RepositoryTest {

// A fixture under tests/data.
std::string dataFile(const std::string& name);
// The DeviceInfo.xsd copied beside the library by the build.
std::string schemaFile();

// A repository document of the types namespace around body, which stands
// inside the driver element.
std::string repository(const std::string& body);

struct Load {
    int result = -1;
    QRN8::GDRV::DriverInfo info;
    std::vector<std::string> errors; // ERROR lines
    std::size_t lines = 0;           // lines of any level
    std::string path;

    // The reason after "Failed to load repository '<path>': ", or "" when the
    // load did not log exactly one ERROR line of that form.
    std::string reason() const;
};

// Loads a file; validating against the shipped schema when asked.
Load loadFile(const std::string& path, bool validate = false);
// Writes the text to a temporary file and loads it.
Load loadText(const std::string& text, bool validate = false);

// The reason a failed load reports for a reader error, without its position:
// "SAXParseException: <message>".
std::string readerError(const Load& load);

// xmllint --schema verdict on a file; fails the test when xmllint is missing.
bool xmllintAccepts(const std::string& path, const std::string& schema);

// iconv of a UTF-8 text into another encoding; fails the test when iconv fails.
std::string iconvFromUtf8(const std::string& text, const std::string& encoding);

using OrlanTest::readFile;

} // namespace RepositoryTest
