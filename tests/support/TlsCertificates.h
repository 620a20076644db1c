// A test CA and server certificates it signs (or that sign themselves), made with openssl when a test starts.
#pragma once

#include <string>
#include <vector>

#include "HttpPeers.h"
#include "PeerProcess.h"

namespace OrlanTest {

// ca.pem, and good (IP:127.0.0.1), wrongname (DNS:camera.example) signed by it and untrusted (IP:127.0.0.1, self-
// signed): name.pem and name.key each. Name constraints given (e.g. "permitted;IP:192.0.2.0/255.255.255.0") go
// into the CA, critical.
struct Certificates {
    PeerFolder folder;
    std::string log = folder.file("openssl.log");

    explicit Certificates(const std::string& constraints = std::string(), const std::string& name = "tls")
        : folder(name) {
        std::vector<std::string> ca = {"req",
                                       "-x509",
                                       "-newkey",
                                       "ec",
                                       "-pkeyopt",
                                       "ec_paramgen_curve:prime256v1",
                                       "-nodes",
                                       "-keyout",
                                       folder.file("ca.key"),
                                       "-out",
                                       folder.file("ca.pem"),
                                       "-subj",
                                       "/CN=Test CA",
                                       "-days",
                                       "2"};
        if (!constraints.empty())
            ca.insert(ca.end(), {"-addext", "nameConstraints=critical," + constraints});
        openssl(ca);
        issue("good", "IP:127.0.0.1", true);
        issue("wrongname", "DNS:camera.example", true);
        issue("untrusted", "IP:127.0.0.1", false);
    }

    // An empty san leaves the extension out; commonName defaults to the name.
    void issue(const std::string& name, const std::string& san, bool signedByCa,
               const std::string& commonName = std::string()) {
        std::string key = folder.file(name + ".key");
        std::string pem = folder.file(name + ".pem");
        const std::string subject = "/CN=" + (commonName.empty() ? name : commonName);
        folder.write(name + ".ext", san.empty() ? "basicConstraints=CA:FALSE\n" : "subjectAltName=" + san + "\n");
        if (!signedByCa) {
            openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                     key, "-out", pem, "-subj", subject, "-days", "2", "-addext", "subjectAltName=" + san});
            return;
        }
        std::string request = folder.file(name + ".csr");
        openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
                 request, "-subj", subject});
        openssl({"x509", "-req", "-in", request, "-CA", folder.file("ca.pem"), "-CAkey", folder.file("ca.key"),
                 "-CAcreateserial", "-out", pem, "-days", "2", "-extfile", folder.file(name + ".ext")});
    }

    // For the name cases: named (DNS:localhost), commonname (CN 127.0.0.1, no subjectAltName) and dnsaddress
    // (DNS:127.0.0.1), all signed by the CA.
    void issueNameCertificates() {
        issue("named", "DNS:localhost", true);
        issue("commonname", "", true, "127.0.0.1");
        issue("dnsaddress", "DNS:127.0.0.1", true);
    }

    std::string ca() const { return folder.file("ca.pem"); }
    TlsIdentity identity(const std::string& name) const {
        return TlsIdentity{folder.file(name + ".pem"), folder.file(name + ".key")};
    }

private:
    void openssl(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "openssl");
        runProgram(arguments, log);
    }
};

// A client handed host (a name that resolves to 127.0.0.1 from the hosts file alone, or that address) meets a
// server presenting identity (after issueNameCertificates), under "verify" with the CA: whether it verifies.
struct NameCase {
    const char* what;
    const char* host;
    const char* identity;
    bool verifies;
};

inline const std::vector<NameCase>& nameCases() {
    static const std::vector<NameCase> cases = {
        {"a name and its certificate", "localhost", "named", true},
        {"that certificate reached by address", "127.0.0.1", "named", false},
        {"a name its certificate does not hold", "localhost", "wrongname", false},
        {"an address in the common name alone", "127.0.0.1", "commonname", false},
        {"an address as a DNS entry", "127.0.0.1", "dnsaddress", false},
        {"an address in an IP-address entry", "127.0.0.1", "good", true},
    };
    return cases;
}

// The server name a client handed host sends: the name, none for an address.
inline std::string serverNameFor(const std::string& host) {
    return host == "localhost" ? host : std::string();
}

} // namespace OrlanTest
