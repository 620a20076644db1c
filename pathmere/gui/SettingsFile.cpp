#include "SettingsFile.h"

#include <QDir>
#include <QLocale>

#include "DataProtection.h"
#include "LoggerHelper.h"
#include "access/ModuleSettings.h"

namespace {

const char* const CONFIG_VERSION_KEY = "configversion";
const int CONFIG_VERSION = 2;
const char* const PASSWORD_KEY = "credentials/password";
const char* const LOGIN_KEY = "credentials/login";
// Not in the Base64 alphabet, so an old-form value never starts like this.
const char* const PROTECTED_MARK = "$aesgcm$1$";

void warnAboutKey(const char* what) {
    QRN8_LOG_WARNING(&ModuleSettings::instance().loggerHolder())
        << " " << what << "; key file \"" << DataProtection::keyFilePath() << "\"";
}

} // namespace

SettingsFile& SettingsFile::instance() {
    static SettingsFile settings(QDir::homePath() + "/.larkspan/settings.conf");
    return settings;
}

SettingsFile::SettingsFile(const QString& path) : path_(path), store_(path, QSettings::IniFormat) {
    bool current = false;
    if (QFile::exists(path_) && store_.status() == QSettings::NoError) {
        bool numeric = false;
        int version = store_.value(CONFIG_VERSION_KEY).toInt(&numeric);
        current = numeric && version == CONFIG_VERSION;
    }
    if (!current) {
        store_.clear();
        writeDefaultSettings();
    }
}

QVariant SettingsFile::value(const QString& key) const {
    return store_.value(key);
}

void SettingsFile::setValue(const QString& key, const QVariant& value) {
    store_.setValue(key, value);
}

void SettingsFile::remove(const QString& key) {
    store_.remove(key);
}

void SettingsFile::sync() {
    store_.sync();
}

void SettingsFile::writeDefaultSettings() {
    store_.setValue(CONFIG_VERSION_KEY, CONFIG_VERSION);
    store_.beginGroup("application");
    store_.setValue("name", "Larkspan");
    store_.setValue("developer", "Norvane");
    store_.endGroup();
    store_.beginGroup("options");
    store_.setValue("language", languageOfLocaleName(QLocale::system().name()));
    store_.setValue("brandFilter", "Norvane");
    store_.setValue("path", defaultDataPath());
    store_.endGroup();
}

bool SettingsFile::hasLogin() const {
    return store_.contains(LOGIN_KEY);
}

QString SettingsFile::login() const {
    return store_.value(LOGIN_KEY).toString();
}

void SettingsFile::setLogin(const QString& user, const QString& password) {
    store_.setValue(LOGIN_KEY, user);
    setPassword(password);
}

void SettingsFile::clearLogin() {
    store_.remove(LOGIN_KEY);
    store_.remove(PASSWORD_KEY);
}

void SettingsFile::setPassword(const QString& password) {
    QByteArray plain = password.toUtf8();
    std::string blob;
    DataProtection::Status status =
        DataProtection::protectData(std::string(plain.constData(), plain.size()), PASSWORD_KEY, blob);
    if (status != DataProtection::PROTECTION_OK) {
        store_.remove(PASSWORD_KEY);
        warnAboutKey("Password not stored: no usable key");
        return;
    }
    QByteArray encoded = QByteArray(blob.data(), static_cast<int>(blob.size())).toBase64();
    store_.setValue(PASSWORD_KEY, QString::fromLatin1(PROTECTED_MARK + encoded));
}

QString SettingsFile::password() {
    QVariant stored = store_.value(PASSWORD_KEY);
    if (!stored.isValid())
        return QString();
    // An old-form value written as a byte array reads as one; any other as text.
    QByteArray text = stored.type() == QVariant::ByteArray ? stored.toByteArray() : stored.toString().toUtf8();
    if (!text.startsWith(PROTECTED_MARK)) {
        QString password = QString::fromUtf8(QByteArray::fromBase64(text));
        setPassword(password);
        return password;
    }
    auto decoded = QByteArray::fromBase64Encoding(text.mid(static_cast<int>(qstrlen(PROTECTED_MARK))),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    std::string plain;
    DataProtection::Status status =
        decoded ? DataProtection::unprotectData(std::string(decoded.decoded.constData(), decoded.decoded.size()),
                                                PASSWORD_KEY, plain)
                : DataProtection::PROTECTION_DAMAGED;
    switch (status) {
    case DataProtection::PROTECTION_OK:
        return QString::fromUtf8(plain.data(), static_cast<int>(plain.size()));
    case DataProtection::PROTECTION_NO_KEY:
        warnAboutKey("Stored password unreadable: no key");
        break;
    case DataProtection::PROTECTION_KEY_REFUSED:
        warnAboutKey("Stored password unreadable: key refused");
        break;
    case DataProtection::PROTECTION_DAMAGED:
        warnAboutKey("Stored password unreadable: damaged or made with another key");
        break;
    }
    return QString();
}

QString defaultDataPath() {
    // The Windows common-files candidates would name relative files here.
    return "/opt/Norvane/Pathmere/";
}

QString languageOfLocaleName(const QString& localeName) {
    int cut = localeName.lastIndexOf('_');
    return cut < 0 ? QString() : localeName.left(cut);
}
