// pathmere/gui/OperationDialogs.h
#pragma once
#include <string>
#include <QList>
#include "DeviceRecord.h"   // IpDeviceSearchResultExSP
namespace QRN8 { namespace Grabber_3_0 { class RepositoryWrapper; } }

// The first checked record (may be an empty pointer).
void runResetPasswordDialog(QRN8::Grabber_3_0::RepositoryWrapper& host, const IpDeviceSearchResultExSP& device);
// The whole checked list, in the table's displayed order.
void runUpgradeFirmwareDialog(QRN8::Grabber_3_0::RepositoryWrapper& host, const QList<IpDeviceSearchResultExSP>& devices);
void runUploadApplicationDialog(QRN8::Grabber_3_0::RepositoryWrapper& host, const QList<IpDeviceSearchResultExSP>& devices);
// The first checked record and the credentials as UTF-8 (stored login + SettingsFile::password, or the
// login dialog's values for this one snapshot; the window has already handled a cancelled login dialog).
void runSnapshotDialog(QRN8::Grabber_3_0::RepositoryWrapper& host, const IpDeviceSearchResultExSP& device,
                       const std::string& user, const std::string& password);
