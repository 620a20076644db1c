#include "Validators.h"

#include <map>

#include <QCoreApplication>
#include <QIntValidator>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "ErrorCodes.h"

QString ipv4Text(quint32 address) {
    return QString("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

quint32 ipv4Mask(unsigned int prefix) {
    return prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
}

bool readIpv4(const QString& text, quint32& value) {
    quint32 result = 0;
    int position = 0;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (position >= text.size() || text[position] != '.')
                return false;
            ++position;
        }
        int digits = 0;
        unsigned int number = 0;
        while (position < text.size() && digits < 4 && text[position] >= '0' && text[position] <= '9') {
            number = number * 10 + static_cast<unsigned int>(text[position].unicode() - '0');
            ++position;
            ++digits;
        }
        if (digits == 0 || digits > 3 || number > 255)
            return false;
        result = (result << 8) | number;
    }
    if (position != text.size())
        return false;
    value = result;
    return true;
}

QValidator* makeIpv4Validator(QWidget* parent) {
    const QString octet = "(?:[0-1]?[0-9]?[0-9]|2[0-4][0-9]|25[0-5])";
    QRegularExpression pattern("^" + octet + "\\." + octet + "\\." + octet + "\\." + octet + "$");
    return new QRegularExpressionValidator(pattern, parent);
}

QValidator* makePortValidator(QWidget* parent) {
    return new QIntValidator(0, 65535, parent);
}

int passwordStrength(const QByteArray& password) {
    if (password.size() < 8)
        return 0;
    bool digit = false, lower = false, upper = false;
    for (char c : password) {
        digit = digit || (c >= '0' && c <= '9');
        lower = lower || (c >= 'a' && c <= 'z');
        upper = upper || (c >= 'A' && c <= 'Z');
    }
    return 1 + int(digit) + int(lower) + int(upper);
}

QString passwordRefusal(const QString& password, const QString& confirmation) {
    if (password.isEmpty() || confirmation.isEmpty())
        return QCoreApplication::translate("PasswordRule", "The password cannot be empty!");
    if (password != confirmation)
        return QCoreApplication::translate("PasswordRule", "Password mismatch!");
    if (passwordStrength(password.toUtf8()) < 3)
        return QCoreApplication::translate("PasswordRule", "Password should contain 8 or more characters with at "
                                                           "least two of lowercase, uppercase and numbers!");
    return QString();
}

QString errorText(long code) {
    static const std::map<long, QString> texts = {
        {1, "General Error"},          {256, "Connection Error"},     {257, "Access Denied"},
        {265, "Authorization Failed"}, {0xB00, "Invalid Parameters"}, {0xC01, "Timeout"},
    };
    auto found = texts.find(code);
    return found == texts.end() ? QString("Unknown error!") : found->second;
}

QString deviceErrorText(long code) {
    return code == QRN8::ERR_UNSUPPORTED ? QString("Command is unsupported") : errorText(code);
}

void showResultBox(QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.exec();
}
