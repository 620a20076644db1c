// Linux socket details the discovery sockets share. The searches were laid out
// for a socket layer that delivers group and broadcast traffic to sockets bound
// to a unicast address and reports an oversized datagram as an error; here a
// socket bound to a unicast address hears neither, and an oversized datagram is
// cut short silently unless asked for with MSG_TRUNC.
#pragma once

#include <cstddef>
#include <string>

#include <boost/asio/ip/udp.hpp>

namespace QRN8 {
namespace Utility {
namespace Discovery {

// Receive flags that make the byte count the datagram's real length, so a
// count above the buffer size tells that the datagram did not fit.
int truncationFlags();

// Hear only the groups this socket joined itself, on the interfaces it joined
// them on (Linux otherwise delivers every group any socket joined).
void receiveOwnMembershipsOnly(boost::asio::ip::udp::socket& socket);

// Ask for the arrival interface with every datagram.
void enablePacketInfo(boost::asio::ip::udp::socket& socket, boost::system::error_code& error);

// The index of the interface that holds a local IPv4 address; 0 when none does.
unsigned interfaceIndexOf(const boost::asio::ip::address_v4& address);

// One non-blocking receive that also reports the arrival interface (0 when the
// system gave none) and the datagram's full length (may exceed the buffer).
std::size_t receiveWithInterface(boost::asio::ip::udp::socket& socket, void* data, std::size_t size,
                                 boost::asio::ip::udp::endpoint& sender, unsigned& interfaceIndex,
                                 boost::system::error_code& error);

} // namespace Discovery
} // namespace Utility
} // namespace QRN8
