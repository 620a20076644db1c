// One 200 MB edge recording from the simulated camera (lighttpd serving the card's folder): the driver's
// RecordingDownload beside `curl -o` on the same file, wall time and CPU time per MB of each, in a lab of network
// namespaces (the program makes its own private one first).
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "DiscoveryLab.h"
#include "PeerProcess.h"
#include "RecordingLogger.h"
#include "StreamBenchSupport.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "Utility.h"
#include "dynacolor/Device.h"
#include "dynacolor/ModuleSettings.h"
#include "dynacolor/RecordingDownload.h"
#include "dynacolor/tests/DynacolorSim.h"
#include "dynacolor/tests/TestRepository.h"

namespace {

typedef std::chrono::steady_clock Clock;

// Decimal megabytes, matching the division by 1e6 in row.
const std::size_t SIZE = 200u * 1000u * 1000u;
// Must equal the storage entry given to startCamera in main; it is also the file name expected in
// both target folders.
const char* const NAME = "20190101_120000.avi";

struct Figures {
    double wall = 0;
    double cpu = 0;
};

// Compares the length, not the content. A missing file sets the error code and counts as a
// mismatch instead of throwing.
bool sameSize(const std::string& path) {
    std::error_code error;
    return std::filesystem::file_size(path, error) == SIZE && !error;
}

Figures runOurs(Dynacolor::Device& device, const std::string& folder) {
    // Has to meet the recording declared in main, otherwise the search would find no file to
    // download.
    const QRN8::GDRV::DateTimeRange range{1546317000000ull, 1546320600000ull};
    Figures figures;
    // Counts all threads of this process, including the driver's background ones, but not other
    // processes such as the web server.
    const double cpu = StreamBench::cpuSeconds(RUSAGE_SELF);
    const Clock::time_point start = Clock::now();
    {
        // The inner block destroys the download before the clock is read, so its teardown is part
        // of the measured time.
        Dynacolor::RecordingDownload download(0, &device);
        DriverTest::ActionHandler done;
        download.StartDownloading(&range, (folder + "/").c_str(), &done);
        // The report is read only after the wait succeeded, so reports() has an entry by then.
        if (!done.waitFor("Finished", 1, std::chrono::seconds(300)) || done.reports()[0].code != 0) {
            std::cerr << "the driver's download failed" << std::endl;
            std::exit(1);
        }
    }
    figures.wall = std::chrono::duration<double>(Clock::now() - start).count();
    figures.cpu = StreamBench::cpuSeconds(RUSAGE_SELF) - cpu;
    if (!sameSize(folder + "/" + NAME)) {
        std::cerr << "the driver's file is not whole" << std::endl;
        std::exit(1);
    }
    return figures;
}

// The wall time includes starting the curl process, and the CPU time comes from that child's own
// usage instead of this process's. The account on the command line must be one that startCamera
// was given.
Figures runCurl(const std::string& address, const std::string& folder) {
    Figures figures;
    const Clock::time_point start = Clock::now();
    OrlanTest::PeerProcess curl(
        {"curl", "-s", "-f", "-u", "admin:secret", "-o", folder + "/" + NAME,
         "http://" + address + "/cgi-bin/admin/storagemanagement.cgi?action=download&filename=" + NAME},
        "curl");
    // With -f an HTTP error becomes a non-zero exit, so an error page cannot pass for the
    // recording.
    if (curl.wait() != 0 || !sameSize(folder + "/" + NAME)) {
        std::cerr << "curl failed: " << curl.output() << std::endl;
        std::exit(1);
    }
    figures.wall = std::chrono::duration<double>(Clock::now() - start).count();
    figures.cpu = StreamBench::cpuSeconds(curl.usage());
    return figures;
}

// For 200 MB, a wall time of 2 s prints 100 MB/s, and 0.1 s of CPU prints 0.5 ms per MB.
void row(const char* name, const Figures& figures) {
    const double mb = SIZE / 1e6;
    std::printf("%-20s %9.3f s %9.1f MB/s %9.3f ms CPU/MB\n", name, figures.wall, mb / figures.wall,
                1000 * figures.cpu / mb);
}

} // namespace

int main(int argc, char** argv) {
    StreamBench::enterPrivateNetwork(argc, argv, "DYNACOLOR_DOWNLOAD_BENCH_INSIDE");
    DiscoveryTest::DiscoveryLab lab(1);
    DynacolorTest::DynacolorSim sim(*lab.network(0).ns, lab.network(0).deviceAddress);
    sim.startCamera(R"({"identityRoot": "/cgi-bin", "parameters": ["Network.RTSP.Port=8554", "Time.TimeZone=GMT+8"],
        "storage": [{"name": "20190101_120000.avi", "end": "2019-01-01 04:45:00"}]})",
                    {{"admin", "secret"}});
    {
        std::string content(SIZE, '\0');
        // A fixed formula gives the same varied bytes on each run: index 0 gives 0x00, 1 gives
        // 0xBB, 2 gives 0x77. The surrounding block frees this 200 MB string before anything is
        // measured.
        for (std::size_t i = 0; i < SIZE; ++i)
            content[i] = static_cast<char>((i * 2654435761u) >> 13);
        sim.addRecording(NAME, content);
    }
    OrlanTest::RecordingLogger log{0};
    // The module keeps a pointer to this local logger, so it is assigned before the device is
    // created and cleared again at the end of main, while the logger still exists.
    Dynacolor::ModuleSettings::instance().assign(nullptr, &log, nullptr);
    boost::shared_ptr<QRN8::Utility::GlobalService> service = QRN8::Utility::GlobalService::instance();
    QRN8::GDRV::DriverInfo driver =
        DynacolorTest::description({DynacolorTest::deviceType({{"Dynacolor", "M1", {}}}, "hd-wdr")});
    // Separate folders are needed because both sides write the same file name.
    OrlanTest::TempFolder ours("dynacolor-bench-ours"), theirs("dynacolor-bench-curl");
    Figures driverFigures, curlFigures;
    lab.host().run([&] {
        DriverTest::DeviceHandler handler;
        // create returns an interface pointer, so the cast goes down through Device::Base to the
        // concrete type that RecordingDownload takes. The handler is declared first and so
        // outlives the device.
        std::unique_ptr<Dynacolor::Device> device(static_cast<Dynacolor::Device*>(static_cast<Dynacolor::Device::Base*>(
            Dynacolor::Device::create(&handler, "Dynacolor", "M1", nullptr, driver, &log))));
        device->Connect((sim.address() + ":80:admin:secret").c_str());
        if (!handler.waitFor("Connected", 1, std::chrono::seconds(20))) {
            std::cerr << "the device did not connect" << std::endl;
            std::exit(1);
        }
        // Each side once for the page cache, then measured.
        runOurs(*device, ours.path());
        runCurl(sim.address(), theirs.path());
        driverFigures = runOurs(*device, ours.path());
        curlFigures = runCurl(sim.address(), theirs.path());
        device->Disconnect();
    });
    Dynacolor::ModuleSettings::instance().assign(nullptr, nullptr, nullptr);
    std::printf("200 MB recording       wall time   throughput   CPU\n");
    row("RecordingDownload", driverFigures);
    row("curl -o", curlFigures);
    // Above 1 means the driver needed more than curl.
    std::printf("ratio driver/curl    %9.2f wall %21.2f CPU\n", driverFigures.wall / curlFigures.wall,
                driverFigures.cpu / curlFigures.cpu);
    return 0;
}
