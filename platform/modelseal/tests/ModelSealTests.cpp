/*
 * Exercises sealing end to end: the command-line tool makes the key and seals, and the library
 * opens the result in this process. The fixture points the key variable at a key in its temporary
 * folder before anything is sealed. One test follows content and labels through a round trip; the
 * other damages the file and then the key, and compares exact error texts.
 */
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "InputSweeps.h"
#include "ModelSeal.h"
#include "NetworkNamespace.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"
#include "TestPaths.h"

namespace {

// Returns the message so that tests can compare the whole text; the fallback matches none of the
// expected errors. Each call builds a new object and reads the key file again.
std::string errorOf(const std::string& path) {
    try {
        QrnCv::CreateModelSeal(nullptr)->decrypt(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "no error";
}

// The tracker's rule for the label list in front of a model file.
bool readModelLabels(const std::string& bytes, std::vector<std::int32_t>& labels) {
    float version = 0;
    std::uint32_t word = 0, count = 0;
    // Three 4-byte words stand before the labels, so a shorter file cannot hold the header.
    if (bytes.size() < 12)
        return false;
    std::memcpy(&version, bytes.data(), 4);
    // A model sealed without labels carries version 1.0 and stops here, leaving labels untouched.
    if (version < 2.0f)
        return false;
    std::memcpy(&word, bytes.data() + 4, 4);
    if (word <= 8)
        return false;
    std::memcpy(&count, bytes.data() + 8, 4);
    labels.resize(count);
    std::memcpy(labels.data(), bytes.data() + 12, count * 4);
    return true;
}

class ModelSealTest : public ::testing::Test {
protected:
    void SetUp() override {
        key = folder.file("model.key");
        keyVariable.emplace(QrnCv::MODELSEAL_KEY_VARIABLE, key);
        ASSERT_EQ(OrlanTest::runCommand({TestPaths::modelsealTool(), "keygen", key}).status, 0);
        description = folder.write("net.xml", "<net name=\"n\"/>");
        // The explicit length of 12 is needed because the text starts with a zero byte, which
        // would otherwise end it at once.
        weights = folder.write("net.bin", std::string("\x00\x01\x02\xff weights", 12));
    }
    // Optional because the path is known only once SetUp has asked the folder for it.
    std::optional<OrlanTest::ScopedEnvironment> keyVariable;

    std::string seal(const std::string& name, std::vector<std::string> labels) {
        const std::string out = folder.file(name);
        std::vector<std::string> argv{TestPaths::modelsealTool(), "seal", out, description, weights};
        argv.insert(argv.end(), labels.begin(), labels.end());
        auto result = OrlanTest::runCommand(argv);
        // An ASSERT would not compile here, since it returns void from a function that returns a
        // string.
        EXPECT_EQ(result.status, 0) << result.output;
        return out;
    }

    OrlanTest::TempFolder folder{"seal"};
    std::string key, description, weights;
};

TEST_F(ModelSealTest, RoundTripThroughTheTool) {
    const std::string sealed = seal("net.ann", {"1", "3", "-7"});
    const auto parts = QrnCv::CreateModelSeal(nullptr)->decrypt(sealed);
    // Has to stop the test on failure, as the lines below index both parts.
    ASSERT_EQ(parts.size(), 2u);
    // The tool was given full paths, but only the last component is stored.
    EXPECT_EQ(parts[0].first, "net.xml");
    EXPECT_EQ(parts[0].second, "<net name=\"n\"/>");
    EXPECT_EQ(parts[1].first, "net.bin");
    EXPECT_EQ(parts[1].second, std::string("\x00\x01\x02\xff weights", 12));

    std::vector<std::int32_t> labels;
    const std::string bytes = OrlanTest::readFile(sealed);
    ASSERT_TRUE(readModelLabels(bytes, labels));
    EXPECT_EQ(labels, (std::vector<std::int32_t>{1, 3, -7}));
    // The content is not in clear.
    EXPECT_EQ(bytes.find("weights"), std::string::npos);

    // Without labels the reader must decline the file, while decryption works as before.
    const std::string plain = seal("plain.ann", {});
    EXPECT_FALSE(readModelLabels(OrlanTest::readFile(plain), labels));
    EXPECT_EQ(QrnCv::CreateModelSeal(nullptr)->decrypt(plain).size(), 2u);
}

TEST_F(ModelSealTest, DamageAndKeyErrors) {
    const std::string sealed = seal("net.ann", {"5"});
    const std::string bytes = OrlanTest::readFile(sealed);
    const std::string damaged = "Sealed model damaged: " + folder.file("bad.ann");
    // Flips one bit in each byte in turn. Whichever check catches it, the message must be the
    // same: the second word becomes 12 ^ 0x20 = 44 and fails the header comparison, while a
    // flipped ciphertext byte fails its tag.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::string flipped = bytes;
        flipped[i] = static_cast<char>(flipped[i] ^ 0x20);
        folder.write("bad.ann", flipped);
        ASSERT_EQ(errorOf(folder.file("bad.ann")), damaged) << "byte " << i;
    }
    OrlanTest::forEachPrefix(bytes, [&](const std::string& cut) {
        folder.write("bad.ann", cut);
        ASSERT_EQ(errorOf(folder.file("bad.ann")), damaged) << "length " << cut.size();
    });
    // All tags still match here; only the check for leftover bytes can notice the extra one.
    folder.write("bad.ann", bytes + "x");
    EXPECT_EQ(errorOf(folder.file("bad.ann")), damaged);

    // Another key reads the file as damage.
    folder.write("model.key", std::string(32, '\x11'), 0600);
    EXPECT_EQ(errorOf(sealed), "Sealed model damaged: " + sealed);
    // Group read permission alone is enough for refusal, even though the content has the right
    // size.
    ASSERT_EQ(chmod(key.c_str(), 0640), 0);
    EXPECT_EQ(errorOf(sealed), "Model key refused: " + key);
    // One byte short of the exact size that is demanded.
    folder.write("model.key", std::string(31, '\x11'), 0600);
    EXPECT_EQ(errorOf(sealed), "Model key refused: " + key);
    ASSERT_EQ(std::remove(key.c_str()), 0);
    EXPECT_EQ(errorOf(sealed), "Model key not provisioned: " + key);
    // The key is gone by now, so this also pins the order: the model file is opened before the
    // key.
    EXPECT_EQ(errorOf(folder.file("missing.ann")), "Cannot open model file: " + folder.file("missing.ann"));
}

} // namespace
