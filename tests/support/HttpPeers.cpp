/*
 * Runs real HTTP, FTP and WebSocket servers as child processes for tests to talk to. Each peer
 * follows the same path: it picks a port, writes its users, scripts and configuration into its own
 * folder, starts the program and returns from the constructor once the port accepts a connection.
 * A missing program, an early exit or ten seconds without a listener throws, with the package or
 * the log named in the message. Later calls work through that folder: documents are put into it,
 * and logs and uploads are read from it. The destructors stop the process first, while the folder
 * is still there.
 */
#include "HttpPeers.h"

#include "Digests.h"
#include "TempFolder.h"
#include "TestPaths.h"
#include "WaitUntil.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace OrlanTest {

namespace {

// The "{SHA}" form of an Apache password file entry.
std::string shaPassword(const std::string& password) {
    // A SHA-1 digest has 20 bytes, which Base64 turns into 28 characters and a closing zero, well
    // within the 64 of `text`.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(password.data(), password.size(), digest, &size, EVP_sha1(), nullptr);
    unsigned char text[64];
    int length = EVP_EncodeBlock(text, digest, static_cast<int>(size));
    return "{SHA}" + std::string(reinterpret_cast<char*>(text), static_cast<std::size_t>(length));
}

// Readiness of a server that says nothing when it listens: try to connect
// until it accepts, ends or the limit passes.
void awaitListening(PeerProcess& process, unsigned short port, const std::string& name, const std::string& log,
                    const std::string& address = "127.0.0.1") {
    bool listening = false;
    // The assignment inside the condition keeps the last result, so the code below can tell a
    // server that listens from one that ended. Watching the process as well means a bad
    // configuration fails at once instead of after ten seconds.
    waitUntil([&] { return (listening = portAccepts(port, address)) || !process.running(); }, std::chrono::seconds(10));
    if (listening)
        return;
    if (!process.running())
        throw std::runtime_error(name + " exited at start-up; its log: " + log);
    throw std::runtime_error(name + " did not listen on port " + std::to_string(port) + "; its log: " + log);
}

// Writes a self-signed certificate and its key as server.crt and server.key, valid for two days.
// The address is also given as a subjectAltName, since clients check an IP address there. The key
// has no passphrase, so a server can load it unattended.
void makeCertificate(const PeerFolder& folder) {
    std::string openssl = requireProgram("/usr/bin/openssl", "openssl");
    runProgram({openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", folder.file("server.key"), "-out", folder.file("server.crt"), "-subj", "/CN=127.0.0.1",
                "-days", "2", "-addext", "subjectAltName=IP:127.0.0.1"},
               folder.file("openssl.log"));
}

// A port below the ephemeral range, bound a moment ago: one the kernel gave out for a bind to port 0 was free for the
// next such bind (another test's server) or connect before this test's peer bound it, and that server then answered
// this test's client.
unsigned short freePort(int type) {
    constexpr unsigned int LOWEST = 20000;
    const unsigned int below = ephemeralStart();
    // Ports are drawn just when over 1000 lie between 20000 and the ephemeral range. With a range
    // starting at 32768, the draw covers 20000 to 32767; with an unreadable range, `below` is 0
    // and the kernel chooses.
    const bool drawn = below > LOWEST + 1000;
    // One generator for the whole process, hence the mutex: std::mt19937 may not be used from two
    // threads at once.
    static std::mt19937 random{std::random_device{}()};
    static std::mutex randomMutex;
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw std::runtime_error("no socket for a free port");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Otherwise sin_port stays 0, which asks the kernel for a port.
        if (drawn) {
            std::lock_guard<std::mutex> lock(randomMutex);
            address.sin_port = htons(
                static_cast<unsigned short>(std::uniform_int_distribution<unsigned int>(LOWEST, below - 1)(random)));
        }
        socklen_t length = sizeof address;
        // The bind tests whether the port is free for this socket type, as TCP and UDP ports are
        // separate. getsockname then gives the number, which in the kernel's case is not known
        // before.
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                           ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
        ::close(fd);
        if (bound)
            return ntohs(address.sin_port);
        // A drawn port may be taken, so another draw can help; when the kernel itself finds none,
        // trying again is pointless.
        if (!drawn)
            break;
    }
    throw std::runtime_error("no free loopback port");
}

} // namespace

// Makes a real connection and closes it at once, so the server sees a client that sends nothing.
// Text that is not a dotted IPv4 address, host names included, gives false.
bool portAccepts(unsigned short port, const std::string& ipv4) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (::inet_pton(AF_INET, ipv4.c_str(), &address.sin_addr) != 1)
        return false;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// Returns 0 when the range cannot be read, which freePort takes as a sign not to draw.
unsigned int ephemeralStart() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    unsigned int first = 0, last = 0;
    return range >> first >> last ? first : 0;
}

unsigned short freeLoopbackPort() {
    return freePort(SOCK_STREAM);
}

unsigned short freeLoopbackUdpPort() {
    return freePort(SOCK_DGRAM);
}

// Returns the path unchanged, so a caller can check a program and use the result as the first word
// of its command line. For modules the call is made just for the exception.
std::string requireProgram(const std::string& path, const std::string& package) {
    // Modules are files to read, programs files to run.
    bool module = path.size() > 3 && path.compare(path.size() - 3, 3, ".so") == 0;
    if (::access(path.c_str(), module ? R_OK : X_OK) != 0)
        throw std::runtime_error(path + " is missing: install the Debian package " + package +
                                 " (scripts/install-deps.sh --test)");
    return path;
}

// Open to other accounts for reading, because a server may drop its rights: Apache's workers here
// run as www-data.
PeerFolder::PeerFolder(const std::string& name) : TempFolder(name) {
    ::chmod(path().c_str(), 0755);
}

// Meant for extraConfig, which follows the basic settings: the += needs server.modules to be set
// already. The condition matches every URL, so its auth.require covers paths outside /basic/ and
// /digest/ as well.
std::string challengeEveryRequest(const std::string& accessLog) {
    return "server.modules += ( \"mod_accesslog\" )\naccesslog.filename = \"" + accessLog +
           "\"\n$HTTP[\"url\"] =~ \"\" { auth.require = ( \"\" => ( \"method\" => \"basic\", \"realm\" => "
           "\"cam\", \"require\" => \"valid-user\" ) ) }\n";
}

// A port of 0 means a free one is picked. With TLS, an identity without a certificate gets one
// made on the spot; otherwise the given pair is copied into the folder under the same names, so
// the configuration is alike in both cases.
LighttpdPeer::LighttpdPeer(const std::vector<HttpUser>& users, bool tls, const std::string& extraConfig,
                           const std::string& address, unsigned short port, const TlsIdentity& identity)
    : folder_("lighttpd"), port_(port ? port : freeLoopbackPort()) {
    std::string lighttpd = requireProgram("/usr/sbin/lighttpd", "lighttpd");
    if (tls) {
        requireProgram("/usr/lib/lighttpd/mod_openssl.so", "lighttpd-mod-openssl");
        if (identity.certificate.empty()) {
            makeCertificate(folder_);
        } else {
            folder_.write("server.crt", readFile(identity.certificate));
            folder_.write("server.key", readFile(identity.key), 0600);
        }
    }
    std::string userFile;
    // One "name:password" line for each user in plain text, as the backend needs the password
    // itself to answer both basic and digest logins. A name must not contain a colon.
    for (const HttpUser& user : users)
        userFile += user.name + ":" + user.password + "\n";
    folder_.write("users", userFile, 0600);
    // Stores as many bytes of the body as CONTENT_LENGTH says and answers "stored"; without a
    // length the file becomes empty. The three areas share one upload.bin, so uploaded() gives the
    // latest upload, whichever area took it.
    const std::string script = "#!/bin/sh\n"
                               "head -c \"${CONTENT_LENGTH:-0}\" > '" +
                               folder_.file("uploads/upload.bin") +
                               "'\n"
                               "printf 'Status: 200 OK\\r\\nContent-Type: text/plain\\r\\n\\r\\nstored'\n";
    for (const char* area : {"open", "basic", "digest"})
        folder_.write(std::string("htdocs/") + area + "/upload.cgi", script, 0755);
    // These files exist to make their folders: the script's redirection and the server's temporary
    // uploads need them in place.
    folder_.write("uploads/.keep", "");
    folder_.write("tmp/.keep", "");

    std::ostringstream config;
    config << "server.document-root = \"" << folder_.file("htdocs") << "\"\n"
           << "server.port = " << port_ << "\n"
           << "server.bind = \"" << address << "\"\n"
           << "server.errorlog = \"" << folder_.file("error.log") << "\"\n"
           << "server.upload-dirs = ( \"" << folder_.file("tmp") << "\" )\n"
           << "server.modules = ( \"mod_auth\", \"mod_authn_file\", \"mod_cgi\"" << (tls ? ", \"mod_openssl\"" : "")
           << " )\n"
           << "cgi.assign = ( \".cgi\" => \"/bin/sh\" )\n"
           << "auth.backend = \"plain\"\n"
           << "auth.backend.plain.userfile = \"" << folder_.file("users") << "\"\n"
           << "auth.require = ( \"/basic/\" => ( \"method\" => \"basic\", \"realm\" => \"cam\", \"require\" => "
              "\"valid-user\" ),\n"
           << "                 \"/digest/\" => ( \"method\" => \"digest\", \"realm\" => \"cam\", \"require\" => "
              "\"valid-user\" ) )\n";
    // Key exchange on X25519 or P-256, as most cameras' stacks offer: a client whose system settings put P-384 first
    // would get it, which OpenSSL computes without its fast code.
    if (tls)
        config << "ssl.engine = \"enable\"\n"
               << "ssl.pemfile = \"" << certificateFile() << "\"\n"
               << "ssl.privkey = \"" << folder_.file("server.key") << "\"\n"
               << "ssl.openssl.ssl-conf-cmd = ( \"Groups\" => \"X25519:P-256\" )\n";
    // Comes last, so it can extend the settings above, as challengeEveryRequest does with
    // server.modules.
    config << extraConfig << "\n";
    folder_.write("lighttpd.conf", config.str());
    // With -D the server stays in the foreground, so the process held here is the server itself
    // and stopping it closes the port.
    process_.reset(
        new PeerProcess({lighttpd, "-D", "-f", folder_.file("lighttpd.conf")}, "lighttpd", folder_.file("output.log")));
    awaitListening(*process_, port_, "lighttpd", folder_.file("error.log"), address);
}

// Without a namespace the server runs in the test's own network. With one, both the server and the
// check that it listens must run inside, since its address and port exist there. The port is still
// picked outside, before the server starts.
LighttpdPeer::LighttpdPeer(const NetNamespace* ns, const LighttpdSite& site)
    : folder_("lighttpd"), port_(site.port ? site.port : freeLoopbackPort()) {
    std::string lighttpd = requireProgram("/usr/sbin/lighttpd", "lighttpd");
    std::string userFile;
    for (const HttpUser& user : site.users)
        userFile += user.name + ":" + user.password + "\n";
    folder_.write("users", userFile, 0644);
    folder_.write("htdocs/.keep", "");
    folder_.write("tmp/.keep", "");
    std::ostringstream config;
    config << "server.document-root = \"" << folder_.file("htdocs") << "\"\n"
           << "server.port = " << port_ << "\n"
           << "server.bind = \"" << site.address << "\"\n"
           << "server.errorlog = \"" << folder_.file("error.log") << "\"\n"
           << "server.upload-dirs = ( \"" << folder_.file("tmp") << "\" )\n"
           << "auth.backend = \"plain\"\n"
           << "auth.backend.plain.userfile = \"" << folder_.file("users") << "\"\n";
    if (site.scgiProgram.empty())
        config << "server.modules = ( \"mod_auth\", \"mod_authn_file\", \"mod_cgi\" )\n"
               << "cgi.assign = ( \".cgi\" => \"/bin/sh\" )\n";
    else
        // A script must exist in the document tree, as for a CGI; its answer comes from the program.
        config << "server.modules = ( \"mod_auth\", \"mod_authn_file\", \"mod_scgi\" )\n"
               << "scgi.server = ( \".cgi\" => (( \"socket\" => \"" << folder_.file("scgi.socket")
               << "\", \"bin-path\" => \"" << site.scgiProgram << "\", \"max-procs\" => 1 )) )\n";
    // Each entry pairs a path with a method, and entries after the first are preceded by a comma.
    // With no entries the setting is left out and no login is asked for.
    if (!site.auth.empty()) {
        config << "auth.require = (";
        for (std::size_t i = 0; i < site.auth.size(); ++i)
            config << (i ? ",\n" : " ") << "\"" << site.auth[i].first << "\" => ( \"method\" => \""
                   << site.auth[i].second << "\", \"realm\" => \"cam\", \"require\" => \"valid-user\" )";
        config << " )\n";
    }
    config << site.extraConfig << "\n";
    folder_.write("lighttpd.conf", config.str());
    // The prefix comes first, so the program that enters the namespace is started and in turn runs
    // lighttpd.
    std::vector<std::string> argv = ns ? ns->execPrefix() : std::vector<std::string>();
    for (const std::string& word : {lighttpd, std::string("-D"), std::string("-f"), folder_.file("lighttpd.conf")})
        argv.push_back(word);
    process_.reset(new PeerProcess(argv, "lighttpd", folder_.file("output.log")));
    const std::string address = site.address;
    const unsigned short port = port_;
    bool listening = false;
    waitUntil(
        [&] {
            // A connection from the test's own network would not reach the server, so the attempt
            // is made within the namespace.
            listening = ns ? ns->run([&] { return portAccepts(port, address); }) : portAccepts(port, address);
            return listening || !process_->running();
        },
        std::chrono::seconds(10));
    if (!listening)
        throw std::runtime_error("lighttpd did not listen on " + address + ":" + std::to_string(port) +
                                 "; its log: " + folder_.file("error.log"));
}

LighttpdPeer::~LighttpdPeer() {
    // Stops the server before the members are destroyed, so it does not lose its folder while
    // running.
    process_.reset();
}

// May be called while the server runs. The path decides the login: with the first constructor,
// "basic/a.txt" asks for basic, "digest/a.txt" for digest, and "open/a.txt" for none.
void LighttpdPeer::addDocument(const std::string& path, const std::string& content) {
    folder_.write("htdocs/" + path, content);
}

std::string LighttpdPeer::uploaded() const {
    return folder_.read("uploads/upload.bin");
}

std::string LighttpdPeer::errorLog() const {
    return folder_.read("error.log");
}

// The hash covers name, realm and password, so the realm must be the one the server announces;
// with another, a correct password is refused.
std::string htdigestLine(const HttpUser& user, const std::string& realm) {
    return user.name + ":" + realm + ":" + md5Hex(user.name + ":" + realm + ":" + user.password) + "\n";
}

// Serves htdocs/digest and htdocs/basic behind their own logins and the rest of the tree without
// one. Each user goes into both password files, so the same names work in both areas.
ApachePeer::ApachePeer(const std::vector<HttpUser>& users, const std::string& extraConfig)
    : folder_("apache2"), port_(freeLoopbackPort()) {
    std::string apache = requireProgram("/usr/sbin/apache2", "apache2");
    const std::string modules = "/usr/lib/apache2/modules/";
    requireProgram(modules + "mod_auth_digest.so", "apache2");
    std::string digestFile, passwordFile;
    for (const HttpUser& user : users) {
        digestFile += htdigestLine(user, "cam");
        passwordFile += user.name + ":" + shaPassword(user.password) + "\n";
    }
    // Readable by others because www-data, not the test's account, reads these files during a
    // login.
    folder_.write("htdigest", digestFile, 0644);
    folder_.write("htpasswd", passwordFile, 0644);
    folder_.write("htdocs/index.html", "ok");

    std::ostringstream config;
    config << "ServerRoot \"" << folder_.path() << "\"\n"
           << "ServerName localhost\n"
           << "Listen 127.0.0.1:" << port_ << "\n"
           << "PidFile \"" << folder_.file("apache.pid") << "\"\n"
           << "ErrorLog \"" << folder_.file("error.log") << "\"\n"
           << "LogLevel warn auth_digest:info\n"
           << "DefaultRuntimeDir \"" << folder_.path() << "\"\n"
           << "Mutex file:" << folder_.path() << " default\n";
    // Each name gives both the module's identifier and its file: "auth_basic" becomes
    // auth_basic_module from mod_auth_basic.so.
    for (const char* module :
         {"mpm_prefork", "authn_core", "authn_file", "authz_core", "authz_user", "auth_basic", "auth_digest"})
        config << "LoadModule " << module << "_module " << modules << "mod_" << module << ".so\n";
    config << "User www-data\nGroup www-data\n"
           << "StartServers 1\nMinSpareServers 1\nMaxSpareServers 2\n"
           << "AuthDigestShmemSize 64K\n"
           << "DocumentRoot \"" << folder_.file("htdocs") << "\"\n"
           << "<Directory \"" << folder_.file("htdocs/digest") << "\">\n"
           << "  AuthType Digest\n  AuthName \"cam\"\n  AuthDigestProvider file\n"
           << "  AuthUserFile \"" << folder_.file("htdigest") << "\"\n"
           << "  AuthDigestNonceLifetime 0\n  Require valid-user\n</Directory>\n"
           << "<Directory \"" << folder_.file("htdocs/basic") << "\">\n"
           << "  AuthType Basic\n  AuthName \"cam\"\n  AuthBasicProvider file\n"
           << "  AuthUserFile \"" << folder_.file("htpasswd") << "\"\n  Require valid-user\n</Directory>\n"
           << extraConfig << "\n";
    folder_.write("apache2.conf", config.str());
    folder_.write("htdocs/digest/.keep", "");
    folder_.write("htdocs/basic/.keep", "");
    // -DFOREGROUND keeps Apache from detaching, so process_ holds the parent server.
    process_.reset(new PeerProcess({apache, "-f", folder_.file("apache2.conf"), "-DFOREGROUND"}, "apache2",
                                   folder_.file("output.log")));
    awaitListening(*process_, port_, "apache2", folder_.file("error.log"));
}

ApachePeer::~ApachePeer() {
    process_.reset();
}

void ApachePeer::addDocument(const std::string& path, const std::string& content) {
    folder_.write("htdocs/" + path, content);
}

std::string ApachePeer::errorLog() const {
    return folder_.read("error.log");
}

// All users share the one home folder, so a file added once is seen by each. An empty masquerade
// or a throttle of 0 leaves its option out and the script's own default applies.
FtpPeer::FtpPeer(const std::vector<HttpUser>& users, const std::string& masquerade, unsigned int throttle)
    : folder_("ftp"), port_(freeLoopbackPort()) {
    folder_.write("home/.keep", "");
    std::vector<std::string> argv;
    for (const HttpUser& user : users) {
        argv.push_back("--user");
        argv.push_back(user.name + ":" + user.password + ":" + folder_.file("home"));
    }
    if (!masquerade.empty())
        argv.insert(argv.end(), {"--masquerade", masquerade});
    if (throttle != 0)
        argv.insert(argv.end(), {"--throttle", std::to_string(throttle)});
    start(argv);
}

// Here the script file takes the place of users and options.
FtpPeer::FtpPeer(const FtpScript& script) : folder_("ftp"), port_(freeLoopbackPort()) {
    folder_.write("script.json", script.json);
    start({"--script", folder_.file("script.json")});
}

// Both constructors end here, with port_ already chosen. The modes differ just in the options
// passed in.
void FtpPeer::start(std::vector<std::string> argv) {
    const std::string python = requireProgram("/usr/bin/python3", "python3");
    // Checked beforehand so that the error names the package to install, not just a script that
    // exited at start-up.
    if (::access("/usr/lib/python3/dist-packages/pyftpdlib/__init__.py", R_OK) != 0)
        throw std::runtime_error("pyftpdlib is missing: install the Debian package python3-pyftpdlib "
                                 "(scripts/install-deps.sh --test)");
    // Put in front, because the interpreter must be the first word and the script the second; the
    // caller's options follow.
    argv.insert(argv.begin(), {python, TestPaths::ftpServerScript(), "--port", std::to_string(port_), "--log",
                               folder_.file("commands.log")});
    process_.reset(new PeerProcess(argv, "python3-pyftpdlib", folder_.file("output.log")));
    awaitListening(*process_, port_, "ftp_server.py", folder_.file("output.log"));
}

FtpPeer::~FtpPeer() {
    process_.reset();
}

void FtpPeer::addFile(const std::string& path, const std::string& content) {
    folder_.write("home/" + path, content);
}

// Makes one level: the parent must exist, and a folder already there throws.
void FtpPeer::addFolder(const std::string& path) {
    if (::mkdir(folder_.file("home/" + path).c_str(), 0755) != 0)
        throw std::runtime_error("cannot make the folder " + path + ": " + std::strerror(errno));
}

// Reads the log afresh, so each call returns every line written so far, oldest first.
std::vector<std::string> FtpPeer::commands() const {
    std::vector<std::string> lines;
    std::istringstream log(folder_.read("commands.log"));
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

// A null basicUser starts the server without a login. With TLS, the certificate is made before the
// start, as the command line names its files.
WebSocketPeer::WebSocketPeer(bool tls, const HttpUser* basicUser) : folder_("websocket"), port_(freeLoopbackPort()) {
    const std::string python = requireProgram("/usr/bin/python3", "python3");
    if (::access("/usr/lib/python3/dist-packages/websockets/__init__.py", R_OK) != 0)
        throw std::runtime_error("websockets is missing: install the Debian package python3-websockets "
                                 "(scripts/install-deps.sh --test)");
    std::vector<std::string> argv = {python,  TestPaths::webSocketServerScript(), "--port", std::to_string(port_),
                                     "--log", folder_.file("server.log")};
    if (basicUser)
        argv.insert(argv.end(), {"--basic", basicUser->name + ":" + basicUser->password});
    if (tls) {
        makeCertificate(folder_);
        argv.insert(argv.end(), {"--certificate", certificateFile(), "--key", folder_.file("server.key")});
    }
    process_.reset(new PeerProcess(argv, "python3-websockets", folder_.file("output.log")));
    awaitListening(*process_, port_, "ws_server.py", folder_.file("output.log"));
}

WebSocketPeer::~WebSocketPeer() {
    process_.reset();
}

std::string WebSocketPeer::log() const {
    return folder_.read("server.log");
}

// Searches the whole log on each try, so a fragment from an earlier connection counts too. Returns
// false if the limit passes without it.
bool WebSocketPeer::waitForLog(const std::string& fragment, std::chrono::milliseconds limit) const {
    return waitUntil([&] { return log().find(fragment) != std::string::npos; }, limit);
}

} // namespace OrlanTest
