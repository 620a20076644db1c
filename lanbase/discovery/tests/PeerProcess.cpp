#include "PeerProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <boost/filesystem.hpp>

extern char** environ;

namespace DiscoveryTest {

bool haveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    for (const char* extra : {"/usr/sbin/", "/sbin/"})
        if (::access((std::string(extra) + name).c_str(), X_OK) == 0)
            return true;
    return false;
}

PeerProcess::PeerProcess(const std::vector<std::string>& argv, const std::string& package) {
    if (argv.empty())
        throw std::invalid_argument("no program");
    // nsenter and friends come first; the peer is the first word after "--".
    std::string program = argv[0];
    for (std::size_t i = 0; i + 1 < argv.size(); ++i)
        if (argv[i] == "--") {
            program = argv[i + 1];
            break;
        }
    if (!haveProgram(program))
        throw std::runtime_error(program + " is missing: install the Debian package " + package +
                                 " (scripts/install-deps.sh --test)");
    std::string logTemplate = (boost::filesystem::temp_directory_path() / "orlan-peer-XXXXXX").string();
    int logFd = ::mkstemp(&logTemplate[0]);
    if (logFd < 0)
        throw std::runtime_error("cannot create a log file for " + program);
    logPath_ = logTemplate;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, logFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, logFd, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& word : argv)
        args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);
    std::string path = std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin") + ":/usr/sbin:/sbin";
    ::setenv("PATH", path.c_str(), 1);
    pid_t child = -1;
    int failed = ::posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(logFd);
    if (failed != 0)
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
    pid_ = child;
}

PeerProcess::~PeerProcess() {
    stop();
    if (!logPath_.empty())
        ::unlink(logPath_.c_str());
}

bool PeerProcess::running() {
    if (pid_ < 0)
        return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void PeerProcess::stop() {
    if (pid_ < 0)
        return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::string PeerProcess::output() const {
    std::ifstream in(logPath_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TempDir::TempDir() {
    std::string pathTemplate = (boost::filesystem::temp_directory_path() / "orlan-test-XXXXXX").string();
    if (::mkdtemp(&pathTemplate[0]) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pathTemplate;
}

TempDir::~TempDir() {
    boost::system::error_code ignored;
    boost::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& content) const {
    std::ofstream out(path_ + "/" + name, std::ios::binary);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path_ + "/" + name);
}

} // namespace DiscoveryTest
