// The installer package's custom actions and command runner: the only symbols
// libsetupcmd.so exports, by their undecorated names.
#pragma once

#include "MsiApi.h"

#define SETUPCMD_EXPORT __attribute__((visibility("default")))

extern "C" {

// Runs the command line as a program (SetupCmd::runCommandLine): 0 when it
// exited with 0, else 1.
SETUPCMD_EXPORT int invokeCmdCommand(const char* line);

// Set "OS_WINDOWS10" when a line of the OS version report contains "10.0".
// Always ERROR_SUCCESS, so the installation never stops here.
SETUPCMD_EXPORT UINT checkThe_OS_Version(MSIHANDLE install);

// Set "KB2999226_INSTALLED" when a line of the installed-updates report
// contains "KB2999226" (any case). Always ERROR_SUCCESS.
SETUPCMD_EXPORT UINT checkExist_KB2999226(MSIHANDLE install);
}
