// A TCP server (on 127.0.0.1 unless told otherwise) that answers each HTTP request it reads with the
// next scripted reply, or the reply its path names, for answers no real server
// gives. It runs on its own thread, which the destructor stops and joins.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "StopPipe.h"

namespace OrlanTest {

class ScriptedServer {
public:
    struct Reply {
        enum After {
            Close,    // close the connection after the bytes
            KeepOpen, // read the next request on the same connection
            Hang,     // send the bytes, then neither read nor close until stopped
        };
        std::string bytes;
        After after = Close;
        // When set, the bytes after the first dripFrom go out dripStep at a
        // time, this long apart, like a device on a very slow link.
        std::chrono::milliseconds drip{0};
        std::size_t dripFrom = 0;
        std::size_t dripStep = 1;
    };

    // Listens on the IPv4 address and port given (a free port for 0), in the
    // network namespace of the calling thread.
    explicit ScriptedServer(std::vector<Reply> replies, const std::string& address = "127.0.0.1",
                            unsigned short port = 0);
    // Answers each request by the path of its request line from the table (a
    // path not in it gets 404) and closes the connection after each.
    struct ByPath {
        explicit ByPath(std::map<std::string, std::string> replies_) : replies(std::move(replies_)) {}
        std::map<std::string, std::string> replies;
    };
    explicit ScriptedServer(ByPath byPath, const std::string& address = "127.0.0.1", unsigned short port = 0);
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;
    ~ScriptedServer();

    unsigned short port() const { return port_; }
    // Each request as received: head and, by its Content-Length, body.
    std::vector<std::string> requests() const;
    // The path of each request's request line.
    std::vector<std::string> paths() const;
    int connections() const;
    // True once n requests have come, false when the limit passed first.
    bool waitForRequests(std::size_t n, std::chrono::milliseconds limit) const;

    // A reply with status line, the given fields, Content-Length and body.
    static std::string response(const std::string& status, const std::string& fields, const std::string& body);

private:
    void listen(const std::string& address, unsigned short port);
    void run();
    bool serve(int connection);
    bool nextReply(const std::string& request, Reply& reply);

    std::vector<Reply> replies_;
    std::map<std::string, std::string> byPath_;
    // Set by the ByPath constructor: an empty table still answers 404.
    bool answersByPath_ = false;
    std::size_t next_ = 0;
    int listener_ = -1;
    StopPipe stop_;
    unsigned short port_ = 0;
    mutable std::mutex lock_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> requests_;
    int connections_ = 0;
    std::thread thread_;
};

} // namespace OrlanTest
