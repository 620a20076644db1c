#include "ActivateDeviceWidget.h"

#include <memory>

#include <QEvent>
#include <QPointer>

#include <boost/make_shared.hpp>

#include "Completion.h"
#include "DeviceTableModel.h"
#include "RepositoryWrapper.h"
#include "Validators.h"

// One activation run: the devices go to the host one at a time, last first, so
// that a refusal ends only its own device. The run lives on without the widget,
// which the main window may replace meanwhile, and shows its closing box all the
// same; it ends with the window's table, which goes before the host does.
struct ActivateDeviceWidget::Run : std::enable_shared_from_this<Run> {
    QRN8::Grabber_3_0::RepositoryWrapper* host;
    std::string user;
    std::string password;
    QList<IpDeviceSearchResultExSP> pending;
    QList<IpDeviceSearchResultExSP> activated;
    QStringList failures;
    int total = 0;
    bool withTable = false;
    QPointer<DeviceTableModel> table;
    QPointer<ActivateDeviceWidget> widget;

    // On the GUI thread.
    void next() {
        if (pending.isEmpty()) {
            QStringList lines = failures;
            if (!lines.isEmpty() && total > 1)
                lines.append(tr("%1 of %2 devices activated.").arg(activated.size()).arg(total));
            if (ActivateDeviceWidget* alive = widget.data())
                alive->finishRun(*this, lines);
            else
                showOutcome(lines);
            return;
        }
        const IpDeviceSearchResultExSP device = pending.takeLast();
        std::shared_ptr<Run> self = shared_from_this();
        host->activate(user, password, {device}, [self, device](long code) {
            deliverToGuiThread([self, device, code] { self->done(device, code); });
        });
    }

    void done(const IpDeviceSearchResultExSP& device, long code) {
        // The window is gone, and its host follows it: nothing more is sent.
        if (withTable && !table)
            return;
        if (code == 0) {
            activated.append(device);
            // The row says so at once; the main window follows it with the panel the rows need.
            if (table) {
                auto row = boost::make_shared<QRN8::MMD::IpDeviceSearchResultEx>(*device);
                row->activated = true;
                table->replaceRecord(device, row);
            }
        } else {
            failures.append(deviceName(*device) + ": " + tr("Failed to activate the device! Error - ") +
                            deviceErrorText(code));
        }
        next();
    }
};

ActivateDeviceWidget::ActivateDeviceWidget(QRN8::Grabber_3_0::RepositoryWrapper* host, DeviceTableModel* table,
                                           QWidget* parent)
    : QWidget(parent), host_(host), table_(table) {
    ui.setupUi(this);
    connect(this, &ActivateDeviceWidget::activateFinished, this, &ActivateDeviceWidget::onActivateFinished);
    onSelectionChanged({});
}

ActivateDeviceWidget::~ActivateDeviceWidget() = default;

void ActivateDeviceWidget::onSelectionChanged(QList<QVariant> valueList) {
    devices_.clear();
    skipped_ = 0;
    if (valueList.isEmpty()) {
        ui.passLineEdit->clear();
        ui.confirmPassLineEdit->clear();
        showSkipped();
        setEnabled(false);
        return;
    }
    setEnabled(true);
    // An activated device refuses a second first password: it is left out, and the panel says so.
    for (const QVariant& value : valueList) {
        IpDeviceSearchResultExSP record = recordOf(value);
        if (record && record->activated)
            ++skipped_;
        else if (record)
            devices_.append(record);
    }
    showSkipped();
}

void ActivateDeviceWidget::showSkipped() {
    ui.skippedLabel->setVisible(skipped_ > 0);
    ui.skippedLabel->setText(skipped_ == 1
                                 ? tr("1 checked device is already activated and is skipped.")
                                 : tr("%1 checked devices are already activated and are skipped.").arg(skipped_));
}

void ActivateDeviceWidget::on_activateButton_clicked() {
    if (devices_.isEmpty())
        return;
    const QString password = ui.passLineEdit->text();
    const QString refusal = passwordRefusal(password, ui.confirmPassLineEdit->text());
    if (!refusal.isEmpty()) {
        showResultBox(QMessageBox::Critical, tr("Failed!"), refusal);
        return;
    }

    setEnabled(false);
    if (!host_)
        return;
    auto run = std::make_shared<Run>();
    run->host = host_;
    run->user = ui.userLineEdit->text().toStdString();
    run->password = password.toStdString();
    run->pending = devices_;
    run->total = devices_.size();
    run->table = table_;
    run->withTable = table_ != nullptr;
    run->widget = this;
    run->next();
}

void ActivateDeviceWidget::finishRun(const Run& run, const QStringList& failures) {
    // Activated devices are skipped from now on, as a new selection would skip them.
    for (const IpDeviceSearchResultExSP& device : run.activated)
        if (devices_.removeOne(device))
            ++skipped_;
    showSkipped();
    failures_ = failures;
    emit activateFinished(failures_.isEmpty() ? 1 : 0);
}

void ActivateDeviceWidget::showOutcome(const QStringList& failures) {
    if (failures.isEmpty())
        showResultBox(QMessageBox::Information, tr("Activated!"), tr("Successfully activated!"));
    else
        showResultBox(QMessageBox::Critical, tr("Failed!"), failures.join('\n'));
}

void ActivateDeviceWidget::onActivateFinished(long result) {
    setEnabled(true);
    showOutcome(result != 0 ? QStringList() : failures_);
}

void ActivateDeviceWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui.retranslateUi(this);
        showSkipped();
    }
    QWidget::changeEvent(event);
}
