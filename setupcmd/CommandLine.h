// Splitting a command line into a program's words by the Windows rules.
#pragma once

#include <string>
#include <vector>

namespace SetupCmd {

// Blanks and tabs separate words, double quotes group (and may open or close
// anywhere in a word); 2n backslashes before a quote give n backslashes and the
// quote groups, 2n+1 give n and a literal quote; other backslashes are
// literal. "" is an empty word; a quote left open runs to the end of the line.
std::vector<std::string> splitCommandLine(const std::string& line);

} // namespace SetupCmd
