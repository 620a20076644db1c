// A TCP relay on a free port of 127.0.0.1 to a TLS server's port there: each connection's first record, the
// ClientHello, is read for the server name the client sent (SNI), then everything is copied both ways unchanged.
//
//   OrlanTest::ServerNameRelay relay(front.port());
//   client.connect("localhost", relay.port());
//   EXPECT_EQ(relay.names(), std::vector<std::string>{"localhost"});
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace OrlanTest {

// The host name of a ClientHello's server_name extension: nullopt while the first record is not whole, empty when
// the bytes are no ClientHello or it names no host.
std::optional<std::string> clientHelloServerName(const std::string& bytes);

class ServerNameRelay {
public:
    explicit ServerNameRelay(unsigned short target);
    ~ServerNameRelay();
    ServerNameRelay(const ServerNameRelay&) = delete;
    ServerNameRelay& operator=(const ServerNameRelay&) = delete;

    unsigned short port() const;
    // One entry per connection whose ClientHello came whole, in arrival order.
    std::vector<std::string> names() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace OrlanTest
