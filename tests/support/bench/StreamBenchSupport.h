// What the stream benchmarks share: a private network namespace entered by
// running again under unshare, a hard-to-compress 1080p file, ffmpeg as the
// reference reader with a watchdog, CPU time from rusage, the receive buffers
// the kernel granted and the UDP counters, the --seconds option, and the short
// run that measures a reader's start-up.
#pragma once

#include <errno.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "NetworkNamespace.h"
#include "PeerProcess.h"
#include "TempFolder.h"

namespace StreamBench {

[[noreturn]] inline void fail(const std::string& why) {
    std::cerr << program_invocation_short_name << ": " << why << std::endl;
    std::exit(1);
}

inline double cpuMs(const rusage& usage) {
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

inline double cpuSeconds(const rusage& usage) {
    return cpuMs(usage) / 1e3;
}

// RUSAGE_SELF's or RUSAGE_CHILDREN's CPU so far.
inline double cpuSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return cpuSeconds(usage);
}

// A running process's CPU so far, all its threads (utime and stime of /proc/PID/stat); 0 once it is gone.
inline double processCpuMs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos)
        return 0;
    // After the name: state (field 3) ... utime (14), stime (15).
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i < 14 && fields >> field; ++i) {
    }
    fields >> utime >> stime;
    return static_cast<double>(utime + stime) * 1e3 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Each side also reads for this long alone: its start-up (for ffmpeg the
// stream probing too) and teardown. Subtracting that run's CPU and packets
// from the full run's leaves both sides the same steady part.
const int STARTUP_RUN_SECONDS = 2;

// A reader's figures over a run: datagrams or packets, frames, CPU.
struct ReaderFigures {
    unsigned long long packets = 0, frames = 0;
    double ms = 0;
    double perThousand() const { return packets ? ms * 1000.0 / packets : 0; }
};

// The steady part: the full run's figures less the start-up run's.
inline ReaderFigures steady(ReaderFigures full, const ReaderFigures& startup) {
    full.packets = full.packets > startup.packets ? full.packets - startup.packets : 0;
    full.frames = full.frames > startup.frames ? full.frames - startup.frames : 0;
    full.ms -= startup.ms;
    return full;
}

// "--seconds N" among the arguments, at least 5; fallback without it.
inline int secondsOption(int argc, char** argv, int fallback) {
    int seconds = fallback;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::max(5, std::atoi(argv[++i]));
    return seconds;
}

// What the kernel grants a UDP socket that asks for the buffer (it doubles the
// request for its bookkeeping and caps it at net.core.rmem_max).
inline int grantedReceiveBuffer(unsigned request) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        fail("socket");
    int size = static_cast<int>(request), granted = 0;
    socklen_t length = sizeof(granted);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &length);
    ::close(fd);
    return granted;
}

// One of the namespace's UDP counters so far ("InDatagrams", "RcvbufErrors").
inline unsigned long long udpCounter(const std::string& counter) {
    std::ifstream snmp("/proc/net/snmp");
    std::string names, values;
    for (std::string line; std::getline(snmp, line);) {
        if (line.compare(0, 4, "Udp:") != 0)
            continue;
        if (names.empty()) {
            names = line;
        } else {
            values = line;
            break;
        }
    }
    std::istringstream n(names), v(values);
    for (std::string name, value; n >> name && v >> value;)
        if (name == counter)
            return std::stoull(value);
    fail("no UDP counters in /proc/net/snmp");
}

// The receive buffers (SO_RCVBUF as granted, in bytes) of the UDP sockets
// whose owner matches: "pid=N," for one process, "\"ffmpeg\"" for ffmpeg's.
inline std::set<unsigned long> receiveBuffers(const std::string& owner) {
    std::set<unsigned long> sizes;
    const std::string text =
        OrlanTest::runCommand({"ss", "-H", "-u", "-a", "-m", "-n", "-p"}, OrlanTest::CommandOutput::StandardOutputOnly)
            .output;
    // Each socket: its line with the owners, then its memory line "skmem:(r0,rb2097152,...".
    bool owned = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t memory = line.find("skmem:(");
        if (memory == std::string::npos) {
            owned = line.find(owner) != std::string::npos;
            continue;
        }
        const std::size_t rb = line.find(",rb", memory);
        if (owned && rb != std::string::npos)
            sizes.insert(std::stoul(line.substr(rb + 3)));
        owned = false;
    }
    return sizes;
}

inline std::string describe(const std::set<unsigned long>& sizes) {
    std::string text;
    for (unsigned long size : sizes)
        text += (text.empty() ? "" : "/") + std::to_string(size);
    return text.empty() ? "none seen" : text;
}

inline void waitFor(std::chrono::seconds span) {
    std::mutex lock;
    std::condition_variable never;
    std::unique_lock<std::mutex> guard(lock);
    never.wait_for(guard, span);
}

// Without privileges the program runs again as root of a user namespace of its
// own; insideVariable marks that second run.
inline void enterPrivateNetwork(int argc, char** argv, const char* insideVariable) {
    if (::unshare(CLONE_NEWNET) != 0) {
        if (std::getenv(insideVariable))
            fail("no private network namespace");
        ::setenv(insideVariable, "1", 1);
        std::vector<char*> args = {const_cast<char*>("unshare"), const_cast<char*>("--net"),
                                   const_cast<char*>("--map-root-user")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("unshare", args.data());
        fail("cannot run unshare");
    }
    if (OrlanTest::runCommand({"ip", "link", "set", "lo", "up"}).status != 0)
        fail("cannot bring up loopback in the private namespace");
}

// A few seconds of 1080p made hard to compress at the bit rate, looped to the length needed.
inline std::string makeLoopedFile(const OrlanTest::TempFolder& folder, const std::string& name, int seconds,
                                  const std::string& bitRate = "20M") {
    const std::string clip = folder.file("clip.mp4"), file = folder.file(name);
    OrlanTest::runProgram({"ffmpeg",   "-v",       "error",
                           "-nostdin", "-y",       "-f",
                           "lavfi",    "-i",       "testsrc2=size=1920x1080:rate=25,noise=alls=12:allf=t",
                           "-t",       "4",        "-c:v",
                           "libx264",  "-preset",  "veryfast",
                           "-b:v",     bitRate,    "-maxrate",
                           bitRate,    "-bufsize", bitRate,
                           "-g",       "25",       "-bf",
                           "0",        "-pix_fmt", "yuv420p",
                           "-threads", "2",        clip},
                          folder.file("ffmpeg-make.log"));
    OrlanTest::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-y", "-stream_loop", "-1", "-i", clip, "-t",
                           std::to_string(seconds), "-c", "copy", file},
                          folder.file("ffmpeg-loop.log"));
    return file;
}

// ffmpeg's arguments to read the URL for the given seconds over the RTSP
// transport ("tcp", "udp") and copy to nowhere. A receive buffer of 0 leaves
// ffmpeg's own.
inline std::vector<std::string> ffmpegReader(const std::string& url, const char* transport, int seconds,
                                             unsigned receiveBuffer = 0) {
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostdin", "-rtsp_transport", transport};
    if (receiveBuffer != 0)
        args.insert(args.end(), {"-buffer_size", std::to_string(receiveBuffer)});
    args.insert(args.end(), {"-i", url, "-t", std::to_string(seconds), "-c", "copy", "-f", "null", "-"});
    return args;
}

// Such a reader run to its end, its messages in log; a hung one is ended well
// after its time. Its resource usage.
inline rusage readWithFfmpeg(const std::string& url, const char* transport, int seconds, const std::string& log,
                             unsigned receiveBuffer = 0) {
    std::remove(log.c_str());
    OrlanTest::PeerProcess ffmpeg(ffmpegReader(url, transport, seconds, receiveBuffer), "ffmpeg", log);
    if (ffmpeg.wait(std::chrono::seconds(seconds + 30)) != 0)
        fail("ffmpeg failed; see " + log);
    return ffmpeg.usage();
}

} // namespace StreamBench
