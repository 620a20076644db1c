// The user's settings: one INI file below the home folder, repaired to its
// defaults when its layout version is not the current one, with the stored
// device password kept only in protected form.
#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

class SettingsFile {
public:
    // The process-wide object over ~/.larkspan/settings.conf, opened on first use.
    static SettingsFile& instance();

    // openSettings over the given file.
    explicit SettingsFile(const QString& path);
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    // An invalid variant when the key is absent.
    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // Stores the password protected; without a usable key the stored value is removed.
    void setPassword(const QString& password);
    // Empty when none is stored or it cannot be opened; an old-form value is
    // stored again protected.
    QString password();

    // The stored login: a user name beside the protected password.
    bool hasLogin() const;
    QString login() const;
    void setLogin(const QString& user, const QString& password);
    void clearLogin();

    void writeDefaultSettings();
    // Writes pending changes to the file now.
    void sync();
    const QString& path() const { return path_; }

private:
    QString path_;
    QSettings store_;
};

// The folder of the product's data: the home of the log file and the default
// driver folder. Linux has no common-files folders, so it is always the
// fall-back "/opt/Norvane/Pathmere/".
QString defaultDataPath();

// The language code of a locale name such as "de_DE": the text before its last
// "_"; a name without "_" (such as "C") gives an empty text.
QString languageOfLocaleName(const QString& localeName);
