#include "CommandLine.h"

#include <cstddef>

namespace SetupCmd {

std::vector<std::string> splitCommandLine(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    std::size_t at = 0;
    while (at < line.size()) {
        const char c = line[at];
        if (c == '\\') {
            std::size_t run = 0;
            while (at + run < line.size() && line[at + run] == '\\')
                ++run;
            const bool beforeQuote = at + run < line.size() && line[at + run] == '"';
            word.append(beforeQuote ? run / 2 : run, '\\');
            at += run;
            if (beforeQuote && run % 2 == 1) {
                word += '"';
                ++at;
            }
            inWord = true;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
            ++at;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
            ++at;
        } else {
            word += c;
            inWord = true;
            ++at;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

} // namespace SetupCmd
