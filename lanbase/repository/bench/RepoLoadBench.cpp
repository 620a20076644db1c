// Loads a large synthetic driver repository with RepoLoader and parses the
// same file with a bare Xerces-C SAX2 parser and an empty handler; prints both
// times (best of several runs) and their ratio. Wall times are noisy on a
// loaded machine; scripts/bench.sh also counts the instructions of each side.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include <boost/filesystem.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "DriverInfo.h"
#include "RepoLoader.h"
#include "TempFolder.h"

namespace {

void writeRepository(const std::string& path, int devices, int detectors) {
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<repository xmlns=\"" << QRN8::GDRV::TYPES_NAMESPACE_URI
        << "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" type=\"at:orlan30\" version=\"3\">\n"
        << "<driver name=\"Orlan.Bench\" version=\"3.0.1\">\n"
        << "<videoCodec id=\"h264\" name=\"H.264\"/>\n"
        << "<videoStreaming id=\"main\"><videoCodecRef id=\"h264\" default=\"true\"/>"
        << "<resolution name=\"HD\" width=\"1280\" height=\"720\" default=\"true\">1280x720</resolution>"
        << "<fpsRange><min>1</min><max>30</max><default>25</default></fpsRange></videoStreaming>\n"
        << "<videoSource id=\"vs\"><property id=\"brightness\" xsi:type=\"PropertyIntRangeType\">"
        << "<value><min>0</min><max>100</max><default>50</default></value></property></videoSource>\n";
    for (int d = 0; d < detectors; ++d) {
        out << "<detector id=\"det" << d << "\" name=\"Detector " << d << "\">"
            << "<property id=\"detectorsGroup\" xsi:type=\"PropertyStringType\" value=\"MotionDetector\"/>"
            << "<property id=\"sensitivity\" xsi:type=\"PropertyIntEnumType\" name=\"Sensitivity\">"
            << "<value name=\"low\">1</value><value name=\"mid\" default=\"true\">2</value>"
            << "<value name=\"high\">3</value></property>"
            << "<visualElement id=\"zone\" name=\"Zone\"><rectangles minCount=\"1\" maxCount=\"4\"/></visualElement>"
            << "<event id=\"alarm\" name=\"Alarm\" xsi:type=\"DetectorTwoPhaseEventType\"/></detector>\n";
    }
    for (int d = 0; d < devices; ++d) {
        out << "<device><model><brand>Orlan</brand><name>NV-" << d
            << "</name><firmware>1.0</firmware><firmware>1.1</firmware></model>"
            << "<videoSourceRef id=\"vs\"><videoStreamingRef id=\"main\" default=\"true\"/>"
            << "<detectorRef id=\"det" << d % detectors << "\" maxCount=\"2\"/></videoSourceRef>"
            << "<property id=\"allowedConnectionsCount\" xsi:type=\"PropertyIntType\" value=\"4\"/>"
            << "<property id=\"deviceType\" xsi:type=\"PropertyStringType\" value=\"camera\"/>"
            << "<unitRef id=\"u\" maxCount=\"2\"><unitRef id=\"v\"/></unitRef></device>\n";
    }
    out << "</driver>\n</repository>\n";
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

struct Best {
    double wall = 1e9;
    double cpu = 1e9; // the thread's CPU time: steadier than wall time on a loaded machine
};

// The best of several runs. Each run gets a fresh state from make, made and
// destroyed outside the timed call (the loader's records are not part of a load).
template <class Make, class F> Best bestOf(int runs, Make&& make, F&& run) {
    Best best;
    for (int i = 0; i < runs; ++i) {
        auto state = make();
        const double cpu = threadSeconds();
        auto start = std::chrono::steady_clock::now();
        run(*state);
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best.cpu = std::min(best.cpu, threadSeconds() - cpu);
        best.wall = std::min(best.wall, elapsed.count());
    }
    return best;
}

// Each side in a function of its own, so an instruction count can be taken
// of either alone (valgrind --tool=callgrind --toggle-collect=...).
[[gnu::noinline]] int loadOnce(QRN8::GDRV::RepoLoader& loader, const std::string& path, QRN8::GDRV::DriverInfo& info) {
    return loader.load(path.c_str(), info);
}

[[gnu::noinline]] void parseOnce(const std::string& path) {
    std::unique_ptr<xercesc::SAX2XMLReader> parser(xercesc::XMLReaderFactory::createXMLReader());
    parser->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, true);
    parser->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
    parser->setProperty(xercesc::XMLUni::fgXercesScannerName, const_cast<XMLCh*>(xercesc::XMLUni::fgWFXMLScanner));
    xercesc::DefaultHandler handler;
    parser->setContentHandler(&handler);
    parser->setErrorHandler(&handler);
    parser->parse(path.c_str());
}

} // namespace

// "--once": each side runs once, for an instruction count under callgrind.
int main(int argc, char** argv) {
    const bool once = argc > 1 && std::string(argv[1]) == "--once";
    const OrlanTest::TempFolder folder("repo-bench");
    const boost::filesystem::path path = folder.file("bench.rep");
    writeRepository(path.string(), 12000, 2000);
    std::uintmax_t size = boost::filesystem::file_size(path);
    const int runs = once ? 1 : 5;

    QRN8::GDRV::RepoLoader loader(nullptr); // keeps the Xerces-C platform up for both
    int result = 0;
    const Best ours = bestOf(
        runs, [] { return std::make_unique<QRN8::GDRV::DriverInfo>(); },
        [&](QRN8::GDRV::DriverInfo& info) { result |= loadOnce(loader, path.string(), info); });
    const Best raw = bestOf(
        runs, [] { return std::make_unique<int>(0); }, [&](int&) { parseOnce(path.string()); });
    if (result == 0 && !once) {
        std::printf("repository: %.1f MB, best of %d runs      wall        CPU\n", size / 1e6, runs);
        std::printf("RepoLoader::load                    %8.1f ms %8.1f ms\n", ours.wall * 1e3, ours.cpu * 1e3);
        std::printf("Xerces-C SAX2, no-op                %8.1f ms %8.1f ms\n", raw.wall * 1e3, raw.cpu * 1e3);
        std::printf("ratio                               %8.2f    %8.2f\n", ours.wall / raw.wall, ours.cpu / raw.cpu);
    }
    if (result != 0) {
        std::cerr << "the synthetic repository did not load\n";
        return 1;
    }
    return 0;
}
