#include "NetworkUpdate.h"

#include <QCoreApplication>

#include <boost/make_shared.hpp>

#include "Validators.h"

namespace {

// Network and broadcast addresses are ordinary hosts only in /31 and /32.
const int LAST_PREFIX_WITH_BROADCAST = 30;

bool isMulticast(quint32 address) {
    return (address >> 28) == 0xE;
}

// The prefix length of a contiguous mask, else -1.
int prefixOf(quint32 mask) {
    int prefix = 0;
    while (prefix < 32 && (mask & (quint32(1) << (31 - prefix))))
        ++prefix;
    return mask == ipv4Mask(static_cast<unsigned int>(prefix)) ? prefix : -1;
}

struct Subnet {
    quint32 network;
    quint32 mask;
    int prefix;

    bool contains(quint32 address) const { return (address & mask) == network; }
    // An address a device may take: inside, and not network or broadcast where those exist.
    bool usable(quint32 address) const {
        if (!contains(address))
            return false;
        if (prefix > LAST_PREFIX_WITH_BROADCAST)
            return true;
        return address != network && address != (network | ~mask);
    }
};

bool hasProtocol(const QList<IpDeviceSearchResultExSP>& records, int kind) {
    for (const IpDeviceSearchResultExSP& record : records)
        if (record)
            for (const QRN8::MMD::NetworkProtocol& protocol : record->protocols)
                if (protocol.type == kind)
                    return true;
    return false;
}

// Any address the record reports: every network-parameter entry's, else the search result's (which an accepted
// update leaves as the search found it).
bool reports(const QRN8::MMD::IpDeviceSearchResultEx& record, quint32 address) {
    quint32 value = 0;
    if (record.addresses.empty())
        return readIpv4(recordText(record.ipAddress), value) && value == address;
    for (const auto& entry : record.addresses)
        if (readIpv4(recordText(entry.address), value) && value == address)
            return true;
    return false;
}

NetworkUpdate refusal(NetworkUpdate::Field field, const QString& text) {
    NetworkUpdate update;
    update.refused = field;
    update.refusal = text;
    return update;
}

} // namespace

NetworkUpdate planNetworkUpdate(const QList<IpDeviceSearchResultExSP>& selection,
                                const QList<IpDeviceSearchResultExSP>& table, const NetworkForm& form) {
    QList<IpDeviceSearchResultExSP> present;
    for (const IpDeviceSearchResultExSP& record : selection)
        if (record)
            present.append(record);
    const int dhcp = form.dhcp == Qt::Checked ? 1 : 0;
    const auto finalMode = [&](const QRN8::MMD::IpDeviceSearchResultEx& record) {
        return form.dhcpEdited ? dhcp : record.dhcpMode;
    };
    // Undetermined and untouched, the box leaves every device its mode: one with DHCP on takes no typed address.
    const auto takesAddresses = [&](const QRN8::MMD::IpDeviceSearchResultEx& record) {
        return form.dhcpEdited || form.dhcp != Qt::PartiallyChecked || record.dhcpMode != 1;
    };

    // The IP and the mask are read whenever an address field was edited: they give the subnet.
    const bool addressEdited = form.ip.edited || form.mask.edited || form.gateway.edited;
    quint32 start = 0;
    quint32 mask = 0;
    int prefix = -1;
    if (addressEdited) {
        // The strict reader: what the validator let through as "010" is ten, not eight.
        if (!readIpv4(form.ip.text, start) || start == 0 || start == 0xFFFFFFFFu || isMulticast(start))
            return refusal(NetworkUpdate::FIELD_IP, QCoreApplication::translate("UpdateParamsWidget", "Invalid IP"));
        prefix = readIpv4(form.mask.text, mask) ? prefixOf(mask) : -1;
        if (prefix < 0)
            return refusal(NetworkUpdate::FIELD_MASK,
                           QCoreApplication::translate("UpdateParamsWidget", "Invalid Mask"));
    }
    const Subnet subnet{start & mask, mask, prefix};

    // An edited start IP counts up over every checked device, also one without a network entry or one that takes no
    // typed address, which gets none written; 0 where the count-up gives nothing.
    QList<quint32> given;
    QList<quint32> ends; // where each device that takes the typed addresses ends up
    bool enough = true;
    quint32 next = start;
    for (const IpDeviceSearchResultExSP& record : present) {
        quint32 address = 0;
        if (form.ip.edited) {
            if (!given.isEmpty() && next == 0) // wrapped past 255.255.255.255
                enough = false;
            enough = enough && next != 0xFFFFFFFFu && subnet.usable(next);
            address = next++;
        }
        given.append(address);
        quint32 own = 0;
        if (!takesAddresses(*record))
            continue;
        if (address)
            ends.append(address);
        else if (readIpv4(effectiveIpAddress(*record), own))
            ends.append(own);
    }

    QString gateway;
    if (form.gateway.edited && !form.gateway.text.isEmpty()) {
        quint32 value = 0;
        if (!readIpv4(form.gateway.text, value) || !subnet.usable(value) || ends.contains(value))
            return refusal(NetworkUpdate::FIELD_GATEWAY,
                           QCoreApplication::translate("UpdateParamsWidget", "Invalid Gateway"));
        // As read: a device must not take "010" for octal.
        gateway = ipv4Text(value);
    }
    // An edited port is written to every record with an entry of its kind, and checked there.
    const struct {
        const NetworkForm::Field& field;
        int kind;
        NetworkUpdate::Field name;
    } ports[] = {{form.sdkPort, PROTOCOL_SDK, NetworkUpdate::FIELD_SDK_PORT},
                 {form.httpPort, PROTOCOL_HTTP, NetworkUpdate::FIELD_HTTP_PORT}};
    for (const auto& port : ports) {
        const int value = port.field.text.toInt();
        if (port.field.edited && hasProtocol(present, port.kind) && (value < 1 || value > 65535))
            return refusal(port.name, QCoreApplication::translate("UpdateParamsWidget", "Invalid Port"));
    }
    if (!enough)
        return refusal(NetworkUpdate::FIELD_IP,
                       QCoreApplication::translate("UpdateParamsWidget", "Not enough addresses in the subnet"));
    // A static device must not be moved onto an address another row reports: two devices would answer on it.
    for (int index = 0; index < present.size(); ++index) {
        const IpDeviceSearchResultExSP& record = present[index];
        if (!given[index] || !takesAddresses(*record) || record->addresses.empty() || finalMode(*record) == 1)
            continue;
        for (const IpDeviceSearchResultExSP& row : table)
            // The device's own row may hold a newer report of it than the selection does.
            if (row && !sameDevice(*row, *record) && reports(*row, given[index]))
                return refusal(NetworkUpdate::FIELD_IP,
                               QCoreApplication::translate("UpdateParamsWidget", "%1 would take %2, the address of %3")
                                   .arg(deviceName(*record), ipv4Text(given[index]), deviceName(*row)));
    }

    const std::string gatewayValue = gateway.toStdString();
    const unsigned short httpPort = static_cast<unsigned short>(form.httpPort.text.toUInt());
    const unsigned short sdkPort = static_cast<unsigned short>(form.sdkPort.text.toUInt());
    const auto writePorts = [&](QRN8::MMD::IpDeviceSearchResultEx& target) {
        for (QRN8::MMD::NetworkProtocol& protocol : target.protocols) {
            if (protocol.type == PROTOCOL_HTTP && form.httpPort.edited)
                protocol.port = httpPort;
            else if (protocol.type == PROTOCOL_SDK && form.sdkPort.edited)
                protocol.port = sdkPort;
        }
    };
    NetworkUpdate update;
    for (int index = 0; index < present.size(); ++index) {
        const IpDeviceSearchResultExSP& record = present[index];
        auto copy = boost::make_shared<QRN8::MMD::IpDeviceSearchResultEx>(*record);
        copy->dhcpMode = finalMode(*record);
        if (takesAddresses(*record)) {
            if (form.gateway.edited)
                copy->gateway = gatewayValue;
            if (!copy->addresses.empty()) {
                if (given[index])
                    copy->addresses.front().address = ipv4Text(given[index]).toStdString();
                if (form.mask.edited)
                    copy->addresses.front().prefixLength = static_cast<unsigned short>(prefix);
            }
        }
        writePorts(*copy);
        // With DHCP on the device takes its address from the network, not from the typed fields: the row keeps the
        // address and gateway it reported until the next search says otherwise.
        IpDeviceSearchResultExSP row = copy;
        if (copy->dhcpMode == 1) {
            row = boost::make_shared<QRN8::MMD::IpDeviceSearchResultEx>(*record);
            row->dhcpMode = 1;
            writePorts(*row);
        }
        update.devices.append({record, row, copy});
    }
    return update;
}
