#include "ReportLines.h"

#include <algorithm>

namespace SetupCmd {
namespace {

char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(char a, char b) {
    return foldAscii(a) == foldAscii(b);
}

} // namespace

std::size_t countLinesContaining(const std::string& lines, const std::string& needle) {
    std::size_t count = 0;
    auto lineStart = lines.begin();
    while (lineStart != lines.end()) {
        const auto lineEnd = std::find(lineStart, lines.end(), '\n');
        if (std::search(lineStart, lineEnd, needle.begin(), needle.end(), sameIgnoringCase) != lineEnd)
            ++count;
        lineStart = lineEnd == lines.end() ? lineEnd : lineEnd + 1;
    }
    return count;
}

} // namespace SetupCmd
