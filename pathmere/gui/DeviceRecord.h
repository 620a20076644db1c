// The device row record as the user interface holds it: Lanbase's extended
// search result behind one shared pointer type, carried in Qt variants.
#pragma once

#include <vector>

#include <QMetaType>
#include <QString>

#include <boost/shared_ptr.hpp>

#include "SearchResults.h"

typedef boost::shared_ptr<QRN8::MMD::IpDeviceSearchResultEx> IpDeviceSearchResultExSP;
Q_DECLARE_METATYPE(IpDeviceSearchResultExSP)

// Protocol kinds the user interface knows.
enum ProtocolKind { PROTOCOL_HTTP = 1, PROTOCOL_SDK = 4 };

// The dotted netmask of the entry's prefix length; empty when the address does
// not parse or the prefix is too long for its family.
QString maskText(const QRN8::GDRV::IPrefixedIPAddress& address);

// The port of the first entry of that kind, else the default.
unsigned short protocolPort(const std::vector<QRN8::MMD::NetworkProtocol>& protocols, int kind,
                            unsigned short defaultPort);

// A text of the record as Qt text; the record's texts are UTF-8.
inline QString recordText(const std::string& text) {
    return QString::fromStdString(text);
}

// The address of the first network-parameter entry, else the search result's.
QString effectiveIpAddress(const QRN8::MMD::IpDeviceSearchResultEx& record);

// How a result box names a device: "serial (address)", or the address alone without a serial number.
QString deviceName(const QRN8::MMD::IpDeviceSearchResultEx& record);

// Whether a report is of the listed device: the same serial number and MAC address, or without either the same
// address and model.
bool sameDevice(const QRN8::MMD::IpDeviceSearchResultEx& listed, const QRN8::MMD::IpDeviceSearchResultEx& report);

// The record a variant holds, or null when it holds none.
IpDeviceSearchResultExSP recordOf(const QVariant& value);
