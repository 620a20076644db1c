#include "Uploader.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include <json/json.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

namespace fs = std::filesystem;

namespace Uploader {

const char* const REMOTE_FOLDER = "/mnt/resource/plugin";

namespace {

const int SSH_PORT = 22;
const long CONNECT_SECONDS = 10;
const std::size_t CHUNK = 32 * 1024;

[[noreturn]] void fail(ExitCode code, const std::string& text) {
    throw Failure{code, text};
}

const char* const USAGE = "usage: loader -i ADDRESS -u LOGIN [-sk KEYFILE] -- PATH (secrets as JSON on standard input)";

struct Entry {
    fs::path local;
    std::string remote; // relative to the remote folder
    bool folder;
    mode_t mode;
};

// What goes where: the folder's content below it, or the one file by its name. Checked before any connection, so
// bad input costs no login.
std::vector<Entry> plan(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        fail(EXIT_USAGE, "cannot read " + path + ": " + std::strerror(errno));
    std::vector<Entry> entries;
    if (S_ISREG(info.st_mode)) {
        entries.push_back({path, fs::path(path).filename().string(), false, info.st_mode & 07777});
        return entries;
    }
    if (!S_ISDIR(info.st_mode))
        fail(EXIT_USAGE, path + " is neither a file nor a folder");
    std::error_code error;
    fs::recursive_directory_iterator it(path, fs::directory_options::follow_directory_symlink, error), end;
    for (; !error && it != end; it.increment(error)) {
        struct stat item {};
        const std::string local = it->path().string();
        if (::stat(local.c_str(), &item) != 0)
            fail(EXIT_USAGE, "cannot read " + local + ": " + std::strerror(errno));
        if (!S_ISREG(item.st_mode) && !S_ISDIR(item.st_mode))
            fail(EXIT_USAGE, local + " is neither a file nor a folder");
        entries.push_back({it->path(), fs::relative(it->path(), path).generic_string(), S_ISDIR(item.st_mode) != 0,
                           item.st_mode & 07777});
    }
    if (error)
        fail(EXIT_USAGE, "cannot list " + path + ": " + error.message());
    return entries;
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home)
        return home;
    const passwd* user = ::getpwuid(::getuid());
    if (user && user->pw_dir)
        return user->pw_dir;
    fail(EXIT_HOST_KEY_REFUSED, "no home folder for the known hosts file");
}

using Session = std::unique_ptr<ssh_session_struct, decltype(&ssh_free)>;
using Sftp = std::unique_ptr<sftp_session_struct, decltype(&sftp_free)>;

void setOption(ssh_session session, ssh_options_e option, const void* value) {
    if (ssh_options_set(session, option, value) != SSH_OK)
        fail(EXIT_USAGE, std::string("bad session option: ") + ssh_get_error(session));
}

// Trust on first use: an unknown host is added to ~/.ssh/known_hosts, a changed key is refused.
void checkHostKey(ssh_session session, const std::string& knownHosts) {
    switch (ssh_session_is_known_server(session)) {
    case SSH_KNOWN_HOSTS_OK:
        return;
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
        fail(EXIT_HOST_KEY_REFUSED, "the host key of the camera has changed; remove its line from " + knownHosts +
                                        " if the change is expected");
    case SSH_KNOWN_HOSTS_NOT_FOUND:
    case SSH_KNOWN_HOSTS_UNKNOWN: {
        const fs::path folder = fs::path(knownHosts).parent_path();
        std::error_code error;
        if (!fs::exists(folder, error)) {
            fs::create_directories(folder, error);
            ::chmod(folder.c_str(), 0700);
        }
        if (ssh_session_update_known_hosts(session) != SSH_OK)
            fail(EXIT_HOST_KEY_REFUSED, "cannot record the host key in " + knownHosts);
        return;
    }
    default:
        fail(EXIT_HOST_KEY_REFUSED, std::string("cannot check the host key: ") + ssh_get_error(session));
    }
}

void logIn(ssh_session session, const Options& options) {
    int result = SSH_AUTH_DENIED;
    if (!options.keyFile.empty()) {
        if (::access(options.keyFile.c_str(), R_OK) != 0)
            fail(EXIT_USAGE, "cannot read the key file " + options.keyFile);
        ssh_key key = nullptr;
        if (ssh_pki_import_privkey_file(options.keyFile.c_str(),
                                        options.hasPassphrase ? options.passphrase.c_str() : nullptr, nullptr, nullptr,
                                        &key) != SSH_OK)
            fail(EXIT_LOGIN_REFUSED, "the key could not be opened (wrong pass phrase?)");
        result = ssh_userauth_publickey(session, nullptr, key);
        ssh_key_free(key);
    } else {
        result = ssh_userauth_password(session, nullptr, options.sshPassword.c_str());
    }
    if (result != SSH_AUTH_SUCCESS)
        fail(EXIT_LOGIN_REFUSED, "the camera refused the login of " + options.login);
}

std::string sftpError(sftp_session sftp, ssh_session session) {
    std::ostringstream text;
    text << "SFTP error " << sftp_get_error(sftp) << " (" << ssh_get_error(session) << ")";
    return text.str();
}

// Each missing folder of the remote path, as mkdir -p would.
void makeRemoteFolders(sftp_session sftp, ssh_session session, const std::string& path) {
    std::string built;
    std::istringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty())
            continue;
        built += "/" + part;
        sftp_attributes attributes = sftp_stat(sftp, built.c_str());
        if (attributes) {
            sftp_attributes_free(attributes);
            continue;
        }
        if (sftp_mkdir(sftp, built.c_str(), 0755) != SSH_OK && sftp_get_error(sftp) != SSH_FX_FILE_ALREADY_EXISTS)
            fail(EXIT_TRANSFER_FAILED, "cannot make " + built + ": " + sftpError(sftp, session));
    }
}

void copyFile(sftp_session sftp, ssh_session session, const Entry& entry, const std::string& remote) {
    std::ifstream in(entry.local, std::ios::binary);
    if (!in)
        fail(EXIT_TRANSFER_FAILED, "cannot read " + entry.local.string());
    sftp_file file = sftp_open(sftp, remote.c_str(), O_WRONLY | O_CREAT | O_TRUNC, entry.mode);
    if (!file)
        fail(EXIT_TRANSFER_FAILED, "cannot write " + remote + ": " + sftpError(sftp, session));
    std::vector<char> buffer(CHUNK);
    bool ok = true;
    while (ok && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = in.gcount();
        if (got > 0)
            ok = sftp_write(file, buffer.data(), static_cast<size_t>(got)) == got;
    }
    ok = !in.bad() && ok;
    if (sftp_close(file) != SSH_OK)
        ok = false;
    if (!ok)
        fail(EXIT_TRANSFER_FAILED, "transfer of " + entry.local.string() + " failed: " + sftpError(sftp, session));
}

} // namespace

Options parseCommandLine(int argc, char** argv) {
    Options options;
    bool pathGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") {
            if (i + 2 != argc)
                fail(EXIT_USAGE, USAGE);
            options.path = argv[i + 1];
            pathGiven = true;
            break;
        }
        if (i + 1 >= argc)
            fail(EXIT_USAGE, USAGE);
        const std::string value = argv[++i];
        if (word == "-i")
            options.address = value;
        else if (word == "-u")
            options.login = value;
        else if (word == "-sk")
            options.keyFile = value;
        else
            fail(EXIT_USAGE, USAGE);
    }
    if (!pathGiven || options.address.empty() || options.login.empty() || options.path.empty())
        fail(EXIT_USAGE, USAGE);
    return options;
}

void readSecrets(const std::string& document, Options& options) {
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(document);
    bool parsed = false;
    try {
        parsed = Json::parseFromStream(builder, in, &root, &errors);
    } catch (const std::exception&) {
        parsed = false;
    }
    if (!parsed || !root.isObject())
        fail(EXIT_USAGE, "standard input is not a JSON object");
    auto take = [&root](const char* key, std::string& value, bool* present) {
        const Json::Value& member = root[key];
        if (!member.isString())
            return;
        value = member.asString();
        if (present)
            *present = true;
    };
    take("password", options.cameraPassword, nullptr);
    take("sshPass", options.sshPassword, &options.hasSshPassword);
    take("sshPassphrase", options.passphrase, &options.hasPassphrase);
    if (options.keyFile.empty() && !options.hasSshPassword)
        fail(EXIT_USAGE, "neither an SSH password nor a key file");
}

void upload(const Options& options) {
    const std::vector<Entry> entries = plan(options.path);
    Session session(ssh_new(), &ssh_free);
    if (!session)
        fail(EXIT_NO_CONNECTION, "cannot make an SSH session");
    const std::string knownHosts = homeFolder() + "/.ssh/known_hosts";
    const int port = SSH_PORT;
    const long seconds = CONNECT_SECONDS;
    const bool processConfig = false;
    setOption(session.get(), SSH_OPTIONS_HOST, options.address.c_str());
    setOption(session.get(), SSH_OPTIONS_PORT, &port);
    setOption(session.get(), SSH_OPTIONS_USER, options.login.c_str());
    setOption(session.get(), SSH_OPTIONS_TIMEOUT, &seconds);
    setOption(session.get(), SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
    setOption(session.get(), SSH_OPTIONS_KNOWNHOSTS, knownHosts.c_str());
    if (ssh_connect(session.get()) != SSH_OK)
        fail(EXIT_NO_CONNECTION, "no SSH connection to " + options.address + ": " + ssh_get_error(session.get()));
    checkHostKey(session.get(), knownHosts);
    logIn(session.get(), options);

    Sftp sftp(sftp_new(session.get()), &sftp_free);
    if (!sftp || sftp_init(sftp.get()) != SSH_OK)
        fail(EXIT_TRANSFER_FAILED, std::string("no SFTP on the camera: ") + ssh_get_error(session.get()));
    makeRemoteFolders(sftp.get(), session.get(), REMOTE_FOLDER);
    for (const Entry& entry : entries) {
        const std::string remote = std::string(REMOTE_FOLDER) + "/" + entry.remote;
        if (entry.folder) {
            sftp_attributes attributes = sftp_stat(sftp.get(), remote.c_str());
            if (attributes)
                sftp_attributes_free(attributes);
            else if (sftp_mkdir(sftp.get(), remote.c_str(), entry.mode) != SSH_OK)
                fail(EXIT_TRANSFER_FAILED, "cannot make " + remote + ": " + sftpError(sftp.get(), session.get()));
        } else {
            copyFile(sftp.get(), session.get(), entry, remote);
        }
        // The server's umask cut the bits of the create: set them as they are here.
        if (sftp_chmod(sftp.get(), remote.c_str(), entry.mode) != SSH_OK)
            fail(EXIT_TRANSFER_FAILED,
                 "cannot set the mode of " + remote + ": " + sftpError(sftp.get(), session.get()));
    }
    // The SFTP channel goes before the session it runs on.
    sftp.reset();
    ssh_disconnect(session.get());
}

} // namespace Uploader
