// Until the operation dialogs are built, their launchers open nothing.
#include "OperationDialogs.h"

void runResetPasswordDialog(QRN8::Grabber_3_0::RepositoryWrapper&, const IpDeviceSearchResultExSP&) {}

void runUpgradeFirmwareDialog(QRN8::Grabber_3_0::RepositoryWrapper&, const QList<IpDeviceSearchResultExSP>&) {}

void runUploadApplicationDialog(QRN8::Grabber_3_0::RepositoryWrapper&, const QList<IpDeviceSearchResultExSP>&) {}

void runSnapshotDialog(QRN8::Grabber_3_0::RepositoryWrapper&, const IpDeviceSearchResultExSP&, const std::string&,
                       const std::string&) {}
