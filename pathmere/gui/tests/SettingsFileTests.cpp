#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <QFile>
#include <QLocale>

#include <sys/stat.h>
#include <unistd.h>

#include "DataProtection.h"
#include "access/ModuleSettings.h"
#include "RecordingLogger.h"
#include "ScopedEnvironment.h"
#include "SettingsFile.h"
#include "TempFolder.h"

namespace {

std::string readFile(const QString& path) {
    return OrlanTest::readFile(path.toStdString());
}

void writeFile(const QString& path, const std::string& text) {
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override { ModuleSettings::instance().loggerHolder().setHostLogger(&log); }
    void TearDown() override { ModuleSettings::instance().loggerHolder().setHostLogger(nullptr); }
    QString path() const { return QString::fromStdString(folder.path() + "/settings.conf"); }

    OrlanTest::TempFolder folder{"gui-settings"};
    OrlanTest::ScopedEnvironment dataHome{"XDG_DATA_HOME", folder.path() + "/data"};
    OrlanTest::RecordingLogger log;
};

void expectDefaults(SettingsFile& settings) {
    EXPECT_EQ(2, settings.value("configversion").toInt());
    EXPECT_EQ("Larkspan", settings.value("application/name").toString());
    EXPECT_EQ("Norvane", settings.value("application/developer").toString());
    EXPECT_EQ(languageOfLocaleName(QLocale::system().name()), settings.value("options/language").toString());
    EXPECT_EQ("Norvane", settings.value("options/brandFilter").toString());
    EXPECT_EQ("/opt/Norvane/Pathmere/", settings.value("options/path").toString());
    EXPECT_FALSE(settings.value("credentials/login").isValid());
    EXPECT_FALSE(settings.value("credentials/password").isValid());
}

TEST_F(SettingsFileTest, OpeningRepairsEveryFileButOneOfTheCurrentVersion) {
    const struct {
        const char* name;
        const char* content; // null: no file
        bool replaced;
    } cases[] = {
        {"no file", nullptr, true},
        {"version 1 with credentials", "configversion=1\n[credentials]\nlogin=admin\npassword=c2VjcmV0\n", true},
        {"version 3 with credentials", "configversion=3\n[credentials]\nlogin=admin\n", true},
        {"version not a number", "configversion=two\n[options]\nbrandFilter=X\n", true},
        {"damaged", "configversion=2\n[options\nbrandFilter=X\n\"unterminated\n", true},
        {"version 2 without brand filter", "configversion=2\n[options]\nlanguage=ru\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path());
        if (c.content)
            writeFile(path(), c.content);
        {
            SettingsFile settings(path());
            if (c.replaced) {
                expectDefaults(settings);
            } else {
                EXPECT_EQ("ru", settings.value("options/language").toString());
                EXPECT_FALSE(settings.value("options/brandFilter").isValid());
                EXPECT_FALSE(settings.value("options/path").isValid());
            }
        }
        // What was written reads back the same.
        SettingsFile again(path());
        if (c.replaced)
            expectDefaults(again);
        else
            EXPECT_EQ(c.content, readFile(path()));
    }
}

TEST(SettingsLanguage, IsTheLocaleNameCutBeforeItsLastUnderscore) {
    EXPECT_EQ("de", languageOfLocaleName("de_DE"));
    EXPECT_EQ("ru", languageOfLocaleName("ru_RU"));
    EXPECT_EQ("sr_Latn", languageOfLocaleName("sr_Latn_RS"));
    EXPECT_EQ("", languageOfLocaleName("C"));
    EXPECT_EQ("", languageOfLocaleName(""));
}

TEST_F(SettingsFileTest, StoredPasswordSurvivesReopeningAndIsNeverInTheFile) {
    const QString secret = "Sécret-Pass1";
    {
        SettingsFile settings(path());
        settings.setPassword(secret);
        EXPECT_EQ(secret, settings.password());
    }
    std::string file = readFile(path());
    EXPECT_EQ(std::string::npos, file.find(secret.toStdString()));
    EXPECT_EQ(std::string::npos, file.find(secret.toUtf8().toBase64().toStdString()));
    EXPECT_NE(std::string::npos, file.find("$aesgcm$1$"));
    SettingsFile reopened(path());
    EXPECT_EQ(secret, reopened.password());
    EXPECT_EQ(0u, log.count("key file"));
    // The key lives apart from the settings: a copied file carries none.
    EXPECT_EQ(std::string::npos, file.find(DataProtection::keyFilePath()));
}

TEST_F(SettingsFileTest, OldFormIsReadOnceThenStoredProtected) {
    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"byte array", "password=@ByteArray(UGFzc3dvcmQx)\n"},
        {"text", "password=UGFzc3dvcmQx\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path(), std::string("configversion=2\n[credentials]\nlogin=admin\n") + c.line);
        {
            SettingsFile settings(path());
            EXPECT_EQ("Password1", settings.password());
        }
        std::string file = readFile(path());
        EXPECT_EQ(std::string::npos, file.find("UGFzc3dvcmQx"));
        EXPECT_NE(std::string::npos, file.find("$aesgcm$1$"));
        SettingsFile reopened(path());
        EXPECT_EQ("Password1", reopened.password());
    }
}

TEST_F(SettingsFileTest, UnreadablePasswordsReadEmptyWithOneWarningNamingTheKeyFile) {
    const struct {
        const char* name;
        void (*spoil)(SettingsFile& settings);
    } cases[] = {
        {"tampered",
         [](SettingsFile& settings) {
             QString value = settings.value("credentials/password").toString();
             // A character of the nonce: every bit of it counts.
             int at = QString("$aesgcm$1$").size() + 4;
             value[at] = value[at] == 'A' ? 'B' : 'A';
             settings.setValue("credentials/password", value);
         }},
        {"not Base64", [](SettingsFile& settings) { settings.setValue("credentials/password", "$aesgcm$1$***"); }},
        {"key gone", [](SettingsFile&) { ASSERT_EQ(0, unlink(DataProtection::keyFilePath().c_str())); }},
        {"key of another user",
         [](SettingsFile&) { ASSERT_EQ(0, chown(DataProtection::keyFilePath().c_str(), 12345, 12345)); }},
        {"key open to others", [](SettingsFile&) { ASSERT_EQ(0, chmod(DataProtection::keyFilePath().c_str(), 0644)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(DataProtection::keyFilePath().c_str());
        log.clear();
        SettingsFile settings(path());
        settings.setPassword("Password1");
        c.spoil(settings);
        EXPECT_EQ("", settings.password());
        EXPECT_EQ(1u, log.count(DataProtection::keyFilePath()));
        EXPECT_EQ(0u, log.count("Password1"));
        for (const auto& entry : log.entries())
            EXPECT_EQ(QRN8::LOG_LEVEL_WARNING, entry.level);
    }
}

TEST_F(SettingsFileTest, PasswordWithoutUsableKeyIsRemovedNotStored) {
    SettingsFile settings(path());
    settings.setPassword("Password1");
    ASSERT_EQ(0, chmod(DataProtection::keyFilePath().c_str(), 0644));
    settings.setPassword("Password2");
    EXPECT_FALSE(settings.value("credentials/password").isValid());
    EXPECT_EQ(1u, log.count(DataProtection::keyFilePath()));
    settings.sync();
    EXPECT_EQ(std::string::npos, readFile(path()).find("password"));
}

} // namespace
