/*
 * Seals named byte strings into one file with AES-256-GCM and opens such files again. Sealing
 * builds the whole file in memory: a clear header, then for each part its name, length, nonce,
 * ciphertext and tag. Opening walks the same layout with a bounds-checked cursor and returns the
 * parts only when each tag has matched and no byte is left over. Both directions build the
 * authenticated context with the same helper, so a change to the layout must be made on both
 * sides. The key is read from its file on each call and wiped when the call ends, also by
 * exception.
 */
#include "ModelSeal.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace QrnCv {
namespace {

constexpr std::size_t KEY_SIZE = 32;
// This is GCM's default nonce length in OpenSSL, so neither direction sets a length on the cipher
// context.
constexpr std::size_t NONCE_SIZE = 12;
constexpr std::size_t TAG_SIZE = 16;
constexpr std::uint32_t HEADER_WORD = 12;
constexpr char MAGIC[] = "QRNSEAL1";
// Drops the literal's terminating zero, so 8 bytes go into the file.
constexpr std::size_t MAGIC_SIZE = sizeof MAGIC - 1;
// Names are file names; anything longer is damage.
constexpr std::uint32_t MAX_NAME = 4096;

struct Key {
    std::array<unsigned char, KEY_SIZE> bytes{};
    // A plain memset before the memory dies could be optimised away; OPENSSL_cleanse is not.
    ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

std::string keyFilePath() {
    // A variable that is set but empty counts as unset.
    const char* path = std::getenv(MODELSEAL_KEY_VARIABLE);
    return path && *path ? path : MODELSEAL_DEFAULT_KEY_FILE;
}

// A regular file of ours, 32 bytes, that no other user can read or change.
void loadKey(Key& key) {
    const std::string path = keyFilePath();
    // A symbolic link as the last path component fails here with an errno other than ENOENT, so it
    // is reported as refused, not as missing.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            throw std::runtime_error("Model key not provisioned: " + path);
        throw std::runtime_error("Model key refused: " + path);
    }
    struct stat info {};
    // The checks use the open descriptor, not the path, so they describe the very file that is
    // read. They short-circuit, so nothing is read until owner, mode and size fit. Mode 0640 gives
    // 0640 & 077 = 040 and is refused; 0600 gives 0 and passes.
    const bool good = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                      (info.st_mode & 077) == 0 && info.st_size == static_cast<off_t>(KEY_SIZE) &&
                      read(fd, key.bytes.data(), KEY_SIZE) == static_cast<ssize_t>(KEY_SIZE);
    // Closed before the verdict is acted on, so the throw below leaks no descriptor.
    close(fd);
    if (!good)
        throw std::runtime_error("Model key refused: " + path);
}

// Appends the low bytes of value, lowest first, whatever the host's byte order: 12 in 4 bytes
// becomes 0C 00 00 00.
void putWord(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads the file's fields; any overrun is damage.
class Cursor {
public:
    // Keeps references only, so both strings must outlive the cursor.
    Cursor(const std::string& bytes, const std::string& path) : bytes_(bytes), path_(path) {}

    std::uint64_t word(int size) {
        need(static_cast<std::size_t>(size));
        std::uint64_t value = 0;
        // The inner cast to unsigned char stops a byte such as 0xFF from being sign-extended over
        // the higher bytes.
        for (int i = 0; i < size; ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
        at_ += static_cast<std::size_t>(size);
        return value;
    }
    std::string take(std::uint64_t size) {
        // The length is checked while still 64 bits wide, before it is narrowed to size_t.
        need(size);
        std::string part = bytes_.substr(at_, static_cast<std::size_t>(size));
        at_ += static_cast<std::size_t>(size);
        return part;
    }
    std::size_t at() const { return at_; }
    bool done() const { return at_ == bytes_.size(); }
    [[noreturn]] void damaged() const { throw std::runtime_error("Sealed model damaged: " + path_); }

private:
    void need(std::uint64_t size) const {
        // at_ never passes the end, so the subtraction cannot wrap, whereas at_ + size could for a
        // huge length field. With 100 bytes and at_ at 90, a size of 10 passes and 11 is damage.
        if (size > bytes_.size() - at_)
            damaged();
    }

    const std::string& bytes_;
    const std::string& path_;
    std::size_t at_ = 0;
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* data(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// What each part's tag covers besides its ciphertext: the file's header, the
// part's place, its name and its length.
std::string partContext(const std::string& header, std::uint32_t index, const std::string& name, std::uint64_t length) {
    // The index ties a part to its place, so swapped parts fail their tags. The name's length goes
    // before the name so that the boundary between the fields is unambiguous.
    std::string aad = header;
    putWord(aad, index, 4);
    putWord(aad, name.size(), 4);
    aad += name;
    putWord(aad, length, 8);
    return aad;
}

class ModelSeal final : public IModelSeal {
public:
    void seal(const std::string& path, const ModelParts& parts, const std::vector<std::int32_t>& labels) override {
        Key key;
        // Loaded first, so a key failure is thrown before the output file is touched.
        loadKey(key);
        std::string out;
        // The version tells a reader whether labels follow: 2.0 is stored as the bytes 00 00 00
        // 40. The count is written in both cases, as 0 when there are none.
        const float version = labels.empty() ? 1.0f : 2.0f;
        std::uint32_t versionBits;
        std::memcpy(&versionBits, &version, sizeof versionBits);
        putWord(out, versionBits, 4);
        putWord(out, HEADER_WORD, 4);
        putWord(out, labels.size(), 4);
        for (std::int32_t label : labels)
            putWord(out, static_cast<std::uint32_t>(label), 4);
        out.append(MAGIC, MAGIC_SIZE);
        putWord(out, parts.size(), 4);
        // Must be copied exactly here, after the part count and before the first part, because
        // open cuts its header at the same point.
        const std::string header = out;
        for (std::uint32_t index = 0; index < parts.size(); ++index) {
            const auto& [name, content] = parts[index];
            unsigned char nonce[NONCE_SIZE];
            // Each part gets a fresh nonce; repeating one under the same key would break GCM's
            // secrecy and its tags.
            if (RAND_bytes(nonce, sizeof nonce) != 1)
                fail("Cannot seal model: " + path);
            const std::string aad = partContext(header, index, name, content.size());
            // GCM ciphertext is as long as its plaintext, so no room for padding is needed.
            std::string sealed(content.size(), '\0');
            unsigned char tag[TAG_SIZE];
            CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
            int length = 0, tail = 0;
            // The order matters: the call with a null output feeds the context data and must come
            // before the content, and the tag exists only after the final step.
            if (!context ||
                EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
                EVP_EncryptUpdate(context.get(), nullptr, &length, data(aad), static_cast<int>(aad.size())) != 1 ||
                EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(&sealed[0]), &length, data(content),
                                  static_cast<int>(content.size())) != 1 ||
                EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(&sealed[0]) + length, &tail) != 1 ||
                EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, TAG_SIZE, tag) != 1)
                fail("Cannot seal model: " + path);
            putWord(out, name.size(), 4);
            out += name;
            putWord(out, content.size(), 8);
            out.append(reinterpret_cast<const char*>(nonce), NONCE_SIZE);
            out += sealed;
            out.append(reinterpret_cast<const char*>(tag), TAG_SIZE);
        }
        // Opened only once all parts are sealed, so a cipher failure leaves an existing file as it
        // was.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        // The flush brings out write errors here; in the stream's destructor they would pass
        // unnoticed.
        if (!file.write(out.data(), static_cast<std::streamsize>(out.size())) || !file.flush())
            fail("Cannot write model file: " + path);
    }

    std::string version() const override { return MAGIC; }

    ModelParts decrypt(const std::string& path) override {
        std::ifstream file(path, std::ios::binary);
        // Checked before the key is loaded, so a missing model is reported as such even when the
        // key is missing too.
        if (!file)
            fail("Cannot open model file: " + path);
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        Cursor cursor(bytes, path);
        return open(cursor, bytes);
    }

private:
    ModelParts open(Cursor& cursor, const std::string& bytes) {
        // The version's value is not examined here, but it is part of the header that each part's
        // tag covers.
        cursor.word(4);
        if (cursor.word(4) != HEADER_WORD)
            cursor.damaged();
        const std::uint64_t labels = cursor.word(4);
        // The labels are skipped, not returned. The product is computed in 64 bits, so even the
        // largest 32-bit count cannot wrap; it overruns the file and is reported as damage.
        cursor.take(labels * 4);
        if (cursor.take(MAGIC_SIZE) != MAGIC)
            cursor.damaged();
        const std::uint64_t count = cursor.word(4);
        const std::string header = bytes.substr(0, cursor.at());

        Key key;
        // Comes after the header checks, so a file with a broken header is called damaged without
        // needing a key.
        loadKey(key);
        ModelParts parts;
        for (std::uint32_t index = 0; index < count; ++index) {
            const std::uint64_t nameLength = cursor.word(4);
            if (nameLength > MAX_NAME)
                cursor.damaged();
            std::string name = cursor.take(nameLength);
            const std::uint64_t length = cursor.word(8);
            const std::string nonce = cursor.take(NONCE_SIZE);
            // The length is held against the bytes really present before any buffer of that size
            // is allocated.
            const std::string sealed = cursor.take(length);
            std::string tag = cursor.take(TAG_SIZE);
            const std::string aad = partContext(header, index, name, length);
            std::string content(sealed.size(), '\0');
            CipherContext context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
            int outLength = 0, tail = 0;
            // The expected tag has to be set before the final step, which compares it. Until then
            // content holds unverified bytes, and a mismatch throws them away with all earlier
            // parts. A wrong key ends here as well.
            if (!context ||
                EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), data(nonce)) != 1 ||
                EVP_DecryptUpdate(context.get(), nullptr, &outLength, data(aad), static_cast<int>(aad.size())) != 1 ||
                EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(&content[0]), &outLength,
                                  data(sealed), static_cast<int>(sealed.size())) != 1 ||
                EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, TAG_SIZE, &tag[0]) != 1 ||
                EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(&content[0]) + outLength, &tail) !=
                    1)
                cursor.damaged();
            parts.emplace_back(std::move(name), std::move(content));
        }
        // Bytes after the last part belong to no tag, so they are refused explicitly.
        if (!cursor.done())
            cursor.damaged();
        return parts;
    }

    [[noreturn]] static void fail(const std::string& text) { throw std::runtime_error(text); }
};

} // namespace

// The object holds no state, so one instance can serve any number of files and notices a changed
// key file at its next call.
std::unique_ptr<IModelSeal> CreateModelSeal(QRN8::ILogger*) {
    return std::make_unique<ModelSeal>();
}

} // namespace QrnCv
