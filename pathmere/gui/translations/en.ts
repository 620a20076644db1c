<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>ActivateDeviceWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Activate the device</source>
        <translation>Activate the device</translation>
    </message>
    <message>
        <source>The device is not activated!</source>
        <translation>The device is not activated!</translation>
    </message>
    <message>
        <source>Security Verification</source>
        <translation>Security Verification</translation>
    </message>
    <message>
        <source>User:</source>
        <translation>User:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Confirm password:</source>
        <translation>Confirm password:</translation>
    </message>
    <message>
        <source>Activate</source>
        <translation>Activate</translation>
    </message>
    <message>
        <source>Failed!</source>
        <translation>Failed!</translation>
    </message>
    <message>
        <source>1 checked device is already activated and is skipped.</source>
        <translation>1 checked device is already activated and is skipped.</translation>
    </message>
    <message>
        <source>%1 checked devices are already activated and are skipped.</source>
        <translation>%1 checked devices are already activated and are skipped.</translation>
    </message>
    <message>
        <source>%1 of %2 devices activated.</source>
        <translation>%1 of %2 devices activated.</translation>
    </message>
    <message>
        <source>Failed to activate the device! Error - </source>
        <translation>Failed to activate the device! Error - </translation>
    </message>
    <message>
        <source>Activated!</source>
        <translation>Activated!</translation>
    </message>
    <message>
        <source>Successfully activated!</source>
        <translation>Successfully activated!</translation>
    </message>
</context>
<context>
    <name>DeviceTableModel</name>
    <message>
        <source>Active</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>Inactive</source>
        <translation>Inactive</translation>
    </message>
    <message>
        <source>On</source>
        <translation>On</translation>
    </message>
    <message>
        <source>OFF</source>
        <translation>OFF</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Brand</source>
        <translation>Brand</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>Mask</source>
        <translation>Mask</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>HTTP Port</source>
        <translation>HTTP Port</translation>
    </message>
    <message>
        <source>SDK Port</source>
        <translation>SDK Port</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Serial Number</translation>
    </message>
    <message>
        <source>MAC</source>
        <translation>MAC</translation>
    </message>
</context>
<context>
    <name>FilterWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Type to filter</source>
        <translation>Type to filter</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
</context>
<context>
    <name>Larkspan</name>
    <message>
        <source>Norvane Pathmere</source>
        <translation>Norvane Pathmere</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation>toolBar</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Russian</source>
        <translation>Russian</translation>
    </message>
    <message>
        <source>Home page</source>
        <translation>Home page</translation>
    </message>
    <message>
        <source>Upgrade Firmware</source>
        <translation>Upgrade Firmware</translation>
    </message>
    <message>
        <source>Upload application</source>
        <translation>Upload application</translation>
    </message>
    <message>
        <source>Snapshot</source>
        <translation>Snapshot</translation>
    </message>
    <message>
        <source>Make snapshot</source>
        <translation>Make snapshot</translation>
    </message>
    <message>
        <source>Reset Password</source>
        <translation>Reset Password</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menu</translation>
    </message>
    <message>
        <source>logo</source>
        <translation>logo</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>Login</translation>
    </message>
    <message>
        <source>Logout</source>
        <translation>Logout</translation>
    </message>
    <message>
        <source>Export to CSV file </source>
        <translation>Export to CSV file </translation>
    </message>
    <message>
        <source>export</source>
        <translation>export</translation>
    </message>
    <message>
        <source>Failed!</source>
        <translation>Failed!</translation>
    </message>
    <message>
        <source>Could not write %1: %2</source>
        <translation>Could not write %1: %2</translation>
    </message>
    <message>
        <source> devices</source>
        <translation> devices</translation>
    </message>
    <message>
        <source>The device reports no valid address!</source>
        <translation>The device reports no valid address!</translation>
    </message>
    <message>
        <source>Version </source>
        <translation>Version </translation>
    </message>
</context>
<context>
    <name>PasswordRule</name>
    <message>
        <source>The password cannot be empty!</source>
        <translation>The password cannot be empty!</translation>
    </message>
    <message>
        <source>Password mismatch!</source>
        <translation>Password mismatch!</translation>
    </message>
    <message>
        <source>Password should contain 8 or more characters with at least two of lowercase, uppercase and numbers!</source>
        <translation>Password should contain 8 or more characters with at least two of lowercase, uppercase and numbers!</translation>
    </message>
</context>
<context>
    <name>ResetPasswordDialog</name>
    <message>
        <source>Select directory</source>
        <translation>Select directory</translation>
    </message>
    <message>
        <source>Failed!</source>
        <translation>Failed!</translation>
    </message>
    <message>
        <source>Failed to export device key ! Error - </source>
        <translation>Failed to export device key ! Error - </translation>
    </message>
    <message>
        <source>Failed to write the key request file!</source>
        <translation>Failed to write the key request file!</translation>
    </message>
    <message>
        <source>Finished.</source>
        <translation>Finished.</translation>
    </message>
    <message>
        <source>The file exported.</source>
        <translation>The file exported.</translation>
    </message>
    <message>
        <source>Select key file</source>
        <translation>Select key file</translation>
    </message>
    <message>
        <source>The key file does not exists!</source>
        <translation>The key file does not exists!</translation>
    </message>
    <message>
        <source>Finished!</source>
        <translation>Finished!</translation>
    </message>
    <message>
        <source>Successfully reset!</source>
        <translation>Successfully reset!</translation>
    </message>
    <message>
        <source>Failed to reset device password! Error - </source>
        <translation>Failed to reset device password! Error - </translation>
    </message>
</context>
<context>
    <name>SnapshotDialog</name>
    <message>
        <source>Save snapshot to file </source>
        <translation>Save snapshot to file </translation>
    </message>
    <message>
        <source>Failed!</source>
        <translation>Failed!</translation>
    </message>
    <message>
        <source>Failed to save the snapshot!</source>
        <translation>Failed to save the snapshot!</translation>
    </message>
</context>
<context>
    <name>UpdateParamsWidget</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Update network params</source>
        <translation>Update network params</translation>
    </message>
    <message>
        <source>DHCP</source>
        <translation>DHCP</translation>
    </message>
    <message>
        <source>IP Address:</source>
        <translation>IP Address:</translation>
    </message>
    <message>
        <source>Mask:</source>
        <translation>Mask:</translation>
    </message>
    <message>
        <source>Gateway:</source>
        <translation>Gateway:</translation>
    </message>
    <message>
        <source>SDK Port:</source>
        <translation>SDK Port:</translation>
    </message>
    <message>
        <source>HTTP Port:</source>
        <translation>HTTP Port:</translation>
    </message>
    <message>
        <source>Security Verification</source>
        <translation>Security Verification</translation>
    </message>
    <message>
        <source>User:</source>
        <translation>User:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>Start IP Address</source>
        <translation>Start IP Address</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP Address</translation>
    </message>
    <message>
        <source>Invalid IP</source>
        <translation>Invalid IP</translation>
    </message>
    <message>
        <source>Invalid Mask</source>
        <translation>Invalid Mask</translation>
    </message>
    <message>
        <source>Invalid Gateway</source>
        <translation>Invalid Gateway</translation>
    </message>
    <message>
        <source>Invalid Port</source>
        <translation>Invalid Port</translation>
    </message>
    <message>
        <source>Updated!</source>
        <translation>Updated!</translation>
    </message>
    <message>
        <source>Successfully updated!</source>
        <translation>Successfully updated!</translation>
    </message>
    <message>
        <source>Failed!</source>
        <translation>Failed!</translation>
    </message>
    <message>
        <source>Failed update settings! Error - </source>
        <translation>Failed update settings! Error - </translation>
    </message>
    <message>
        <source>%1 of %2 devices updated.</source>
        <translation>%1 of %2 devices updated.</translation>
    </message>
    <message>
        <source>%1 would take %2, the address of %3</source>
        <translation>%1 would take %2, the address of %3</translation>
    </message>
    <message>
        <source>%1 would be at %2: not enough addresses in the subnet</source>
        <translation>%1 would be at %2: not enough addresses in the subnet</translation>
    </message>
    <message>
        <source>%1 would be at %2, which is no IPv4 host address</source>
        <translation>%1 would be at %2, which is no IPv4 host address</translation>
    </message>
    <message>
        <source>%1 would be at %2, the network address of its subnet</source>
        <translation>%1 would be at %2, the network address of its subnet</translation>
    </message>
    <message>
        <source>%1 would be at %2, the broadcast address of its subnet</source>
        <translation>%1 would be at %2, the broadcast address of its subnet</translation>
    </message>
    <message>
        <source>%1 would have the gateway %2, which is no host address of its subnet %3</source>
        <translation>%1 would have the gateway %2, which is no host address of its subnet %3</translation>
    </message>
    <message>
        <source>%1 would have the gateway %2, where %3 would be</source>
        <translation>%1 would have the gateway %2, where %3 would be</translation>
    </message>
</context>
<context>
    <name>UpgradeDialog</name>
    <message>
        <source>Upgrade Firmware</source>
        <translation>Upgrade Firmware</translation>
    </message>
    <message>
        <source>Select a file</source>
        <translation>Select a file</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>User:</source>
        <translation>User:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Upgrade</source>
        <translation>Upgrade</translation>
    </message>
</context>
<context>
    <name>UpgradeFirmwareDialog</name>
    <message>
        <source>Select firmware image</source>
        <translation>Select firmware image</translation>
    </message>
    <message>
        <source>Failed!</source>
        <translation>Failed!</translation>
    </message>
    <message>
        <source>The firmware image does not exists!</source>
        <translation>The firmware image does not exists!</translation>
    </message>
    <message>
        <source>Updated!</source>
        <translation>Updated!</translation>
    </message>
    <message>
        <source>Successfully updated!</source>
        <translation>Successfully updated!</translation>
    </message>
    <message>
        <source>Failed to upgrade device firmware! Error - </source>
        <translation>Failed to upgrade device firmware! Error - </translation>
    </message>
    <message>
        <source>%1 of %2 devices upgraded.</source>
        <translation>%1 of %2 devices upgraded.</translation>
    </message>
</context>
<context>
    <name>UploadApplicationDialog</name>
    <message>
        <source>Uppload application</source>
        <translation>Uppload application</translation>
    </message>
    <message>
        <source>Select SSH auth method:</source>
        <translation>Select SSH auth method:</translation>
    </message>
    <message>
        <source>SSH password</source>
        <translation>SSH password</translation>
    </message>
    <message>
        <source>SSH key</source>
        <translation>SSH key</translation>
    </message>
    <message>
        <source>SSH key path</source>
        <translation>SSH key path</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>SSH key passphrase</source>
        <translation>SSH key passphrase</translation>
    </message>
    <message>
        <source>No SSH auth</source>
        <translation>No SSH auth</translation>
    </message>
    <message>
        <source>User</source>
        <translation>User</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Upload file</source>
        <translation>Upload file</translation>
    </message>
    <message>
        <source>Upload folder</source>
        <translation>Upload folder</translation>
    </message>
    <message>
        <source>Select SSH key</source>
        <translation>Select SSH key</translation>
    </message>
    <message>
        <source>Select application</source>
        <translation>Select application</translation>
    </message>
    <message>
        <source>Failed!</source>
        <translation>Failed!</translation>
    </message>
    <message>
        <source>Application file does not exists!</source>
        <translation>Application file does not exists!</translation>
    </message>
    <message>
        <source>Select folder with application files</source>
        <translation>Select folder with application files</translation>
    </message>
    <message>
        <source>Application folder does not exists!</source>
        <translation>Application folder does not exists!</translation>
    </message>
    <message>
        <source>Uploaded!</source>
        <translation>Uploaded!</translation>
    </message>
    <message>
        <source>Application uploaded successfully!</source>
        <translation>Application uploaded successfully!</translation>
    </message>
    <message>
        <source>Failed to upload application! Error - </source>
        <translation>Failed to upload application! Error - </translation>
    </message>
</context>
<context>
    <name>aboutDialog</name>
    <message>
        <source>About Norvane Pathmere</source>
        <translation>About Norvane Pathmere</translation>
    </message>
    <message>
        <source>Norvane Pathmere</source>
        <translation>Norvane Pathmere</translation>
    </message>
    <message>
        <source>Version 1.0.0</source>
        <translation>Version 1.0.0</translation>
    </message>
    <message>
        <source>© Norvane. Made by Norvane for its devices.</source>
        <translation>© Norvane. Made by Norvane for its devices.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>loginDialog</name>
    <message>
        <source>Enter user name and password</source>
        <translation>Enter user name and password</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
</context>
<context>
    <name>resetDialog</name>
    <message>
        <source>Reset Password</source>
        <translation>Reset Password</translation>
    </message>
    <message>
        <source>Step1: Click Export to download the key request file (XML file). Send the XML file to our technical engineers.</source>
        <translation>Step1: Click Export to download the key request file (XML file). Send the XML file to our technical engineers.</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Step 2: Import the key file received from the technical engineer to reset the password for the device.</source>
        <translation>Step 2: Import the key file received from the technical engineer to reset the password for the device.</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>New password:</source>
        <translation>New password:</translation>
    </message>
    <message>
        <source>Confirm password:</source>
        <translation>Confirm password:</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
</context>
<context>
    <name>snapshotDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
</context>
</TS>
