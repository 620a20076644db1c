#include <gtest/gtest.h>

#include <QValidator>
#include <QWidget>

#include "GuiTestSupport.h"
#include "Validators.h"

namespace {

QValidator::State check(QValidator* validator, QString text) {
    int position = text.size();
    return validator->validate(text, position);
}

TEST(Ipv4, ReaderTakesExactlyWhatTheValidatorAccepts) {
    QWidget parent;
    QValidator* validator = makeIpv4Validator(&parent);
    const struct {
        const char* text;
        bool accepted;
        quint32 value;
    } cases[] = {
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"010.001.000.099", true, 0x0A010063},
        {"192.168.1.10", true, 0xC0A8010A},
        {"09.8.7.6", true, 0x09080706},
        {"256.0.0.1", false, 0},
        {"1.2.3.4.5", false, 0},
        {"0x0a.0.0.1", false, 0},
        {"10.1", false, 0},
        {"1.2.3.", false, 0},
        {".1.2.3", false, 0},
        {"1..2.3", false, 0},
        {"0001.2.3.4", false, 0},
        {" 1.2.3.4", false, 0},
        {"1.2.3.4\n", false, 0},
        {"+1.2.3.4", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        quint32 value = 12345;
        EXPECT_EQ(c.accepted, readIpv4(c.text, value)) << c.text;
        EXPECT_EQ(c.accepted ? c.value : 12345u, value) << c.text;
        EXPECT_EQ(c.accepted, check(validator, c.text) == QValidator::Acceptable) << c.text;
    }
    // Unfinished input is still accepted while typing.
    EXPECT_EQ(QValidator::Intermediate, check(validator, "192.168."));
    EXPECT_NE(makeIpv4Validator(&parent), validator);
}

TEST(PortValidator, AcceptsZeroTo65535) {
    QWidget parent;
    QValidator* validator = makePortValidator(&parent);
    EXPECT_EQ(QValidator::Acceptable, check(validator, "0"));
    EXPECT_EQ(QValidator::Acceptable, check(validator, "65535"));
    EXPECT_NE(QValidator::Acceptable, check(validator, "65536"));
    EXPECT_NE(QValidator::Acceptable, check(validator, "-1"));
}

TEST(PasswordStrength, CountsClassesFromEightBytes) {
    EXPECT_EQ(0, passwordStrength("aB3aB3a"));
    EXPECT_EQ(2, passwordStrength("abcdefgh"));
    EXPECT_EQ(3, passwordStrength("abcdefg1"));
    EXPECT_EQ(4, passwordStrength("abcdeF1g"));
    EXPECT_EQ(1, passwordStrength("........"));
    // Bytes outside ASCII count for length only.
    EXPECT_EQ(1, passwordStrength(QString("ääää").toUtf8()));
}

TEST(ErrorText, NamesTheKnownCodes) {
    const std::pair<long, const char*> cases[] = {
        {0, "Unknown error!"},  {1, "General Error"},          {256, "Connection Error"},
        {257, "Access Denied"}, {265, "Authorization Failed"}, {2816, "Invalid Parameters"},
        {3073, "Timeout"},      {8, "Unknown error!"},         {-1, "Unknown error!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, errorText(c.first)) << c.first;
}

TEST(ResultBox, IsAModalFixedSizeDialogWithTheGivenTexts) {
    GuiTest::ModalBoxCatcher catcher;
    showResultBox(QMessageBox::Critical, "Failed!", "text");
    EXPECT_EQ(1, catcher.seen);
    EXPECT_EQ("Failed!", catcher.title);
    EXPECT_EQ("text", catcher.text);
}

} // namespace
