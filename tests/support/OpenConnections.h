// The TCP connections a peer listening on a port of this network namespace still holds open, read from the
// kernel's socket tables of the namespace: a client that ended its session has none left there.
#pragma once

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

namespace OrlanTest {

// Connections in any state but LISTEN and TIME_WAIT (those the server side has not closed) whose local port is port.
inline std::size_t openConnectionsAt(unsigned short port) {
    std::size_t open = 0;
    for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const std::size_t colon = local.rfind(':');
            if (colon == std::string::npos || state == "0A" || state == "06")
                continue;
            if (std::stoul(local.substr(colon + 1), nullptr, 16) == port)
                ++open;
        }
    }
    return open;
}

} // namespace OrlanTest
