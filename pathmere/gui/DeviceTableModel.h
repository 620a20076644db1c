// The found devices, one row each, in the 13 columns of the device table, with
// a check box in the first column.
#pragma once

#include <QAbstractTableModel>
#include <QList>

#include "DeviceRecord.h"

class DeviceTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        COLUMN_ID,
        COLUMN_BRAND,
        COLUMN_MODEL,
        COLUMN_FIRMWARE,
        COLUMN_STATUS,
        COLUMN_DHCP,
        COLUMN_IP,
        COLUMN_MASK,
        COLUMN_GATEWAY,
        COLUMN_HTTP_PORT,
        COLUMN_SDK_PORT,
        COLUMN_SERIAL_NUMBER,
        COLUMN_MAC,
        COLUMN_COUNT
    };

    struct Row {
        IpDeviceSearchResultExSP device;
        bool checked = false;
    };

    explicit DeviceTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // False, changing nothing, for a position outside 0..rowCount or no rows.
    bool insertRows(int position, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int position, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Updates the row of the same device, else appends an unchecked row.
    void addDevice(const IpDeviceSearchResultExSP& device);
    bool updateDevice(const IpDeviceSearchResultExSP& device);
    // Removes the first row with the same serial number and MAC address (true), and such an unlisted device.
    bool removeDevice(const IpDeviceSearchResultExSP& device);
    // A device the searches report but the table does not list (another brand than the filter's): no row shows it,
    // yet no other device may take its address. A later report of the same device replaces it.
    void addUnlisted(const IpDeviceSearchResultExSP& device);
    // Every found device: the rows' records, then the unlisted ones.
    QList<IpDeviceSearchResultExSP> found() const;
    // No rows and no unlisted devices, before a new search.
    void clear();
    // Puts the new record in the row that holds the old one; false when none does.
    bool replaceRecord(const IpDeviceSearchResultExSP& old, const IpDeviceSearchResultExSP& record);
    QList<Row> rows() const { return rows_; }
    // The texts a column may show whatever devices are listed (a full IPv4
    // address, every status text), so that it can be wide enough before they
    // come. The mask and the gateway, shown by fewer devices, have none: the
    // default window has no room for three full addresses.
    static QStringList fixedTexts(int column);
    // Tells the views that every title and text is to be read again (language change).
    void retranslate();

private:
    void forgetUnlisted(const QRN8::MMD::IpDeviceSearchResultEx& device);
    QString displayText(const QRN8::MMD::IpDeviceSearchResultEx& device, int row, int column) const;

    QList<Row> rows_;
    QList<IpDeviceSearchResultExSP> unlisted_;
};
