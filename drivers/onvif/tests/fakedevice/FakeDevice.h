// A small ONVIF device for tests: serves the generated server skeleton on a loopback or test-namespace address
// from its own thread, with the identity, users, profiles and authentication of a JSON world file.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct soap;

namespace OnvifFake {

struct Profile {
    std::string token;
    std::string name;
    bool fixed = false;
    std::string streamUri;
};

// An answer put in place of an operation's own.
struct Injected {
    enum class Kind { Fault, EmptyBody, Close } kind = Kind::Fault;
    std::string code = "Receiver";     // Sender or Receiver
    std::vector<std::string> subcodes; // outermost first, e.g. ter:InvalidArgVal, ter:NoProfile
    std::string reason;
    int status = 0; // HTTP status; 0: the runtime's (400 Sender, 500 Receiver)
};

struct World {
    std::string manufacturer, model, firmwareVersion, serialNumber, hardwareId, hostname;
    std::vector<std::pair<std::string, std::string>> users; // login, password (test data)
    std::string auth = "none";                              // none, digest, usernametoken, either
    std::string realm = "fakedevice";
    std::vector<Profile> profiles;
    bool discovery = false;                 // answer WS-Discovery probes on 239.255.255.250:3702
    std::map<std::string, Injected> inject; // by operation name
    bool answerUnplayed = false;            // operations it does not play answer their empty response

    // Throws std::runtime_error naming the fault.
    static World fromJsonFile(const std::string& path);
    static World fromJsonText(const std::string& text);
};

struct RequestRecord {
    std::string operation;      // e.g. "GetDeviceInformation"
    std::string action;         // the SOAP action as received
    std::string authentication; // none, digest, usernametoken
    int status = 0;             // HTTP status sent
};

class FakeDevice {
public:
    // Listens on address:0 (a free port); address must be loopback or a test-namespace address.
    explicit FakeDevice(World world, const std::string& address = "127.0.0.1");
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    int port() const;
    std::string deviceServiceUrl() const;
    std::string mediaServiceUrl() const;
    std::vector<RequestRecord> requests() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace OnvifFake
