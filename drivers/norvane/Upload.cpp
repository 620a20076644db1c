#include "norvane/Upload.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <sstream>
#include <system_error>

#include <json/json.h>

#include "UploadParameters.h"

extern char** environ;

namespace Norvane {

namespace {

const std::chrono::milliseconds KILL_GRACE = std::chrono::seconds(5);

[[noreturn]] void throwErrno(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// A descriptor closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// SIGPIPE blocked on this thread while it writes to the child, so a child that died gives EPIPE; a SIGPIPE that
// the write raised meanwhile is taken back before the old mask returns.
class SigpipeBlock {
public:
    SigpipeBlock() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~SigpipeBlock() {
        if (sigismember(&old_, SIGPIPE))
            return;
        const timespec none{0, 0};
        while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t pipe_;
    sigset_t old_;
};

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : (left > 1000000 ? 1000000 : static_cast<int>(left));
}

// Writes until done, the child closes its end, or the deadline passes; false when the deadline passed.
bool feed(int fd, const std::string& input, Clock::time_point deadline) {
    SigpipeBlock block;
    std::size_t done = 0;
    while (done < input.size()) {
        const ssize_t n = ::write(fd, input.data() + done, input.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            const int waited = ::poll(&ready, 1, remainingMs(deadline));
            if (waited == 0 && Clock::now() >= deadline)
                return false;
            if (waited < 0 && errno != EINTR)
                throwErrno("poll");
            continue;
        }
        // EPIPE: the child is gone or does not read; its exit code tells the rest.
        return true;
    }
    return true;
}

// True when the process ended before the deadline.
bool awaitEnd(int pidfd, Clock::time_point deadline) {
    for (;;) {
        pollfd ended{pidfd, POLLIN, 0};
        const int waited = ::poll(&ended, 1, remainingMs(deadline));
        if (waited > 0)
            return true;
        // One poll waits at most the cap of remainingMs: a longer limit takes several.
        if (waited == 0 && Clock::now() >= deadline)
            return false;
        if (waited == 0)
            continue;
        if (errno != EINTR)
            throwErrno("poll");
    }
}

} // namespace

UploadDocument readUploadDocument(const char* json) {
    UploadDocument document;
    if (!json)
        return document;
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(json);
    try {
        if (!Json::parseFromStream(builder, in, &root, &errors) || !root.isObject())
            return document;
    } catch (const std::exception&) {
        // JsonCpp's depth limit throws: a document that deep has no keys.
        return document;
    }
    auto take = [&root](const char* key, std::optional<std::string>& value) {
        const Json::Value& member = root[key];
        if (member.isString())
            value = member.asString();
    };
    take(QRN8::Utility::JSON_UPLOAD_APPLICATION_PATH, document.path);
    take(QRN8::Utility::JSON_UPLOAD_APPLICATION_SSH_PASS, document.sshPass);
    take(QRN8::Utility::JSON_UPLOAD_APPLICATION_SSH_KEY, document.sshKey);
    take(QRN8::Utility::JSON_UPLOAD_APPLICATION_SSH_PASSPHRASE, document.sshPassphrase);
    return document;
}

std::vector<std::string> uploaderArguments(const std::string& loader, const std::string& address,
                                           const std::string& login, const UploadDocument& document) {
    std::vector<std::string> argv{loader, "-i", address, "-u", login};
    if (!document.sshPass && document.sshKey) {
        argv.push_back("-sk");
        argv.push_back(*document.sshKey);
    }
    argv.push_back("--");
    argv.push_back(document.path.value_or(std::string()));
    return argv;
}

std::string uploaderSecrets(const std::string& cameraPassword, const UploadDocument& document) {
    Json::Value secrets(Json::objectValue);
    secrets["password"] = cameraPassword;
    if (document.sshPass) {
        secrets["sshPass"] = *document.sshPass;
    } else if (document.sshPassphrase) {
        secrets["sshPassphrase"] = *document.sshPassphrase;
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, secrets);
}

UploaderEnd runUploader(const std::vector<std::string>& argv, const std::string& input,
                        std::chrono::milliseconds limit) {
    if (argv.empty())
        throw std::system_error(EINVAL, std::generic_category(), "no uploader");
    const Clock::time_point deadline = Clock::now() + limit;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        throwErrno("pipe2");
    Descriptor readEnd(ends[0]), writeEnd(ends[1]);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, readEnd.get(), STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The child gets an empty mask and default SIGPIPE, whatever this thread blocks.
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipe);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> words;
    for (const std::string& word : argv)
        words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv.front().c_str(), &actions, &attributes, words.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        throw std::system_error(spawned, std::generic_category(), "posix_spawn");
    readEnd.reset();

    Descriptor pidfd(::pidfd_open(pid, 0));
    if (pidfd.get() < 0) {
        const int error = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        throw std::system_error(error, std::generic_category(), "pidfd_open");
    }
    ::fcntl(writeEnd.get(), F_SETFL, O_NONBLOCK);
    bool inTime = feed(writeEnd.get(), input, deadline);
    writeEnd.reset();
    inTime = inTime && awaitEnd(pidfd.get(), deadline);
    if (!inTime) {
        ::pidfd_send_signal(pidfd.get(), SIGTERM, nullptr, 0);
        if (!awaitEnd(pidfd.get(), Clock::now() + KILL_GRACE))
            ::pidfd_send_signal(pidfd.get(), SIGKILL, nullptr, 0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            throwErrno("waitpid");
    }
    if (!inTime)
        return {UploaderEnd::How::TimedOut, WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status)};
    if (WIFSIGNALED(status))
        return {UploaderEnd::How::Signalled, -WTERMSIG(status)};
    return {UploaderEnd::How::Exited, WEXITSTATUS(status)};
}

} // namespace Norvane
