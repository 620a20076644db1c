#include "PeerConnections.h"

#include <fstream>
#include <sstream>
#include <string>

namespace OrlanTest {

namespace {

// The kernel's state numbers (include/net/tcp_states.h).
const char* const TIME_WAIT = "06";
const char* const CLOSED = "07";
const char* const LISTEN = "0A";

std::size_t countIn(const std::string& path, unsigned short localPort) {
    std::ifstream table(path);
    std::string line;
    std::getline(table, line);
    std::size_t open = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const std::string::size_type colon = local.rfind(':');
        if (colon == std::string::npos || state == TIME_WAIT || state == CLOSED || state == LISTEN)
            continue;
        open += std::stoul(local.substr(colon + 1), nullptr, 16) == localPort;
    }
    return open;
}

} // namespace

std::size_t openConnections(pid_t process, unsigned short localPort) {
    const std::string root = process == 0 ? std::string("/proc/thread-self") : "/proc/" + std::to_string(process);
    return countIn(root + "/net/tcp", localPort) + countIn(root + "/net/tcp6", localPort);
}

} // namespace OrlanTest
