#include "TcpConnectionCount.h"

#include <fstream>
#include <sstream>
#include <string>

namespace OrlanTest {

namespace {

// /proc/thread-self/net/tcp{,6}: "sl local rem st ...", addresses as hex "ADDR:PORT".
std::size_t socketsIn(const char* table, const std::string& state, unsigned short port, bool remote) {
    std::ifstream lines(table);
    std::string line;
    std::getline(lines, line);
    std::size_t found = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, peer, current;
        fields >> slot >> local >> peer >> current;
        const std::string& address = remote ? peer : local;
        const std::string::size_type colon = address.rfind(':');
        if (colon == std::string::npos || current != state)
            continue;
        found += std::stoul(address.substr(colon + 1), nullptr, 16) == port;
    }
    return found;
}

} // namespace

std::size_t tcpSockets(const char* state, unsigned short port, bool remote) {
    return socketsIn("/proc/thread-self/net/tcp", state, port, remote) +
           socketsIn("/proc/thread-self/net/tcp6", state, port, remote);
}

} // namespace OrlanTest
