/*
 * Tests sealing and opening with real key files below a temporary home. The fixture points HOME
 * and XDG_DATA_HOME there, so a test starts without a key and its first seal makes one. Tests then
 * alter the blob, the key file, its folder or the variables and check which status comes back. The
 * cases that give a file to another user need the right to chown, as root has.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "DataProtection.h"
#include "ScopedEnvironment.h"
#include "TempFolder.h"

using namespace DataProtection;

namespace {

class DataProtectionTest : public ::testing::Test {
protected:
    std::string seal(const std::string& plain, const std::string& entropy = "credentials/password") {
        std::string blob;
        EXPECT_EQ(PROTECTION_OK, protectData(plain, entropy, blob));
        return blob;
    }
    // The entropy comes last, unlike in unprotectData, so that it can have a default.
    Status open(const std::string& blob, std::string& plain, const std::string& entropy = "credentials/password") {
        return unprotectData(blob, entropy, plain);
    }
    static mode_t modeOf(const std::string& path) {
        struct stat info {};
        EXPECT_EQ(0, stat(path.c_str(), &info)) << path;
        // Drops the file type bits, so the result compares directly with 0600 or 0700.
        return info.st_mode & 07777;
    }

    // Declared first because the two variables below take their values from its path. It is also
    // destroyed after them.
    OrlanTest::TempFolder home{"dataprotection"};
    // The test's own home, put back as it was when the test goes.
    OrlanTest::ScopedEnvironment homeVariable{"HOME", home.path()};
    OrlanTest::ScopedEnvironment dataHome{"XDG_DATA_HOME", home.path() + "/data"};
};

TEST_F(DataProtectionTest, SealsAndOpensWithAPrivateKeyMadeOnFirstUse) {
    EXPECT_EQ(home.path() + "/data/larkspan/password.key", keyFilePath());
    std::string blob = seal("Secret1 ümlaut");
    EXPECT_EQ(std::string::npos, blob.find("Secret1"));
    EXPECT_EQ(0600u, modeOf(keyFilePath()));
    EXPECT_EQ(0700u, modeOf(home.path() + "/data/larkspan"));
    std::string plain;
    ASSERT_EQ(PROTECTION_OK, open(blob, plain));
    EXPECT_EQ("Secret1 ümlaut", plain);
    // A fresh nonce each time; the same key for both.
    EXPECT_NE(blob, seal("Secret1 ümlaut"));
    // An empty text is valid: its blob is just the nonce and the tag.
    ASSERT_EQ(PROTECTION_OK, open(seal(""), plain));
    EXPECT_EQ("", plain);
}

TEST_F(DataProtectionTest, KeyFolderFallsBackToLocalShareWithoutAnAbsoluteXdgDataHome) {
    // A relative value is treated like an unset one, which the second half of the test checks.
    setenv("XDG_DATA_HOME", "relative/folder", 1);
    EXPECT_EQ(home.path() + "/.local/share/larkspan/password.key", keyFilePath());
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(home.path() + "/.local/share/larkspan/password.key", keyFilePath());
}

TEST_F(DataProtectionTest, RefusesAlteredCutOrForeignBlobs) {
    std::string blob = seal("Secret1");
    // A marker that no failing call may overwrite, checked after all the altered and cut blobs.
    std::string plain = "untouched";
    EXPECT_EQ(PROTECTION_DAMAGED, open(blob, plain, "credentials/login"));
    // The loop reaches the nonce, the ciphertext and the tag, 12 + 7 + 16 = 35 bytes, with one bit
    // flipped each time.
    for (std::size_t i = 0; i < blob.size(); ++i) {
        std::string altered = blob;
        altered[i] = static_cast<char>(altered[i] ^ 0x01);
        EXPECT_EQ(PROTECTION_DAMAGED, open(altered, plain)) << "byte " << i;
    }
    // Lengths 0 to 27 fail the size check; 28 to 34 get as far as the tag comparison and fail
    // there.
    for (std::size_t length = 0; length < blob.size(); ++length)
        EXPECT_EQ(PROTECTION_DAMAGED, open(blob.substr(0, length), plain)) << "length " << length;
    EXPECT_EQ("untouched", plain);
    // Another key (as on another account) cannot open it.
    ASSERT_EQ(0, unlink(keyFilePath().c_str()));
    EXPECT_EQ(PROTECTION_NO_KEY, open(blob, plain));
    // This seal makes a new key, so the answer changes from a missing key to a blob that does not
    // fit the present one.
    seal("other");
    EXPECT_EQ(PROTECTION_DAMAGED, open(blob, plain));
}

TEST_F(DataProtectionTest, OpeningNeverMakesAKey) {
    std::string plain;
    // 40 bytes pass the minimum of 28, so the answer comes from the key lookup and not from the
    // size check.
    EXPECT_EQ(PROTECTION_NO_KEY, open(std::string(40, 'x'), plain));
    EXPECT_NE(0, access(keyFilePath().c_str(), F_OK));
}

TEST_F(DataProtectionTest, RefusesKeysOthersOwnOrCanReach) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing. They return void,
        // which ASSERT_EQ needs.
        void (*spoil)(const std::string& key);
    };
    const Case cases[] = {
        {"readable by group", [](const std::string& key) { ASSERT_EQ(0, chmod(key.c_str(), 0640)); }},
        {"readable by all", [](const std::string& key) { ASSERT_EQ(0, chmod(key.c_str(), 0644)); }},
        {"another user's", [](const std::string& key) { ASSERT_EQ(0, chown(key.c_str(), 12345, 12345)); }},
        {"too short", [](const std::string& key) { ASSERT_EQ(0, truncate(key.c_str(), 16)); }},
        {"a link",
         [](const std::string& key) {
             // The key behind the link keeps its owner, mode and size, so the link alone is the
             // reason for the refusal.
             ASSERT_EQ(0, rename(key.c_str(), (key + ".real").c_str()));
             ASSERT_EQ(0, symlink((key + ".real").c_str(), key.c_str()));
         }},
        {"in a folder of another user",
         [](const std::string& key) { ASSERT_EQ(0, chown(key.substr(0, key.rfind('/')).c_str(), 12345, 12345)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own data folder, so a spoilt key cannot affect the next one.
        OrlanTest::TempFolder other("dataprotection-case");
        setenv("XDG_DATA_HOME", other.path().c_str(), 1);
        // Sealing comes first, to make the good key that is then spoilt.
        std::string blob = seal("Secret1");
        c.spoil(keyFilePath());
        std::string plain;
        EXPECT_EQ(PROTECTION_KEY_REFUSED, open(blob, plain));
        // Sealing must refuse as well, and not put a new key in place of the spoilt one.
        EXPECT_EQ(PROTECTION_KEY_REFUSED, protectData("Secret2", "credentials/password", blob));
    }
}

} // namespace
