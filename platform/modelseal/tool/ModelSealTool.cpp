// modelseal: seals a model's description and weights into one file under the
// camera's model key, and makes such keys.
//
//   modelseal keygen KEYFILE
//   modelseal seal OUTPUT DESCRIPTION WEIGHTS [LABEL...]
//
// seal reads the key from $MODELSEAL_KEY_FILE (default /etc/modelseal/model.key).
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "ModelSeal.h"

namespace {

int usage() {
    std::cerr << "usage: modelseal keygen KEYFILE\n"
                 "       modelseal seal OUTPUT DESCRIPTION WEIGHTS [LABEL...]\n";
    // Status 2 marks wrong usage; failures while working return 1.
    return 2;
}

std::string readAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("Cannot open " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Keeps folders out of the sealed names: "models/net.xml" becomes "net.xml", and a path without a
// slash is returned whole.
std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int keygen(const std::string& path) {
    unsigned char key[32];
    if (RAND_bytes(key, sizeof key) != 1) {
        std::cerr << "modelseal: no random bytes\n";
        return 1;
    }
    // O_EXCL refuses an existing file, since replacing a key would make everything sealed under it
    // unreadable. Mode 0600 is what loading the key later demands.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0 && write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) && fsync(fd) == 0;
    // Wiped before any return, whether or not the write succeeded.
    OPENSSL_cleanse(key, sizeof key);
    if (fd >= 0 && close(fd) != 0)
        written = false;
    if (!written) {
        std::cerr << "modelseal: cannot create " << path << ": " << std::strerror(errno) << "\n";
        // Removes only a file created by this call. If the open failed because a key already
        // existed, fd is negative and that key stays.
        if (fd >= 0)
            unlink(path.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "keygen")
            return keygen(args[1]);
        if (args.size() >= 4 && args[0] == "seal") {
            std::vector<std::int32_t> labels;
            // Labels begin after the command and its three paths. A label that is not a number
            // makes stoi throw, which ends in status 1 before anything is sealed.
            for (std::size_t i = 4; i < args.size(); ++i)
                labels.push_back(std::stoi(args[i]));
            // Both inputs are read completely before the output is opened.
            QrnCv::ModelParts parts{{baseName(args[2]), readAll(args[2])}, {baseName(args[3]), readAll(args[3])}};
            QrnCv::CreateModelSeal(nullptr)->seal(args[1], parts, labels);
            return 0;
        }
    } catch (const std::exception& error) {
        std::cerr << "modelseal: " << error.what() << "\n";
        return 1;
    }
    return usage();
}
