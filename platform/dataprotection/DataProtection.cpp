/*
 * Seals and opens short texts under a key kept in a file of the user. Both calls get the key
 * through loadKey, which checks the file and its folder; only protectData lets it make a missing
 * key. A blob is the nonce, the ciphertext and the tag in a row. The key is read again on each
 * call, so a changed or removed file shows at once. Results are handed over as the last step, so a
 * failing call leaves the caller's string as it was.
 */
#include "DataProtection.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace DataProtection {
namespace {

constexpr std::size_t KEY_SIZE = 32;
// OpenSSL's default nonce length for GCM, which is why no call sets it. These sizes fix the blob
// layout, so changing one makes existing blobs unreadable.
constexpr std::size_t NONCE_SIZE = 12;
constexpr std::size_t TAG_SIZE = 16;

// Wiped when it goes, so the key does not linger in freed memory.
struct Key {
    std::array<unsigned char, KEY_SIZE> bytes{};
    // A plain memset on an object about to go may be optimised away; OPENSSL_cleanse is not.
    ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// An empty HOME counts as unset. Then the account entry of the effective user decides, and "/" is
// the last resort.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

std::string dataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return xdg;
    return homeFolder() + "/.local/share";
}

std::string keyFolder() {
    return dataHome() + "/larkspan";
}

// Makes the folder and any missing parent with mode 0700.
bool makeFolders(const std::string& path) {
    // The search starts at 1 to pass the leading slash. For "/a/b" the rounds make "/a" and then
    // "/a/b", where no slash is left and substr takes the whole path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        // Folders that exist keep their mode. EEXIST can also mean a plain file of that name,
        // which prepareKeyFolder's own check finds for the last part.
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// Our own folder that nobody else may write into; tightened to 0700.
bool prepareKeyFolder(bool create) {
    std::string folder = keyFolder();
    if (create && !makeFolders(folder))
        return false;
    struct stat info {};
    // lstat does not follow a link, so a link in place of the folder fails the directory test.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return false;
    // 077 covers the rights of group and others: 0755 leaves 055 and is tightened, 0700 leaves 0
    // and stays.
    if ((info.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

Status readKey(Key& key) {
    // O_NOFOLLOW makes a link at the key's place fail to open. Only ENOENT counts as "no key",
    // since that answer allows a new one to be made; other errors must not lead there.
    int fd = open(keyFilePath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? PROTECTION_NO_KEY : PROTECTION_KEY_REFUSED;
    struct stat info {};
    Status status = PROTECTION_KEY_REFUSED;
    // The checks look at the opened descriptor, so they describe the very file that is read even
    // if the path changes meanwhile. The read comes last and has to give all 32 bytes.
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0 &&
        info.st_size == static_cast<off_t>(KEY_SIZE) &&
        read(fd, key.bytes.data(), KEY_SIZE) == static_cast<ssize_t>(KEY_SIZE))
        status = PROTECTION_OK;
    close(fd);
    return status;
}

Status createKey(Key& key) {
    if (!prepareKeyFolder(true))
        return PROTECTION_KEY_REFUSED;
    std::string path = keyFilePath();
    // O_EXCL lets just one process make the file, and the mode given here keeps others out from
    // the start.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        // Another process made it first: use that one.
        return errno == EEXIST ? readKey(key) : PROTECTION_KEY_REFUSED;
    // fsync has to succeed before the key is used, so that no text is sealed under a key that was
    // never stored.
    bool written = RAND_bytes(key.bytes.data(), KEY_SIZE) == 1 &&
                   write(fd, key.bytes.data(), KEY_SIZE) == static_cast<ssize_t>(KEY_SIZE) && fsync(fd) == 0;
    // close can report a late write error.
    if (close(fd) != 0)
        written = false;
    if (!written) {
        // A partial file would fail readKey's size check on later calls and also stop a new key
        // from being made.
        unlink(path.c_str());
        return PROTECTION_KEY_REFUSED;
    }
    return PROTECTION_OK;
}

Status loadKey(Key& key, bool create) {
    Status status = readKey(key);
    // A good file is not enough: the folder must be the user's own as well. Without a key this
    // step is left out, because createKey prepares the folder itself.
    if (status == PROTECTION_OK && !prepareKeyFolder(false))
        return PROTECTION_KEY_REFUSED;
    if (status == PROTECTION_NO_KEY && create)
        return createKey(key);
    return status;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

} // namespace

std::string keyFilePath() {
    return keyFolder() + "/password.key";
}

Status protectData(const std::string& plain, const std::string& entropy, std::string& blob) {
    Key key;
    if (Status status = loadKey(key, true); status != PROTECTION_OK)
        return status;
    // GCM adds no padding, so 7 bytes of text give 12 + 7 + 16 = 35.
    std::string out(NONCE_SIZE + plain.size() + TAG_SIZE, '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(&out[0]);
    unsigned char* cipher = nonce + NONCE_SIZE;
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    // The order is fixed. Each seal needs a new nonce, because GCM loses its protection when one
    // repeats under the same key. The entropy goes in before the text, with no output buffer,
    // which makes it authenticated only. The tag exists only after the final step.
    if (!context || RAND_bytes(nonce, NONCE_SIZE) != 1 ||
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) != 1 ||
        EVP_EncryptUpdate(context.get(), nullptr, &length, bytes(entropy), static_cast<int>(entropy.size())) != 1 ||
        EVP_EncryptUpdate(context.get(), cipher, &length, bytes(plain), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher + length, &length) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, TAG_SIZE, cipher + plain.size()) != 1)
        return PROTECTION_KEY_REFUSED;
    blob = std::move(out);
    return PROTECTION_OK;
}

Status unprotectData(const std::string& blob, const std::string& entropy, std::string& plain) {
    // An empty text still gives 28 bytes. This also keeps the size computed below from wrapping,
    // and it runs before the key is looked up, so a short blob is damaged even where no key
    // exists.
    if (blob.size() < NONCE_SIZE + TAG_SIZE)
        return PROTECTION_DAMAGED;
    Key key;
    if (Status status = loadKey(key, false); status != PROTECTION_OK)
        return status;
    const unsigned char* nonce = bytes(blob);
    const unsigned char* cipher = nonce + NONCE_SIZE;
    std::size_t cipherSize = blob.size() - NONCE_SIZE - TAG_SIZE;
    // Copied because the control call takes a pointer to non-const data.
    std::array<unsigned char, TAG_SIZE> tag{};
    std::copy(cipher + cipherSize, cipher + cipherSize + TAG_SIZE, tag.begin());
    std::string out(cipherSize, '\0');
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    // The text is already written to out before the tag is compared in the final step, so nothing
    // in out counts until that step succeeds.
    bool opened =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(entropy), static_cast<int>(entropy.size())) == 1 &&
        EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(&out[0]), &length, cipher,
                          static_cast<int>(cipherSize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, TAG_SIZE, tag.data()) == 1 &&
        EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(&out[0]) + length, &length) == 1;
    if (!opened) {
        // What was decrypted here is unverified and is wiped before its memory is given back.
        OPENSSL_cleanse(&out[0], out.size());
        return PROTECTION_DAMAGED;
    }
    plain = std::move(out);
    return PROTECTION_OK;
}

} // namespace DataProtection
