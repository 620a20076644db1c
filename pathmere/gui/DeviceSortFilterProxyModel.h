// The device table as shown: numbers and IPv4 addresses sort by value.
#pragma once

#include <QSortFilterProxyModel>

class DeviceSortFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit DeviceSortFilterProxyModel(QObject* parent = nullptr);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};
