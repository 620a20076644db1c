#include "DeviceSortFilterProxyModel.h"

#include "DeviceTableModel.h"
#include "Validators.h"

DeviceSortFilterProxyModel::DeviceSortFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

namespace {

quint32 ipv4Value(const QString& text) {
    quint32 value = 0;
    return readIpv4(text, value) ? value : 0;
}

} // namespace

bool DeviceSortFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    if (left.column() != right.column())
        return QSortFilterProxyModel::lessThan(left, right);
    QString leftText = sourceModel()->data(left, Qt::DisplayRole).toString();
    QString rightText = sourceModel()->data(right, Qt::DisplayRole).toString();
    switch (left.column()) {
    case DeviceTableModel::COLUMN_ID:
    case DeviceTableModel::COLUMN_HTTP_PORT:
    case DeviceTableModel::COLUMN_SDK_PORT:
        return leftText.toInt() < rightText.toInt();
    case DeviceTableModel::COLUMN_IP:
    case DeviceTableModel::COLUMN_MASK:
    case DeviceTableModel::COLUMN_GATEWAY:
        return ipv4Value(leftText) < ipv4Value(rightText);
    }
    return QSortFilterProxyModel::lessThan(left, right);
}
