// What the stream benchmarks share: a private network namespace entered by
// running again under unshare, a hard-to-compress 1080p file, ffmpeg as the
// reference reader with a watchdog, and CPU time from rusage.
#pragma once

#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
    if (std::system("ip link set lo up") != 0)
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

// ffmpeg reads the URL for the given seconds over the RTSP transport ("tcp",
// "udp") and copies to nowhere, its messages in log; a hung reader is ended
// well after its time. A receive buffer of 0 leaves ffmpeg's own. The child's
// resource usage.
inline rusage readWithFfmpeg(const std::string& url, const char* transport, int seconds, const std::string& log,
                             unsigned receiveBuffer = 0) {
    // The child must not write what this process still buffers.
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child < 0)
        fail("fork");
    if (child == 0) {
        std::freopen(log.c_str(), "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        const std::string span = std::to_string(seconds), buffer = std::to_string(receiveBuffer);
        std::vector<const char*> args = {"ffmpeg", "-hide_banner", "-nostdin", "-rtsp_transport", transport};
        if (receiveBuffer != 0)
            args.insert(args.end(), {"-buffer_size", buffer.c_str()});
        args.insert(args.end(), {"-i", url.c_str(), "-t", span.c_str(), "-c", "copy", "-f", "null", "-", nullptr});
        ::execvp("ffmpeg", const_cast<char* const*>(args.data()));
        ::_exit(127);
    }
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        if (!changed.wait_for(guard, std::chrono::seconds(seconds + 30), [&] { return done; }))
            ::kill(child, SIGKILL);
    });
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
        changed.notify_all();
    }
    watchdog.join();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("ffmpeg failed; see " + log);
    return usage;
}

} // namespace StreamBench
