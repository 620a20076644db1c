// The simulated Dynacolor device of the tests, in a device namespace of a
// DiscoveryLab: the broadcast responder (sim/broadcast_responder.py), the CGI
// emulator (lighttpd handing every ".cgi" to sim/camera.py, which answers
// from a world file) and an RTSP server (gst_rtsp_server.py) on the world's
// RTSP port. Each peer starts on request and stops with the fixture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "HttpPeers.h"
#include "NetworkNamespace.h"
#include "PeerProcess.h"

namespace DynacolorTest {

class DynacolorSim {
public:
    DynacolorSim(const OrlanTest::NetNamespace& ns, std::string address);
    ~DynacolorSim();

    // The responder with the project's probe; signature 1 or 2, then the responder's own options.
    void startResponder(int signature, const std::string& model, const std::vector<std::string>& options = {});
    // lighttpd on port 80 of the address; the CGI trees "/cgi-bin" and "/siqura-cgi" ask for auth ("basic" or
    // "digest", none when empty) of the users.
    void startCamera(const std::string& worldJson, const std::vector<OrlanTest::HttpUser>& users,
                     const std::string& auth = "basic");
    void writeWorld(const std::string& worldJson);
    // gst-rtsp-server on the port, serving the file (H.264) at every mount path; its audio ("none", "aac", "pcmu",
    // "g726") with the talk-back port on the SDP's audio lines when one is given. The mount paths also named in
    // jpegMounts serve a live JPEG picture instead, so a frame shows which path a session asked for.
    void startRtsp(unsigned short port, const std::string& mounts, const std::string& file,
                   const std::string& audio = "none", unsigned short audioPort = 0, const std::string& jpegMounts = "");

    const std::string& address() const { return address_; }
    OrlanTest::LighttpdPeer& camera() { return *camera_; }
    std::string responderOutput() const;
    std::string rtspOutput() const;
    // The RTSP server's process (in the camera's namespace); -1 before startRtsp.
    pid_t rtspPid() const;
    // Every request line the CGI emulator got, in order.
    std::vector<std::string> requests() const;
    void clearRequests();

    // The world as the camera left it, and the value of one of its parameter lines (none: empty).
    std::string world() const;
    std::string parameter(const std::string& name) const;
    // sim/talkback_receiver.py on the port of the address; its lines ("packet <t> <pt> <seq> <ts> <n> <hex>").
    void startTalkbackReceiver(unsigned short port, double lifetime = 60);
    std::vector<std::string> talkbackPackets() const;
    // The motion stream (sim/motion_stream.py) on port 5656 of the address, playing the sessions of the JSON
    // script for at most the lifetime.
    void startMotionStream(const std::string& scriptJson, int lifetimeSeconds = 60);
    std::string motionOutput() const;
    // A file on the card, served at the download request of its name; the world's "storage" lists it.
    void addRecording(const std::string& name, const std::string& content);
    std::string storagePath(const std::string& name) const;

private:
    const OrlanTest::NetNamespace& ns_;
    std::string address_;
    std::unique_ptr<OrlanTest::PeerProcess> responder_;
    std::unique_ptr<OrlanTest::LighttpdPeer> camera_;
    std::unique_ptr<OrlanTest::PeerProcess> rtsp_;
    std::unique_ptr<OrlanTest::PeerProcess> talkback_;
    std::unique_ptr<OrlanTest::PeerProcess> motion_;
};

} // namespace DynacolorTest
