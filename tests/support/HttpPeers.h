// Real HTTP servers from Debian packages, started on a free loopback port for
// one test and stopped when the fixture goes: lighttpd (Basic and Digest
// through mod_auth, TLS through mod_openssl, an upload CGI) and apache2 (Digest
// through mod_auth_digest with one-time nonces, so every second request with
// the same nonce is answered "stale") and mod_auth_basic.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "TempFolder.h"

namespace OrlanTest {

// The first port of the calling thread's namespace's ephemeral range (what a connect or a bind to port 0 draws
// from); 0 when it cannot be read.
unsigned int ephemeralStart();
// A port on 127.0.0.1 that nothing listened on a moment ago, below the ephemeral range, so that no server binding
// port 0 and no connection draws it before the peer that asked binds it.
unsigned short freeLoopbackPort();
// The same for UDP: no socket held it a moment ago.
unsigned short freeLoopbackUdpPort();

// True when a TCP connection to the IPv4 address and port is accepted now.
bool portAccepts(unsigned short port, const std::string& ipv4 = "127.0.0.1");

// Fails with a message naming the Debian package when the program (or the
// module, a .so file) is missing.
std::string requireProgram(const std::string& path, const std::string& package);

// A private folder for one peer, readable by servers that drop privileges.
class PeerFolder : public TempFolder {
public:
    explicit PeerFolder(const std::string& name);
};

struct HttpUser {
    std::string name;
    std::string password;
};

// The user's line of an htdigest file (apache2's Digest password file):
// "name:realm:" and the MD5 of "name:realm:password" in hex, with its line feed.
std::string htdigestLine(const HttpUser& user, const std::string& realm);

// lighttpd: "/open/" is public, "/basic/" asks for Basic, "/digest/" for
// Digest (realm "cam"); "upload.cgi" in each stores the request body as
// "uploads/upload.bin" and answers "stored". With TLS it speaks HTTPS on the
// same port with a fresh self-signed certificate. extraConfig lines go at the
// end of its configuration (e.g. server.protocol-http11 = "disable"). By
// default it listens on a free port of 127.0.0.1; given an address (and a
// port), there, in the network namespace of the constructing thread.
// How a lighttpd site runs: on an address and port (0: a free loopback port), every ".cgi" answered by one SCGI
// program lighttpd starts once (empty: each run by /bin/sh as a CGI) and path prefixes that ask for "basic" or
// "digest" (realm "cam").
struct LighttpdSite {
    std::string address = "127.0.0.1";
    unsigned short port = 0;
    std::string scgiProgram;
    std::vector<std::pair<std::string, std::string>> auth;
    std::vector<HttpUser> users;
    std::string extraConfig;
};

// The certificate (PEM: the leaf, then any chain) and key files a TLS peer presents.
struct TlsIdentity {
    std::string certificate;
    std::string key;
};

// Configuration lines of a man in the middle: every request goes to the access log and gets a Basic challenge.
std::string challengeEveryRequest(const std::string& accessLog);

class LighttpdPeer {
public:
    // Over TLS with the identity given, else a fresh self-signed certificate for 127.0.0.1.
    explicit LighttpdPeer(const std::vector<HttpUser>& users, bool tls = false,
                          const std::string& extraConfig = std::string(), const std::string& address = "127.0.0.1",
                          unsigned short port = 0, const TlsIdentity& identity = TlsIdentity());
    // A site of its own, with an empty document root; nothing of the default areas. It runs in a namespace of
    // the test (null: the test's own).
    LighttpdPeer(const NetNamespace* ns, const LighttpdSite& site);
    ~LighttpdPeer();
    unsigned short port() const { return port_; }
    PeerFolder& folder() { return folder_; }
    // Puts a file under the document root, e.g. "basic/hello.txt".
    void addDocument(const std::string& path, const std::string& content);
    std::string uploaded() const;
    std::string certificateFile() const { return folder_.file("server.crt"); }
    std::string errorLog() const;

private:
    PeerFolder folder_;
    unsigned short port_;
    std::unique_ptr<PeerProcess> process_;
};

// apache2: "/digest/" asks for Digest (realm "cam") with one-time nonces,
// "/basic/" for Basic. extraConfig lines go at the end of its configuration.
class ApachePeer {
public:
    explicit ApachePeer(const std::vector<HttpUser>& users, const std::string& extraConfig = std::string());
    ~ApachePeer();
    unsigned short port() const { return port_; }
    void addDocument(const std::string& path, const std::string& content);
    std::string errorLog() const;

private:
    PeerFolder folder_;
    unsigned short port_;
    std::unique_ptr<PeerProcess> process_;
};

// An FTP server on a free port of 127.0.0.1 (tests/support/peers/ftp_server.py,
// python3-pyftpdlib): the users share the home folder "home/", passive data
// ports are any free ones. A masquerade address is what PASV announces; a
// throttle limits the data rate in bytes per second.
struct FtpScript {
    explicit FtpScript(const std::string& text) : json(text) {}
    // {"greeting": raw, "commands": {"WORD": raw reply | "@passive" | "@endless" | "@silent"}, "data": raw}
    std::string json;
};

class FtpPeer {
public:
    explicit FtpPeer(const std::vector<HttpUser>& users, const std::string& masquerade = std::string(),
                     unsigned int throttle = 0);
    // Scripted replies for what no real server sends.
    explicit FtpPeer(const FtpScript& script);
    ~FtpPeer();
    unsigned short port() const { return port_; }
    // Puts a file under the home folder, e.g. "pub/a.txt".
    void addFile(const std::string& path, const std::string& content);
    void addFolder(const std::string& path);
    // Every command line the server received, in order (PASS masked).
    std::vector<std::string> commands() const;

private:
    void start(std::vector<std::string> argv);

    PeerFolder folder_;
    unsigned short port_;
    std::unique_ptr<PeerProcess> process_;
};

// A WebSocket echo server on a free port of 127.0.0.1
// (tests/support/peers/ws_server.py, python3-websockets). The text "big:N"
// is answered with N binary bytes. A Basic user makes it ask for Basic; with
// TLS it uses a fresh self-signed certificate for 127.0.0.1. Its log holds
// "HANDSHAKE <path>", "HEADER <name>: <value>" and "CLOSE <code>" lines.
class WebSocketPeer {
public:
    explicit WebSocketPeer(bool tls = false, const HttpUser* basicUser = nullptr);
    ~WebSocketPeer();
    unsigned short port() const { return port_; }
    std::string certificateFile() const { return folder_.file("server.crt"); }
    std::string log() const;
    // True once the log holds the fragment, false when the limit passed first.
    bool waitForLog(const std::string& fragment, std::chrono::milliseconds limit) const;

private:
    PeerFolder folder_;
    unsigned short port_;
    std::unique_ptr<PeerProcess> process_;
};

} // namespace OrlanTest
