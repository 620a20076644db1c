/*
 * Tests the main window against a fake access host: a signal that carries device reports and a
 * counter in place of the search. Reports are emitted from other threads, as drivers do, and reach
 * the table through the event loop, so the tests wait for row counts before they look. Checking
 * rows through the view's model then drives the actions, the header box and the side widget.
 * Further tests cover sorting, languages, export, painting, login and the home page. Two tests
 * destroy the window while reports are still under way. Settings, style and translators belong to
 * the whole program, so what a test changes there can reach the next one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QUrl>

#include "ActivateDeviceWidget.h"
#include "CheckableHeader.h"
#include "CsvExport.h"
#include "DeviceAccessHost.h"
#include "DeviceTableModel.h"
#include "GuiTestSupport.h"
#include "Larkspan.h"
#include "SettingsFile.h"
#include "TempFolder.h"
#include "UpdateParamsWidget.h"

using GuiTest::Device;
using GuiTest::waitFor;

namespace {

// Takes the URLs the window hands to the desktop instead of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // The handler is registered for the whole program and calls the slot by its name, so open()
    // must stay a slot under that name. Only one catcher can be in force at a time.
    UrlCatcher() { QDesktopServices::setUrlHandler("http", this, "open"); }
    // Without this the desktop services would keep a pointer to a destroyed object.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("http"); }
    QStringList urls;
public slots:
    void open(const QUrl& url) { urls << url.toString(); }
};

// A side widget with both slots the window connects.
class SideWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    // The counters show whether a signal arrived once, twice or not at all, which a check of the
    // last value could not.
    QList<QVariant> lastSelection;
    int selections = 0;
    int credentials = 0;
public slots:
    void onSelectionChanged(QList<QVariant> rows) {
        lastSelection = rows;
        ++selections;
    }
    void onCredentialsChanged() { ++credentials; }
};

// Returns the report by value, as a driver passes it to the signal; GuiTest::makeRecord() fills
// the same fields but gives a shared record for direct calls into the window.
QRN8::MMD::IpDeviceSearchResultEx report(const Device& device) {
    QRN8::MMD::IpDeviceSearchResultEx result;
    result.brand = device.brand;
    result.model = device.model;
    result.ipAddress = device.ip;
    result.serialNumber = device.serial;
    result.macAddress = device.mac;
    result.activated = device.activated;
    result.port = device.port;
    return result;
}

// Each test gets a new window in English with the Norvane filter. The settings are written before
// the window is built, and a test that needs another filter writes it later, before its next
// reports.
class WindowTest : public ::testing::Test {
protected:
    WindowTest() {
        SettingsFile::instance().setValue("options/brandFilter", "Norvane");
        SettingsFile::instance().setValue("options/language", "en");
        host.deviceFound = &deviceFound;
        // Set before the window is built, because the constructor already starts the first search:
        // the counter stands at 1 when a test begins.
        host.refresh = [this] { ++refreshes; };
        window = std::make_unique<Larkspan>(&translator, host);
    }
    // Takes the translator off the application while the members still exist. Removing one that
    // was never installed does no harm.
    ~WindowTest() override { QCoreApplication::removeTranslator(&translator); }

    DeviceTableModel& model() { return *window->tableModel(); }
    // This is the model behind the view, sorted and filtered. Its row numbers are positions on
    // screen and can differ from those of model().
    QAbstractItemModel& shown() { return *window->form().tableView->model(); }
    const Ui_Larkspan& ui() { return window->form(); }
    // Reports from a driver thread, as the access host does, and waits for the rows.
    void reportAll(const std::vector<Device>& devices, int rows) {
        std::thread driver([&] {
            for (const Device& device : devices)
                deviceFound(report(device));
        });
        // The reports must return without the help of this thread, which is blocked here. The rows
        // appear only when the wait below runs the event loop.
        driver.join();
        // The expected count is that of the listed rows, after the brand filter and any removals,
        // not the number of reports sent.
        EXPECT_TRUE(waitFor([&] { return model().rowCount() == rows; })) << model().rowCount();
        // Queued reports that change nothing have been handled too.
        QCoreApplication::processEvents();
    }
    void check(int row, bool on = true) {
        // Column 0 holds the check box. The row counts in the view's order, so after a sort or a
        // filter the same number means another device.
        shown().setData(shown().index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    // The order is home page, snapshot, reset password, upload application, upgrade firmware; the
    // expected lists in the tests follow it.
    QList<bool> enabled() {
        return {ui().actionHomePage->isEnabled(), ui().actionSnapshot->isEnabled(),
                ui().actionResetPassword->isEnabled(), ui().actionUploadApplication->isEnabled(),
                ui().actionUpgradeFirmware->isEnabled()};
    }

    // Declared before the window, as are the host and the translator, so the window is destroyed
    // first and can still end its subscription.
    DeviceFoundSignal deviceFound;
    DeviceAccessHost host;
    int refreshes = 0;
    QTranslator translator;
    std::unique_ptr<Larkspan> window;
};

TEST_F(WindowTest, StartsWithTheFirstSearchAndTheOperationsDisabled) {
    EXPECT_EQ(1, refreshes);
    // One window holds exactly one subscription; the tests that destroy the window expect this
    // count to fall to 0.
    EXPECT_EQ(1u, deviceFound.num_slots());
    // The window has not been shown, so isVisible() would be false for every widget. isVisibleTo()
    // tells whether this one was hidden on purpose.
    EXPECT_FALSE(window->menuBar()->isVisibleTo(window.get()));
    EXPECT_EQ(QList<bool>({false, false, false, false, false}), enabled());
    EXPECT_TRUE(ui().actionRefresh->isEnabled());
    EXPECT_TRUE(ui().actionExport->isEnabled());
    EXPECT_FALSE(ui().actionDummy->isEnabled());
    EXPECT_EQ(26, ui().tableView->horizontalHeader()->height());
    EXPECT_EQ(13, shown().columnCount());
    EXPECT_EQ("Serial Number", shown().headerData(11, Qt::Horizontal).toString());
    // The empty side widget is the network panel, disabled.
    ASSERT_TRUE(qobject_cast<UpdateParamsWidget*>(ui().commandWidget));
    EXPECT_FALSE(ui().commandWidget->isEnabled());
    EXPECT_TRUE(ui().actionLogin->isVisible());
    EXPECT_FALSE(ui().actionLogout->isVisible());
    EXPECT_EQ("0 devices", GuiTest::deviceCount(*window));
}

TEST_F(WindowTest, ListsReportedDevicesThatPassTheBrandFilter) {
    reportAll({{"NORVANE", "M", "192.0.2.1", "S1", "AA"},
               {"Norvane2", "M", "192.0.2.2", "S2", "BB"},
               {"", "M", "192.0.2.3", "S3", "CC"},
               {"Norvane Security", "M", "192.0.2.4", "S4", "DD"},
               {"norvane", "M", "192.0.2.5", "S5", "EE"},
               {"Norvane", "M2", "192.0.2.9", "S1", "AA"}},
              2);
    EXPECT_EQ("192.0.2.9", model().data(model().index(0, 6)).toString());
    EXPECT_EQ("2 devices", GuiTest::deviceCount(*window));
    // The other brands are found all the same: no device may take their addresses.
    const auto foundAddresses = [&] {
        QStringList addresses;
        for (const IpDeviceSearchResultExSP& record : model().found())
            addresses << effectiveIpAddress(*record);
        return addresses;
    };
    // Listed rows come first, then the unlisted devices in the order of their latest reports.
    EXPECT_EQ(foundAddresses(), (QStringList{"192.0.2.9", "192.0.2.5", "192.0.2.2", "192.0.2.3", "192.0.2.4"}));
    // A new report of an unlisted device replaces the old one.
    reportAll({{"Norvane2", "M", "192.0.2.12", "S2", "BB"}}, 2);
    EXPECT_EQ(foundAddresses(), (QStringList{"192.0.2.9", "192.0.2.5", "192.0.2.3", "192.0.2.4", "192.0.2.12"}));

    // A removal notice goes through whatever its brand, for a row and for an unlisted device alike.
    reportAll({{"Other", "", "", "S5", "EE"}, {"Other", "", "", "S3", "CC"}}, 1);
    EXPECT_EQ(foundAddresses(), (QStringList{"192.0.2.9", "192.0.2.4", "192.0.2.12"}));
    // A notice for a device that is not listed, and a value without record, change nothing.
    reportAll({{"Other", "", "", "S9", "EE"}}, 1);
    emit window->deviceFound(QVariant(5));
    QCoreApplication::processEvents();
    EXPECT_EQ(1, model().rowCount());

    // The new filter counts for reports that arrive from now on. S4 is not reported again and
    // stays unlisted, hence four rows but five found addresses.
    SettingsFile::instance().setValue("options/brandFilter", "");
    // Listed once the filter lets it through: found once, in its row.
    reportAll({{"Acme", "M", "192.0.2.7", "S7", "FF"},
               {"", "M", "192.0.2.8", "S8", "GG"},
               {"Norvane2", "M", "192.0.2.12", "S2", "BB"}},
              4);
    EXPECT_EQ(foundAddresses(), (QStringList{"192.0.2.9", "192.0.2.7", "192.0.2.8", "192.0.2.12", "192.0.2.4"}));
    // Refresh forgets every found device until the search reports it again.
    ui().actionRefresh->trigger();
    EXPECT_EQ(QStringList(), foundAddresses());
}

TEST_F(WindowTest, SelectionDrivesTheActionsTheHeaderBoxAndTheSideWidget) {
    QSignalSpy selections(window.get(), &Larkspan::selectionChanged);
    auto lastSelection = [&] { return selections.last().at(0).value<QList<QVariant>>(); };
    reportAll({{"Norvane", "M", "192.0.2.1", "S1", "AA"},
               {"Norvane", "M", "192.0.2.2", "S2", "BB", false},
               {"Norvane", "M", "198.51.100.3", "S3", "CC"}},
              3);
    QCheckBox* all = ui().tableView->checkableHeader()->checkBox();
    auto side = [&] { return ui().commandWidget; };

    // A guarded pointer, because the window may delete this widget once the selection changes.
    QPointer<QWidget> first = side();
    check(0);
    EXPECT_EQ(QList<bool>({true, true, true, true, true}), enabled());
    ASSERT_EQ(1, lastSelection().size());
    EXPECT_EQ(model().rows()[0].device, recordOf(lastSelection()[0]));
    // Every change builds a new side widget, filled from the selection.
    ASSERT_TRUE(qobject_cast<UpdateParamsWidget*>(side()));
    EXPECT_NE(first, side());
    EXPECT_TRUE(side()->isEnabled());
    EXPECT_EQ("192.0.2.1", qobject_cast<UpdateParamsWidget*>(side())->form().ipLineEdit->text());
    // A checked device that is not activated gets the activation panel.
    check(1);
    // One device that is not activated among those checked is enough to disable all but the
    // firmware upgrade.
    EXPECT_EQ(QList<bool>({false, false, false, false, true}), enabled());
    EXPECT_FALSE(all->isChecked());
    EXPECT_TRUE(qobject_cast<ActivateDeviceWidget*>(side()));
    check(2);
    // The header box is checked only while every row in view is: two of three rows left it clear
    // above.
    EXPECT_TRUE(all->isChecked());
    check(1, false);
    EXPECT_FALSE(all->isChecked());
    auto* panel = qobject_cast<UpdateParamsWidget*>(side());
    ASSERT_TRUE(panel);
    // Two activated devices are checked now, S1 and S3, so the panel asks for the start of an
    // address range instead of one address.
    EXPECT_EQ("Start IP Address", panel->form().ipLabel->text());

    // Only rows in view are the selection; with all of them checked the box is too.
    window->onFilterTextChanged("192.0.2.");
    EXPECT_EQ("2 devices", GuiTest::deviceCount(*window));
    // S3 is still checked but the filter hides it, which leaves S1 as the whole selection.
    EXPECT_EQ(1, window->checkedRows().size());
    // Row 1 of the filtered view is S2. Both visible rows are now checked, so the header box is
    // too, although S3 is out of view.
    check(1);
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(2, lastSelection().size());
    // With the filter gone S3 is back in view, still checked, so all three devices are selected
    // before two of them are removed.
    window->onFilterTextChanged("");

    // A checked row that goes runs the selection again.
    int before = selections.count();
    reportAll({{"", "", "", "S1", "AA"}, {"", "", "", "S2", "BB"}}, 1);
    // One run for each removed row. S3 remains, and being activated it enables every action again.
    EXPECT_EQ(before + 2, selections.count());
    EXPECT_EQ(1, lastSelection().size());
    EXPECT_EQ(QList<bool>({true, true, true, true, true}), enabled());

    // So does Refresh, which empties the table before the new search.
    ui().actionRefresh->trigger();
    // The first search came from the constructor, the second from this action.
    EXPECT_EQ(2, refreshes);
    EXPECT_EQ(0, model().rowCount());
    EXPECT_TRUE(lastSelection().isEmpty());
    EXPECT_EQ(QList<bool>({false, false, false, false, false}), enabled());
    EXPECT_EQ("0 devices", GuiTest::deviceCount(*window));
    ASSERT_TRUE(qobject_cast<UpdateParamsWidget*>(side()));
    EXPECT_FALSE(side()->isEnabled());
}

TEST_F(WindowTest, SideWidgetTakesThePlaceOfThePreviousOne) {
    // The widget from the form is held by a guarded pointer, so the test can see when it is
    // deleted.
    QPointer<QWidget> placeholder = ui().commandWidget;
    auto* side = new SideWidget(window.get());
    window->setSideWidget(side);
    EXPECT_EQ(side, ui().commandWidget);
    EXPECT_NE(-1, ui().horizontalLayout->indexOf(side));
    // The old widget leaves the layout at once but is deleted later, which is why its pointer can
    // still be used here.
    EXPECT_EQ(-1, ui().horizontalLayout->indexOf(placeholder));
    // Deferred deletions are delivered only when asked for by this event type or by the enclosing
    // event loop, and the test body runs in none.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(placeholder.isNull());

    emit window->credentialsChanged();
    EXPECT_EQ(1, side->credentials);
    // Setting the same widget again connects nothing twice.
    window->setSideWidget(side);
    emit window->credentialsChanged();
    // A second connection would have raised the counter from 1 to 3.
    EXPECT_EQ(2, side->credentials);

    // A widget without the slots simply gets no signals.
    QPointer<SideWidget> previous = side;
    auto* plain = new QWidget(window.get());
    window->setSideWidget(plain);
    EXPECT_EQ(plain, ui().commandWidget);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(previous.isNull());
    // Neither the deleted widget nor the plain one may be called; the signal must simply find no
    // receiver.
    emit window->selectionChanged({});
}

TEST_F(WindowTest, FilterFieldNarrowsTheTableAndItsButtonClearsIt) {
    reportAll({{"Norvane", "M", "192.0.2.1", "S1", "AA"}, {"Norvane", "M", "198.51.100.2", "S2", "BB"}}, 2);
    auto* field = window->findChild<QLineEdit*>("filterLineEdit");
    auto* clear = window->findChild<QToolButton*>("clearFilterButton");
    ASSERT_TRUE(field && clear);
    field->setText("198.51");
    EXPECT_EQ(1, shown().rowCount());
    EXPECT_EQ("1 devices", GuiTest::deviceCount(*window));
    // The completer proposes the addresses of the rows in view only.
    QAbstractItemModel* proposals = field->completer()->model();
    EXPECT_EQ(1, proposals->rowCount());
    EXPECT_EQ("198.51.100.2", proposals->data(proposals->index(0, DeviceTableModel::COLUMN_IP)).toString());
    clear->click();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(2, shown().rowCount());
}

// The arrow the header shows from the start is the order the rows are in, so the first click on the ID title
// reverses them, as every later click does.
TEST_F(WindowTest, TheFirstSortArrowIsTheRowsOrderAndAClickOnTheIdTitleReversesIt) {
    reportAll({{"Norvane", "M", "192.0.2.1", "S1", "AA"},
               {"Norvane", "M", "192.0.2.2", "S2", "BB"},
               {"Norvane", "M", "192.0.2.3", "S3", "CC"}},
              3);
    QHeaderView* header = ui().tableView->horizontalHeader();
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(&shown());
    ASSERT_NE(proxy, nullptr);
    auto ids = [&] {
        QStringList values;
        for (int row = 0; row < shown().rowCount(); ++row)
            values << shown().data(shown().index(row, DeviceTableModel::COLUMN_ID)).toString();
        return values;
    };
    EXPECT_TRUE(header->isSortIndicatorShown());
    EXPECT_EQ(DeviceTableModel::COLUMN_ID, header->sortIndicatorSection());
    // Header and proxy each keep a sort column and order. If they differed, the first click would
    // seem to do nothing or sort the wrong way.
    EXPECT_EQ(header->sortIndicatorSection(), proxy->sortColumn());
    EXPECT_EQ(header->sortIndicatorOrder(), proxy->sortOrder());
    EXPECT_EQ((QStringList{"1", "2", "3"}), ids());
    window->resize(1000, 580);
    window->show();
    // The click needs the real section positions, which are settled only once the window has been
    // laid out and shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Right of the header's check box, which sits over the left part of the title.
    const QPoint title(header->sectionViewportPosition(DeviceTableModel::COLUMN_ID) +
                           header->sectionSize(DeviceTableModel::COLUMN_ID) - 4,
                       header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, title);
    // A click on the section that already carries the arrow flips the order. On any other section
    // it would start a new sort instead.
    EXPECT_EQ((QStringList{"3", "2", "1"}), ids());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, title);
    EXPECT_EQ((QStringList{"1", "2", "3"}), ids());
}

TEST_F(WindowTest, LanguageMenuSwitchesEveryTextAndPersists) {
    QList<QAction*> entries = ui().menuLanguage->actions();
    ASSERT_EQ(2, entries.size());
    EXPECT_EQ("English", entries[0]->text());
    EXPECT_EQ("Russian", entries[1]->text());
    EXPECT_TRUE(entries[0]->isChecked());
    // The window loads its languages into this translator, but texts are translated only through
    // one that is installed in the application.
    QCoreApplication::installTranslator(&translator);
    reportAll({{"Norvane", "M", "192.0.2.1", "S1", "AA", false}}, 1);
    check(0);
    auto* panel = qobject_cast<ActivateDeviceWidget*>(ui().commandWidget);
    ASSERT_TRUE(panel);
    EXPECT_EQ("Activate the device", panel->form().label->text());

    entries[1]->trigger();
    EXPECT_EQ("ru", SettingsFile::instance().value("options/language").toString());
    // The new texts are applied from the event loop, after the setting has already been written.
    EXPECT_TRUE(waitFor([&] { return ui().actionRefresh->text() == QString::fromUtf8("Обновить"); }));
    EXPECT_EQ(QString::fromUtf8("Марка"), shown().headerData(1, Qt::Horizontal).toString());
    EXPECT_EQ(QString::fromUtf8("Неактивно"), shown().data(shown().index(0, 4)).toString());
    EXPECT_EQ(QString::fromUtf8("1 устройств"), GuiTest::deviceCount(*window));
    EXPECT_TRUE(entries[1]->isChecked());
    // The side panel re-applies its texts too.
    EXPECT_EQ(QString::fromUtf8("Активация устройства"), panel->form().label->text());
    // With nothing checked the network panel replaces the activation panel. It is built after the
    // switch and must start in Russian, while the switch back below reaches it as an existing
    // panel.
    check(0, false);
    auto* network = qobject_cast<UpdateParamsWidget*>(ui().commandWidget);
    ASSERT_TRUE(network);
    EXPECT_EQ(QString::fromUtf8("IP-адрес"), network->form().ipLabel->text());

    entries[0]->trigger();
    EXPECT_TRUE(waitFor([&] { return ui().actionRefresh->text() == "Refresh"; }));
    EXPECT_EQ("Brand", shown().headerData(1, Qt::Horizontal).toString());
    EXPECT_EQ("en", SettingsFile::instance().value("options/language").toString());
    EXPECT_EQ("IP Address", network->form().ipLabel->text());
}

TEST_F(WindowTest, ExportWritesTheShownRowsAndReportsFailures) {
    reportAll({{"Norvane", "B", "192.0.2.2", "S2", "BB"},
               {"Norvane", "A", "192.0.2.10", "S1", "AA"},
               {"Norvane", "C", "198.51.100.1", "S3", "CC"}},
              3);
    ui().tableView->sortByColumn(6, Qt::DescendingOrder);
    window->onFilterTextChanged("192.0.2.");
    OrlanTest::TempFolder folder("gui-export");
    QString file = QString::fromStdString(folder.path() + "/devices.csv");
    ASSERT_TRUE(window->exportTable(file));
    QList<QByteArray> lines =
        QByteArray::fromStdString(OrlanTest::readFile(QFile::encodeName(file).toStdString())).split('\n');
    // The titles and two rows; the filter leaves out 198.51.100.1. A line end after the last row
    // would add a fourth, empty piece.
    ASSERT_EQ(3, lines.size());
    EXPECT_TRUE(lines[1].startsWith("\"2\";\"Norvane\";\"A\";")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("\"1\";\"Norvane\";\"B\";")) << lines[2].toStdString();

    // The failure box opens within the export call, so the catcher has to be in place before it.
    GuiTest::ModalBoxCatcher catcher;
    // The parent folder does not exist, so the file cannot be created.
    QString bad = QString::fromStdString(folder.path() + "/absent/devices.csv");
    EXPECT_FALSE(window->exportTable(bad));
    EXPECT_EQ(1, catcher.seen);
    EXPECT_EQ("Failed!", catcher.title);
    EXPECT_TRUE(catcher.text.contains(bad)) << catcher.text.toStdString();
}

TEST_F(WindowTest, RowsShowAlternateBandsBelowTheColouredHeader) {
    reportAll({{"Norvane", "M", "192.0.2.1", "S1", "AA"},
               {"Norvane", "M", "192.0.2.2", "S2", "BB"},
               {"Norvane", "M", "192.0.2.3", "S3", "CC"},
               {"Norvane", "M", "192.0.2.4", "S4", "DD"}},
              4);
    window->resize(1002, 581);
    window->show();
    QHeaderView* titles = ui().tableView->horizontalHeader();
    QImage header = titles->grab().toImage();
    // Sampled close to the section's corner, away from the title's letters.
    EXPECT_EQ(QColor("#61b4e4"), header.pixelColor(titles->sectionViewportPosition(1) + 5, 4));
    QImage rows = ui().tableView->viewport()->grab().toImage();
    // Near the right edge of the brand column and two pixels below each row's top, where the short
    // text does not reach and the bare background shows.
    const int x = ui().tableView->columnViewportPosition(1) + ui().tableView->columnWidth(1) - 5;
    for (int row = 0; row < 4; ++row) {
        int y = ui().tableView->rowViewportPosition(row) + 2;
        EXPECT_EQ(row % 2 ? QColor("#e9f0f5") : QColor(Qt::white), rows.pixelColor(x, y)) << row;
    }
}

// A report that blocks inside the window's handler until the test lets it go.
class BlockingReport : public QRN8::MMD::IpDeviceSearchResultEx {
public:
    const char* GetBrand() const override {
        // The window reads the brand to apply its filter, so the driver thread stops here in the
        // middle of the window's handler. Once released stays true, later calls pass straight
        // through.
        std::unique_lock<std::mutex> guard(lock);
        entered = true;
        // One condition variable serves three waits, for entered, destroying and released, so
        // every change has to wake all waiters.
        changed.notify_all();
        changed.wait(guard, [this] { return released; });
        return IpDeviceSearchResultEx::GetBrand();
    }
    // The members are mutable because GetBrand() is const; the lock guards the flags here and the
    // test's own destroying flag.
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    mutable bool entered = false;
    bool released = false;
};

TEST_F(WindowTest, DestroyingTheWindowWaitsForAReportInProgressAndEndsTheSubscription) {
    BlockingReport blocking;
    blocking.brand = "Norvane";
    blocking.ipAddress = "192.0.2.1";
    std::atomic<bool> emitted{false};
    // A direct connection runs in the driver's thread at the moment the window passes the report
    // on. A queued one would need this thread's event loop, which does not run here.
    QObject::connect(
        window.get(), &Larkspan::deviceFound, window.get(), [&] { emitted = true; }, Qt::DirectConnection);
    std::thread driver([&] { deviceFound(blocking); });
    bool destroying = false;
    // The release comes from a third thread, because this one will be held in the window's
    // destructor and the driver is held in GetBrand().
    std::thread releaser([&] {
        std::unique_lock<std::mutex> guard(blocking.lock);
        blocking.changed.wait(guard, [&] { return destroying; });
        blocking.released = true;
        blocking.changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> guard(blocking.lock);
        // Makes sure the handler has been entered; otherwise the window could be gone before the
        // report reaches it and the test would prove nothing.
        blocking.changed.wait(guard, [&] { return blocking.entered; });
        destroying = true;
        blocking.changed.notify_all();
    }
    window.reset();
    // Holds only if the destructor waited for the handler to finish: the flag is set after
    // GetBrand() has returned.
    EXPECT_TRUE(emitted.load());
    driver.join();
    releaser.join();
    EXPECT_EQ(0u, deviceFound.num_slots());
    // A report without any subscriber must pass without touching the destroyed window.
    deviceFound(report(Device()));
}

TEST_F(WindowTest, WindowGoesWhileDriversKeepReporting) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> drivers;
    for (int t = 0; t < 4; ++t)
        drivers.emplace_back([&, t] {
            // Serial numbers never repeat: each thread counts up to 1999 from its own multiple of
            // 10000, so thread 3 uses 30000 to 31999. Every report is therefore a new row.
            for (int i = 0; i < 2000 && !stop.load(); ++i)
                deviceFound(report(Device{"Norvane", "M", "192.0.2.1", "S" + std::to_string(t * 10000 + i), "AA"}));
        });
    // The window is destroyed only after reports from the threads have started to arrive, with
    // more of them likely in the queue.
    EXPECT_TRUE(waitFor([&] { return model().rowCount() > 10; }));
    window.reset();
    // Queued reports of the gone window are dropped by the toolkit.
    QCoreApplication::processEvents();
    // Set only after the window is gone, so the drivers may go on reporting during and after its
    // destruction.
    stop = true;
    for (std::thread& driver : drivers)
        driver.join();
    EXPECT_EQ(0u, deviceFound.num_slots());
}

// Records what the style is asked to draw: the header titles, and for each
// cell whether it has the room the style needs to draw its text whole.
class DrawnTexts : public QProxyStyle {
public:
    // Passes everything on to the fusion style, so what is recorded is also what gets painted.
    DrawnTexts() : QProxyStyle(QStyleFactory::create("fusion")) {}
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_HeaderLabel)
            if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(option))
                titles.insert(header->text);
        // Compares the width the cell got with the width the style asks for. The map is keyed by
        // text, so a later painting of the same text replaces the earlier result.
        if (element == CE_ItemViewItem)
            if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
                wholeCells[item->text] =
                    item->rect.width() >= sizeFromContents(CT_ItemViewItem, item, QSize(), widget).width();
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable std::set<QString> titles;
    mutable std::map<QString, bool> wholeCells;
};

// At the program's size, with a device listed, every title and the device's
// address and status are drawn whole; on a wide screen the columns keep their
// preferred widths. (Off screen the fonts fall back to a wide one: the header
// gets the size Calibri 10 has on a desktop.)
TEST_F(WindowTest, TitlesAndAddressesAreDrawnWholeAtTheDefaultSize) {
    auto* drawn = new DrawnTexts; // the application owns it from here
    QApplication::setStyle(drawn);
    // The fixture's window was built under the previous style; a new one takes its sizes from this
    // one from the start.
    window = std::make_unique<Larkspan>(&translator, host);
    QHeaderView* header = ui().tableView->horizontalHeader();
    QFont font = header->font();
    font.setPixelSize(11);
    header->setFont(font);
    window->resize(1002, 581);
    window->show();
    Device camera;
    camera.ip = "198.51.100.10";
    // With no serial number and no MAC address the device is still listed, since it has a model
    // and an address.
    camera.serial = camera.mac = "";
    camera.activated = false;
    reportAll({camera}, 1);
    ASSERT_TRUE(waitFor([&] { return drawn->wholeCells.count("198.51.100.10") != 0; }));
    // The first painting may come before the columns have their final widths, so only what the
    // repaints below draw is judged.
    drawn->titles.clear();
    drawn->wholeCells.clear();
    window->repaint();
    // The cells and the titles are painted by viewports of their own, so each is repainted by
    // itself, at once.
    ui().tableView->viewport()->repaint();
    header->viewport()->repaint();
    for (int column = 0; column < DeviceTableModel::COLUMN_COUNT; ++column) {
        const QString title = shown().headerData(column, Qt::Horizontal).toString();
        // The lookup uses the full title, so one that reaches the style in shortened form is not
        // found.
        EXPECT_EQ(1u, drawn->titles.count(title)) << title.toStdString();
    }
    for (const char* cell : {"198.51.100.10", "Inactive", "NC-200"}) {
        ASSERT_EQ(1u, drawn->wholeCells.count(cell)) << cell;
        EXPECT_TRUE(drawn->wholeCells[cell]) << cell;
    }
    // A maximum of 0 means there is nothing to scroll: all columns fit into the view.
    EXPECT_EQ(0, ui().tableView->horizontalScrollBar()->maximum());

    window->resize(2200, 581);
    ASSERT_TRUE(waitFor([&] { return header->sectionSize(11) == 250; }));
    EXPECT_EQ(150, header->sectionSize(2));
    // The window goes before the style it uses; setting the next style deletes the recording one,
    // so drawn must not be used afterwards.
    window.reset();
    QApplication::setStyle("fusion");
}

// At the program's size the activation panel keeps its fields inside the window and its labels whole, with the
// skipped line shown and in the longer Russian texts too.
TEST_F(WindowTest, TheActivationPanelFitsTheDefaultWindowWithEveryLabelWhole) {
    window->resize(1002, 581);
    window->show();
    // One activated and one inactive device: checked together they bring up the activation panel
    // with its line about the skipped device.
    reportAll({{"Norvane", "M", "192.0.2.1", "S1", "AA", true}, {"Norvane", "M", "192.0.2.2", "S2", "AB", false}}, 2);
    // A translator apart from the fixture's changes the language without the menu, so the stored
    // language stays English.
    QTranslator russian;
    ASSERT_TRUE(russian.load(QCoreApplication::applicationDirPath() + "/translations/ru.qm"));
    for (const bool inRussian : {false, true}) {
        SCOPED_TRACE(inRussian ? "Russian" : "English");
        if (inRussian)
            QCoreApplication::installTranslator(&russian);
        // Unchecking and checking the row changes the selection, so in the second round the panel
        // is built again with the Russian texts.
        check(0, false);
        check(0);
        check(1);
        auto* panel = qobject_cast<ActivateDeviceWidget*>(ui().commandWidget);
        ASSERT_NE(panel, nullptr);
        ASSERT_FALSE(panel->form().skippedLabel->isHidden());
        // Lets the layout give the new panel its final geometry before anything is measured.
        QCoreApplication::processEvents();
        const QRect inside = window->centralWidget()->rect();
        for (QWidget* part : panel->findChildren<QWidget*>()) {
            if (!part->isVisible())
                continue;
            SCOPED_TRACE(part->objectName().toStdString());
            // Parts can be nested, so their positions are brought into the central widget's
            // coordinates before the comparison.
            const QRect shown(part->mapTo(window->centralWidget(), QPoint(0, 0)), part->size());
            EXPECT_TRUE(inside.contains(shown)) << shown.x() << "+" << shown.width() << " in " << inside.width();
            if (auto* label = qobject_cast<QLabel*>(part))
                if (!label->wordWrap()) {
                    // A label that wraps can make up for a small width with more lines; one that
                    // does not must be as wide as its text needs.
                    EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
                }
        }
        // The fields keep a margin from the window's edge.
        const QRect field(panel->form().confirmPassLineEdit->mapTo(window->centralWidget(), QPoint(0, 0)),
                          panel->form().confirmPassLineEdit->size());
        EXPECT_LT(field.right(), inside.right() - 4);
    }
    QCoreApplication::removeTranslator(&russian);
}

TEST_F(WindowTest, LoginStoresTheLoginLogoutRemovesItAndTheAboutBoxShowsTheVersion) {
    const QString marker = "Mk-Login-3x";
    SettingsFile& settings = SettingsFile::instance();
    {
        // A cancelled dialog must leave no login behind, which the invalid setting below shows.
        GuiTest::DialogAnswerer cancel([](QDialog& dialog) { dialog.reject(); });
        ui().actionLogin->trigger();
        EXPECT_EQ(QStringList{"loginDialog"}, cancel.seen);
    }
    EXPECT_FALSE(settings.value("credentials/login").isValid());
    EXPECT_TRUE(ui().actionLogin->isVisible());
    {
        GuiTest::DialogAnswerer login([&](QDialog& dialog) {
            dialog.findChild<QLineEdit*>("userLineEdit")->setText("operator");
            dialog.findChild<QLineEdit*>("passwordLineEdit")->setText(marker);
            EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
            dialog.accept();
        });
        ui().actionLogin->trigger();
    }
    EXPECT_EQ("operator", settings.value("credentials/login").toString());
    // Read back through password(), not as a plain setting, because the file must not hold it in
    // readable form.
    EXPECT_EQ(marker, settings.password());
    // Writes out what is pending, so the search below looks at a file that already contains the
    // new login.
    settings.sync();
    const std::string written = OrlanTest::readFile(QFile::encodeName(settings.path()).toStdString());
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.find(marker.toStdString()), std::string::npos);
    EXPECT_FALSE(ui().actionLogin->isVisible());
    EXPECT_TRUE(ui().actionLogout->isVisible());
    // The network panel takes the stored login and hides its fields.
    auto* panel = qobject_cast<UpdateParamsWidget*>(ui().commandWidget);
    ASSERT_TRUE(panel);
    // The window is never shown in this test, so visibility is asked relative to the panel.
    EXPECT_FALSE(panel->form().userLineEdit->isVisibleTo(panel));
    EXPECT_EQ("operator", panel->form().userLineEdit->text());
    EXPECT_EQ(marker, panel->form().passLineEdit->text());

    ui().actionLogout->trigger();
    EXPECT_FALSE(settings.value("credentials/login").isValid());
    EXPECT_FALSE(settings.value("credentials/password").isValid());
    EXPECT_TRUE(ui().actionLogin->isVisible());
    EXPECT_FALSE(ui().actionLogout->isVisible());
    // The same panel object is checked before and after the logout: it has to follow the change
    // itself, not be replaced.
    EXPECT_TRUE(panel->form().userLineEdit->isVisibleTo(panel));
    EXPECT_TRUE(panel->form().userLineEdit->text().isEmpty());
    EXPECT_TRUE(panel->form().passLineEdit->text().isEmpty());

    QString version, title;
    GuiTest::DialogAnswerer about([&](QDialog& dialog) {
        version = dialog.findChild<QLabel*>("versionLabel")->text();
        title = dialog.windowTitle();
        // The answer also has to close the box, as trigger() returns only after that; the texts
        // are copied first because the dialog may not outlive the call.
        dialog.findChild<QPushButton*>("pushButton")->click();
    });
    ui().actionAbout->trigger();
    EXPECT_EQ("Version 1.1.129", version);
    EXPECT_EQ("About Norvane Pathmere", title);
}

// The URL is built from its parts: only an address literal becomes the host.
TEST_F(WindowTest, HomePageOpensOnlyAnAddressLiteralWithItsHttpPort) {
    const struct {
        const char* address;
        int httpPort;    // 0: no protocol entry, the search port 80 counts
        const char* url; // empty: nothing opened, a box instead
    } cases[] = {
        {"192.0.2.5", 40000, "http://192.0.2.5:40000"},
        {"192.0.2.6", 0, "http://192.0.2.6:80"},
        {"010.0.0.1", 0, "http://10.0.0.1:80"},
        {"2001:db8::1", 8080, "http://[2001:db8::1]:8080"},
        {"evil.example/x?y#", 0, ""},
        {"192.0.2.7:99@h", 0, ""},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Made anew for each case, so the URLs of one case cannot count for the next.
        UrlCatcher browser;
        GuiTest::ModalBoxCatcher boxes;
        Device device;
        device.ip = c.address;
        IpDeviceSearchResultExSP record = GuiTest::makeRecord(device);
        if (c.httpPort)
            record->protocols.emplace_back(PROTOCOL_HTTP, static_cast<unsigned short>(c.httpPort));
        window->openDeviceHomePage(record);
        if (*c.url) {
            EXPECT_EQ(QStringList{c.url}, browser.urls);
            EXPECT_EQ(0, boxes.seen);
        } else {
            EXPECT_TRUE(browser.urls.isEmpty());
            // The URL would have been caught within the call, but the box may appear only from the
            // event loop, so it is waited for.
            ASSERT_TRUE(waitFor([&] { return boxes.seen == 1; }));
            EXPECT_EQ("The device reports no valid address!", boxes.text);
        }
    }

    // A double click opens the row's page, except in the check-box column.
    UrlCatcher browser;
    reportAll({{"Norvane", "M", "192.0.2.9", "S9", "99"}}, 1);
    window->on_tableView_doubleClicked(shown().index(0, 0));
    EXPECT_TRUE(browser.urls.isEmpty());
    window->on_tableView_doubleClicked(shown().index(0, 2));
    EXPECT_EQ(QStringList{"http://192.0.2.9:80"}, browser.urls);
    check(0);
    ui().actionHomePage->trigger();
    // One URL from the double click and one from the action, which opens the page of the checked
    // row.
    EXPECT_EQ(2, browser.urls.size());
}

#include "LarkspanTests.moc"

} // namespace
