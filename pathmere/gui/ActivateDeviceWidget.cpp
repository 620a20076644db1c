#include "ActivateDeviceWidget.h"

#include <QEvent>

#include "Completion.h"
#include "RepositoryWrapper.h"
#include "Validators.h"

ActivateDeviceWidget::ActivateDeviceWidget(QRN8::Grabber_3_0::RepositoryWrapper* host, QWidget* parent)
    : QWidget(parent), host_(host) {
    ui.setupUi(this);
    connect(this, &ActivateDeviceWidget::activateFinished, this, &ActivateDeviceWidget::onActivateFinished);
    onSelectionChanged({});
}

void ActivateDeviceWidget::onSelectionChanged(QList<QVariant> valueList) {
    devices_.clear();
    if (valueList.isEmpty()) {
        ui.passLineEdit->clear();
        ui.confirmPassLineEdit->clear();
        setEnabled(false);
        return;
    }
    setEnabled(true);
    for (const QVariant& value : valueList)
        devices_.append(recordOf(value));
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
    QRN8::Grabber_3_0::RepositoryWrapper::DeviceList devices(devices_.begin(), devices_.end());
    host_->activate(ui.userLineEdit->text().toStdString(), password.toStdString(), devices,
                    guardedSuccess(this, &ActivateDeviceWidget::activateFinished));
}

void ActivateDeviceWidget::onActivateFinished(long result) {
    setEnabled(true);
    if (result != 0)
        showResultBox(QMessageBox::Information, "Activated!", "Successfully activated!");
    else
        showResultBox(QMessageBox::Critical, "Failed!",
                      QString("Failed to activate the device! Error - ") + errorText(0));
}

void ActivateDeviceWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
    QWidget::changeEvent(event);
}
