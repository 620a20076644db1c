// The fingerprint of a test peer's certificate as the TLS layer prints it in its pin and refusal lines. Inline, so
// only a test that calls it links the TLS layer.
#pragma once

#include <cstdio>
#include <string>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include "TlsClient.h"

namespace OrlanTest {

// "AB:CD:…" of the PEM file's first certificate; the TLS layer's text for none when the file does not read.
inline std::string certificateFingerprint(const std::string& pemFile) {
    FILE* file = std::fopen(pemFile.c_str(), "r");
    X509* certificate = file ? PEM_read_X509(file, nullptr, nullptr, nullptr) : nullptr;
    if (file)
        std::fclose(file);
    std::string out = QRN8::tls::sha256Fingerprint(certificate);
    X509_free(certificate);
    return out;
}

} // namespace OrlanTest
