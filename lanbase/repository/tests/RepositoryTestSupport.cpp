/*
 * Builds repository documents, loads them and reduces the log to a short reason that tests can
 * compare. Text from repository() goes through loadText() into a temporary file and on to
 * loadFile(), which gathers return code, parsed info and log lines in one Load for reason() and
 * readerError() to cut down. The xmllint and iconv helpers run external programs, so their results
 * do not depend on the loader.
 */
#include "RepositoryTestSupport.h"

#include <gtest/gtest.h>

#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "RepoLoader.h"
#include "TempFolder.h"
#include "TestPaths.h"

namespace RepositoryTest {

std::string dataFile(const std::string& name) {
    return std::string(TestPaths::repositoryTestData()) + "/" + name;
}

std::string schemaFile() {
    return TestPaths::deviceInfoSchema();
}

std::string repository(const std::string& body) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<repository xmlns=\"") +
           QRN8::GDRV::TYPES_NAMESPACE_URI +
           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" type=\"at:orlan30\" version=\"3\">\n"
           "<driver name=\"Orlan.Test\" version=\"1.0\">\n" +
           body + "\n</driver>\n</repository>\n";
}

std::string Load::reason() const {
    const std::string start = "Failed to load repository '" + path + "': ";
    // lines counts all levels, so one warning beside the error also gives "".
    if (errors.size() != 1 || lines != 1 || errors[0].compare(0, start.size(), start) != 0)
        return std::string();
    return errors[0].substr(start.size());
}

Load loadFile(const std::string& path, bool validate) {
    // Declared before the loader, which holds a pointer to it, so that it is destroyed after it.
    OrlanTest::RecordingLogger logger;
    QRN8::GDRV::RepoLoader loader(&logger);
    if (validate)
        loader.setValidateBySchema(QRN8::GDRV::TYPES_NAMESPACE_URI, schemaFile());
    Load load;
    load.path = path;
    load.result = loader.load(path.c_str(), load.info);
    load.errors = logger.texts(QRN8::LOG_LEVEL_ERROR);
    load.lines = logger.entries().size();
    return load;
}

Load loadText(const std::string& text, bool validate) {
    OrlanTest::TempFolder dir("repo");
    return loadFile(dir.write("test.rep", text), validate);
}

std::string readerError(const Load& load) {
    std::string reason = load.reason();
    // A message that itself contains ';' is cut there too.
    std::string::size_type end = reason.find(';');
    return end == std::string::npos ? reason : reason.substr(0, end);
}

bool xmllintAccepts(const std::string& path, const std::string& schema) {
    if (!OrlanTest::haveProgram("xmllint")) {
        ADD_FAILURE() << "xmllint not found: install the Debian package libxml2-utils";
        // ADD_FAILURE does not leave the function. A test that expects rejection still fails,
        // although false is the answer it wants.
        return false;
    }
    return OrlanTest::runCommand({"xmllint", "--noout", "--nonet", "--schema", schema, path}).status == 0;
}

std::string iconvFromUtf8(const std::string& text, const std::string& encoding) {
    OrlanTest::TempFolder dir("repo");
    const std::string input = dir.write("in.txt", text);
    // Standard output alone is taken, so diagnostics cannot mix with the converted bytes.
    const OrlanTest::CommandResult result = OrlanTest::runCommand({"iconv", "-f", "UTF-8", "-t", encoding, input},
                                                                  OrlanTest::CommandOutput::StandardOutputOnly);
    EXPECT_EQ(0, result.status) << "iconv to " << encoding << " failed (iconv comes with libc-bin)";
    return result.output;
}

} // namespace RepositoryTest
