// The uploader against OpenSSH's sshd: logins, host keys, the files and their modes as they arrive, the exit
// codes, and no secret in its argv.
#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "SshPeer.h"
#include "TempFolder.h"
#include "TestPaths.h"
#include "Uploader.h"
#include "WaitUntil.h"

namespace {

using OrlanTest::TempFolder;

const char* const CAMERA = "192.0.2.2";

struct LoaderRun {
    int status = -1;
    std::string cmdline; // of the running uploader, NUL bytes as blanks
    std::string log;
};

// Starts the uploader on a thread inside the namespace, reads its command line while it waits for its standard
// input, then feeds the secrets. Its output is the run's log.
LoaderRun runLoader(const OrlanTest::NetNamespace& ns, const std::vector<std::string>& args, const std::string& input,
                    const std::string& home) {
    return ns.run([&] {
        LoaderRun run;
        std::vector<std::string> argv{TestPaths::uploaderProgram()};
        argv.insert(argv.end(), args.begin(), args.end());
        OrlanTest::PeerOptions options;
        options.environment = {"HOME=" + home, "PATH=/usr/bin:/bin"};
        options.input = true;
        OrlanTest::PeerProcess loader(argv, "", options);
        // The uploader blocks on its standard input: its command line is readable until it is fed. A usage error
        // ends it before it reads.
        const std::string cmdline = "/proc/" + std::to_string(loader.pid()) + "/cmdline";
        OrlanTest::waitUntil([&] {
            run.cmdline = OrlanTest::readFile(cmdline);
            return run.cmdline.rfind(TestPaths::uploaderProgram(), 0) == 0 || !loader.running();
        });
        for (char& c : run.cmdline)
            if (c == '\0')
                c = ' ';
        try {
            loader.writeInput(input);
        } catch (const std::runtime_error&) {
            // It has ended already; its status tells why.
        }
        loader.closeInput();
        run.status = loader.wait();
        run.log = loader.output();
        return run;
    });
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class Uploader : public ::testing::Test {
protected:
    Uploader() : host_(lab_.addNamespace()), camera_(lab_.addNamespace()) {
        lab_.addVeth(&host_, "192.0.2.1/24", &camera_, std::string(CAMERA) + "/24");
        ssh_ = std::make_unique<OrlanTest::SshPeer>(camera_, CAMERA, OrlanTest::HttpUser{"camera", "ssh pa\"ss"});
        OrlanTest::checkCommand({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", keys_.file("plain")});
        OrlanTest::checkCommand(
            {"ssh-keygen", "-q", "-t", "ed25519", "-N", "phrase \\ \"", "-f", keys_.file("locked")});
        ssh_->authorizeKey(keys_.read("plain.pub"));
        ssh_->authorizeKey(keys_.read("locked.pub"));
        app_.write("app/run.sh", "#!/bin/sh\n", 0755);
        app_.write("app/models/net.bin", std::string(100000, 'x'), 0640);
        ::chmod(app_.file("app/models").c_str(), 0750);
        app_.write("bundle.tar", "archive bytes", 0600);
    }

    OrlanTest::NetworkLab lab_;
    OrlanTest::NetNamespace& host_;
    OrlanTest::NetNamespace& camera_;
    TempFolder home_{"uploader-home"}, keys_{"uploader-keys"}, app_{"uploader-app"};
    std::unique_ptr<OrlanTest::SshPeer> ssh_;
};

TEST_F(Uploader, CopiesWithEachLoginAndKeepsModes) {
    const std::string plugin = "resource/plugin/";
    struct Case {
        std::vector<std::string> args;
        std::string input;
    } cases[] = {
        {{"-i", CAMERA, "-u", "camera", "--", app_.file("app")}, R"({"password": "cam", "sshPass": "ssh pa\"ss"})"},
        {{"-i", CAMERA, "-u", "camera", "-sk", keys_.file("plain"), "--", app_.file("bundle.tar")},
         R"({"password": "cam"})"},
        {{"-i", CAMERA, "-u", "camera", "-sk", keys_.file("locked"), "--", app_.file("app")},
         R"({"password": "cam", "sshPassphrase": "phrase \\ \""})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 3]);
        const LoaderRun run = runLoader(host_, c.args, c.input, home_.path());
        EXPECT_EQ(run.status, 0) << run.log << ssh_->log();
        EXPECT_EQ(run.cmdline.find("pa\"ss"), std::string::npos);
        EXPECT_EQ(run.cmdline.find("phrase"), std::string::npos);
        EXPECT_NE(run.cmdline.find(CAMERA), std::string::npos);
    }
    TempFolder& mnt = ssh_->cameraFolder();
    EXPECT_EQ(mnt.read(plugin + "run.sh"), "#!/bin/sh\n");
    EXPECT_EQ(modeOf(mnt.file(plugin + "run.sh")), 0755u);
    EXPECT_EQ(mnt.read(plugin + "models/net.bin"), std::string(100000, 'x'));
    EXPECT_EQ(modeOf(mnt.file(plugin + "models/net.bin")), 0640u);
    EXPECT_EQ(modeOf(mnt.file(plugin + "models")), 0750u);
    EXPECT_EQ(mnt.read(plugin + "bundle.tar"), "archive bytes");
    EXPECT_EQ(modeOf(mnt.file(plugin + "bundle.tar")), 0600u);
    // Trusted on first use.
    EXPECT_NE(home_.read(".ssh/known_hosts"), "");
}

TEST_F(Uploader, ExitCodesTellWhatFailed) {
    using namespace ::Uploader;
    const std::vector<std::string> good{"-i", CAMERA, "-u", "camera", "--", app_.file("bundle.tar")};
    const std::string secrets = R"({"sshPass": "ssh pa\"ss"})";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        int status;
    } cases[] = {
        {"done", good, secrets, EXIT_DONE},
        {"wrong password", good, R"({"sshPass": "wrong"})", EXIT_LOGIN_REFUSED},
        {"wrong pass phrase",
         {"-i", CAMERA, "-u", "camera", "-sk", keys_.file("locked"), "--", app_.file("bundle.tar")},
         R"({"sshPassphrase": "wrong"})",
         EXIT_LOGIN_REFUSED},
        {"nothing listening",
         {"-i", "192.0.2.1", "-u", "camera", "--", app_.file("bundle.tar")},
         secrets,
         EXIT_NO_CONNECTION},
        {"no path separator", {"-i", CAMERA, "-u", "camera", app_.file("bundle.tar")}, secrets, EXIT_USAGE},
        {"unknown option",
         {"-p", "x", "-i", CAMERA, "-u", "camera", "--", app_.file("bundle.tar")},
         secrets,
         EXIT_USAGE},
        {"not JSON", good, "sshPass=x", EXIT_USAGE},
        {"no credential", good, R"({"sshPass": 5})", EXIT_USAGE},
        {"missing path", {"-i", CAMERA, "-u", "camera", "--", app_.file("none")}, secrets, EXIT_USAGE},
        {"missing key",
         {"-i", CAMERA, "-u", "camera", "-sk", keys_.file("none"), "--", app_.file("bundle.tar")},
         "{}",
         EXIT_USAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoaderRun run = runLoader(host_, c.args, c.input, home_.path());
        EXPECT_EQ(run.status, c.status) << run.log;
    }
    // The same address with another host key is refused; the known key stays.
    const std::string known = home_.read(".ssh/known_hosts");
    ssh_.reset();
    ssh_ = std::make_unique<OrlanTest::SshPeer>(camera_, CAMERA, OrlanTest::HttpUser{"camera", "ssh pa\"ss"});
    const LoaderRun refused = runLoader(host_, good, secrets, home_.path());
    EXPECT_EQ(refused.status, EXIT_HOST_KEY_REFUSED) << refused.log;
    EXPECT_EQ(home_.read(".ssh/known_hosts"), known);
}

} // namespace
