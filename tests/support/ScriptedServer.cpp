/*
 * Runs a small HTTP server on one thread that handles one connection at a time. The constructors
 * bind the socket and start the thread, which accepts a connection, collects a whole request,
 * records it, and then sends a reply chosen by script position or by path. Request and connection
 * records are shared with the test under one mutex, and a condition variable wakes tests waiting
 * for requests. Each poll also watches the stop pipe, which is how the destructor ends a thread
 * that is waiting for a peer.
 */
#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace OrlanTest {

namespace {

// Returns the body size the head announces, or 0 without such a field. Only ASCII letters are
// lowered, one for one, so a position found in the copy also holds in the original.
std::size_t contentLength(const std::string& head) {
    std::string lower;
    for (char c : head)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    std::string::size_type at = lower.find("\ncontent-length:");
    if (at == std::string::npos)
        return 0;
    // 16 is the length of the search text, including the newline and colon; strtoul skips the
    // blanks before the number.
    return static_cast<std::size_t>(std::strtoul(head.c_str() + at + 16, nullptr, 10));
}

void sendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would by
        // default end the test process.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

std::string requestPath(const std::string& request) {
    const std::string::size_type start = request.find(' ');
    if (start == std::string::npos)
        return "";
    const std::string::size_type end = request.find_first_of(" \r\n", start + 1);
    // For "GET /a HTTP/1.1" the blanks are at 3 and 6, so this takes 2 characters from position 4:
    // "/a".
    return request.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

} // namespace

ScriptedServer::ScriptedServer(std::vector<Reply> replies, const std::string& address, unsigned short port)
    : replies_(std::move(replies)) {
    listen(address, port);
}

ScriptedServer::ScriptedServer(ByPath byPath, const std::string& address, unsigned short port)
    : byPath_(std::move(byPath.replies)), answersByPath_(true) {
    listen(address, port);
}

void ScriptedServer::listen(const std::string& bindAddress, unsigned short port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, bindAddress.c_str(), &address.sin_addr) != 1)
        throw std::runtime_error("scripted server: not an IPv4 address: " + bindAddress);
    socklen_t length = sizeof address;
    // A fixed port stays usable while an earlier run's connection is in TIME_WAIT.
    int reuse = 1;
    if (listener_ >= 0)
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    // After bind, getsockname writes the real port into address, which matters when port 0 asked
    // the system to choose one.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("scripted server: cannot listen on " + bindAddress);
    port_ = ntohs(address.sin_port);
    // Started last, since the thread uses the listening socket as soon as it runs.
    thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
    // The order matters: the signal ends any wait, the join makes sure the thread is done with the
    // listener, and only then is it closed.
    stop_.raise();
    thread_.join();
    ::close(listener_);
}

std::vector<std::string> ScriptedServer::requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

bool ScriptedServer::waitForRequests(std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> guard(lock_);
    // The predicate is checked before waiting, so requests that have already come count at once.
    return arrived_.wait_for(guard, limit, [&] { return requests_.size() >= n; });
}

std::vector<std::string> ScriptedServer::paths() const {
    std::vector<std::string> paths;
    // requests() returns a copy taken under the lock, so the parsing here runs without it.
    for (const std::string& request : requests())
        paths.push_back(requestPath(request));
    return paths;
}

int ScriptedServer::connections() const {
    std::lock_guard<std::mutex> guard(lock_);
    return connections_;
}

std::string ScriptedServer::response(const std::string& status, const std::string& fields, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\n" + fields + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

void ScriptedServer::run() {
    for (;;) {
        // A timeout of -1 waits without limit; only a connection or the stop pipe ends the wait.
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_.readEnd(), POLLIN, 0}};
        if (pollRestarting(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
            return;
        int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0)
            continue;
        {
            std::lock_guard<std::mutex> guard(lock_);
            ++connections_;
        }
        bool stopped = serve(connection);
        ::close(connection);
        if (stopped)
            return;
    }
}

// The reply to the request, by its path or the next in the script; false when
// the script has run out. Called under the lock.
bool ScriptedServer::nextReply(const std::string& request, Reply& reply) {
    if (answersByPath_) {
        auto found = byPath_.find(requestPath(request));
        // Reply::Close is set for each path, so the table alone never keeps a connection open.
        reply = {found != byPath_.end() ? found->second : response("404 Not Found", "", ""), Reply::Close};
        return true;
    }
    if (next_ >= replies_.size())
        return false;
    // The position belongs to the server, not the connection, so a new connection goes on where
    // the last one stopped in the script.
    reply = replies_[next_++];
    return true;
}

// Answers requests on one connection; true when the server is being stopped.
bool ScriptedServer::serve(int connection) {
    std::string received;
    for (;;) {
        std::string::size_type headEnd;
        // Reads until the blank line and the announced body are both in. The 4 is the length of
        // the blank-line mark: a head ending at 50 with Content-Length 10 needs 64 bytes.
        while ((headEnd = received.find("\r\n\r\n")) == std::string::npos ||
               received.size() < headEnd + 4 + contentLength(received.substr(0, headEnd + 4))) {
            pollfd fds[2] = {{connection, POLLIN, 0}, {stop_.readEnd(), POLLIN, 0}};
            if (pollRestarting(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
                return true;
            char chunk[4096];
            ssize_t n = ::recv(connection, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            received.append(chunk, static_cast<std::size_t>(n));
        }
        std::size_t total = headEnd + 4 + contentLength(received.substr(0, headEnd + 4));
        Reply reply;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Recorded before the reply is chosen or sent, so a client holding its reply can rely
            // on the request being listed, and a request that finds the script used up is listed
            // too.
            requests_.push_back(received.substr(0, total));
            arrived_.notify_all();
            if (!nextReply(requests_.back(), reply))
                return false;
        }
        // Bytes past this request stay in the buffer and begin the next one on a kept-open
        // connection.
        received.erase(0, total);
        if (reply.drip.count() > 0) {
            sendAll(connection, reply.bytes.substr(0, reply.dripFrom));
            // At least 1, since a step of 0 would never move the loop forward.
            const std::size_t step = std::max<std::size_t>(1, reply.dripStep);
            for (std::size_t i = reply.dripFrom; i < reply.bytes.size(); i += step) {
                pollfd stop = {stop_.readEnd(), POLLIN, 0};
                // The poll serves as the pause between pieces: 0 means the time ran out and the
                // next piece is due, anything else ends serving. With 10 bytes, dripFrom 4 and
                // dripStep 4, 4 bytes go at once, then 4 and 2, each after a pause.
                if (pollRestarting(&stop, 1, static_cast<int>(reply.drip.count())) != 0)
                    return true;
                const std::size_t piece = std::min(step, reply.bytes.size() - i);
                if (::send(connection, &reply.bytes[i], piece, MSG_NOSIGNAL) != static_cast<ssize_t>(piece))
                    return false;
            }
        } else {
            sendAll(connection, reply.bytes);
        }
        if (reply.after == Reply::Close)
            return false;
        if (reply.after == Reply::Hang) {
            pollfd stop = {stop_.readEnd(), POLLIN, 0};
            // Holds the connection open and unread until the stop pipe is raised; returning true
            // then also ends the accept loop.
            pollRestarting(&stop, 1, -1);
            return true;
        }
    }
}

} // namespace OrlanTest
