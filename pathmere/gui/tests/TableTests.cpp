#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QSignalSpy>

#include "CheckableHeader.h"
#include "CheckableTableView.h"
#include "DeviceSortFilterProxyModel.h"
#include "DeviceTableModel.h"
#include "GuiTestSupport.h"

using GuiTest::Device;
using GuiTest::makeRecord;
using QRN8::MMD::NetworkProtocol;
using QRN8::MMD::PrefixedIPAddress;

namespace {

QString cell(const QAbstractItemModel& model, int row, int column) {
    return model.data(model.index(row, column)).toString();
}

TEST(DeviceRecordHelpers, MaskTextAndProtocolPort) {
    const struct {
        const char* address;
        unsigned short prefix;
        const char* mask;
    } masks[] = {
        {"192.0.2.10", 24, "255.255.255.0"},
        {"192.0.2.10", 0, "0.0.0.0"},
        {"192.0.2.10", 32, "255.255.255.255"},
        {"192.0.2.10", 20, "255.255.240.0"},
        {"192.0.2.10", 33, ""},
        {"010.0.0.1", 8, "255.0.0.0"},
        {"not an address", 24, ""},
        {"", 24, ""},
        {"2001:db8::1", 64, "ffff:ffff:ffff:ffff::"},
        {"2001:db8::1", 129, ""},
    };
    for (const auto& m : masks)
        EXPECT_EQ(m.mask, maskText(PrefixedIPAddress(m.address, m.prefix))) << m.address << "/" << m.prefix;

    std::vector<NetworkProtocol> protocols = {{2, 21}, {1, 8080}, {4, 8000}, {1, 9090}, {4, 9000}};
    EXPECT_EQ(8080, protocolPort(protocols, PROTOCOL_HTTP, 80));
    EXPECT_EQ(8000, protocolPort(protocols, PROTOCOL_SDK, 80));
    EXPECT_EQ(80, protocolPort(protocols, 7, 80));
    EXPECT_EQ(80, protocolPort({}, PROTOCOL_HTTP, 80));

    EXPECT_FALSE(recordOf(QVariant()));
    EXPECT_FALSE(recordOf(QVariant(5)));
    IpDeviceSearchResultExSP record = makeRecord(Device());
    EXPECT_EQ(record, recordOf(QVariant::fromValue(record)));
    EXPECT_STREQ("IpDeviceSearchResultExSP", QMetaType::typeName(qMetaTypeId<IpDeviceSearchResultExSP>()));
}

// Runs Qt's model tester and fails on what it finds, except where the device
// table differs from Qt's habits on purpose: the invalid index is "enabled",
// and the ID column numbers the rows, so a row's ID changes when rows above it go.
class TableModelTest : public ::testing::Test {
protected:
    TableModelTest() { previous = qInstallMessageHandler(&TableModelTest::collect); }
    ~TableModelTest() override {
        qInstallMessageHandler(previous);
        for (const QString& failure : failures())
            ADD_FAILURE() << failure.toStdString();
        failures().clear();
    }
    static QStringList& failures() {
        static QStringList list;
        return list;
    }
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (message.startsWith("FAIL!") && !message.contains("flags == Qt::ItemIsDropEnabled || flags == 0") &&
            !message.contains("Expected (c.next)"))
            failures() << message;
    }

    QtMessageHandler previous = nullptr;
    DeviceTableModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Warning};
};

TEST_F(TableModelTest, ShowsTheRecordInThirteenColumns) {
    IpDeviceSearchResultExSP record = makeRecord(Device{"Norvane", "NC \"200\"", "192.0.2.10", "SN1", "AA", false, 81});
    record->firmware = "1.2";
    record->gateway = "192.0.2.1";
    record->dhcpMode = 1;
    record->addresses = {{"198.51.100.7", 24}};
    record->protocols = {{1, 40000}, {4, 8000}};
    model.addDevice(record);
    QStringList expected = {
        "1",         "Norvane", "NC \"200\"", "1.2", "Inactive", "On", "198.51.100.7", "255.255.255.0",
        "192.0.2.1", "40000",   "8000",       "SN1", "AA"};
    for (int column = 0; column < 13; ++column)
        EXPECT_EQ(expected[column], cell(model, 0, column)) << column;
    QStringList titles = {"ID",   "Brand",   "Model",     "Firmware", "Status",        "DHCP", "IP",
                          "Mask", "Gateway", "HTTP Port", "SDK Port", "Serial Number", "MAC"};
    for (int column = 0; column < 13; ++column)
        EXPECT_EQ(titles[column], model.headerData(column, Qt::Horizontal).toString());
    EXPECT_FALSE(model.headerData(13, Qt::Horizontal).isValid());
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).isValid());

    // Without network parameters: the search result's address and port.
    model.addDevice(makeRecord(Device{"Norvane", "NC", "192.0.2.11", "SN2", "BB", true, 8080}));
    EXPECT_EQ("Active", cell(model, 1, 4));
    EXPECT_EQ("OFF", cell(model, 1, 5));
    EXPECT_EQ("192.0.2.11", cell(model, 1, 6));
    EXPECT_EQ("", cell(model, 1, 7));
    EXPECT_EQ("8080", cell(model, 1, 9));
    EXPECT_EQ("8080", cell(model, 1, 10));

    EXPECT_FALSE(model.data(model.index(0, 1), Qt::CheckStateRole).isValid());
    EXPECT_FALSE(model.data(model.index(0, 5), Qt::UserRole).isValid());
    EXPECT_EQ(record, recordOf(model.data(model.index(0, 0), Qt::UserRole)));
    EXPECT_EQ(Qt::Unchecked, model.data(model.index(0, 0), Qt::CheckStateRole).toInt());
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable);
}

TEST_F(TableModelTest, MatchesReportsToRowsBySerialAndMacElseByAddressAndModel) {
    const struct {
        const char* name;
        Device first, second;
        int rows;
    } cases[] = {
        {"same serial and MAC", {"A", "M1", "192.0.2.1", "SN", "AA"}, {"A", "M2", "192.0.2.2", "SN", "AA"}, 1},
        {"same serial, other MAC", {"A", "M", "192.0.2.1", "SN", "AA"}, {"A", "M", "192.0.2.1", "SN", "BB"}, 2},
        {"only MAC, equal", {"A", "M", "192.0.2.1", "", "AA"}, {"A", "M", "192.0.2.2", "", "AA"}, 1},
        {"neither, same address and model", {"A", "M", "192.0.2.1", "", ""}, {"B", "M", "192.0.2.1", "", ""}, 1},
        {"neither, other model", {"A", "M", "192.0.2.1", "", ""}, {"A", "N", "192.0.2.1", "", ""}, 2},
        {"neither, other address", {"A", "M", "192.0.2.1", "", ""}, {"A", "M", "192.0.2.2", "", ""}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model.removeRows(0, model.rowCount());
        model.addDevice(makeRecord(c.first));
        model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole);
        IpDeviceSearchResultExSP second = makeRecord(c.second);
        model.addDevice(second);
        ASSERT_EQ(c.rows, model.rowCount());
        if (c.rows == 1) {
            EXPECT_EQ(second, model.rows()[0].device);
            EXPECT_TRUE(model.rows()[0].checked);
        }
    }
    EXPECT_FALSE(model.updateDevice(IpDeviceSearchResultExSP()));
    EXPECT_FALSE(model.removeDevice(IpDeviceSearchResultExSP()));
}

TEST_F(TableModelTest, RemovesRowsAndRenumbers) {
    for (const char* serial : {"S1", "S2", "S3"})
        model.addDevice(makeRecord(Device{"A", "M", "192.0.2.1", serial, "AA"}));
    EXPECT_TRUE(model.removeDevice(makeRecord(Device{"", "", "", "S2", "AA"})));
    ASSERT_EQ(2, model.rowCount());
    EXPECT_EQ("2", cell(model, 1, 0));
    EXPECT_EQ("S3", cell(model, 1, 11));
    EXPECT_FALSE(model.removeDevice(makeRecord(Device{"", "", "", "S2", "AA"})));

    // Ranges reaching past the rows remove what exists.
    EXPECT_TRUE(model.removeRows(1, 5));
    EXPECT_EQ(1, model.rowCount());
    EXPECT_TRUE(model.removeRows(4, 2));
    EXPECT_EQ(1, model.rowCount());
}

TEST_F(TableModelTest, InsertRowsOutsideTheTableChangesNothing) {
    model.addDevice(makeRecord(Device()));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    EXPECT_FALSE(model.insertRows(-1, 1));
    EXPECT_FALSE(model.insertRows(2, 1));
    EXPECT_FALSE(model.insertRows(0, 0));
    EXPECT_EQ(0, inserted.count());
    EXPECT_TRUE(model.insertRows(1, 2));
    EXPECT_EQ(3, model.rowCount());
    // Rows without device: a check box and nothing else.
    EXPECT_FALSE(model.data(model.index(1, 1)).isValid());
    EXPECT_EQ(Qt::Unchecked, model.data(model.index(1, 0), Qt::CheckStateRole).toInt());
}

TEST_F(TableModelTest, SetDataTakesOnlyRecordsAndCheckStatesInColumnZero) {
    model.addDevice(makeRecord(Device()));
    QModelIndex first = model.index(0, 0);
    EXPECT_FALSE(model.setData(model.index(0, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(model.setData(first, "text", Qt::EditRole));
    EXPECT_FALSE(model.setData(first, Qt::Checked, Qt::DisplayRole));
    EXPECT_TRUE(model.setData(first, Qt::PartiallyChecked, Qt::CheckStateRole));
    EXPECT_EQ(Qt::Unchecked, model.data(first, Qt::CheckStateRole).toInt());
    EXPECT_TRUE(model.setData(first, QVariant::fromValue(Qt::Checked), Qt::CheckStateRole));
    EXPECT_EQ(Qt::Checked, model.data(first, Qt::CheckStateRole).toInt());
}

class ProxyTest : public ::testing::Test {
protected:
    ProxyTest() {
        proxy.setSourceModel(&model);
        proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
        proxy.setFilterKeyColumn(-1);
    }
    void add(const char* ip, const char* gateway, int httpPort, const char* serial, bool activated = true) {
        IpDeviceSearchResultExSP record = makeRecord(Device{"Norvane", "NC", ip, serial, "", activated, httpPort});
        record->gateway = gateway;
        model.addDevice(record);
    }
    QStringList column(int c) const {
        QStringList texts;
        for (int row = 0; row < proxy.rowCount(); ++row)
            texts << cell(proxy, row, c);
        return texts;
    }

    DeviceTableModel model;
    DeviceSortFilterProxyModel proxy;
};

TEST_F(ProxyTest, SortsNumbersAndAddressesByValue) {
    add("192.168.1.10", "192.168.1.1", 8000, "S1");
    add("192.168.1.9", "", 80, "S2");
    add("10.0.0.1", "010.0.0.2", 443, "S3", false);
    add("192.168.0.1", "10.0.0.1", 80, "S4");

    proxy.sort(DeviceTableModel::COLUMN_IP);
    EXPECT_EQ(QStringList({"10.0.0.1", "192.168.0.1", "192.168.1.9", "192.168.1.10"}), column(6));
    proxy.sort(DeviceTableModel::COLUMN_GATEWAY);
    EXPECT_EQ(QStringList({"", "10.0.0.1", "010.0.0.2", "192.168.1.1"}), column(8));
    proxy.sort(DeviceTableModel::COLUMN_HTTP_PORT, Qt::DescendingOrder);
    EXPECT_EQ(QStringList({"8000", "443", "80", "80"}), column(9));
    proxy.sort(DeviceTableModel::COLUMN_ID);
    EXPECT_EQ(QStringList({"S1", "S2", "S3", "S4"}), column(11));
    proxy.sort(DeviceTableModel::COLUMN_STATUS);
    EXPECT_EQ(QStringList({"Active", "Active", "Active", "Inactive"}), column(4));

    // A repeated report re-sorts its row.
    proxy.sort(DeviceTableModel::COLUMN_IP);
    add("1.1.1.1", "", 80, "S1");
    EXPECT_EQ(QStringList({"1.1.1.1", "10.0.0.1", "192.168.0.1", "192.168.1.9"}), column(6));
}

TEST_F(ProxyTest, FilterKeepsRowsWithTheTextInAnyColumn) {
    add("192.168.1.5", "10.0.0.1", 80, "S1");
    add("10.0.0.7", "192.168.1.1", 80, "S2", false);
    add("172.16.0.1", "", 80, "S3");
    proxy.setFilterFixedString("192.168.1.");
    EXPECT_EQ(QStringList({"S1", "S2"}), column(11));
    proxy.setFilterFixedString("active");
    EXPECT_EQ(3, proxy.rowCount());
    proxy.setFilterFixedString("3");
    EXPECT_EQ(QStringList({"S3"}), column(11));
    proxy.setFilterFixedString("1");
    EXPECT_EQ(3, proxy.rowCount());
    proxy.setFilterFixedString("192.168.1.*");
    EXPECT_EQ(0, proxy.rowCount());
    proxy.setFilterFixedString("");
    EXPECT_EQ(3, proxy.rowCount());
}

TEST_F(ProxyTest, HeaderCheckBoxChecksOnlyTheRowsInView) {
    add("192.0.2.1", "", 80, "S1");
    add("198.51.100.1", "", 80, "S2");
    add("192.0.2.3", "", 80, "S3");
    CheckableTableView view;
    view.setModel(&proxy);
    view.resize(800, 300);
    view.show();
    QCheckBox* all = view.checkableHeader()->checkBox();
    ASSERT_TRUE(all->isVisible());
    EXPECT_EQ(QRect(view.checkableHeader()->sectionViewportPosition(0) + 4, 6, 14, 14), all->geometry());

    proxy.setFilterFixedString("192.0.2.");
    all->click();
    auto checked = [&] {
        QList<bool> states;
        for (const DeviceTableModel::Row& row : model.rows())
            states << row.checked;
        return states;
    };
    EXPECT_EQ(QList<bool>({true, false, true}), checked());
    all->click();
    EXPECT_EQ(QList<bool>({false, false, false}), checked());

    // The box follows section 0 when it moves.
    view.horizontalHeader()->moveSection(0, 2);
    EXPECT_EQ(view.checkableHeader()->sectionViewportPosition(0) + 4, all->geometry().x());
    proxy.setFilterFixedString("nothing");
    all->click();
    EXPECT_EQ(QList<bool>({false, false, false}), checked());
}

} // namespace
