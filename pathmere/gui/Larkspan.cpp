#include "Larkspan.h"

#include <locale>
#include <mutex>

#include <QActionGroup>
#include <QCheckBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QTranslator>

#include <boost/make_shared.hpp>

#include "CheckableHeader.h"
#include "CsvExport.h"
#include "DeviceAccessHost.h"
#include "DeviceSortFilterProxyModel.h"
#include "DeviceTableModel.h"
#include "FilterWidget.h"
#include "SettingsFile.h"
#include "Validators.h"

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
    : QMainWindow(parent), translator_(translator), refresh_(host.refresh) {
    ui.setupUi(this);

    model_ = new DeviceTableModel(this);
    auto* proxy = new DeviceSortFilterProxyModel(this);
    proxy->setSourceModel(model_);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy->setFilterKeyColumn(-1);
    ui.tableView->setModel(proxy);

    menuBar()->hide();
    ui.tableView->horizontalHeader()->setFixedHeight(HEADER_HEIGHT);
    ui.tableView->horizontalHeader()->setStyleSheet("QHeaderView::section { background-color: #61b4e4; color : "
                                                    "white; border: 1px solid white;}; QCheckBox {background-color: "
                                                    "white;}");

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

    connect(this, &Larkspan::deviceFound, this, &Larkspan::onDeviceFound);
    connect(proxy, &QAbstractItemModel::rowsInserted, this, &Larkspan::onRowsNuberChanged);
    connect(proxy, &QAbstractItemModel::rowsRemoved, this, &Larkspan::onRowsNuberChanged);

    subscription_ = std::make_shared<Subscription>(this);
    if (host.deviceFound) {
        std::shared_ptr<Subscription> subscription = subscription_;
        subscription_->setConnection(host.deviceFound->connect(
            [subscription](const QRN8::MMD::IpDeviceSearchResult& result) { subscription->report(result); }));
    }

    createLanguageMenu();

    connect(model_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex&, const QVector<int>& roles) {
                if (topLeft.column() == 0 && roles.contains(Qt::CheckStateRole))
                    onTableWidgetItemCheckSatateChanged();
            });

    ui.retranslateUi(this);

    const struct {
        int column;
        int width;
    } widths[] = {{0, 70}, {2, 150}, {3, 150}, {4, 70}, {5, 80}, {6, 120}, {9, 80}, {10, 80}, {11, 250}, {12, 150}};
    for (const auto& width : widths)
        ui.tableView->setColumnWidth(width.column, width.width);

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

void Larkspan::onFilterTextChanged(const QString& value) {
    if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(ui.tableView->model()))
        proxy->setFilterFixedString(value);
}

void Larkspan::on_actionRefresh_triggered() {
    model_->removeRows(0, model_->rowCount());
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
    emit selectionChanged(list);
}

void Larkspan::onDeviceFound(QVariant value) {
    IpDeviceSearchResultExSP record = recordOf(value);
    if (!record)
        return;
    if (!record->ipAddress.empty() || !record->model.empty()) {
        std::string filter = SettingsFile::instance().value("options/brandFilter").toString().toStdString();
        if (!filter.empty() && !sameBrand(filter, record->brand))
            return;
        model_->addDevice(record);
    } else if (model_->removeDevice(record)) {
        // The removed row may have been part of the selection.
        onTableWidgetItemCheckSatateChanged();
    }
    ui.tableView->viewport()->update();
}

void Larkspan::onRowsNuberChanged() {
    countShown_ = true;
    statusBar()->showMessage(QString::number(ui.tableView->model()->rowCount()) + tr(" devices"));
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
        if (countShown_)
            onRowsNuberChanged();
    }
    QMainWindow::changeEvent(event);
}
