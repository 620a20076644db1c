#include "UpdateParamsWidget.h"

#include <memory>

#include <QCheckBox>
#include <QEvent>
#include <QPointer>
#include <QToolTip>
#include <QValidator>

#include "Completion.h"
#include "DeviceTableModel.h"
#include "NetworkUpdate.h"
#include "RepositoryWrapper.h"
#include "SettingsFile.h"
#include "Validators.h"

// One update run: the devices go to the host one at a time, last first as the host serves a list. The run lives on
// without the panel, which the main window may replace meanwhile, and shows its closing box all the same; it ends
// with the window's table, which goes before the host does.
struct UpdateParamsWidget::Run : std::enable_shared_from_this<Run> {
    struct Sent {
        IpDeviceSearchResultExSP record; // the table's
        IpDeviceSearchResultExSP row;    // what the row shows once the device accepts
        IpDeviceSearchResultExSP copy;   // what the device gets
    };
    QRN8::Grabber_3_0::RepositoryWrapper* host = nullptr;
    std::string user;
    std::string password;
    QList<Sent> pending;
    int total = 0;
    int updated = 0;
    QStringList failures;
    bool withTable = false;
    QPointer<DeviceTableModel> table;
    QPointer<UpdateParamsWidget> widget;

    // On the GUI thread.
    void next();
    void done(const Sent& sent, long code);
};

UpdateParamsWidget::UpdateParamsWidget(QRN8::Grabber_3_0::RepositoryWrapper* host, DeviceTableModel* table,
                                       QWidget* parent)
    : QWidget(parent), host_(host), table_(table) {
    ui.setupUi(this);
    connect(this, &UpdateParamsWidget::updateFinished, this, &UpdateParamsWidget::onUpdateFinished);
    // Typing counts as an edit even where it gives the text the field showed.
    for (auto field : fields())
        connect(field.first, &QLineEdit::textEdited, this, [state = field.second] { state->typed = true; });
    // A click decides for every device: the box has two states from then on.
    connect(ui.dhcpCheckBox, &QCheckBox::clicked, this, [this] {
        dhcpClicked_ = true;
        ui.dhcpCheckBox->setTristate(false);
    });
    // The addresses go unused only when every device takes its own from DHCP.
    connect(ui.dhcpCheckBox, &QCheckBox::stateChanged, this, [this](int state) {
        for (QLineEdit* field : {ui.ipLineEdit, ui.maskLineEdit, ui.gatewayLineEdit})
            field->setDisabled(state == Qt::Checked);
    });
    resetForm();
}

void UpdateParamsWidget::resetForm() {
    selection_.clear();
    showDhcp(Qt::Unchecked);
    for (QLineEdit* field : {ui.ipLineEdit, ui.maskLineEdit, ui.gatewayLineEdit}) {
        field->clear();
        delete field->validator();
        field->setValidator(makeIpv4Validator(field));
    }
    for (QLineEdit* field : {ui.sdkPortLineEdit, ui.httpPortLineEdit}) {
        field->clear();
        delete field->validator();
        field->setValidator(makePortValidator(field));
    }
    ui.passLineEdit->clear();
    for (auto field : fields())
        *field.second = FieldState();
    applyIpLabel();
    onCredentialsChanged();
    setEnabled(false);
}

void UpdateParamsWidget::showDhcp(Qt::CheckState state) {
    ui.dhcpCheckBox->setTristate(state == Qt::PartiallyChecked);
    ui.dhcpCheckBox->setCheckState(state);
    dhcpShown_ = state;
    dhcpClicked_ = false;
}

bool UpdateParamsWidget::FieldState::editedIn(const QLineEdit& field) const {
    return typed || field.text() != shown;
}

std::array<std::pair<QLineEdit*, UpdateParamsWidget::FieldState*>, 5> UpdateParamsWidget::fields() {
    return {{{ui.ipLineEdit, &ip_},
             {ui.maskLineEdit, &mask_},
             {ui.gatewayLineEdit, &gateway_},
             {ui.sdkPortLineEdit, &sdkPort_},
             {ui.httpPortLineEdit, &httpPort_}}};
}

void UpdateParamsWidget::applyIpLabel() {
    ui.ipLabel->setText(selection_.size() > 1 ? tr("Start IP Address") : tr("IP Address"));
}

void UpdateParamsWidget::onCredentialsChanged() {
    SettingsFile& settings = SettingsFile::instance();
    const bool stored = settings.hasLogin();
    for (QWidget* widget : std::initializer_list<QWidget*>{ui.bottomLabel, ui.userLabel, ui.passwordLabel,
                                                           ui.userLineEdit, ui.passLineEdit})
        widget->setVisible(!stored);
    if (stored) {
        ui.userLineEdit->setText(settings.login());
        ui.passLineEdit->setText(settings.password());
    } else {
        ui.userLineEdit->clear();
        ui.passLineEdit->clear();
    }
}

void UpdateParamsWidget::onSelectionChanged(QList<QVariant> valueList) {
    if (valueList.isEmpty()) {
        resetForm();
        return;
    }
    setEnabled(true);
    selection_.clear();
    for (const QVariant& value : valueList)
        selection_.append(recordOf(value));
    applyIpLabel();

    const IpDeviceSearchResultExSP& first = selection_.front();
    if (!first)
        return;
    bool anyOn = false, anyOff = false;
    for (const IpDeviceSearchResultExSP& record : selection_)
        if (record)
            (record->dhcpMode == 1 ? anyOn : anyOff) = true;
    showDhcp(anyOn && anyOff ? Qt::PartiallyChecked : anyOn ? Qt::Checked : Qt::Unchecked);
    if (first->addresses.empty()) {
        ui.ipLineEdit->setText(recordText(first->ipAddress));
        ui.maskLineEdit->clear();
    } else {
        ui.ipLineEdit->setText(recordText(first->addresses.front().address));
        ui.maskLineEdit->setText(maskText(first->addresses.front()));
    }
    ui.gatewayLineEdit->setText(recordText(first->gateway));
    const unsigned short port = static_cast<unsigned short>(first->port);
    ui.httpPortLineEdit->setText(QString::number(protocolPort(first->protocols, PROTOCOL_HTTP, port)));
    ui.sdkPortLineEdit->setText(QString::number(protocolPort(first->protocols, PROTOCOL_SDK, port)));
    for (auto field : fields())
        *field.second = FieldState{field.first->text(), false};
}

void UpdateParamsWidget::refuse(QLineEdit* field, const QString& text) {
    QToolTip::showText(field->mapToGlobal(QPoint(0, 0)), text, field);
}

void UpdateParamsWidget::on_updateButton_clicked() {
    if (selection_.isEmpty())
        return;
    const auto value = [](const QLineEdit* field, const FieldState& state) {
        return NetworkForm::Field{field->text(), state.editedIn(*field)};
    };
    NetworkForm form;
    form.ip = value(ui.ipLineEdit, ip_);
    form.mask = value(ui.maskLineEdit, mask_);
    form.gateway = value(ui.gatewayLineEdit, gateway_);
    form.sdkPort = value(ui.sdkPortLineEdit, sdkPort_);
    form.httpPort = value(ui.httpPortLineEdit, httpPort_);
    form.dhcp = ui.dhcpCheckBox->checkState();
    form.dhcpEdited = dhcpClicked_ || form.dhcp != dhcpShown_;
    // Copies carry the new values: the table's records stay as the devices reported them until the devices accept.
    const NetworkUpdate update =
        planNetworkUpdate(selection_, table_ ? table_->found() : QList<IpDeviceSearchResultExSP>(), form);
    if (update.refused != NetworkUpdate::FIELD_NONE) {
        QLineEdit* const shown[] = {
            nullptr, ui.ipLineEdit, ui.maskLineEdit, ui.gatewayLineEdit, ui.sdkPortLineEdit, ui.httpPortLineEdit};
        refuse(shown[update.refused], update.refusal);
        return;
    }
    auto run = std::make_shared<Run>();
    for (const NetworkUpdate::Device& device : update.devices)
        run->pending.append({device.record, device.row, device.copy});

    setEnabled(false);
    if (!host_)
        return;
    run->host = host_;
    run->user = ui.userLineEdit->text().toStdString();
    run->password = ui.passLineEdit->text().toStdString();
    run->total = run->pending.size();
    run->table = table_;
    run->withTable = table_ != nullptr;
    run->widget = this;
    run->next();
}

void UpdateParamsWidget::Run::next() {
    if (pending.isEmpty()) {
        QStringList lines = failures;
        if (!lines.isEmpty() && total > 1)
            lines.append(tr("%1 of %2 devices updated.").arg(updated).arg(total));
        // The run owns its result: a panel replaced meanwhile leaves the box to the run, over the window.
        if (UpdateParamsWidget* alive = widget.data())
            alive->finishRun(lines);
        else
            showOutcome(lines);
        return;
    }
    const Sent sent = pending.takeLast();
    std::shared_ptr<Run> self = shared_from_this();
    host->updateNetworkParams(user, password, {sent.copy}, [self, sent](long code) {
        deliverToGuiThread([self, sent, code] { self->done(sent, code); });
    });
}

void UpdateParamsWidget::Run::done(const Sent& sent, long code) {
    // The window is gone, and its host follows it: nothing more is sent.
    if (withTable && !table)
        return;
    if (code == 0) {
        ++updated;
        // The row shows what its device accepted, also when the panel is gone.
        if (table)
            table->replaceRecord(sent.record, sent.row);
        if (UpdateParamsWidget* alive = widget.data()) {
            const int at = alive->selection_.indexOf(sent.record);
            if (at >= 0)
                alive->selection_[at] = sent.row;
        }
    } else {
        const QString text = tr("Failed update settings! Error - ") + deviceErrorText(code);
        // One device goes unnamed only while the panel still shows exactly that device.
        const UpdateParamsWidget* alive = widget.data();
        const bool shown = alive && alive->selection_.size() == 1 && alive->selection_.front() == sent.record;
        failures.append(total > 1 || !shown ? deviceName(*sent.record) + ": " + text : text);
    }
    next();
}

void UpdateParamsWidget::finishRun(const QStringList& failures) {
    failures_ = failures;
    emit updateFinished(failures_.isEmpty() ? 0 : 1);
}

void UpdateParamsWidget::showOutcome(const QStringList& failures) {
    if (failures.isEmpty())
        showResultBox(QMessageBox::Information, tr("Updated!"), tr("Successfully updated!"));
    else
        showResultBox(QMessageBox::Critical, tr("Failed!"), failures.join('\n'));
}

void UpdateParamsWidget::onUpdateFinished(long result) {
    setEnabled(true);
    showOutcome(result == 0 ? QStringList() : failures_);
}

void UpdateParamsWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        ui.retranslateUi(this);
        applyIpLabel();
    }
    QWidget::changeEvent(event);
}
