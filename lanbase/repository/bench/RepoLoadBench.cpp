// Loads a large synthetic driver repository with RepoLoader and parses the
// same file with a bare Xerces-C SAX2 parser and an empty handler; prints both
// times (best of several runs) and their ratio.
#include <chrono>
#include <cstdio>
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

template <class F> double bestSeconds(int runs, F&& run) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        run();
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

} // namespace

int main() {
    boost::filesystem::path path =
        boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("repo-bench-%%%%%%.rep");
    writeRepository(path.string(), 12000, 2000);
    std::uintmax_t size = boost::filesystem::file_size(path);
    const int runs = 5;

    QRN8::GDRV::RepoLoader loader(nullptr); // keeps the Xerces-C platform up for both
    int result = 0;
    double ours = bestSeconds(runs, [&] {
        QRN8::GDRV::DriverInfo info;
        result |= loader.load(path.string().c_str(), info);
    });

    double raw = bestSeconds(runs, [&] {
        std::unique_ptr<xercesc::SAX2XMLReader> parser(xercesc::XMLReaderFactory::createXMLReader());
        parser->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, true);
        parser->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
        parser->setProperty(xercesc::XMLUni::fgXercesScannerName, const_cast<XMLCh*>(xercesc::XMLUni::fgWFXMLScanner));
        xercesc::DefaultHandler handler;
        parser->setContentHandler(&handler);
        parser->setErrorHandler(&handler);
        parser->parse(path.string().c_str());
    });
    boost::filesystem::remove(path);

    if (result != 0) {
        std::cerr << "the synthetic repository did not load\n";
        return 1;
    }
    std::printf("repository: %.1f MB, best of %d runs\n", size / 1e6, runs);
    std::printf("RepoLoader::load       %8.1f ms\n", ours * 1e3);
    std::printf("Xerces-C SAX2, no-op   %8.1f ms\n", raw * 1e3);
    std::printf("ratio                  %8.2f\n", ours / raw);
    return 0;
}
