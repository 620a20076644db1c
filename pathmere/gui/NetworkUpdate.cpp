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

// No device may be given none, every host or a multicast group.
bool isSpecial(quint32 address) {
    return address == 0 || address == 0xFFFFFFFFu || isMulticast(address);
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

    // The prefix is 0..32.
    static Subnet of(quint32 address, int prefix) {
        const quint32 mask = ipv4Mask(static_cast<unsigned int>(prefix));
        return {address & mask, mask, prefix};
    }
    bool contains(quint32 address) const { return (address & mask) == network; }
    // An address a device may take: inside, and not network or broadcast where those exist.
    bool usable(quint32 address) const {
        if (!contains(address) || isSpecial(address))
            return false;
        if (prefix > LAST_PREFIX_WITH_BROADCAST)
            return true;
        return address != network && address != (network | ~mask);
    }
    QString text() const { return ipv4Text(network) + '/' + QString::number(prefix); }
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

// What one checked device ends with once it accepts.
struct Outcome {
    const QRN8::MMD::IpDeviceSearchResultEx* record;
    bool takes;      // it takes the typed addresses
    bool counted;    // its address is counted up from the start IP, past the start
    bool wrapped;    // ...and the count-up went past 255.255.255.255
    QString address; // its (first) address
    int prefix;      // -1: no network entry, so no mask
    QString gateway;
    int mode;
};

} // namespace

NetworkUpdate planNetworkUpdate(const QList<IpDeviceSearchResultExSP>& selection,
                                const QList<IpDeviceSearchResultExSP>& found, const NetworkForm& form) {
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

    // The IP and the mask are read whenever an address field was edited.
    const bool addressEdited = form.ip.edited || form.mask.edited || form.gateway.edited;
    quint32 start = 0;
    quint32 mask = 0;
    int prefix = -1;
    if (addressEdited) {
        // The strict reader: what the validator let through as "010" is ten, not eight.
        if (!readIpv4(form.ip.text, start) || isSpecial(start))
            return refusal(NetworkUpdate::FIELD_IP, QCoreApplication::translate("UpdateParamsWidget", "Invalid IP"));
        prefix = readIpv4(form.mask.text, mask) ? prefixOf(mask) : -1;
        if (prefix < 0)
            return refusal(NetworkUpdate::FIELD_MASK,
                           QCoreApplication::translate("UpdateParamsWidget", "Invalid Mask"));
    }
    QString gateway;
    if (form.gateway.edited && !form.gateway.text.isEmpty()) {
        quint32 value = 0;
        if (!readIpv4(form.gateway.text, value) || isSpecial(value))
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

    // What each device ends with: a field left alone keeps its own value. An edited start IP counts up over every
    // checked device, also one without a network entry or one that takes no typed address, which gets none written.
    QList<Outcome> outcomes;
    for (int index = 0; index < present.size(); ++index) {
        const QRN8::MMD::IpDeviceSearchResultEx& record = *present[index];
        Outcome outcome{&record,
                        takesAddresses(record),
                        false,
                        false,
                        effectiveIpAddress(record),
                        -1,
                        recordText(record.gateway),
                        finalMode(record)};
        if (!record.addresses.empty())
            outcome.prefix = record.addresses.front().prefixLength;
        if (outcome.takes) {
            if (form.ip.edited && !record.addresses.empty()) {
                const quint64 next = quint64(start) + quint64(index);
                outcome.counted = index > 0;
                outcome.wrapped = next > 0xFFFFFFFFu;
                outcome.address = ipv4Text(static_cast<quint32>(next));
            }
            if (form.mask.edited && !record.addresses.empty())
                outcome.prefix = prefix;
            if (form.gateway.edited)
                outcome.gateway = gateway;
        }
        outcomes.append(outcome);
    }

    // Every device that takes the addresses is checked with what it ends with, typed or its own, once an address
    // field or the DHCP box changed: a host address of its subnet, a gateway inside it where no device ends up, and,
    // ending with DHCP off, an address no other found device reports (two devices would answer on it).
    const NetworkUpdate::Field addressField = form.ip.edited        ? NetworkUpdate::FIELD_IP
                                              : form.mask.edited    ? NetworkUpdate::FIELD_MASK
                                              : form.gateway.edited ? NetworkUpdate::FIELD_GATEWAY
                                                                    : NetworkUpdate::FIELD_IP;
    const NetworkUpdate::Field gatewayField = form.gateway.edited ? NetworkUpdate::FIELD_GATEWAY
                                              : form.mask.edited  ? NetworkUpdate::FIELD_MASK
                                                                  : NetworkUpdate::FIELD_IP;
    for (const Outcome& outcome : outcomes) {
        if (!outcome.takes || !(addressEdited || form.dhcpEdited))
            continue;
        const QString name = deviceName(*outcome.record);
        quint32 address = 0;
        const bool ipv4 = readIpv4(outcome.address, address);
        const bool entry = outcome.prefix >= 0;
        Subnet subnet{0, 0, -1};
        if (entry) {
            const QString at = outcome.address + '/' + QString::number(outcome.prefix);
            if (outcome.counted &&
                (outcome.wrapped || outcome.prefix > 32 || !Subnet::of(start, outcome.prefix).usable(address)))
                return refusal(addressField,
                               QCoreApplication::translate("UpdateParamsWidget",
                                                           "%1 would be at %2: not enough addresses in the subnet")
                                   .arg(name, at));
            if (!ipv4 || outcome.prefix > 32 || isSpecial(address))
                return refusal(addressField,
                               QCoreApplication::translate("UpdateParamsWidget",
                                                           "%1 would be at %2, which is no IPv4 host address")
                                   .arg(name, at));
            subnet = Subnet::of(address, outcome.prefix);
            if (!subnet.usable(address))
                return refusal(
                    addressField,
                    (address == subnet.network
                         ? QCoreApplication::translate("UpdateParamsWidget",
                                                       "%1 would be at %2, the network address of its subnet")
                         : QCoreApplication::translate("UpdateParamsWidget",
                                                       "%1 would be at %2, the broadcast address of its subnet"))
                        .arg(name, at));
            if (outcome.mode != 1)
                for (const IpDeviceSearchResultExSP& other : found)
                    // The device's own row may hold a newer report of it than the selection does.
                    if (other && !sameDevice(*other, *outcome.record) && reports(*other, address))
                        return refusal(addressField, QCoreApplication::translate("UpdateParamsWidget",
                                                                                 "%1 would take %2, the address of %3")
                                                         .arg(name, ipv4Text(address), deviceName(*other)));
        }
        // A gateway the device reports that is no address (none, 0.0.0.0) is left as it is.
        quint32 route = 0;
        if (outcome.gateway.isEmpty() || !readIpv4(outcome.gateway, route) || route == 0)
            continue;
        if (entry && !subnet.usable(route))
            return refusal(gatewayField,
                           QCoreApplication::translate("UpdateParamsWidget",
                                                       "%1 would have the gateway %2, which is no host address of "
                                                       "its subnet %3")
                               .arg(name, ipv4Text(route), subnet.text()));
        for (const Outcome& other : outcomes) {
            quint32 value = 0;
            if (readIpv4(other.address, value) && value == route)
                return refusal(
                    gatewayField,
                    QCoreApplication::translate("UpdateParamsWidget", "%1 would have the gateway %2, where %3 would be")
                        .arg(name, ipv4Text(route), deviceName(*other.record)));
        }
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
        const Outcome& outcome = outcomes[index];
        auto copy = boost::make_shared<QRN8::MMD::IpDeviceSearchResultEx>(*record);
        copy->dhcpMode = outcome.mode;
        if (outcome.takes) {
            if (form.gateway.edited)
                copy->gateway = gatewayValue;
            if (!copy->addresses.empty()) {
                copy->addresses.front().address = outcome.address.toStdString();
                copy->addresses.front().prefixLength = static_cast<unsigned short>(outcome.prefix);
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
