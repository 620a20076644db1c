// A key and self-signed certificate for 127.0.0.1, made with openssl for one test; the device takes both in one PEM
// file.
#pragma once

#include "NetworkNamespace.h"
#include "TempFolder.h"

#include <string>

namespace OnvifFakeTest {

struct Certificate {
    OrlanTest::TempFolder dir{"onvif-fake-tls"};
    std::string pem = dir.path() + "/device.pem";
    std::string certificate = dir.path() + "/device.crt";
    std::string key = dir.path() + "/device.key";
    Certificate() {
        OrlanTest::checkCommand({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                 "-nodes", "-keyout", key, "-out", certificate, "-subj", "/CN=127.0.0.1", "-days", "2",
                                 "-addext", "subjectAltName=IP:127.0.0.1"});
        OrlanTest::checkCommand({"sh", "-c", "cat '" + key + "' '" + certificate + "' > '" + pem + "'"});
    }
};

} // namespace OnvifFakeTest
