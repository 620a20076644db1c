#include "PeerConnections.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace OrlanTest {

namespace {

unsigned short portOf(const std::string& address) {
    const std::string::size_type colon = address.rfind(':');
    return colon == std::string::npos ? 0
                                      : static_cast<unsigned short>(std::stoul(address.substr(colon + 1), nullptr, 16));
}

void readTable(const std::string& path, std::vector<TcpSocketEntry>& entries) {
    std::ifstream table(path);
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote;
        TcpSocketEntry entry;
        fields >> slot >> local >> remote >> entry.state;
        entry.localPort = portOf(local);
        entry.remotePort = portOf(remote);
        entries.push_back(entry);
    }
}

} // namespace

std::vector<TcpSocketEntry> tcpSockets(pid_t process) {
    const std::string root = process == 0 ? std::string("/proc/thread-self") : "/proc/" + std::to_string(process);
    std::vector<TcpSocketEntry> entries;
    readTable(root + "/net/tcp", entries);
    readTable(root + "/net/tcp6", entries);
    return entries;
}

std::size_t openConnections(pid_t process, unsigned short localPort) {
    // The kernel's state numbers (include/net/tcp_states.h): TIME_WAIT, CLOSE, LISTEN.
    std::size_t open = 0;
    for (const TcpSocketEntry& entry : tcpSockets(process))
        open += entry.localPort == localPort && entry.state != "06" && entry.state != "07" && entry.state != "0A";
    return open;
}

std::size_t socketsTo(unsigned short port, const std::vector<std::string>& states) {
    std::size_t found = 0;
    for (const TcpSocketEntry& entry : tcpSockets(0))
        found += entry.remotePort == port && std::find(states.begin(), states.end(), entry.state) != states.end();
    return found;
}

std::size_t openConnectionsTo(unsigned short port) {
    return socketsTo(port, {"01", "02", "08"});
}

} // namespace OrlanTest
