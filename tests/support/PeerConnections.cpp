#include "PeerConnections.h"

#include <fstream>
#include <sstream>
#include <string>

namespace OrlanTest {

namespace {

// The kernel's state codes of a socket this side still holds: SYN_SENT, ESTABLISHED, CLOSE_WAIT.
bool heldOpen(const std::string& state) {
    return state == "02" || state == "01" || state == "08";
}

std::size_t countIn(const char* table, unsigned short port) {
    std::ifstream lines(table);
    std::string line;
    std::getline(lines, line);
    std::size_t open = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const std::string::size_type colon = remote.rfind(':');
        if (colon == std::string::npos || !heldOpen(state))
            continue;
        open += std::stoul(remote.substr(colon + 1), nullptr, 16) == port;
    }
    return open;
}

} // namespace

std::size_t openConnectionsTo(unsigned short port) {
    return countIn("/proc/thread-self/net/tcp", port) + countIn("/proc/thread-self/net/tcp6", port);
}

} // namespace OrlanTest
