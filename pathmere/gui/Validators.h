// What the dialogs and views share: input validators, the password rule, the
// texts of result codes, the result boxes and the one IPv4 reader.
#pragma once

#include <QByteArray>
#include <QMessageBox>
#include <QString>

class QValidator;
class QWidget;

// Four dotted decimal octets of 0-255, leading zeros read as decimal; exactly
// what makeIpv4Validator accepts as finished input.
bool readIpv4(const QString& text, quint32& value);
// The dotted form readIpv4 reads back.
QString ipv4Text(quint32 address);
// The IPv4 mask of a prefix length of 0 to 32.
quint32 ipv4Mask(unsigned int prefix);

QValidator* makeIpv4Validator(QWidget* parent);
QValidator* makePortValidator(QWidget* parent);

// 0 below 8 bytes; else 1 plus one for each of ASCII digit, lower and upper case.
int passwordStrength(const QByteArray& password);

// Why a new password and its confirmation cannot be used (translated), empty when they can.
QString passwordRefusal(const QString& password, const QString& confirmation);

// The message of a device result code; not translated.
QString errorText(long code);

// The reason a run's line gives for one device: errorText, except that a request the device's driver does not offer
// (DeviceHub's "unsupported" answer) says so instead of reading as an unknown error.
QString deviceErrorText(long code);

// A modal box without parent or explicit buttons; returns when it is closed.
void showResultBox(QMessageBox::Icon icon, const QString& title, const QString& text);
