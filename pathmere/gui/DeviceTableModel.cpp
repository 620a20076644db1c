#include "DeviceTableModel.h"

#include <algorithm>

DeviceTableModel::DeviceTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// A table: its cells have no children, or views and proxies would descend into them.
int DeviceTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.size();
}

int DeviceTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QStringList DeviceTableModel::fixedTexts(int column) {
    switch (column) {
    case COLUMN_STATUS:
        return {tr("Active"), tr("Inactive")};
    case COLUMN_DHCP:
        return {tr("On"), tr("OFF")};
    case COLUMN_IP:
        return {"255.255.255.255"};
    case COLUMN_HTTP_PORT:
    case COLUMN_SDK_PORT:
        return {"65535"};
    default:
        return {};
    }
}

QString DeviceTableModel::displayText(const QRN8::MMD::IpDeviceSearchResultEx& device, int row, int column) const {
    unsigned short port = static_cast<unsigned short>(device.port);
    switch (column) {
    case COLUMN_ID:
        return QString::number(row + 1);
    case COLUMN_BRAND:
        return recordText(device.brand);
    case COLUMN_MODEL:
        return recordText(device.model);
    case COLUMN_FIRMWARE:
        return recordText(device.firmware);
    case COLUMN_STATUS:
        return device.activated ? tr("Active") : tr("Inactive");
    case COLUMN_DHCP:
        return device.dhcpMode == 1 ? tr("On") : tr("OFF");
    case COLUMN_IP:
        return effectiveIpAddress(device);
    case COLUMN_MASK:
        return device.addresses.empty() ? QString() : maskText(device.addresses.front());
    case COLUMN_GATEWAY:
        return recordText(device.gateway);
    case COLUMN_HTTP_PORT:
        return QString::number(protocolPort(device.protocols, PROTOCOL_HTTP, port));
    case COLUMN_SDK_PORT:
        return QString::number(protocolPort(device.protocols, PROTOCOL_SDK, port));
    case COLUMN_SERIAL_NUMBER:
        return recordText(device.serialNumber);
    case COLUMN_MAC:
        return recordText(device.macAddress);
    }
    return QString();
}

QVariant DeviceTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size())
        return QVariant();
    const Row& row = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        if (!row.device || index.column() < 0 || index.column() >= COLUMN_COUNT)
            return QVariant();
        return displayText(*row.device, index.row(), index.column());
    case Qt::CheckStateRole:
        if (index.column() != COLUMN_ID)
            return QVariant();
        return row.checked ? Qt::Checked : Qt::Unchecked;
    case Qt::UserRole:
        if (index.column() != COLUMN_ID)
            return QVariant();
        return QVariant::fromValue(row.device);
    }
    return QVariant();
}

bool DeviceTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != COLUMN_ID || index.row() < 0 || index.row() >= rows_.size())
        return false;
    if (role == Qt::EditRole && value.canConvert<IpDeviceSearchResultExSP>()) {
        rows_[index.row()].device = value.value<IpDeviceSearchResultExSP>();
        // The display role changes with the record: sorting and filtering
        // proxies re-evaluate the row only when they are told so.
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), COLUMN_COUNT - 1),
                         {Qt::EditRole, Qt::DisplayRole});
        return true;
    }
    if (role == Qt::CheckStateRole) {
        bool converts = false;
        int state = value.toInt(&converts);
        if (!converts)
            return false;
        rows_[index.row()].checked = state == Qt::Checked;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
    return false;
}

QVariant DeviceTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case COLUMN_ID:
        return tr("ID");
    case COLUMN_BRAND:
        return tr("Brand");
    case COLUMN_MODEL:
        return tr("Model");
    case COLUMN_FIRMWARE:
        return tr("Firmware");
    case COLUMN_STATUS:
        return tr("Status");
    case COLUMN_DHCP:
        return tr("DHCP");
    case COLUMN_IP:
        return tr("IP");
    case COLUMN_MASK:
        return tr("Mask");
    case COLUMN_GATEWAY:
        return tr("Gateway");
    case COLUMN_HTTP_PORT:
        return tr("HTTP Port");
    case COLUMN_SDK_PORT:
        return tr("SDK Port");
    case COLUMN_SERIAL_NUMBER:
        return tr("Serial Number");
    case COLUMN_MAC:
        return tr("MAC");
    }
    return QVariant();
}

bool DeviceTableModel::insertRows(int position, int count, const QModelIndex& parent) {
    if (position < 0 || position > rows_.size() || count < 1)
        return false;
    beginInsertRows(parent, position, position + count - 1);
    for (int i = 0; i < count; ++i)
        rows_.insert(position, Row());
    endInsertRows();
    return true;
}

bool DeviceTableModel::removeRows(int position, int count, const QModelIndex& parent) {
    int first = qMax(position, 0);
    int last = qMin(position + count - 1, rows_.size() - 1);
    if (first > last)
        return true;
    beginRemoveRows(parent, first, last);
    rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
    endRemoveRows();
    return true;
}

Qt::ItemFlags DeviceTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::ItemIsEnabled;
    Qt::ItemFlags flags = QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
    if (index.column() == COLUMN_ID)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

void DeviceTableModel::addDevice(const IpDeviceSearchResultExSP& device) {
    if (!device)
        return;
    // Listed now (the filter changed), its unlisted report is out of date.
    forgetUnlisted(*device);
    if (updateDevice(device))
        return;
    beginInsertRows(QModelIndex(), rows_.size(), rows_.size());
    rows_.append(Row{device, false});
    endInsertRows();
}

bool DeviceTableModel::updateDevice(const IpDeviceSearchResultExSP& device) {
    if (!device)
        return false;
    for (int row = 0; row < rows_.size(); ++row)
        if (rows_[row].device && sameDevice(*rows_[row].device, *device))
            return setData(index(row, COLUMN_ID), QVariant::fromValue(device), Qt::EditRole);
    return false;
}

bool DeviceTableModel::removeDevice(const IpDeviceSearchResultExSP& device) {
    if (!device)
        return false;
    forgetUnlisted(*device);
    for (int row = 0; row < rows_.size(); ++row) {
        const IpDeviceSearchResultExSP& listed = rows_[row].device;
        if (listed && listed->serialNumber == device->serialNumber && listed->macAddress == device->macAddress)
            return removeRows(row, 1);
    }
    return false;
}

void DeviceTableModel::retranslate() {
    emit headerDataChanged(Qt::Horizontal, 0, COLUMN_COUNT - 1);
    if (!rows_.isEmpty())
        emit dataChanged(index(0, 0), index(rows_.size() - 1, COLUMN_COUNT - 1), {Qt::DisplayRole});
}

bool DeviceTableModel::replaceRecord(const IpDeviceSearchResultExSP& old, const IpDeviceSearchResultExSP& record) {
    for (int row = 0; row < rows_.size(); ++row)
        if (old && rows_[row].device == old)
            return setData(index(row, COLUMN_ID), QVariant::fromValue(record), Qt::EditRole);
    return false;
}

void DeviceTableModel::forgetUnlisted(const QRN8::MMD::IpDeviceSearchResultEx& device) {
    unlisted_.erase(std::remove_if(unlisted_.begin(), unlisted_.end(),
                                   [&](const IpDeviceSearchResultExSP& hidden) { return sameDevice(*hidden, device); }),
                    unlisted_.end());
}

void DeviceTableModel::addUnlisted(const IpDeviceSearchResultExSP& device) {
    if (!device)
        return;
    forgetUnlisted(*device);
    unlisted_.append(device);
}

QList<IpDeviceSearchResultExSP> DeviceTableModel::found() const {
    QList<IpDeviceSearchResultExSP> records;
    for (const Row& row : rows_)
        records.append(row.device);
    return records + unlisted_;
}

void DeviceTableModel::clear() {
    removeRows(0, rows_.size());
    unlisted_.clear();
}
