// Counting the lines of a system report that mention a text, as
// "find /C /I" counts them.
#pragma once

#include <cstddef>
#include <string>

namespace SetupCmd {

// The number of lines (separated by '\n') that contain needle, comparing ASCII
// letters without regard to case.
std::size_t countLinesContaining(const std::string& lines, const std::string& needle);

} // namespace SetupCmd
