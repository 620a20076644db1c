#include "SignatureCheck.h"

#include <algorithm>

#include <cryptopp/asn.h>
#include <cryptopp/base64.h>
#include <cryptopp/files.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>

#include "DriverRecord.h"
#include "SigningKey.h"

namespace QRN8 {

namespace {

const std::string OPEN = "<!--";
const std::string CLOSE = "-->";

// One step of the comment search from a position: a complete comment, or an
// incomplete one running to the end of the text (empty at the very end).
struct Found {
    std::string::size_type begin;
    std::string::size_type end;
    bool complete;
};

Found findComment(const std::string& text, std::string::size_type from) {
    const std::string::size_type open = text.find(OPEN, from);
    if (open == std::string::npos) {
        // An opening the text's end cuts short: "<", "<!" or "<!-".
        for (std::string::size_type cut = std::min<std::string::size_type>(OPEN.size() - 1, text.size() - from);
             cut > 0; --cut)
            if (text.compare(text.size() - cut, cut, OPEN, 0, cut) == 0)
                return {text.size() - cut, text.size(), false};
        return {text.size(), text.size(), false};
    }
    const std::string::size_type close = text.find(CLOSE, open + OPEN.size());
    if (close == std::string::npos)
        return {open, text.size(), false};
    return {open, close + CLOSE.size(), true};
}

} // namespace

SignatureRemover::SignatureRemover(CryptoPP::BufferedTransformation* attachment) {
    Detach(attachment);
}

SignatureRemover::~SignatureRemover() = default;

size_t SignatureRemover::Put2(const CryptoPP::byte* data, size_t length, int messageEnd, bool blocking) {
    if (length)
        m_pending.append(reinterpret_cast<const char*>(data), length);
    std::string::size_type outLength = m_pending.size();
    std::string::size_type keepFrom = m_pending.size();
    std::string::size_type from = 0;
    for (;;) {
        const Found found = findComment(m_pending, from);
        if (found.end > found.begin && found.end == m_pending.size()) {
            keepFrom = found.begin;
            outLength = found.begin;
        }
        if (!found.complete)
            break;
        m_signature.assign(m_pending, found.begin, found.end - found.begin);
        from = found.end;
    }
    bool blocked = false;
    if (outLength > 0)
        blocked = Output(0, reinterpret_cast<const CryptoPP::byte*>(m_pending.data()), outLength, messageEnd, blocking);
    m_pending.erase(0, keepFrom);
    return blocked ? std::max<size_t>(1, length) : 0;
}

namespace MMD {

const char* const SIGNATURE_KEY_VALUE = "RepositorySignatureKey";

const char* defaultSignatureKey() {
    return ORLAN_REPOSITORY_SIGNATURE_KEY;
}

bool verifyRepositorySignature(const std::string& repositoryPath, const std::string& keyBase64) {
    try {
        CryptoPP::ByteQueue keyBytes;
        CryptoPP::StringSource keySource(keyBase64, true,
                                         new CryptoPP::Base64Decoder(new CryptoPP::Redirector(keyBytes)));
        CryptoPP::RSA::PublicKey key;
        key.BERDecode(keyBytes); // X.509 SubjectPublicKeyInfo
        CryptoPP::RSASS<CryptoPP::PKCS1v15, CryptoPP::SHA1>::Verifier verifier(key);

        // The repository first, small: its signature comment leads the check. The module streams into the check
        // after it, never whole in memory.
        std::string repositoryText;
        auto* remover = new SignatureRemover(new CryptoPP::StringSink(repositoryText));
        CryptoPP::FileSource repository(repositoryPath.c_str(), true, remover, true);

        bool verified = false;
        CryptoPP::SignatureVerificationFilter check(
            verifier, new CryptoPP::ArraySink(reinterpret_cast<CryptoPP::byte*>(&verified), sizeof(verified)),
            CryptoPP::SignatureVerificationFilter::SIGNATURE_AT_BEGIN |
                CryptoPP::SignatureVerificationFilter::PUT_RESULT);

        CryptoPP::SecByteBlock signature(verifier.SignatureLength());
        std::fill(signature.begin(), signature.end(), 0);
        std::string decoded;
        CryptoPP::StringSource(remover->m_signature, true,
                               new CryptoPP::Base64Decoder(new CryptoPP::StringSink(decoded)));
        std::copy_n(decoded.begin(), std::min(decoded.size(), signature.size()), signature.begin());

        // The signed message: the module's bytes, then the repository without its signature.
        check.Put(signature, signature.size());
        CryptoPP::FileSource module(modulePathFor(repositoryPath).c_str(), true,
                                    new CryptoPP::Redirector(check, CryptoPP::Redirector::DATA_ONLY), true);
        check.Put(reinterpret_cast<const CryptoPP::byte*>(repositoryText.data()), repositoryText.size());
        check.MessageEnd();
        return verified;
    } catch (const CryptoPP::Exception&) {
        return false;
    }
}

} // namespace MMD
} // namespace QRN8
