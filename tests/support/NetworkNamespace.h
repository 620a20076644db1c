// Network namespaces and veth links for tests that need interfaces of their own.
//
//   OrlanTest::NetworkLab lab;
//   OrlanTest::NetNamespace& device = lab.addNamespace();
//   lab.addVeth(nullptr, "192.0.2.1/24", &device, "192.0.2.2/24");   // this namespace <-> device
//   auto names = device.run([] { return listInterfaces(); });        // runs on a thread inside it
//
// Namespaces are held by a file descriptor, never by a name under /run/netns, so
// they vanish with the process even when a test crashes. Interface names carry
// the process id and a counter, so tests running in parallel in one namespace
// never collide. Addresses belong in 192.0.2.0/24, 198.51.100.0/24 and
// 203.0.113.0/24; the lab refuses others.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace OrlanTest {

// Result of a command run by the helpers.
struct CommandResult {
    int status = -1;    // exit status, or -1 when the command could not run or was killed
    std::string output; // standard output and standard error together, unless asked otherwise
};

// What runCommand keeps as output: standard output and standard error
// together, or standard output alone (standard error then goes where the
// test's own goes), for output that is parsed.
enum class CommandOutput { Both, StandardOutputOnly };

// Runs argv[0] (looked up in PATH) with the arguments, in the calling thread's
// network namespace, and waits for it.
CommandResult runCommand(const std::vector<std::string>& argv, CommandOutput output = CommandOutput::Both);

// The same, throwing std::runtime_error with the command and its output when
// the exit status is not 0.
std::string checkCommand(const std::vector<std::string>& argv);

// Moves the calling thread, and the threads it starts from then on, into a new
// network namespace with only lo up: ports and searches of the test meet no
// test running in parallel. Throws std::runtime_error when it cannot.
void enterPrivateNetwork();

// A fresh network namespace whose only interface is lo, brought up.
class NetNamespace {
public:
    NetNamespace();
    ~NetNamespace();
    NetNamespace(const NetNamespace&) = delete;
    NetNamespace& operator=(const NetNamespace&) = delete;

    // A path that names the namespace for nsenter --net= and "ip ... netns".
    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

    // The words to put in front of a command to run it inside the namespace:
    // {"nsenter", "--net=<path>", "--"}.
    std::vector<std::string> execPrefix() const;
    CommandResult exec(const std::vector<std::string>& argv) const;
    std::string checkExec(const std::vector<std::string>& argv) const;

    // Adds an address ("198.51.100.7/24") to an interface inside the namespace.
    void addAddress(const std::string& interfaceName, const std::string& cidr) const;

    // Starts fn on a new thread that has entered the namespace; the caller joins
    // it. Sockets made there stay in the namespace and may be used from any thread.
    // fn must not throw (the thread would end the process); run() carries exceptions.
    std::thread spawn(std::function<void()> fn) const;

    // Runs fn on a thread inside the namespace, waits, and returns its result or
    // rethrows its exception.
    template <class F> auto run(F&& fn) const -> decltype(fn()) {
        using R = decltype(fn());
        std::packaged_task<R()> task(std::forward<F>(fn));
        std::future<R> result = task.get_future();
        std::thread worker = spawn([&task] { task(); });
        worker.join();
        return result.get();
    }

private:
    int fd_ = -1;
    std::string path_;
};

// The two ends of a veth pair.
struct VethLink {
    std::string a; // the end in the first namespace given to addVeth
    std::string b; // the end in the second one
};

// Owns the namespaces and links made through it and removes them all when it
// goes: links in the caller's namespace are deleted, namespaces released.
class NetworkLab {
public:
    NetworkLab() = default;
    ~NetworkLab();
    NetworkLab(const NetworkLab&) = delete;
    NetworkLab& operator=(const NetworkLab&) = delete;

    NetNamespace& addNamespace();

    // Makes a veth pair with end a in aSide and end b in bSide (null means the
    // calling thread's namespace), gives each end its address when not empty
    // and brings both up. Names are generated unless given; a given name must
    // still be unique where it is created (the caller's namespace is shared by
    // parallel tests, so give names only to ends inside a lab namespace).
    // Addresses in the caller's namespace are seen by every parallel test too;
    // the safe pattern puts both ends in lab namespaces and runs the code under
    // test there with run() or spawn().
    VethLink addVeth(NetNamespace* aSide, const std::string& aAddress, NetNamespace* bSide, const std::string& bAddress,
                     const std::string& aName = std::string(), const std::string& bName = std::string());

    // A name no other link of this process or of a parallel test has, at most
    // 15 characters.
    static std::string uniqueInterfaceName();

private:
    std::vector<std::unique_ptr<NetNamespace>> namespaces_;
    std::vector<std::string> localLinks_;
};

// True for an address (with or without "/prefix") inside one of the three
// documentation ranges.
bool isDocumentationAddress(const std::string& address);

} // namespace OrlanTest
