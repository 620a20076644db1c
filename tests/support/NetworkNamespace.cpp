/*
 * Runs commands as child processes and builds network namespaces and veth pairs with them.
 * Interface setup ends in runCommand, mostly by way of checkCommand, which turns a non-zero status
 * into an exception; the namespace methods first put an nsenter prefix before the words. A
 * namespace is held by one descriptor opened in the constructor, and both the /proc path handed to
 * child processes and the setns call in spawn need it to stay open. The lab records veth ends
 * lying in the caller's namespace, because releasing its own namespaces is not what removes those.
 */
#include "NetworkNamespace.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace OrlanTest {

namespace {

std::string describe(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& word : argv)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// Reads errno, so call it straight after the failing call.
std::string systemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The calling thread's namespace as a path other processes can open.
std::string currentThreadNamespacePath() {
    // The ids are spelled out because another process opens this path, where /proc/self would mean
    // that process. The task part is needed because threads of one process can be in different
    // namespaces.
    return "/proc/" + std::to_string(::getpid()) + "/task/" + std::to_string(::syscall(SYS_gettid)) + "/ns/net";
}

} // namespace

CommandResult runCommand(const std::vector<std::string>& argv, CommandOutput output) {
    CommandResult result;
    if (argv.empty())
        return result;
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of other children started meanwhile; a stray write
    // end there would hold back end of file. The copies dup2 makes for this child do not carry the
    // flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error(systemError("pipe2"));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (output == CommandOutput::Both)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> args;
    for (const std::string& word : argv)
        args.push_back(const_cast<char*>(word.c_str()));
    args.push_back(nullptr);

    pid_t child = -1;
    int spawnError = ::posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    // The parent's write end has to go before the read loop, or read would never see end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    // posix_spawnp returns the error number instead of setting errno. The status stays -1 and the
    // reason becomes the output, so checkCommand reports it like any failure.
    if (spawnError != 0) {
        ::close(pipeFds[0]);
        result.output = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawnError);
        return result;
    }

    char buffer[4096];
    // Drain the pipe before waiting: a child that fills it blocks in write and would never exit.
    // End of file comes once every holder of the write end has closed it, including background
    // processes the command left.
    for (;;) {
        ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0)
            result.output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(pipeFds[0]);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string checkCommand(const std::vector<std::string>& argv) {
    CommandResult result = runCommand(argv);
    if (result.status != 0)
        throw std::runtime_error("command failed (" + std::to_string(result.status) + "): " + describe(argv) + "\n" +
                                 result.output);
    return result.output;
}

void enterPrivateNetwork() {
    if (::unshare(CLONE_NEWNET) != 0)
        throw std::runtime_error(systemError("unshare(CLONE_NEWNET)"));
    // The child starts in the namespace of the thread that spawns it, so this ip already acts on
    // the new one.
    checkCommand({"ip", "link", "set", "lo", "up"});
}

NetNamespace::NetNamespace() {
    // unshare moves only the calling thread, so a short-lived thread makes the
    // namespace and leaves a descriptor that keeps it alive.
    int error = 0;
    std::thread maker([this, &error] {
        if (::unshare(CLONE_NEWNET) != 0) {
            error = errno;
            return;
        }
        // thread-self names the maker thread; /proc/self would give the main thread's namespace,
        // which unshare did not change.
        fd_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            error = errno;
    });
    maker.join();
    if (fd_ < 0)
        throw std::runtime_error(std::string("cannot create a network namespace (needs CAP_SYS_ADMIN): ") +
                                 std::strerror(error));
    // Opened by nsenter and ip, so it names this process by id: process 4242 with descriptor 7
    // gives "/proc/4242/fd/7".
    path_ = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd_);
    checkExec({"ip", "link", "set", "lo", "up"});
}

NetNamespace::~NetNamespace() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::vector<std::string> NetNamespace::execPrefix() const {
    return {"nsenter", "--net=" + path_, "--"};
}

CommandResult NetNamespace::exec(const std::vector<std::string>& argv) const {
    std::vector<std::string> full = execPrefix();
    full.insert(full.end(), argv.begin(), argv.end());
    return runCommand(full);
}

std::string NetNamespace::checkExec(const std::vector<std::string>& argv) const {
    std::vector<std::string> full = execPrefix();
    full.insert(full.end(), argv.begin(), argv.end());
    return checkCommand(full);
}

void NetNamespace::addAddress(const std::string& interfaceName, const std::string& cidr) const {
    if (!isDocumentationAddress(cidr))
        throw std::invalid_argument("not a documentation-range address: " + cidr);
    checkExec({"ip", "address", "add", cidr, "dev", interfaceName});
}

std::thread NetNamespace::spawn(std::function<void()> fn) const {
    // The thread owns the promise, so nothing it touches dies with this frame.
    std::promise<int> entered;
    std::future<int> enteredResult = entered.get_future();
    // Copied so that the thread does not reach back through this object.
    int fd = fd_;
    std::thread worker([fd, entered = std::move(entered), fn = std::move(fn)]() mutable {
        if (::setns(fd, CLONE_NEWNET) != 0) {
            entered.set_value(errno);
            return;
        }
        entered.set_value(0);
        fn();
    });
    // Blocks until setns has finished, so the descriptor is no longer needed by the thread once
    // spawn returns; the thread itself then keeps the namespace alive.
    int error = enteredResult.get();
    if (error != 0) {
        // A std::thread destroyed while joinable terminates the process, so join before throwing.
        worker.join();
        throw std::runtime_error(std::string("cannot enter the network namespace: ") + std::strerror(error));
    }
    return worker;
}

NetworkLab::~NetworkLab() {
    // Deleting one end removes its peer, so one name per pair is enough. runCommand is used
    // because a link that is already gone must not throw out of the destructor.
    for (const std::string& name : localLinks_)
        runCommand({"ip", "link", "delete", name});
    namespaces_.clear();
}

NetNamespace& NetworkLab::addNamespace() {
    namespaces_.push_back(std::make_unique<NetNamespace>());
    // The vector holds pointers, so this reference stays valid when later namespaces make it grow.
    return *namespaces_.back();
}

VethLink NetworkLab::addVeth(NetNamespace* aSide, const std::string& aAddress, NetNamespace* bSide,
                             const std::string& bAddress, const std::string& aName, const std::string& bName) {
    for (const std::string* address : {&aAddress, &bAddress})
        if (!address->empty() && !isDocumentationAddress(*address))
            throw std::invalid_argument("not a documentation-range address: " + *address);
    if (aSide != nullptr && aSide == bSide && !aName.empty() && aName == bName)
        throw std::invalid_argument("both ends of a veth pair named " + aName);

    VethLink link{aName.empty() ? uniqueInterfaceName() : aName, bName.empty() ? uniqueInterfaceName() : bName};
    // Taken here on the calling thread, because the create command may run inside aSide, where the
    // caller's namespace can only be reached by path.
    std::string bPath = bSide ? bSide->path() : currentThreadNamespacePath();
    // End b is created directly in its target namespace, so both ends may have the same name when
    // their namespaces differ.
    std::vector<std::string> create = {"ip",   "link", "add",  link.a,  "type", "veth",
                                       "peer", "name", link.b, "netns", bPath};
    auto inSide = [](NetNamespace* side, std::vector<std::string> argv) {
        if (side == nullptr)
            return checkCommand(argv);
        return side->checkExec(argv);
    };
    inSide(aSide, create);
    // Remember a local end at once, so a failure below still removes the pair.
    if (aSide == nullptr)
        localLinks_.push_back(link.a);
    else if (bSide == nullptr)
        localLinks_.push_back(link.b);

    if (!aAddress.empty())
        inSide(aSide, {"ip", "address", "add", aAddress, "dev", link.a});
    if (!bAddress.empty())
        inSide(bSide, {"ip", "address", "add", bAddress, "dev", link.b});
    inSide(aSide, {"ip", "link", "set", link.a, "up"});
    inSide(bSide, {"ip", "link", "set", link.b, "up"});
    // Until the kernel's link watch has run, an end that is up still drops
    // what is sent through it; on a loaded machine that can take a while.
    auto operational = [&](NetNamespace* side, const std::string& name) {
        // With -o the link is printed on one line. The match is on the state field, since the
        // flags list can already contain UP while the state is still DOWN.
        const std::string shown = inSide(side, {"ip", "-o", "link", "show", "dev", name});
        return shown.find(" state UP ") != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(operational(aSide, link.a) && operational(bSide, link.b))) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("veth pair " + link.a + "/" + link.b + " did not come up");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return link;
}

std::string NetworkLab::uniqueInterfaceName() {
    // Shared by all labs of the process. The longest name, such as "o4194303v9999", has 13
    // characters; after 10000 names the counter part starts over.
    static std::atomic<unsigned> counter{0};
    // "o" + up to 7 digits of pid + "v" + counter: within the 15-character limit.
    return "o" + std::to_string(::getpid()) + "v" + std::to_string(counter.fetch_add(1) % 10000);
}

bool isDocumentationAddress(const std::string& address) {
    std::string host = address.substr(0, address.find('/'));
    in_addr parsed{};
    // Only a complete dotted IPv4 address gives 1, so IPv6 and empty text are refused; addVeth
    // therefore tests for empty first.
    if (::inet_pton(AF_INET, host.c_str(), &parsed) != 1)
        return false;
    std::uint32_t network = ntohl(parsed.s_addr) & 0xFFFFFF00u;
    return network == 0xC0000200u || network == 0xC6336400u || network == 0xCB007100u;
}

} // namespace OrlanTest
