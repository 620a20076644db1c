#include "DeviceRecord.h"

#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QVariant>

#include "Validators.h"

QString maskText(const QRN8::GDRV::IPrefixedIPAddress& address) {
    QString text = QString::fromUtf8(address.GetAddress() ? address.GetAddress() : "");
    unsigned int prefix = address.GetPrefixLength();
    quint32 ipv4 = 0;
    if (readIpv4(text, ipv4)) {
        if (prefix > 32)
            return QString();
        return ipv4Text(ipv4Mask(prefix));
    }
    QHostAddress parsed;
    if (!text.contains(':') || !parsed.setAddress(text) || parsed.protocol() != QAbstractSocket::IPv6Protocol ||
        prefix > 128)
        return QString();
    QNetworkAddressEntry entry;
    entry.setIp(parsed);
    entry.setPrefixLength(static_cast<int>(prefix));
    return entry.netmask().toString();
}

unsigned short protocolPort(const std::vector<QRN8::MMD::NetworkProtocol>& protocols, int kind,
                            unsigned short defaultPort) {
    for (const QRN8::MMD::NetworkProtocol& protocol : protocols)
        if (protocol.GetType() == kind)
            return protocol.GetPort();
    return defaultPort;
}

QString effectiveIpAddress(const QRN8::MMD::IpDeviceSearchResultEx& record) {
    return record.addresses.empty() ? recordText(record.ipAddress) : recordText(record.addresses.front().address);
}

QString deviceName(const QRN8::MMD::IpDeviceSearchResultEx& record) {
    const QString address = effectiveIpAddress(record);
    return record.serialNumber.empty() ? address : recordText(record.serialNumber) + " (" + address + ")";
}

bool sameDevice(const QRN8::MMD::IpDeviceSearchResultEx& listed, const QRN8::MMD::IpDeviceSearchResultEx& report) {
    if (!report.serialNumber.empty() || !report.macAddress.empty())
        return listed.serialNumber == report.serialNumber && listed.macAddress == report.macAddress;
    return listed.ipAddress == report.ipAddress && listed.model == report.model;
}

IpDeviceSearchResultExSP recordOf(const QVariant& value) {
    if (!value.canConvert<IpDeviceSearchResultExSP>())
        return IpDeviceSearchResultExSP();
    return value.value<IpDeviceSearchResultExSP>();
}
