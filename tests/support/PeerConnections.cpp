/*
 * Asks the kernel for its TCP sockets over netlink and counts them by port and state. A netlink
 * socket belongs to the namespace of the thread that opens it, so tcpSockets dumps another
 * process's namespace from a temporary thread that joins it first. The counting functions filter a
 * snapshot taken afresh on each call, and a failed dump surfaces as std::system_error.
 */
#include "PeerConnections.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace OrlanTest {

namespace {

// Closes the descriptor on every way out, including when fail throws; a negative one is left
// alone.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The kernel's socket dump of one family: cheaper than its text tables, which a test polls every few milliseconds.
void dumpFamily(int fd, unsigned char family, std::vector<TcpSocketEntry>& entries) {
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = family;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // One bit per TCP state; all set, so the dump filters none out and callers choose by state.
    message.request.idiag_states = ~0u;
    if (::send(fd, &message, sizeof message, 0) != static_cast<ssize_t>(sizeof message))
        fail("socket dump request");
    alignas(nlmsghdr) char buffer[32768];
    // A dump can span several datagrams, each holding several messages; only NLMSG_DONE marks its
    // end.
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("socket dump");
        }
        int left = static_cast<int>(got);
        for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_type == NLMSG_DONE)
                return;
            if (header->nlmsg_type == NLMSG_ERROR) {
                // The kernel sends the error negated, so -1 becomes errno 1 (EPERM) for fail to
                // report.
                errno = -static_cast<const nlmsgerr*>(NLMSG_DATA(header))->error;
                fail("socket dump");
            }
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            TcpSocketEntry entry;
            // Ports arrive in network byte order.
            entry.localPort = ntohs(socket->id.idiag_sport);
            entry.remotePort = ntohs(socket->id.idiag_dport);
            char state[8];
            // State 10 becomes "0A"; the counting functions compare this exact spelling, upper
            // case and zero-padded.
            std::snprintf(state, sizeof state, "%02X", static_cast<unsigned>(socket->idiag_state));
            entry.state = state;
            entries.push_back(entry);
        }
    }
}

std::vector<TcpSocketEntry> dumpTcp() {
    const Descriptor netlink{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
    if (netlink.fd < 0)
        fail("socket dump socket");
    std::vector<TcpSocketEntry> entries;
    // Both requests share one socket, which works because dumpFamily reads the first reply to its
    // end before the second is sent.
    dumpFamily(netlink.fd, AF_INET, entries);
    dumpFamily(netlink.fd, AF_INET6, entries);
    return entries;
}

} // namespace

std::vector<TcpSocketEntry> tcpSockets(pid_t process) {
    if (process == 0)
        return dumpTcp();
    // Another process's namespace: dumped from a thread that joins it, as a thread may on its own.
    const Descriptor space{::open(("/proc/" + std::to_string(process) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC)};
    if (space.fd < 0)
        return {}; // the process has ended: it holds no socket
    std::vector<TcpSocketEntry> entries;
    std::exception_ptr error;
    std::thread joined([&] {
        try {
            if (::setns(space.fd, CLONE_NEWNET) != 0)
                fail("joining the process's network namespace");
            entries = dumpTcp();
        } catch (...) {
            // An exception leaving a thread function would end the process, so it is carried over
            // and rethrown after the join.
            error = std::current_exception();
        }
    });
    joined.join();
    if (error)
        std::rethrow_exception(error);
    return entries;
}

std::size_t openConnections(pid_t process, unsigned short localPort) {
    // The kernel's state numbers (include/net/tcp_states.h): TIME_WAIT, CLOSE, LISTEN.
    std::size_t open = 0;
    // Each match adds 1: a listener "0A", an established "01" and a TIME_WAIT "06" on the port
    // count as 1.
    for (const TcpSocketEntry& entry : tcpSockets(process))
        open += entry.localPort == localPort && entry.state != "06" && entry.state != "07" && entry.state != "0A";
    return open;
}

std::size_t socketsTo(unsigned short port, const std::vector<std::string>& states) {
    std::size_t found = 0;
    // Matching the remote port leaves out a server's own ends in the same namespace, which have it
    // as local port.
    for (const TcpSocketEntry& entry : tcpSockets(0))
        found += entry.remotePort == port && std::find(states.begin(), states.end(), entry.state) != states.end();
    return found;
}

std::size_t openConnectionsTo(unsigned short port) {
    // States that follow this side's own close, such as "04" (FIN_WAIT1), do not count.
    return socketsTo(port, {"01", "02", "08"});
}

} // namespace OrlanTest
