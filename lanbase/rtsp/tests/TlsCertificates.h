// A test CA and server certificates it signs (or that sign themselves),
// made with openssl when a test starts.
#pragma once

#include <string>
#include <vector>

#include "HttpPeers.h"
#include "PeerProcess.h"

namespace {

// Fills a PeerFolder with keys and certificates by running the openssl program. Constructing
// Certificates makes the CA first, since issue() then signs server certificates with its key, or
// lets them sign themselves. Each run goes through openssl(), which puts the program name before
// the arguments and passes on the shared log path.
void openssl(const std::vector<std::string>& arguments, const std::string& log) {
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    OrlanTest::runProgram(argv, log);
}

// A CA, and server certificates it signs (or that sign themselves).
struct Certificates {
    // Must stay declared before log, whose initializer calls folder.file().
    OrlanTest::PeerFolder folder{"rtsp-tls"};
    std::string log = folder.file("openssl.log");

    Certificates() {
        // -nodes leaves the key unencrypted, so no later run asks for a passphrase.
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 folder.file("ca.key"), "-out", folder.file("ca.pem"), "-subj", "/CN=Test CA", "-days", "2"},
                log);
        issue("good", "IP:127.0.0.1", true);
        issue("wrongname", "DNS:camera.example", true);
        issue("untrusted", "IP:127.0.0.1", false);
    }

    void issue(const std::string& name, const std::string& san, bool signedByCa) {
        std::string key = folder.file(name + ".key");
        std::string pem = folder.file(name + ".pem");
        folder.write(name + ".ext", "subjectAltName=" + san + "\n");
        if (!signedByCa) {
            openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                     key, "-out", pem, "-subj", "/CN=" + name, "-days", "2", "-addext", "subjectAltName=" + san},
                    log);
            return;
        }
        std::string request = folder.file(name + ".csr");
        openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
                 request, "-subj", "/CN=" + name},
                log);
        openssl({"x509", "-req", "-in", request, "-CA", folder.file("ca.pem"), "-CAkey", folder.file("ca.key"),
                 "-CAcreateserial", "-out", pem, "-days", "2", "-extfile", folder.file(name + ".ext")},
                log);
    }
};

} // namespace
