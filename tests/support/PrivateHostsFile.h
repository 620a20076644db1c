// Gives the test process a mount namespace of its own in which /etc/hosts is a
// file the test writes, so host-name lookups resolve names the test chose. The
// machine's file is never touched; the private view ends with the process.
//
//   OrlanTest::PrivateHostsFile hosts("192.0.2.7 cam.example camera\n");
//
// glibc drops IPv4 answers while no IPv4 address other than loopback is
// configured (AI_ADDRCONFIG), so lookups belong in a namespace with a veth
// address (NetworkLab), run there with NetNamespace::run.
#pragma once

#include <string>

namespace OrlanTest {

class PrivateHostsFile {
public:
    // Lines in hosts-file form; "localhost" is always present.
    explicit PrivateHostsFile(const std::string& lines);
    ~PrivateHostsFile();
    PrivateHostsFile(const PrivateHostsFile&) = delete;
    PrivateHostsFile& operator=(const PrivateHostsFile&) = delete;

private:
    std::string path_;
};

} // namespace OrlanTest
