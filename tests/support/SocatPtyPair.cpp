#include "SocatPtyPair.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace OrlanTest {

namespace {

// The pty paths socat reports on its standard error ("... PTY is /dev/pts/N").
bool readPtyLines(int fd, std::string& first, std::string& second) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (second.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[256];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        text.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = text.find('\n')) != std::string::npos) {
            std::string line = text.substr(0, end);
            text.erase(0, end + 1);
            size_t at = line.find("PTY is ");
            if (at == std::string::npos)
                continue;
            (first.empty() ? first : second) = line.substr(at + 7);
        }
    }
    return true;
}

} // namespace

SocatPtyPair::SocatPtyPair() {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    const char* argv[] = {"socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0", nullptr};
    int rc = posix_spawnp(&pid_, "socat", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    bool ok = rc == 0 && readPtyLines(pipeFds[0], first_, second_);
    ::close(pipeFds[0]);
    if (!ok) {
        if (rc == 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
        throw std::runtime_error("socat did not start its pty pair (install the Debian package socat)");
    }
}

SocatPtyPair::~SocatPtyPair() {
    if (peer_ >= 0)
        ::close(peer_);
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

int SocatPtyPair::openPeer() {
    if (peer_ >= 0)
        return peer_;
    peer_ = ::open(second_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (peer_ < 0)
        throw std::runtime_error("cannot open " + second_);
    termios settings{};
    ::tcgetattr(peer_, &settings);
    ::cfmakeraw(&settings);
    ::tcsetattr(peer_, TCSANOW, &settings);
    return peer_;
}

std::string SocatPtyPair::readPeer(char terminator, int limitMs) {
    openPeer();
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (text.empty() || text.back() != terminator) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{peer_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            break;
        char c;
        if (::read(peer_, &c, 1) == 1)
            text += c;
    }
    return text;
}

bool SocatPtyPair::peerSilent(int limitMs) {
    openPeer();
    pollfd p{peer_, POLLIN, 0};
    return ::poll(&p, 1, limitMs) == 0;
}

void SocatPtyPair::writePeer(const std::string& bytes) {
    openPeer();
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(peer_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else {
            pollfd p{peer_, POLLOUT, 0};
            ::poll(&p, 1, 1000);
        }
    }
}

} // namespace OrlanTest
