// The operation dialogs the main window launches. Each runs its dialog
// modally, without parent, until it closes; the requests go to the given host.
#pragma once

#include <string>

#include <QList>

#include "DeviceRecord.h"

namespace QRN8 {
namespace Grabber_3_0 {
class RepositoryWrapper;
} // namespace Grabber_3_0
} // namespace QRN8

// The first checked record (empty when its row held none).
void runResetPasswordDialog(QRN8::Grabber_3_0::RepositoryWrapper& host, const IpDeviceSearchResultExSP& device);
// The checked records in the table's order.
void runUpgradeFirmwareDialog(QRN8::Grabber_3_0::RepositoryWrapper& host,
                              const QList<IpDeviceSearchResultExSP>& devices);
void runUploadApplicationDialog(QRN8::Grabber_3_0::RepositoryWrapper& host,
                                const QList<IpDeviceSearchResultExSP>& devices);
// The first checked record and the login to take the snapshot with, in UTF-8.
void runSnapshotDialog(QRN8::Grabber_3_0::RepositoryWrapper& host, const IpDeviceSearchResultExSP& device,
                       const std::string& user, const std::string& password);
