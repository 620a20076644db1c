// The two system reports the installer actions read, as seams in place of the
// wmic tool: what "wmic os get Version /VALUE" and "wmic qfe" print.
//
// On Linux each report is a text file in the folder named by
// $ORLAN_SYSINFO_DIR: "os-version.txt" (lines such as "Version=10.0.19045")
// and "installed-updates.txt" (one line per installed update, such as wmic's
// "... KB2999226 ..."). An unset or empty variable, a missing file or one that
// is no regular readable file is a query that could not run.
#pragma once

#include <string>

namespace OrlanSysinfo {

const char* const DIR_VARIABLE = "ORLAN_SYSINFO_DIR";
const char* const OS_VERSION_FILE = "os-version.txt";
const char* const INSTALLED_UPDATES_FILE = "installed-updates.txt";

// The report's text in lines; false (and lines empty) when the query cannot run.
bool osVersionReport(std::string& lines);
bool installedUpdatesReport(std::string& lines);

} // namespace OrlanSysinfo
