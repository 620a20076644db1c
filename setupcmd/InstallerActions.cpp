#include "InstallerActions.h"

#include <string>

#include "CommandRunner.h"
#include "ReportLines.h"
#include "SystemReports.h"

namespace {

// The package tests for the properties' presence only.
const WCHAR* const FOUND_VALUE = L"any value";

// A query that cannot run leaves the property unset: an unknown answer is not
// a found one. Properties are only ever set, and the setter's result does not
// change the action's.
void setWhenReported(MSIHANDLE install, bool (*query)(std::string&), const char* needle, const WCHAR* property) {
    std::string lines;
    if (query(lines) && SetupCmd::countLinesContaining(lines, needle) > 0)
        MsiSetPropertyW(install, property, FOUND_VALUE);
}

} // namespace

// No exception may cross into the installer; a failed check is one that found
// nothing.
int invokeCmdCommand(const char* line) {
    try {
        return SetupCmd::runCommandLine(line);
    } catch (...) {
        return 1;
    }
}

UINT checkThe_OS_Version(MSIHANDLE install) {
    try {
        setWhenReported(install, OrlanSysinfo::osVersionReport, "10.0", L"OS_WINDOWS10");
    } catch (...) {
    }
    return ERROR_SUCCESS;
}

UINT checkExist_KB2999226(MSIHANDLE install) {
    try {
        setWhenReported(install, OrlanSysinfo::installedUpdatesReport, "KB2999226", L"KB2999226_INSTALLED");
    } catch (...) {
    }
    return ERROR_SUCCESS;
}
