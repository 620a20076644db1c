// Running an installer's command line as a program, without an interpreter.
#pragma once

namespace SetupCmd {

// Splits the line into words (splitCommandLine), starts the first word as a
// program found by PATH with the words as its arguments and the caller's
// environment, and waits for it. No shell stands in between: "|", "&", ";",
// ">", "%VAR%" and "$(...)" reach the program as plain characters; a line
// that needs an interpreter names it ("sh -c ..."). 0 when the program exited
// with 0; 1 for any other exit code, death by a signal, a program that could
// not be started, and a null or blank line (nothing is run).
int runCommandLine(const char* line);

} // namespace SetupCmd
