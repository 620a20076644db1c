// The application uploader: copies an application folder's content, or an archive file as it is, into the
// camera's plug-in folder over SFTP. The credentials come on standard input, never on the command line.
#pragma once

#include <string>

namespace Uploader {

// The exit codes of the program.
enum ExitCode {
    EXIT_DONE = 0,
    EXIT_USAGE = 2,
    EXIT_NO_CONNECTION = 3,
    EXIT_HOST_KEY_REFUSED = 4,
    EXIT_LOGIN_REFUSED = 5,
    EXIT_TRANSFER_FAILED = 6,
};

// Where the files go on the camera.
extern const char* const REMOTE_FOLDER;

struct Options {
    std::string address;
    std::string login;
    std::string keyFile; // empty: log in with the SSH password
    std::string path;
    // From standard input.
    std::string cameraPassword; // handed over, not used
    std::string sshPassword;
    std::string passphrase;
    bool hasSshPassword = false;
    bool hasPassphrase = false;
};

// Thrown with the exit code the failure gives and a text for standard error; the text never holds a secret.
struct Failure {
    ExitCode code;
    std::string text;
};

// -i ADDR -u LOGIN [-sk KEYFILE] -- PATH; throws Failure(EXIT_USAGE) on anything else.
Options parseCommandLine(int argc, char** argv);
// Fills the secrets from the JSON object on standard input: "password", "sshPass", "sshPassphrase", each taken
// only when it is a string. Not a JSON object: Failure(EXIT_USAGE).
void readSecrets(const std::string& document, Options& options);
// The whole upload; returns EXIT_DONE or throws Failure.
void upload(const Options& options);

} // namespace Uploader
