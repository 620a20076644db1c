/*
 * Runs the pieces of a fake camera as child processes in the network namespace it is given. The
 * responder, RTSP, talk-back and motion peers share one pattern: build an argument list, replace
 * the owned process, then block until it prints "ready" or throw with its output. The web camera
 * is steered through files in its folder instead: world.json holds the state it answers from and
 * requests.log what it was asked. So startCamera has to run before the calls that write to that
 * folder, among them writeWorld, addRecording and startMotionStream.
 */
#include "dynacolor/tests/DynacolorSim.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "TempFolder.h"
#include "TestPaths.h"
#include "dynacolor/SearchConstants.h"

namespace DynacolorTest {

namespace {

using namespace std::chrono_literals;

} // namespace

// The namespace is kept by reference and has to outlive this object.
DynacolorSim::DynacolorSim(const OrlanTest::NetNamespace& ns, std::string address)
    : ns_(ns), address_(std::move(address)) {}

// Members go in reverse order of declaration, so the motion stream ends before the camera whose
// folder holds its script.
DynacolorSim::~DynacolorSim() = default;

// A signature other than 2 selects the first one, so 1 is not checked for.
void DynacolorSim::startResponder(int signature, const std::string& model, const std::vector<std::string>& options) {
    std::vector<std::string> argv = ns_.execPrefix();
    for (const std::string& word :
         {std::string("/usr/bin/python3"), std::string(TestPaths::broadcastResponder()), std::string("--probe"),
          std::string(Dynacolor::SEARCH_PROBE), std::string("--signature"),
          std::string(signature == 2 ? Dynacolor::SECOND_SIGNATURE : Dynacolor::FIRST_SIGNATURE),
          std::string("--model"), model, std::string("--address"), address_})
        argv.push_back(word);
    argv.insert(argv.end(), options.begin(), options.end());
    responder_.reset(new OrlanTest::PeerProcess(argv, "python3"));
    // Waiting here keeps a test's first probe from being sent before the responder is up.
    if (!responder_->waitForOutput("ready", 20s))
        throw std::runtime_error("the broadcast responder did not start: " + responder_->output());
}

void DynacolorSim::startCamera(const std::string& worldJson, const std::vector<OrlanTest::HttpUser>& users,
                               const std::string& auth) {
    OrlanTest::LighttpdSite site;
    site.address = address_;
    site.port = 80;
    site.scgiProgram = TestPaths::cameraDispatcher();
    site.users = users;
    // With an empty auth no entry is made at all.
    if (!auth.empty())
        site.auth = {{"/cgi-bin/", auth}, {"/siqura-cgi/", auth}};
    // Downloads come from the card's folder as static files, asking for the same credentials.
    site.extraConfig += "server.modules += ( \"mod_rewrite\" )\n";
    // A download of "a.avi" becomes "/storage/a.avi". The name may hold neither "&" nor "/", so
    // one with a folder in it is not rewritten, and "action=list" still reaches the dispatcher.
    site.extraConfig +=
        "url.rewrite-once = ( \"^/cgi-bin/admin/storagemanagement\\.cgi\\?action=download&filename=([^&/]+)$\" "
        "=> \"/storage/$1\" )\n";
    // The rewritten path no longer begins with "/cgi-bin/", so it needs an entry of its own.
    if (!auth.empty())
        site.auth.emplace_back("/storage/", auth);
    camera_.reset(new OrlanTest::LighttpdPeer(&ns_, site));
    camera_->addDocument("storage/.keep", "");
    // The documents stay empty because the dispatcher makes the replies.
    for (const char* script :
         {"/com/ptz.cgi", "/com/ptzconfig.cgi", "/setautopan.cgi", "/setcruise.cgi", "/io/input.cgi", "/io/output.cgi",
          "/alarm.cgi", "/admin/storagemanagement.cgi", "/camctrl.cgi"})
        camera_->addDocument(std::string("cgi-bin") + script, "");
    for (const char* root : {"cgi-bin", "siqura-cgi"})
        for (const char* script : {"/admin/param.cgi", "/admin/eventdata.cgi"})
            camera_->addDocument(std::string(root) + script, "");
    for (const char* root : {"cgi-bin", "siqura-cgi"})
        for (const char* script : {"/tvsystem.cgi", "/encoding_priority.cgi", "/camctrl.cgi"})
            camera_->addDocument(std::string(root) + script, "");
    // Both calls need the folder of the camera made above; the second leaves an empty log for
    // requests() to read.
    writeWorld(worldJson);
    clearRequests();
}

void DynacolorSim::writeWorld(const std::string& worldJson) {
    // Under the lock the camera's requests hold from their read of the world to their write-back: a request still
    // running would otherwise write the world it read back over this one.
    const std::string lockFile = camera_->folder().file("world.lock");
    // The lock is a file of its own because the rename below replaces world.json, and a lock on
    // the replaced file would no longer exclude anyone. O_CLOEXEC matters since a child inheriting
    // the descriptor would keep the lock after the close here.
    const int lock = ::open(lockFile.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        // Taken before the close, which may change errno.
        const std::string why = std::strerror(errno);
        if (lock >= 0)
            ::close(lock);
        throw std::runtime_error("cannot lock the camera's world " + lockFile + ": " + why);
    }
    // Used as a scope guard: its deleter closes the descriptor, which drops the lock on return and
    // also when the write or the rename throws.
    const std::unique_ptr<const int, void (*)(const int*)> held(&lock, [](const int* fd) { ::close(*fd); });
    // Renamed into place: a poll of the camera never reads half a world.
    const std::string written = camera_->folder().write("world.json.new", worldJson, 0644);
    std::filesystem::rename(written, camera_->folder().file("world.json"));
}

void DynacolorSim::startRtsp(unsigned short port, const std::string& mounts, const std::string& file,
                             const std::string& audio, unsigned short audioPort, const std::string& jpegMounts) {
    std::vector<std::string> argv = ns_.execPrefix();
    // The "env" word takes the assignments and then runs the program that follows them, so these
    // words must precede the interpreter. An audio port of 0 is passed as an empty value.
    for (const std::string& word :
         {std::string("env"), "GST_RTSP_ADDRESS=" + address_, "GST_RTSP_MOUNTS=" + mounts, "GST_RTSP_FILE=" + file,
          "GST_RTSP_AUDIO=" + audio, "GST_RTSP_AUDIO_PORT=" + (audioPort ? std::to_string(audioPort) : std::string()),
          "GST_RTSP_JPEG_MOUNTS=" + jpegMounts})
        argv.push_back(word);
    for (const std::string& word :
         {std::string("/usr/bin/python3"), std::string(TestPaths::gstRtspServer()), std::to_string(port)})
        argv.push_back(word);
    rtsp_.reset(new OrlanTest::PeerProcess(argv, "gir1.2-gst-rtsp-server-1.0"));
    if (!rtsp_->waitForOutput("ready", 30s))
        throw std::runtime_error("gst-rtsp-server did not start: " + rtsp_->output());
}

std::string DynacolorSim::responderOutput() const {
    return responder_ ? responder_->output() : std::string();
}

pid_t DynacolorSim::rtspPid() const {
    return rtsp_ ? rtsp_->pid() : -1;
}

std::string DynacolorSim::rtspOutput() const {
    return rtsp_ ? rtsp_->output() : std::string();
}

std::vector<std::string> DynacolorSim::requests() const {
    std::vector<std::string> lines;
    if (!camera_)
        return lines;
    // Read anew at each call, so callers can poll it.
    std::istringstream in(OrlanTest::readFile(camera_->folder().file("requests.log")));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void DynacolorSim::clearRequests() {
    // Mode 0666 lets the emulator append under another user.
    camera_->folder().write("requests.log", "", 0666);
}

std::string DynacolorSim::world() const {
    return camera_ ? OrlanTest::readFile(camera_->folder().file("world.json")) : std::string();
}

// The world is the camera's JSON; a parameter line is the quoted "name=value" text.
std::string DynacolorSim::parameter(const std::string& name) const {
    const std::string text = world();
    // The opening quote ties the match to the start of a name: "Port" does not find
    // "Network.RTSP.Port=8554", while the full name gives "8554".
    const std::string key = "\"" + name + "=";
    const std::size_t at = text.find(key);
    if (at == std::string::npos)
        return std::string();
    const std::size_t begin = at + key.size();
    return text.substr(begin, text.find('"', begin) - begin);
}

void DynacolorSim::startTalkbackReceiver(unsigned short port, double lifetime) {
    std::vector<std::string> argv = ns_.execPrefix();
    for (const std::string& word :
         {std::string("/usr/bin/python3"), std::string(TestPaths::talkbackReceiver()), std::string("--address"),
          address_, std::string("--port"), std::to_string(port), std::string("--lifetime"), std::to_string(lifetime)})
        argv.push_back(word);
    talkback_.reset(new OrlanTest::PeerProcess(argv, "python3"));
    if (!talkback_->waitForOutput("ready", 20s))
        throw std::runtime_error("the talk-back receiver did not start: " + talkback_->output());
}

std::vector<std::string> DynacolorSim::talkbackPackets() const {
    std::vector<std::string> lines;
    if (!talkback_)
        return lines;
    std::istringstream in(talkback_->output());
    // Keeps the packet lines and drops others such as "ready".
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 7, "packet ") == 0)
            lines.push_back(line);
    return lines;
}

void DynacolorSim::startMotionStream(const std::string& scriptJson, int lifetimeSeconds) {
    const std::string script = camera_->folder().file("motion.json");
    // Written before the process starts, so the script is there when it looks for it.
    camera_->folder().write("motion.json", scriptJson, 0644);
    std::vector<std::string> argv = ns_.execPrefix();
    for (const std::string& word :
         {std::string("/usr/bin/python3"), std::string(TestPaths::motionStream()), std::string("--address"), address_,
          std::string("--script"), script, std::string("--lifetime"), std::to_string(lifetimeSeconds)})
        argv.push_back(word);
    motion_.reset(new OrlanTest::PeerProcess(argv, "python3"));
    if (!motion_->waitForOutput("ready", 20s))
        throw std::runtime_error("the motion stream did not start: " + motion_->output());
}

std::string DynacolorSim::motionOutput() const {
    return motion_ ? motion_->output() : std::string();
}

void DynacolorSim::addRecording(const std::string& name, const std::string& content) {
    camera_->addDocument("storage/" + name, content);
}

std::string DynacolorSim::storagePath(const std::string& name) const {
    // Builds the path without checking that the file exists.
    return camera_->folder().file("htdocs/storage/" + name);
}

} // namespace DynacolorTest
