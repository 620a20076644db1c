#include "TcpConnectionCount.h"

#include <fstream>
#include <sstream>
#include <string>

namespace OrlanTest {

namespace {

const char* const ESTABLISHED = "01";

std::size_t establishedIn(const char* table, unsigned short port) {
    std::ifstream lines(table);
    std::string line;
    std::getline(lines, line);
    std::size_t open = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const std::string::size_type colon = local.rfind(':');
        if (colon == std::string::npos || state != ESTABLISHED)
            continue;
        open += std::stoul(local.substr(colon + 1), nullptr, 16) == port;
    }
    return open;
}

} // namespace

std::size_t establishedAt(unsigned short port) {
    return establishedIn("/proc/thread-self/net/tcp", port) + establishedIn("/proc/thread-self/net/tcp6", port);
}

} // namespace OrlanTest
