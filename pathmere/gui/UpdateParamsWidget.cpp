#include "UpdateParamsWidget.h"

#include <memory>

#include <QCheckBox>
#include <QEvent>
#include <QPointer>
#include <QToolTip>
#include <QValidator>

#include <boost/make_shared.hpp>

#include "Completion.h"
#include "DeviceTableModel.h"
#include "RepositoryWrapper.h"
#include "SettingsFile.h"
#include "Validators.h"

namespace {

// Network and broadcast addresses are ordinary hosts only in /31 and /32.
const int LAST_PREFIX_WITH_BROADCAST = 30;

bool isMulticast(quint32 address) {
    return (address >> 28) == 0xE;
}

// The prefix length of a contiguous mask, else -1.
int prefixOf(quint32 mask) {
    int prefix = 0;
    while (prefix < 32 && (mask & (quint32(1) << (31 - prefix))))
        ++prefix;
    return mask == ipv4Mask(static_cast<unsigned int>(prefix)) ? prefix : -1;
}

struct Subnet {
    quint32 network;
    quint32 mask;
    int prefix;

    bool contains(quint32 address) const { return (address & mask) == network; }
    // An address a device may take: inside, and not network or broadcast where those exist.
    bool usable(quint32 address) const {
        if (!contains(address))
            return false;
        if (prefix > LAST_PREFIX_WITH_BROADCAST)
            return true;
        return address != network && address != (network | ~mask);
    }
};

bool hasProtocol(const QList<IpDeviceSearchResultExSP>& records, int kind) {
    for (const IpDeviceSearchResultExSP& record : records)
        if (record)
            for (const QRN8::MMD::NetworkProtocol& protocol : record->protocols)
                if (protocol.type == kind)
                    return true;
    return false;
}

} // namespace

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
    connect(ui.sdkPortLineEdit, &QLineEdit::textEdited, this, [this] { sdkPort_.typed = true; });
    connect(ui.httpPortLineEdit, &QLineEdit::textEdited, this, [this] { httpPort_.typed = true; });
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
    sdkPort_ = PortField();
    httpPort_ = PortField();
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

bool UpdateParamsWidget::PortField::editedIn(const QLineEdit& field) const {
    return typed || field.text() != shown;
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
    httpPort_ = PortField{ui.httpPortLineEdit->text(), false};
    sdkPort_ = PortField{ui.sdkPortLineEdit->text(), false};
}

void UpdateParamsWidget::refuse(QLineEdit* field, const QString& text) {
    QToolTip::showText(field->mapToGlobal(QPoint(0, 0)), text, field);
}

void UpdateParamsWidget::on_updateButton_clicked() {
    if (selection_.isEmpty())
        return;

    // The strict reader: what the validator let through as "010" is ten, not eight.
    quint32 start = 0;
    if (!readIpv4(ui.ipLineEdit->text(), start) || start == 0 || start == 0xFFFFFFFFu || isMulticast(start)) {
        refuse(ui.ipLineEdit, tr("Invalid IP"));
        return;
    }
    quint32 mask = 0;
    const int prefix = readIpv4(ui.maskLineEdit->text(), mask) ? prefixOf(mask) : -1;
    if (prefix < 0) {
        refuse(ui.maskLineEdit, tr("Invalid Mask"));
        return;
    }
    const Subnet subnet{start & mask, mask, prefix};

    // Every present record uses one address, also one that gets none written.
    QList<quint32> used;
    bool enough = true;
    quint32 next = start;
    for (const IpDeviceSearchResultExSP& record : selection_) {
        if (!record)
            continue;
        if (!used.isEmpty() && next == 0) // wrapped past 255.255.255.255
            enough = false;
        enough = enough && next != 0xFFFFFFFFu && subnet.usable(next);
        used.append(next);
        ++next;
    }

    const QString gatewayText = ui.gatewayLineEdit->text();
    QString gateway;
    if (!gatewayText.isEmpty()) {
        quint32 value = 0;
        if (!readIpv4(gatewayText, value) || !subnet.usable(value) || used.contains(value)) {
            refuse(ui.gatewayLineEdit, tr("Invalid Gateway"));
            return;
        }
        // As read: a device must not take "010" for octal.
        gateway = ipv4Text(value);
    }
    // A port field the user left alone keeps every device's own port; an edited one is written to every record
    // with an entry of its kind, and checked there.
    const bool sdkEdited = sdkPort_.editedIn(*ui.sdkPortLineEdit);
    const bool httpEdited = httpPort_.editedIn(*ui.httpPortLineEdit);
    const struct {
        QLineEdit* field;
        int kind;
        bool edited;
    } ports[] = {{ui.sdkPortLineEdit, PROTOCOL_SDK, sdkEdited}, {ui.httpPortLineEdit, PROTOCOL_HTTP, httpEdited}};
    for (const auto& port : ports) {
        const int value = port.field->text().toInt();
        if (port.edited && hasProtocol(selection_, port.kind) && (value < 1 || value > 65535)) {
            refuse(port.field, tr("Invalid Port"));
            return;
        }
    }
    if (!enough) {
        refuse(ui.ipLineEdit, tr("Not enough addresses in the subnet"));
        return;
    }

    // Copies carry the new values: the table's records stay as the devices
    // reported them until the devices accept. A DHCP box the user left alone
    // keeps each device's own mode, as a port field does.
    const bool dhcpEdited = dhcpClicked_ || ui.dhcpCheckBox->checkState() != dhcpShown_;
    const int dhcp = ui.dhcpCheckBox->checkState() == Qt::Checked ? 1 : 0;
    const std::string gatewayValue = gateway.toStdString();
    const unsigned short httpPort = static_cast<unsigned short>(ui.httpPortLineEdit->text().toUInt());
    const unsigned short sdkPort = static_cast<unsigned short>(ui.sdkPortLineEdit->text().toUInt());
    auto writePorts = [&](QRN8::MMD::IpDeviceSearchResultEx& target) {
        for (QRN8::MMD::NetworkProtocol& protocol : target.protocols) {
            if (protocol.type == PROTOCOL_HTTP && httpEdited)
                protocol.port = httpPort;
            else if (protocol.type == PROTOCOL_SDK && sdkEdited)
                protocol.port = sdkPort;
        }
    };
    auto run = std::make_shared<Run>();
    int index = 0;
    for (const IpDeviceSearchResultExSP& record : selection_) {
        if (!record)
            continue;
        auto copy = boost::make_shared<QRN8::MMD::IpDeviceSearchResultEx>(*record);
        if (dhcpEdited)
            copy->dhcpMode = dhcp;
        copy->gateway = gatewayValue;
        if (!copy->addresses.empty()) {
            copy->addresses.front().address = ipv4Text(used[index]).toStdString();
            copy->addresses.front().prefixLength = static_cast<unsigned short>(prefix);
        }
        writePorts(*copy);
        // With DHCP on the device takes its address from the network, not from the greyed fields: the row keeps
        // the address and gateway it reported until the next search says otherwise.
        IpDeviceSearchResultExSP row = copy;
        if (copy->dhcpMode == 1) {
            row = boost::make_shared<QRN8::MMD::IpDeviceSearchResultEx>(*record);
            row->dhcpMode = 1;
            writePorts(*row);
        }
        ++index;
        run->pending.append({record, row, copy});
    }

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
        failures.append(total > 1 ? deviceName(*sent.record) + ": " + text : text);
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
