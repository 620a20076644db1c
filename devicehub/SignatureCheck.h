// The signature a repository file may end with: an XML comment holding the
// Base64 RSA signature (PKCS #1 v1.5, SHA-1) over the plug-in module's bytes
// followed by the repository text without that comment.
#pragma once

#include <string>

#include <cryptopp/filters.h>
#include <cryptopp/simple.h>

namespace QRN8 {

// Passes its input on but for a comment that ends the input and an
// unterminated comment opening at its end; keeps the last complete comment
// it saw, delimiters included, in m_signature.
class SignatureRemover : public CryptoPP::Unflushable<CryptoPP::Filter> {
public:
    explicit SignatureRemover(CryptoPP::BufferedTransformation* attachment = nullptr);
    ~SignatureRemover() override;

    size_t Put2(const CryptoPP::byte* data, size_t length, int messageEnd, bool blocking) override;

    std::string m_signature;
    std::string m_pending;
};

namespace MMD {

// The registry value that replaces the built-in verification key.
extern const char* const SIGNATURE_KEY_VALUE;
// The built-in key: Base64 of the DER SubjectPublicKeyInfo.
const char* defaultSignatureKey();

// True when the repository file's signature verifies against its module
// "<name>.ipd" with the given key; false on every failure. Logs nothing.
bool verifyRepositorySignature(const std::string& repositoryPath, const std::string& keyBase64);

} // namespace MMD
} // namespace QRN8
