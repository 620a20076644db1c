#include "PrivateHostsFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <unistd.h>

namespace OrlanTest {

namespace {
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}
} // namespace

PrivateHostsFile::PrivateHostsFile(const std::string& lines) {
    std::string pattern = (std::filesystem::temp_directory_path() / "orlan-hosts-XXXXXX").string();
    int fd = mkstemp(&pattern[0]);
    if (fd < 0)
        fail("mkstemp");
    close(fd);
    path_ = pattern;
    {
        std::ofstream out(path_);
        out << "127.0.0.1 localhost\n::1 localhost\n";
        out << lines;
        if (!out)
            fail("writing " + path_);
    }
    // A mount namespace per process; made private so nothing propagates back.
    if (unshare(CLONE_NEWNS) != 0)
        fail("unshare(CLONE_NEWNS)");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail("making / private");
    if (mount(path_.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
        fail("bind-mounting " + path_ + " on /etc/hosts");
}

PrivateHostsFile::~PrivateHostsFile() {
    umount2("/etc/hosts", MNT_DETACH);
    unlink(path_.c_str());
}

} // namespace OrlanTest
