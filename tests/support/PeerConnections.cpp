#include "PeerConnections.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace OrlanTest {

namespace {

std::size_t countIn(const char* table, unsigned short port, const std::vector<std::string>& states) {
    std::ifstream lines(table);
    std::string line;
    std::getline(lines, line);
    std::size_t found = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const std::string::size_type colon = remote.rfind(':');
        if (colon == std::string::npos || std::find(states.begin(), states.end(), state) == states.end())
            continue;
        found += std::stoul(remote.substr(colon + 1), nullptr, 16) == port;
    }
    return found;
}

} // namespace

std::size_t socketsTo(unsigned short port, const std::vector<std::string>& states) {
    return countIn("/proc/thread-self/net/tcp", port, states) + countIn("/proc/thread-self/net/tcp6", port, states);
}

std::size_t openConnectionsTo(unsigned short port) {
    return socketsTo(port, {"01", "02", "08"});
}

} // namespace OrlanTest
