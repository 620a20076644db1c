// The program's log file: every line of the host logger appended to
// <data path>/Logs/larkspan.log, on whichever thread logs.
#pragma once

#include <QString>

// Appends one line; a missing "Logs" folder or an unwritable file drops it.
// Null texts are written as empty.
void writeLogLine(const QString& dataPath, unsigned int level, const char* file, unsigned int line,
                  const char* function, const char* text);
