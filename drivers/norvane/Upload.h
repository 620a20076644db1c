// The pieces of the application upload: the upload document, the uploader's arguments and standard-input
// document, and one run of the uploader with a time limit.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace Norvane {

// A key is present only when it is a string member of the root object; values are decoded. A document that does
// not parse has no keys.
struct UploadDocument {
    std::optional<std::string> path;
    std::optional<std::string> sshPass;
    std::optional<std::string> sshKey;
    std::optional<std::string> sshPassphrase;
};
UploadDocument readUploadDocument(const char* json);

// The command line without secrets: loader -i ADDR -u LOGIN [-sk KEYFILE] -- PATH. With an SSH password no key
// is passed.
std::vector<std::string> uploaderArguments(const std::string& loader, const std::string& address,
                                           const std::string& login, const UploadDocument& document);
// The secrets for the uploader's standard input: {"password", "sshPass" and "sshPassphrase" as present}.
std::string uploaderSecrets(const std::string& cameraPassword, const UploadDocument& document);

struct UploaderEnd {
    enum class How { Exited, Signalled, TimedOut };
    How how;
    int code; // the exit code, or the negated signal number
};

// Starts the program (argv[0]) without a shell, with input on its standard input and its output thrown away,
// inheriting no other descriptor; waits at most limit, then SIGTERM, and SIGKILL 5 s later. Throws
// std::system_error when it cannot be started or waited for.
UploaderEnd runUploader(const std::vector<std::string>& argv, const std::string& input,
                        std::chrono::milliseconds limit);

} // namespace Norvane
