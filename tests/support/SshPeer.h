// OpenSSH's sshd as the camera's SSH server (Debian's openssh-server), for the uploader's tests:
//
//   OrlanTest::SshPeer ssh(cameraNamespace, "192.0.2.2", {"camera", "secret"});
//   ssh.authorizeKey(publicKeyText);
//   ... upload to 192.0.2.2 port 22 ...
//   ssh.cameraFolder().file("resource/plugin/app.bin")   // what arrived under the camera's /mnt
//
// It runs "sshd -D -e -f" on the address, port 22, with a host key that ssh-keygen makes at start and
// "Subsystem sftp internal-sftp", in a mount namespace of its own: a test passwd and shadow (the system's plus
// the camera user, uid 4242, its hash from "openssl passwd -6") are bound over /etc/passwd and /etc/shadow, a
// TempFolder over /mnt and a tmpfs over /run, where /run/sshd is made. No system account or folder is touched.
// sshd's privilege separation needs real root: without it, or without sshd, the constructor throws saying which.
#pragma once

#include <memory>
#include <string>

#include "HttpPeers.h"
#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "TempFolder.h"

namespace OrlanTest {

class SshPeer {
public:
    static constexpr int CAMERA_UID = 4242;

    // hostKey: a private host key file to use instead of a fresh one (a restart with the same identity).
    SshPeer(const NetNamespace& ns, const std::string& address, const HttpUser& camera,
            const std::string& hostKey = std::string());
    ~SshPeer();

    // Adds an OpenSSH public key line to the camera user's authorized keys.
    void authorizeKey(const std::string& publicKey);
    // What the camera's /mnt shows.
    TempFolder& cameraFolder() { return camera_; }
    std::string hostKeyFile() const { return folder_.file("host_key"); }
    std::string log() const;

private:
    TempFolder folder_;
    TempFolder camera_;
    std::unique_ptr<PeerProcess> process_;
};

} // namespace OrlanTest
