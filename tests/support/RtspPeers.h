// The RTSP servers the tests start: GStreamer's (gst-rtsp-server, on a free
// loopback port or in a namespace) and VLC's.
#pragma once

#include <chrono>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "HttpPeers.h"
#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "TempFolder.h"
#include "WaitUntil.h"

namespace {

class GstServer {
public:
    GstServer(const std::string& user = std::string(), const std::string& password = std::string(), bool digest = false,
              const OrlanTest::NetNamespace* inside = nullptr, unsigned short port = 0,
              const std::vector<std::string>& environment = std::vector<std::string>())
        : port_(port != 0 ? port
                : inside  ? 8554
                          : OrlanTest::freeLoopbackPort()),
          address_(inside ? "192.0.2.1" : "127.0.0.1") {
        // A port found free may be taken by another test's server before this
        // one listens: then it ends, and a server on a port of its own picking
        // tries another one.
        const bool picked = port == 0 && !inside;
        for (int attempt = 1;; ++attempt) {
            if (start(user, password, digest, inside, environment))
                return;
            if (!picked || attempt == 3)
                throw std::runtime_error("gst-rtsp-server did not start: " + process_->output());
            port_ = OrlanTest::freeLoopbackPort();
        }
    }
    unsigned short port() const { return port_; }
    // What the server printed so far.
    std::string output() const { return process_->output(); }
    // The PLAY ("play <scale>"), PAUSE and TEARDOWN lines it printed, in order.
    std::vector<std::string> requests() const {
        std::vector<std::string> lines;
        std::istringstream printed(output());
        for (std::string line; std::getline(printed, line);)
            if (line.rfind("play ", 0) == 0 || line == "pause" || line == "teardown")
                lines.push_back(line);
        return lines;
    }
    std::string url(const std::string& credentials = std::string()) const {
        return "rtsp://" + credentials + address_ + ":" + std::to_string(port_) + "/test";
    }

private:
    // True once the server listens; bounded.
    bool start(const std::string& user, const std::string& password, bool digest, const OrlanTest::NetNamespace* inside,
               const std::vector<std::string>& environment) {
        std::vector<std::string> argv = {"/usr/bin/python3", ORLAN_GST_RTSP_SERVER, std::to_string(port_)};
        if (inside) {
            argv.insert(argv.begin(), {"env", "GST_RTSP_MULTICAST=1", "GST_RTSP_ADDRESS=" + address_});
            std::vector<std::string> prefix = inside->execPrefix();
            argv.insert(argv.begin(), prefix.begin(), prefix.end());
        }
        if (!user.empty()) {
            argv.push_back(user);
            argv.push_back(password);
        }
        if (digest)
            argv.insert(argv.begin(), {"env", "GST_RTSP_AUTH=digest"});
        if (!environment.empty()) {
            argv.insert(argv.begin(), environment.begin(), environment.end());
            argv.insert(argv.begin(), "env");
        }
        process_.reset();
        process_.reset(new OrlanTest::PeerProcess(argv, "gir1.2-gst-rtsp-server-1.0 python3-gst-1.0"));
        // Its own word, not a port that accepts: that may be another server's.
        return process_->waitForOutput("ready\n", std::chrono::seconds(60)) && process_->running();
    }

    unsigned short port_;
    std::string address_;
    std::unique_ptr<OrlanTest::PeerProcess> process_;
};

// VLC's RTSP server (video on demand from a file ffmpeg makes here). VLC
// refuses to run as root, so it runs as uid 1000 of a user namespace of its
// own, in the test's network namespace; the folder is open to that user.
class VlcServer {
public:
    // A file given plays with its sound; else a video clip made here.
    explicit VlcServer(const std::string& media = std::string()) : port_(OrlanTest::freeLoopbackPort()) {
        ::chmod(folder_.path().c_str(), 0755);
        std::string clip = folder_.file("clip.mp4");
        if (media.empty()) {
            OrlanTest::runProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                   "testsrc=size=320x240:rate=25", "-t", "20", "-c:v", "libx264", "-g", "25", "-bf",
                                   "0", "-pix_fmt", "yuv420p", clip},
                                  folder_.file("ffmpeg.log"));
        } else {
            clip = folder_.write("clip" + media.substr(media.rfind('.')), OrlanTest::readFile(media));
        }
        folder_.write("vlm.conf", "new test vod enabled\nsetup test input " + clip + "\n");
        process_.reset(
            new OrlanTest::PeerProcess({"unshare", "--user", "--map-user=1000", "--map-group=1000", "--", "cvlc", "-I",
                                        "dummy", media.empty() ? "--no-audio" : "--audio", "--vlm-conf",
                                        folder_.file("vlm.conf"), "--rtsp-port", std::to_string(port_)},
                                       "vlc-bin vlc-plugin-base"));
        if (OrlanTest::waitUntil([this] { return OrlanTest::portAccepts(port_); }))
            return;
        throw std::runtime_error("VLC did not start: " + process_->output());
    }
    std::string url() const { return "rtsp://127.0.0.1:" + std::to_string(port_) + "/test"; }

private:
    OrlanTest::PeerFolder folder_{"rtsp-vlc"};
    unsigned short port_;
    std::unique_ptr<OrlanTest::PeerProcess> process_;
};

// A ten-second H.264 file at 25 frames a second, a key frame each second and no
// B-frames, video alone, as ffmpeg makes it: the recording a server replays.
inline std::string makeRecording(const OrlanTest::TempFolder& folder) {
    const std::string file = folder.file("recording.mp4");
    OrlanTest::runProgram(
        {"ffmpeg",  "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25",
         "-t",      "10", "-c:v",  "libx264",  "-g", "25", "-bf",   "0",  "-pix_fmt",
         "yuv420p", file},
        folder.file("ffmpeg.log"));
    return file;
}

} // namespace
