// The signature a description ends with, signed here with openssl and the
// build's key, checked against the module beside it.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <cryptopp/filters.h>
#include <gtest/gtest.h>

#include "DriverRecord.h"
#include "NetworkNamespace.h"
#include "SignatureCheck.h"
#include "TempFolder.h"
#include "TestPaths.h"

namespace {

using QRN8::MMD::verifyRepositorySignature;

using OrlanTest::readFile;

// The stream is a temporary, so it is flushed and closed when the statement ends; openssl or the
// verifier can read the whole file right after the call. An existing file is truncated, which lets
// the cases reuse the same two paths.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class Signature : public ::testing::Test {
protected:
    Signature() : folder_("signature"), rep(folder_.path() + "/drv.rep"), module(folder_.path() + "/drv.ipd") {
        // The length is given because the bytes hold a NUL: 6 + 1 + 5 + 2 = 14. Built from the
        // literal alone, the string would end after "module".
        writeFile(module, std::string("module\0bytes\r\n", 14));
        writeFile(rep, text);
    }

    // Base64 of openssl's SHA-1 RSA signature over the module and the text.
    std::string sign(const std::string& signedText) {
        // The signed message is the module's bytes followed directly by the text, with nothing in
        // between. The module is read from disk, so it must still hold its original bytes when
        // this runs.
        const std::string message = folder_.path() + "/message";
        writeFile(message, readFile(module) + signedText);
        const std::string signature = folder_.path() + "/signature";
        const OrlanTest::CommandResult signing = OrlanTest::runCommand(
            {"openssl", "dgst", "-sha1", "-sign", TestPaths::signingKey(), "-out", signature, message});
        EXPECT_EQ(signing.status, 0) << signing.output;
        // With -A the base64 comes out as one line, and taking standard output alone keeps
        // openssl's diagnostics out of the signature.
        const OrlanTest::CommandResult base64 = OrlanTest::runCommand({"openssl", "base64", "-A", "-in", signature},
                                                                      OrlanTest::CommandOutput::StandardOutputOnly);
        EXPECT_EQ(base64.status, 0);
        return base64.output;
    }
    bool verify() { return verifyRepositorySignature(rep, QRN8::MMD::defaultSignatureKey()); }

    // Declared before the two paths because their initializers call folder_.path(), and members
    // are initialized in declaration order.
    OrlanTest::TempFolder folder_;
    const std::string rep;
    const std::string module;
    // The remark sits before the last element, so it is an ordinary comment that belongs to the
    // signed text and must not be taken for the signature.
    const std::string text = "<?xml version=\"1.0\"?>\n<!-- a remark -->\n<repository/>\n";
};

TEST_F(Signature, VerifiesOnlyTheExactModuleAndTextItSigns) {
    const std::string signature = sign(text);
    struct Case {
        const char* what;
        std::string repository;
        std::string moduleBytes;
        bool verifies;
    };
    // Kept in memory because the cases overwrite the module; the changed module differs from it
    // only in its first byte, m to M.
    const std::string original = readFile(module);
    std::string wrapped;
    // Cuts the signature into lines of 64 characters; substr shortens the last one. A signature of
    // 344 characters, for example, gives five full lines and one of 24.
    for (std::size_t i = 0; i < signature.size(); i += 64)
        wrapped += signature.substr(i, 64) + "\n";
    const Case cases[] = {
        {"signed", text + "<!--" + signature + "-->", original, true},
        {"line breaks and blanks in the signature", text + "<!--\n" + wrapped + " -->", original, true},
        {"a line break after the comment", text + "<!--" + signature + "-->\n", original, false},
        {"a word inside the comment", text + "<!--sig " + signature + "-->", original, false},
        {"one text byte changed", "<?xml version=\"1.1\"?>\n<!-- a remark -->\n<repository/>\n<!--" + signature + "-->",
         original, false},
        {"one module byte changed", text + "<!--" + signature + "-->", "Module" + original.substr(6), false},
        {"no signature", text, original, false},
        {"an unterminated comment after the signature", text + "<!--" + signature + "--><!-- open", original, false},
        {"a final <!- after the signature", text + "<!--" + signature + "--><!-", original, false},
        {"extra decoded bytes are dropped", text + "<!--" + signature + "AAAAAAAA-->", original, true},
        {"a short signature", text + "<!--" + signature.substr(0, 40) + "-->", original, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are rewritten for every case, so no case inherits the change made by the one
        // before.
        writeFile(rep, c.repository);
        writeFile(module, c.moduleBytes);
        EXPECT_EQ(verify(), c.verifies);
    }
    // Puts a valid pair back, so each refusal below has a single cause: the key, then the missing
    // module, then the missing description.
    writeFile(rep, text + "<!--" + signature + "-->");
    writeFile(module, original);
    EXPECT_FALSE(verifyRepositorySignature(rep, "not a key"));
    std::filesystem::remove(module);
    EXPECT_FALSE(verify());
    EXPECT_FALSE(verifyRepositorySignature(folder_.path() + "/missing.rep", QRN8::MMD::defaultSignatureKey()));
}

// What the remover passes on and keeps, fed in two parts cut at every offset.
TEST(SignatureRemover, GivesTheSameResultWhereverTheInputIsCut) {
    struct Case {
        std::string input;
        std::string passed;
        std::string signature;
    };
    // Only a complete comment is kept as the signature, and it is withheld from the output only
    // when the input ends with it. An unfinished opening at the end, even a lone "<", is dropped
    // from both results. In "<!-->x-->" the opening's dashes do not also close the comment.
    const Case cases[] = {
        {"<a/><!--one--><b/><!--two-->", "<a/><!--one--><b/>", "<!--two-->"},
        {"<a/><!--one-->\n", "<a/><!--one-->\n", "<!--one-->"},
        {"<a/><!--open", "<a/>", ""},
        {"<a/><", "<a/>", ""},
        {"<a/><!", "<a/>", ""},
        {"<a/><!-", "<a/>", ""},
        {"<a/><!-->x-->", "<a/>", "<!-->x-->"},
        {"<a/><!--x--><!--y", "<a/><!--x-->", "<!--x-->"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // The bound is inclusive, so either part may be empty, and the empty input still runs
        // once. "<a/><" has 5 bytes and gets 6 cuts; cuts within "<!--" or "-->" check that a
        // half-seen marker survives from one Put to the next.
        for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
            SCOPED_TRACE(c.input + " cut at " + std::to_string(cut));
            std::string passed;
            // The remover owns the sink and deletes it, while the sink only refers to the string,
            // which is therefore declared first.
            QRN8::SignatureRemover remover(new CryptoPP::StringSink(passed));
            remover.Put(reinterpret_cast<const CryptoPP::byte*>(c.input.data()), cut);
            remover.Put(reinterpret_cast<const CryptoPP::byte*>(c.input.data()) + cut, c.input.size() - cut);
            remover.MessageEnd();
            EXPECT_EQ(passed, c.passed);
            EXPECT_EQ(remover.m_signature, c.signature);
        }
    }
}

TEST(SignatureRemover, NamesTheModuleAfterTheDescription) {
    // Only the last extension is replaced; the dot inside the name stays.
    EXPECT_EQ(QRN8::MMD::modulePathFor("/d/Acme.Driver.rep"), "/d/Acme.Driver.ipd");
    EXPECT_EQ(QRN8::MMD::modulePathFor("/d/Acme"), "/d/Acme.ipd");
    // A dot in a folder's name is no extension, so the suffix is appended, as for a name without
    // any dot.
    EXPECT_EQ(QRN8::MMD::modulePathFor("/d.x/Acme"), "/d.x/Acme.ipd");
}

} // namespace
