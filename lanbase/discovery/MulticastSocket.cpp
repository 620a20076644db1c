#include "MulticastSocket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace QRN8 {
namespace Utility {
namespace Discovery {

int truncationFlags() {
    return MSG_TRUNC;
}

void receiveOwnMembershipsOnly(boost::asio::ip::udp::socket& socket) {
    int off = 0;
    // Best effort: an older kernel without the option hears a little more.
    ::setsockopt(socket.native_handle(), IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off);
}

void enablePacketInfo(boost::asio::ip::udp::socket& socket, boost::system::error_code& error) {
    int on = 1;
    if (::setsockopt(socket.native_handle(), IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0)
        error.assign(errno, boost::system::system_category());
    else
        error.clear();
}

unsigned interfaceIndexOf(const boost::asio::ip::address_v4& address) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return 0;
    unsigned index = 0;
    const std::uint32_t wanted = htonl(address.to_uint());
    for (ifaddrs* item = list; item != nullptr && index == 0; item = item->ifa_next) {
        if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET)
            continue;
        if (reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr == wanted)
            index = ::if_nametoindex(item->ifa_name);
    }
    ::freeifaddrs(list);
    return index;
}

std::size_t receiveWithInterface(boost::asio::ip::udp::socket& socket, void* data, std::size_t size,
                                 boost::asio::ip::udp::endpoint& sender, unsigned& interfaceIndex,
                                 boost::system::error_code& error) {
    iovec part{data, size};
    sockaddr_in from{};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = ::recvmsg(socket.native_handle(), &message, MSG_DONTWAIT | MSG_TRUNC);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        error.assign(errno, boost::system::system_category());
        return 0;
    }
    error.clear();
    interfaceIndex = 0;
    for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr; item = CMSG_NXTHDR(&message, item)) {
        if (item->cmsg_level == IPPROTO_IP && item->cmsg_type == IP_PKTINFO) {
            in_pktinfo info;
            std::memcpy(&info, CMSG_DATA(item), sizeof info);
            interfaceIndex = static_cast<unsigned>(info.ipi_ifindex);
        }
    }
    sender =
        boost::asio::ip::udp::endpoint(boost::asio::ip::address_v4(ntohl(from.sin_addr.s_addr)), ntohs(from.sin_port));
    return static_cast<std::size_t>(got);
}

} // namespace Discovery
} // namespace Utility
} // namespace QRN8
