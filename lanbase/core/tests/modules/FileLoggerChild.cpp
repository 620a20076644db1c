// The file logger reads ORLAN_LOG_PATH once per process, so each of its cases
// runs in a process of its own: this program. Usage:
//   orlan_file_logger_child <write|contracts|once|empty|lost|threads> [log path]
// The exit status is 0 when the case's checks in the process held.
#include <stdlib.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "LoggerHelper.h"

using QRN8::ILogger;
using QRN8::LoggerDetail::initFileLogger;

namespace {

// The threads case's shape, which the test checks in the file.
const int THREADS = 4;
const int PER_THREAD = 50;

bool run(const std::string& which, const std::string& path) {
    if (which == "once") {
        unsetenv("ORLAN_LOG_PATH");
        if (initFileLogger() != nullptr)
            return false;
        setenv("ORLAN_LOG_PATH", path.c_str(), 1);
        return initFileLogger() == nullptr;
    }
    setenv("ORLAN_LOG_PATH", path.c_str(), 1);
    ILogger* log = initFileLogger();
    if (which == "empty")
        return log == nullptr;
    if (log == nullptr)
        return false;
    if (which == "write") {
        if (initFileLogger() != log)
            return false;
        log->Log(2, "f", 10, "g", " text");
        log->Log(1, "plain");
        log->Log(7, "seven");
        log->Log(-1, "negative");
        log->Log(3, "src/a.cpp", 0, "QRN8::A::b", "no blank");
        return true;
    }
    if (which == "contracts")
        return log->GetLogLevel() == 0 &&
               log->QueryContract(QRN8::contractKey<QRN8::IContract>()) == static_cast<QRN8::IContract*>(log) &&
               log->QueryContract(QRN8::contractKey<ILogger>()) == nullptr &&
               log->QueryConstContract(nullptr) == nullptr;
    if (which == "lost") {
        log->Log(1, "lost");
        return true;
    }
    if (which == "threads") {
        std::vector<std::thread> workers;
        for (int t = 0; t < THREADS; ++t)
            workers.emplace_back([log, t] {
                const std::string text = " thread " + std::to_string(t) + " " + std::string(200, 'a' + t);
                for (int i = 0; i < PER_THREAD; ++i)
                    log->Log(0, "file", i, "fn", text.c_str());
            });
        for (std::thread& w : workers)
            w.join();
        return true;
    }
    std::cerr << "unknown case " << which << "\n";
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: orlan_file_logger_child <write|contracts|once|empty|lost|threads> [log path]\n";
        return 2;
    }
    return run(argv[1], argc == 3 ? argv[2] : "") ? 0 : 1;
}
