#include "SshPeer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "WaitUntil.h"

namespace OrlanTest {

namespace {

const char* const SSHD = "/usr/sbin/sshd";

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

SshPeer::SshPeer(const NetNamespace& ns, const std::string& address, const HttpUser& camera, const std::string& hostKey)
    : folder_("sshd"), camera_("ssh-camera") {
    if (::access(SSHD, X_OK) != 0)
        throw std::runtime_error(
            std::string(SSHD) +
            " is missing: install the Debian package openssh-server (scripts/install-deps.sh --test)");
    if (::geteuid() != 0)
        throw std::runtime_error("sshd's privilege separation needs real root: run the test as root, as .ci/run does");
    if (hostKey.empty()) {
        checkCommand({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", hostKeyFile()});
    } else {
        folder_.write("host_key", readFile(hostKey), 0600);
    }
    const std::string hash = trimmed(checkCommand({"openssl", "passwd", "-6", camera.password}));
    folder_.write("passwd", readFile("/etc/passwd") + camera.name + ":x:" + std::to_string(CAMERA_UID) + ":" +
                                std::to_string(CAMERA_UID) + "::/mnt:/bin/sh\n");
    folder_.write("shadow", readFile("/etc/shadow") + camera.name + ":" + hash + ":19000:0:99999:7:::\n", 0600);
    camera_.write(".ssh/authorized_keys", "", 0600);
    // The camera user owns its home, as on the camera; the upload makes resource/plugin below it.
    for (const std::string& path : {camera_.path(), camera_.file(".ssh"), camera_.file(".ssh/authorized_keys")})
        if (::chown(path.c_str(), CAMERA_UID, CAMERA_UID) != 0)
            throw std::runtime_error("cannot hand " + path + " to the camera user");
    ::chmod(camera_.path().c_str(), 0755);
    folder_.write("sshd_config", "Port 22\n"
                                 "ListenAddress " +
                                     address +
                                     "\n"
                                     "HostKey " +
                                     hostKeyFile() +
                                     "\n"
                                     "PidFile none\n"
                                     "UsePAM no\n"
                                     "PasswordAuthentication yes\n"
                                     "KbdInteractiveAuthentication no\n"
                                     "PubkeyAuthentication yes\n"
                                     "PermitRootLogin no\n"
                                     "AuthorizedKeysFile /mnt/.ssh/authorized_keys\n"
                                     "StrictModes no\n"
                                     "Subsystem sftp internal-sftp\n"
                                     "LogLevel VERBOSE\n");
    const std::string script = "set -e; mount --bind '" + folder_.file("passwd") + "' /etc/passwd; mount --bind '" +
                               folder_.file("shadow") + "' /etc/shadow; mount --bind '" + camera_.path() +
                               "' /mnt; mount -t tmpfs tmpfs /run; mkdir -m 755 /run/sshd; exec " + SSHD +
                               " -D -e -f '" + folder_.file("sshd_config") + "'";
    std::vector<std::string> argv = ns.execPrefix();
    for (const char* word : {"unshare", "--mount", "--propagation", "private", "--", "sh", "-c"})
        argv.push_back(word);
    argv.push_back(script);
    process_ = std::make_unique<PeerProcess>(argv, "util-linux", folder_.file("sshd.log"));
    const bool listening = ns.run([&address, this] {
        return waitUntil(
            [&address, this] {
                if (!process_->running())
                    return true;
                boost::asio::io_context io;
                boost::asio::ip::tcp::socket socket(io);
                boost::system::error_code error;
                socket.connect({boost::asio::ip::make_address(address), 22}, error);
                return !error;
            },
            std::chrono::seconds(10));
    });
    if (!listening || !process_->running())
        throw std::runtime_error("sshd did not start: " + log());
}

SshPeer::~SshPeer() {
    if (process_)
        process_->stop();
}

void SshPeer::authorizeKey(const std::string& publicKey) {
    std::ofstream out(camera_.file(".ssh/authorized_keys"), std::ios::app);
    out << trimmed(publicKey) << "\n";
}

std::string SshPeer::log() const {
    return readFile(folder_.file("sshd.log"));
}

} // namespace OrlanTest
