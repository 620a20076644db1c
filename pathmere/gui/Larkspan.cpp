#include "Larkspan.h"

#include <locale>
#include <mutex>

#include <QActionGroup>
#include <QCheckBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QUrl>

#include <boost/make_shared.hpp>

#include "ActivateDeviceWidget.h"
#include "CheckableHeader.h"
#include "CsvExport.h"
#include "DeviceAccessHost.h"
#include "DeviceSortFilterProxyModel.h"
#include "DeviceTableModel.h"
#include "FilterWidget.h"
#include "OperationDialogs.h"
#include "SettingsFile.h"
#include "UpdateParamsWidget.h"
#include "Validators.h"
#include "ui_aboutDialog.h"
#include "ui_loginDialog.h"

// The window's place on the found-device signal. Releasing it waits for a
// report in progress, and no report reaches the window afterwards, so the
// window may go while drivers still report.
class Larkspan::Subscription {
public:
    explicit Subscription(Larkspan* window) : window_(window) {}

    void report(const QRN8::MMD::IpDeviceSearchResult& result) {
        std::lock_guard<std::mutex> guard(lock_);
        if (window_)
            window_->onRepositoryDeviceFound(result);
    }
    void release() {
        connection_.disconnect();
        std::lock_guard<std::mutex> guard(lock_);
        window_ = nullptr;
    }
    void setConnection(const DeviceFoundSignal::Connection& connection) { connection_ = connection; }

private:
    std::mutex lock_;
    Larkspan* window_;
    DeviceFoundSignal::Connection connection_;
};

namespace {

const int HEADER_HEIGHT = 26;
const char* const VERSION = "1.1.129";

// The table's preferred column widths; 0 keeps the view's default.
const int COLUMN_WIDTHS[DeviceTableModel::COLUMN_COUNT] = {70, 0, 150, 150, 70, 80, 120, 0, 0, 80, 80, 250, 150};

QString translationsFolder() {
    return QCoreApplication::applicationDirPath() + "/translations";
}

// Whole text, each byte pair equal after upper-case mapping in the global locale.
bool sameBrand(const std::string& filter, const std::string& brand) {
    if (filter.size() != brand.size())
        return false;
    std::locale locale;
    for (std::size_t i = 0; i < filter.size(); ++i)
        if (std::toupper(filter[i], locale) != std::toupper(brand[i], locale))
            return false;
    return true;
}

bool hasSlot(QObject* object, const char* signature) {
    return object->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(signature)) >= 0;
}

} // namespace

Larkspan::Larkspan(QTranslator* translator, const DeviceAccessHost& host, QWidget* parent)
    : QMainWindow(parent), translator_(translator), refresh_(host.refresh),
      wrapper_(host.wrapper), dialogs_{runResetPasswordDialog, runUpgradeFirmwareDialog, runUploadApplicationDialog,
                                       runSnapshotDialog} {
    ui.setupUi(this);

    model_ = new DeviceTableModel(this);
    auto* proxy = new DeviceSortFilterProxyModel(this);
    proxy->setSourceModel(model_);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy->setFilterKeyColumn(-1);
    ui.tableView->setModel(proxy);
    // Sorting is on before the view has a model: without this the header shows a descending ID arrow over rows
    // in the order found, and the first click on that title seems to do nothing.
    ui.tableView->sortByColumn(DeviceTableModel::COLUMN_ID, Qt::AscendingOrder);

    menuBar()->hide();
    ui.tableView->horizontalHeader()->setFixedHeight(HEADER_HEIGHT);
    ui.tableView->horizontalHeader()->setStyleSheet("QHeaderView::section { background-color: #61b4e4; color : "
                                                    "white; border: 1px solid white;}; QCheckBox {background-color: "
                                                    "white;}");
    // A style sheet on the header drops the font it had from the view.
    ui.tableView->horizontalHeader()->setFont(ui.tableView->font());

    auto* logo = new QLabel(this);
    logo->setPixmap(QPixmap(":/Larkspan/norvane_logo_black.png"));
    ui.toolBar->insertWidget(ui.actionDummy, logo);

    if (auto* menuButton = qobject_cast<QToolButton*>(ui.toolBar->widgetForAction(ui.actionMenu))) {
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setMenu(ui.menuOther);
    }

    auto* filter = new FilterWidget(this);
    auto* completer = new QCompleter(ui.tableView->model(), this);
    completer->setCompletionColumn(DeviceTableModel::COLUMN_IP);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    filter->setCompleter(completer);
    ui.toolBar->addWidget(filter);

    // A widget of its own, not a message: the menus' status tips would replace a message.
    deviceCount_ = new QLabel(this);
    deviceCount_->setObjectName("deviceCountLabel");
    statusBar()->addPermanentWidget(deviceCount_);
    onRowsNuberChanged();

    connect(this, &Larkspan::deviceFound, this, &Larkspan::onDeviceFound);
    connect(this, &Larkspan::credentialsChanged, this, &Larkspan::onCredentialsChanged);
    connect(proxy, &QAbstractItemModel::rowsInserted, this, &Larkspan::onRowsNuberChanged);
    connect(proxy, &QAbstractItemModel::rowsRemoved, this, &Larkspan::onRowsNuberChanged);

    setSideWidget(new UpdateParamsWidget(wrapper_, model_, this));

    subscription_ = std::make_shared<Subscription>(this);
    if (host.deviceFound) {
        std::shared_ptr<Subscription> subscription = subscription_;
        subscription_->setConnection(host.deviceFound->connect(
            [subscription](const QRN8::MMD::IpDeviceSearchResult& result) { subscription->report(result); }));
    }

    createLanguageMenu();
    onCredentialsChanged();

    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex&, const QVector<int>& roles) {
                if (topLeft.column() == 0 && roles.contains(Qt::CheckStateRole))
                    onTableWidgetItemCheckSatateChanged();
                else if (roles.contains(Qt::EditRole) &&
                         model_->index(topLeft.row(), 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
                    followActivation();
            });

    ui.retranslateUi(this);

    fitColumns();
    connect(ui.tableView, &CheckableTableView::resized, this, &Larkspan::fitColumns);
    connect(ui.tableView->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, &Larkspan::fitColumns);
    // The cells' texts take part in the widths; a burst of reports is measured once.
    connect(proxy, &QAbstractItemModel::rowsInserted, this, &Larkspan::refitColumnsSoon);
    connect(proxy, &QAbstractItemModel::rowsRemoved, this, &Larkspan::refitColumnsSoon);
    connect(proxy, &QAbstractItemModel::dataChanged, this, &Larkspan::refitColumnsSoon);
    connect(proxy, &QAbstractItemModel::layoutChanged, this, &Larkspan::refitColumnsSoon);
    connect(proxy, &QAbstractItemModel::modelReset, this, &Larkspan::refitColumnsSoon);

    emit ui.actionRefresh->triggered(false);
}

Larkspan::~Larkspan() {
    // First of all: a driver thread may be reporting right now.
    subscription_->release();
}

void Larkspan::onRepositoryDeviceFound(const QRN8::MMD::IpDeviceSearchResult& result) {
    IpDeviceSearchResultExSP record = boost::make_shared<QRN8::MMD::IpDeviceSearchResultEx>();
    record->assign(result);
    emit deviceFound(QVariant::fromValue(record));
}

QList<QVariant> Larkspan::checkedRows() const {
    QList<QVariant> list;
    QAbstractItemModel* model = ui.tableView->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QModelIndex index = model->index(row, 0);
        if (model->data(index, Qt::CheckStateRole).toInt() != Qt::Unchecked)
            list.append(model->data(index, Qt::UserRole));
    }
    return list;
}

void Larkspan::setSideWidget(QWidget* widget) {
    if (widget == ui.commandWidget)
        return;
    if (hasSlot(widget, "onSelectionChanged(QList<QVariant>)"))
        connect(this, SIGNAL(selectionChanged(QList<QVariant>)), widget, SLOT(onSelectionChanged(QList<QVariant>)));
    if (hasSlot(widget, "onCredentialsChanged()"))
        connect(this, SIGNAL(credentialsChanged()), widget, SLOT(onCredentialsChanged()));
    QWidget* previous = ui.commandWidget;
    ui.commandWidget = widget;
    delete ui.horizontalLayout->replaceWidget(previous, widget, Qt::FindChildrenRecursively);
    previous->hide();
    previous->deleteLater();
}

int Larkspan::cellWidth(const QString& text) const {
    QStyleOptionViewItem option;
    option.initFrom(ui.tableView);
    option.font = ui.tableView->font();
    option.fontMetrics = QFontMetrics(option.font);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = text;
    return ui.tableView->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), ui.tableView).width();
}

void Larkspan::refitColumnsSoon() {
    if (refitDue_)
        return;
    refitDue_ = true;
    QTimer::singleShot(0, this, [this] {
        refitDue_ = false;
        fitColumns();
    });
}

void Larkspan::fitColumns() {
    QHeaderView* header = ui.tableView->horizontalHeader();
    QAbstractItemModel* model = ui.tableView->model();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int count = DeviceTableModel::COLUMN_COUNT;
    int preferred[count], least[count];
    int preferredSum = 0, leastSum = 0;
    for (int column = 0; column < count; ++column) {
        // A title needs its text, the margins and the section's border; the
        // sorted column also its arrow. The first title is centred beside the
        // header's check box.
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        int need = header->fontMetrics().horizontalAdvance(title) + 2 * margin + 4;
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == column)
            need += header->height() + margin;
        if (column == 0)
            need += 2 * (CheckableHeader::CHECK_BOX_INDENT + CheckableHeader::CHECK_BOX_SIZE);
        // The cells in view (a hidden view would measure every row: it is
        // measured again when shown), and what the column may show before any
        // device comes.
        if (ui.tableView->isVisible())
            need = std::max(need, ui.tableView->cellsWidth(column));
        for (const QString& text : DeviceTableModel::fixedTexts(column))
            need = std::max(need, cellWidth(text));
        least[column] = need;
        preferred[column] =
            std::max(least[column], COLUMN_WIDTHS[column] ? COLUMN_WIDTHS[column] : header->defaultSectionSize());
        preferredSum += preferred[column];
        leastSum += least[column];
    }
    const int available = ui.tableView->viewport()->width();
    for (int column = 0; column < count; ++column) {
        int width = preferred[column];
        if (available < preferredSum) {
            // What is left after every column has what it needs goes to the
            // columns in the measure they fall short of their preferred widths.
            const int spare = std::max(0, available - leastSum);
            width = least[column] + (preferred[column] - least[column]) * spare / std::max(1, preferredSum - leastSum);
        }
        if (ui.tableView->columnWidth(column) != width)
            ui.tableView->setColumnWidth(column, width);
    }
}

void Larkspan::onFilterTextChanged(const QString& value) {
    if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(ui.tableView->model()))
        proxy->setFilterFixedString(value);
}

void Larkspan::on_actionRefresh_triggered() {
    model_->clear();
    // The removed rows may have been the selection.
    onTableWidgetItemCheckSatateChanged();
    if (refresh_)
        refresh_();
}

void Larkspan::on_actionExport_triggered() {
    QString fileName =
        QFileDialog::getSaveFileName(this, tr("Export to CSV file "), tr("export") + ".csv", "CSV files (*.csv)");
    if (!fileName.isEmpty())
        exportTable(fileName);
}

bool Larkspan::exportTable(const QString& fileName) {
    QString error;
    if (writeCsvFile(*ui.tableView->model(), fileName, error))
        return true;
    showResultBox(QMessageBox::Critical, tr("Failed!"), tr("Could not write %1: %2").arg(fileName, error));
    return false;
}

void Larkspan::onTableWidgetItemCheckSatateChanged() {
    QList<QVariant> list = checkedRows();
    bool one = list.size() == 1;
    ui.actionHomePage->setEnabled(one);
    ui.actionSnapshot->setEnabled(one);
    ui.actionResetPassword->setEnabled(one);
    ui.actionUploadApplication->setEnabled(one);
    QCheckBox* all = ui.tableView->checkableHeader()->checkBox();
    ui.actionUpgradeFirmware->setEnabled(!list.isEmpty());
    all->setChecked(!list.isEmpty() && list.size() == ui.tableView->model()->rowCount());
    if (needsActivation(list))
        setSideWidget(new ActivateDeviceWidget(wrapper_, model_, this));
    else
        setSideWidget(new UpdateParamsWidget(wrapper_, model_, this));
    emit selectionChanged(list);
}

bool Larkspan::needsActivation(const QList<QVariant>& rows) {
    // A device not activated yet needs its first password before anything else.
    for (const QVariant& value : rows) {
        IpDeviceSearchResultExSP record = recordOf(value);
        if (!record || !record->activated)
            return true;
    }
    return false;
}

void Larkspan::followActivation() {
    // A checked row that changed its activation state (a run, a new report) needs the other panel; the same
    // panel keeps what the user typed.
    const bool activation = qobject_cast<ActivateDeviceWidget*>(ui.commandWidget) != nullptr;
    if (needsActivation(checkedRows()) != activation)
        onTableWidgetItemCheckSatateChanged();
}

QList<IpDeviceSearchResultExSP> Larkspan::checkedRecords() const {
    QList<IpDeviceSearchResultExSP> records;
    for (const QVariant& value : checkedRows())
        records.append(recordOf(value));
    return records;
}

void Larkspan::openDeviceHomePage(const IpDeviceSearchResultExSP& record) {
    if (!record)
        return;
    // Built from parts: a device's text never reaches the URL parser whole.
    QUrl url;
    url.setScheme("http");
    const QString address = effectiveIpAddress(*record);
    quint32 ipv4 = 0;
    QHostAddress ipv6;
    if (readIpv4(address, ipv4))
        url.setHost(ipv4Text(ipv4));
    else if (address.contains(':') && ipv6.setAddress(address) && ipv6.protocol() == QAbstractSocket::IPv6Protocol &&
             ipv6.scopeId().isEmpty())
        url.setHost(ipv6.toString());
    if (url.host().isEmpty() || !url.isValid()) {
        showResultBox(QMessageBox::Critical, tr("Failed!"), tr("The device reports no valid address!"));
        return;
    }
    const unsigned short port =
        protocolPort(record->protocols, PROTOCOL_HTTP, static_cast<unsigned short>(record->port));
    if (port != 0)
        url.setPort(port);
    QDesktopServices::openUrl(url);
}

void Larkspan::on_actionHomePage_triggered() {
    QList<IpDeviceSearchResultExSP> records = checkedRecords();
    if (!records.isEmpty() && records.front())
        openDeviceHomePage(records.front());
}

void Larkspan::on_tableView_doubleClicked(QModelIndex index) {
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(ui.tableView->model());
    if (!proxy || !index.isValid() || index.column() == DeviceTableModel::COLUMN_ID)
        return;
    const int row = proxy->mapToSource(index).row();
    const QList<DeviceTableModel::Row> rows = model_->rows();
    if (row >= 0 && row < rows.size())
        openDeviceHomePage(rows[row].device);
}

void Larkspan::on_actionResetPassword_triggered() {
    QList<IpDeviceSearchResultExSP> records = checkedRecords();
    if (!records.isEmpty() && wrapper_)
        dialogs_.resetPassword(*wrapper_, records.front());
}

void Larkspan::on_actionUpgradeFirmware_triggered() {
    QList<IpDeviceSearchResultExSP> records = checkedRecords();
    if (!records.isEmpty() && wrapper_)
        dialogs_.upgradeFirmware(*wrapper_, records);
}

void Larkspan::on_actionUploadApplication_triggered() {
    QList<IpDeviceSearchResultExSP> records = checkedRecords();
    if (!records.isEmpty() && wrapper_)
        dialogs_.uploadApplication(*wrapper_, records);
}

void Larkspan::on_actionSnapshot_triggered() {
    QList<IpDeviceSearchResultExSP> records = checkedRecords();
    if (records.isEmpty() || !wrapper_)
        return;
    SettingsFile& settings = SettingsFile::instance();
    QString user, password;
    if (settings.hasLogin()) {
        user = settings.login();
        password = settings.password();
    } else {
        // Asked for this one snapshot only, and not stored.
        QDialog dialog;
        Ui_loginDialog form;
        form.setupUi(&dialog);
        if (dialog.exec() != QDialog::Accepted)
            return;
        user = form.userLineEdit->text();
        password = form.passwordLineEdit->text();
    }
    dialogs_.snapshot(*wrapper_, records.front(), user.toStdString(), password.toStdString());
}

void Larkspan::on_actionLogin_triggered() {
    QDialog dialog;
    Ui_loginDialog form;
    form.setupUi(&dialog);
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    if (dialog.exec() != QDialog::Accepted)
        return;
    SettingsFile& settings = SettingsFile::instance();
    settings.setLogin(form.userLineEdit->text(), form.passwordLineEdit->text());
    emit credentialsChanged();
}

void Larkspan::on_actionLogout_triggered() {
    SettingsFile::instance().clearLogin();
    emit credentialsChanged();
}

void Larkspan::onCredentialsChanged() {
    const bool stored = SettingsFile::instance().hasLogin();
    ui.actionLogin->setVisible(!stored);
    ui.actionLogout->setVisible(stored);
}

void Larkspan::on_actionAbout_triggered() {
    QDialog dialog;
    Ui_aboutDialog form;
    form.setupUi(&dialog);
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowContextHelpButtonHint);
    form.versionLabel->setText(tr("Version ") + VERSION);
    dialog.exec();
}

void Larkspan::onDeviceFound(QVariant value) {
    IpDeviceSearchResultExSP record = recordOf(value);
    if (!record)
        return;
    if (!record->ipAddress.empty() || !record->model.empty()) {
        std::string filter = SettingsFile::instance().value("options/brandFilter").toString().toStdString();
        // Another brand is not listed, but its address is taken all the same.
        if (!filter.empty() && !sameBrand(filter, record->brand))
            model_->addUnlisted(record);
        else
            model_->addDevice(record);
    } else if (model_->removeDevice(record)) {
        // The removed row may have been part of the selection.
        onTableWidgetItemCheckSatateChanged();
    }
    ui.tableView->viewport()->update();
}

void Larkspan::onRowsNuberChanged() {
    deviceCount_->setText(QString::number(ui.tableView->model()->rowCount()) + tr(" devices"));
}

void Larkspan::createLanguageMenu() {
    auto* group = new QActionGroup(ui.menuLanguage);
    delete languageGroup_;
    languageGroup_ = group;
    group->setExclusive(true);
    connect(group, SIGNAL(triggered(QAction*)), this, SLOT(onLanguageChanged(QAction*)));

    QString current = SettingsFile::instance().value("options/language").toString();
    const QStringList files =
        QDir(translationsFolder()).entryList({"*.qm"}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files) {
        QString code = file.left(file.lastIndexOf('.'));
        auto* action = new QAction(QLocale::languageToString(QLocale(code).language()), this);
        action->setCheckable(true);
        action->setData(code);
        ui.menuLanguage->addAction(action);
        group->addAction(action);
        action->setChecked(code == current);
    }
}

void Larkspan::onLanguageChanged(QAction* action) {
    if (!action)
        return;
    QString code = action->data().toString();
    SettingsFile::instance().setValue("options/language", code);
    translator_->load(translationsFolder() + "/" + code + ".qm");
}

void Larkspan::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui.retranslateUi(this);
        model_->retranslate();
        fitColumns();
        onRowsNuberChanged();
    }
    QMainWindow::changeEvent(event);
}

void Larkspan::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Hidden, the cells were left out of the widths.
    refitColumnsSoon();
}
