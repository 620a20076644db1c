// One connect attempt of the device object against the fake device on loopback, first and second connect, for a
// Media ver10 world (two sources, two streams each, profiles created at the first connect) and a Media2 world (two
// sources): SOAP round trips and wall time, beside libcurl posting the same captured requests one by one with a
// libxml2 parse of each answer (the reference). Each figure is the best of several rounds.
#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <libxml/parser.h>

#include "RecordingLogger.h"
#include "StreamBenchSupport.h"
#include "TempFolder.h"
#include "TestHandlers.h"
#include "onvif/ModuleSettings.h"
#include "onvif/generic/Device.h"
#include "onvif/onvif2x/Device.h"
#include "onvif/tests/fakedevice/FakeDevice.h"

namespace {

// Steady clock, so a change of the system time during a run can't bend a measured interval.
typedef std::chrono::steady_clock Clock;

using StreamBench::fail;

using OrlanTest::readFile;

// One profile per source, against the two streamings per source that twoSourcesTwoStreams
// declares.
const char* const MEDIA10 = R"({"services": ["device", "media"],
    "videoSources": [{"token": "vs0"}, {"token": "vs1"}],
    "videoSourceConfigurations": [{"token": "vsc0", "name": "C0", "sourceToken": "vs0"},
                                  {"token": "vsc1", "name": "C1", "sourceToken": "vs1"}],
    "profiles": [{"token": "p0", "name": "p0", "videoSourceConfiguration": "vsc0", "streamUri": "rtsp://127.0.0.1/0"},
                 {"token": "p1", "name": "p1", "videoSourceConfiguration": "vsc1", "streamUri": "rtsp://127.0.0.1/1"}]})";

// Sources and profiles are those of MEDIA10; only the services list differs.
const char* const MEDIA2 = R"({"services": ["device", "media2", "deviceio"],
    "videoSources": [{"token": "vs0"}, {"token": "vs1"}],
    "videoSourceConfigurations": [{"token": "vsc0", "name": "C0", "sourceToken": "vs0"},
                                  {"token": "vsc1", "name": "C1", "sourceToken": "vs1"}],
    "profiles": [{"token": "p0", "name": "p0", "videoSourceConfiguration": "vsc0", "streamUri": "rtsp://127.0.0.1/0"},
                 {"token": "p1", "name": "p1", "videoSourceConfiguration": "vsc1", "streamUri": "rtsp://127.0.0.1/1"}]})";

// The device type both variants are built from: two sources with "main" and "sub" each, four
// streams in all. The model and the "1.0" here are the ones connectTwice passes to the
// constructor, so change them together.
QRN8::GDRV::DeviceInfo twoSourcesTwoStreams(bool generic) {
    QRN8::GDRV::DeviceInfo type;
    type.models.push_back({"Orlan", "FC-1", {"1.0"}, false});
    for (int i = 0; i < 2; ++i) {
        QRN8::GDRV::VideoSourceRef source;
        source.streamings = {"main", "sub"};
        type.videoSources.push_back(source);
    }
    if (generic)
        type.properties["generic"] = QRN8::GDRV::PropertyBool();
    return type;
}

// The request envelopes a device captured, in the order it received them.
std::vector<std::string> capturedRequests(const std::string& folder) {
    // Keyed by the number in the file name, since readdir gives no order and a sort by text would
    // put 10 before 2. A folder that can't be opened leaves this empty, which round() then reports
    // as a count mismatch.
    std::vector<std::pair<unsigned, std::string>> numbered;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            const std::string tail = "-request.xml";
            // The size test comes first: with a shorter name the subtraction would wrap around and
            // compare would throw.
            if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
                continue;
            // The number follows the first dash: "x-12-request.xml" gives 12, as strtoul stops at
            // the next dash. find can't miss, because the tail itself starts with a dash.
            const std::size_t dash = name.find('-');
            numbered.emplace_back(std::strtoul(name.c_str() + dash + 1, nullptr, 10), folder + "/" + name);
        }
        ::closedir(dir);
    }
    std::sort(numbered.begin(), numbered.end());
    std::vector<std::string> out;
    for (const auto& n : numbered)
        out.push_back(readFile(n.second));
    return out;
}

// libcurl may call this several times for one answer, so it appends and replay() clears the string
// between requests. Returning anything but the full byte count would make libcurl abort the
// transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// Posts each envelope on one handle (the fake dispatches by element), parsing every answer.
double replay(const std::string& url, const std::vector<std::string>& requests) {
    // One handle for all the requests lets libcurl keep its connection open between them. Each
    // call of replay() starts with a new handle, so the second connect's part pays for a
    // connection of its own too.
    CURL* curl = curl_easy_init();
    // Replaces the form content type libcurl would send with a POST. The handle only points to the
    // list, so it is freed after the last transfer.
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/soap+xml; charset=utf-8");
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    // Handle and header set-up stay outside the time; opening the connection, the transfers and
    // the parses are inside.
    const auto start = Clock::now();
    for (const std::string& request : requests) {
        answer.clear();
        // libcurl doesn't copy these bytes: the request must stay unchanged until
        // curl_easy_perform returns. The size is set beside it so that the length doesn't come
        // from a search for a terminating zero.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.size()));
        // Only a failed transfer ends the run. An HTTP error status still gives CURLE_OK here, so
        // a SOAP fault the device also received is replayed, parsed and timed like any other
        // answer.
        if (curl_easy_perform(curl) != CURLE_OK)
            fail("libcurl replay failed");
        xmlDocPtr doc = xmlReadMemory(answer.data(), static_cast<int>(answer.size()), "answer.xml", nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOBLANKS);
        if (!doc)
            fail("libxml2 cannot parse an answer");
        xmlFreeDoc(doc);
    }
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return us;
}

// Index 0 is the first connect, 1 the second. Times are in microseconds and start at 1e18 so that
// the first measured round replaces them through std::min; trips are simply overwritten by each
// round.
struct Figures {
    std::size_t trips[2] = {0, 0};
    double ours[2] = {1e18, 1e18};
    double reference[2] = {1e18, 1e18};
};

// Two connects of one device object; the requests the fake had seen after each.
template <class Variant>
void connectTwice(QRN8::GDRV::DriverInfo& driver, OnvifFake::FakeDevice& fake, double* wall, std::size_t* seen) {
    // wall may be null for a pass that isn't timed. seen needs three entries with seen[0] already
    // 0; the others become running totals, so 30 requests and then 12 more give {0, 30, 42}.
    DriverTest::DeviceHandler handler;
    Variant device(&handler, &driver.devices[0], "FC-1", "1.0", &driver, OnvifUtil::ModuleSettings::instance().logger());
    // User and password are both empty, hence the two closing colons.
    const std::string connection = "127.0.0.1:" + std::to_string(fake.port()) + "::";
    for (int c = 0; c < 2; ++c) {
        const auto start = Clock::now();
        device.Connect(connection.c_str());
        // The handler serves both connects and keeps its earlier events, so the second connect has
        // to wait for the second "Connected".
        if (!handler.waitFor("Connected", c + 1))
            fail("the device did not connect");
        // Taken before Disconnect, which is therefore outside the wall time, while the request
        // total below is read after it.
        if (wall)
            wall[c] = std::min(wall[c], std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        device.Disconnect();
        seen[c + 1] = fake.requests().size();
    }
}

// One round in three passes, each with a fake device of its own: capture, timed connects, replay.
// The best times gather in f, which the caller keeps across rounds.
template <class Variant> void round(const char* world, bool generic, Figures& f) {
    QRN8::GDRV::DriverInfo driver;
    driver.devices.push_back(twoSourcesTwoStreams(generic));
    // The requests are captured in a pass of their own: the fake's file writes stay out of the timed pass.
    OrlanTest::TempFolder folder("connect-bench");
    std::size_t captured[3] = {0, 0, 0};
    std::string seenOperations;
    {
        ::setenv("ONVIF_FAKE_CAPTURE", folder.path().c_str(), 1);
        // The variable is set only while this fake is constructed, so the two later ones don't
        // capture.
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(world));
        ::unsetenv("ONVIF_FAKE_CAPTURE");
        connectTwice<Variant>(driver, fake, nullptr, captured);
        for (const auto& r : fake.requests())
            seenOperations += " " + r.operation + ":" + std::to_string(r.status);
    }
    std::size_t seen[3] = {0, 0, 0};
    {
        OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(world));
        connectTwice<Variant>(driver, fake, f.ours, seen);
    }
    const std::vector<std::string> requests = capturedRequests(folder.path());
    // The slices below cut the captured requests at the timed pass's totals, which is right only
    // if both passes sent equally many requests at each connect. The list of operations and
    // statuses helps to find the one that differs.
    if (requests.size() != captured[2] || seen[1] != captured[1] || seen[2] != captured[2])
        fail("captured " + std::to_string(requests.size()) + " of " + std::to_string(captured[2]) +
             " requests:" + seenOperations);
    // Starts from the same world as the captured pass and takes both parts in order, so the second
    // part meets whatever state the first one left.
    OnvifFake::FakeDevice fresh(OnvifFake::World::fromJsonText(world));
    for (int c = 0; c < 2; ++c) {
        f.trips[c] = seen[c + 1] - seen[c];
        // With seen {0, 30, 42} the first part is requests 0 to 29 and the second 30 to 41.
        const std::vector<std::string> part(requests.begin() + seen[c], requests.begin() + seen[c + 1]);
        f.reference[c] = std::min(f.reference[c], replay(fresh.deviceServiceUrl(), part));
    }
}

} // namespace

// connect_bench [rounds]
int main(int argc, char** argv) {
    // Text that isn't a number reads as 0 and is raised to one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // A host at INFO, as a running host has it: without one every DEBUG line (the traffic) is composed.
    OrlanTest::RecordingLogger host(QRN8::LOG_LEVEL_INFO);
    // Must come before the first round, since connectTwice takes its logger from these settings.
    OnvifUtil::ModuleSettings::instance().assign(nullptr, &host, nullptr);
    Figures media10, media2;
    for (int r = 0; r < rounds; ++r) {
        round<OnvifUtil::Spec2x::Device>(MEDIA10, false, media10);
        round<OnvifUtil::Generic::Device>(MEDIA2, true, media2);
    }
    std::printf("%-22s %8s %12s %14s %8s\n", "connect", "trips", "ours (us)", "replay (us)", "ratio");
    // Pointers, so the pairs don't copy the figures. The ratio is time over time: 2.00 means the
    // device took twice as long as the replay.
    for (const auto& w : {std::make_pair("Media ver10", &media10), std::make_pair("Media2", &media2)})
        for (int c = 0; c < 2; ++c)
            std::printf("%-12s %-9s %8zu %12.0f %14.0f %8.2f\n", w.first, c == 0 ? "first" : "second",
                        w.second->trips[c], w.second->ours[c], w.second->reference[c],
                        w.second->ours[c] / w.second->reference[c]);
    std::printf("goal: second connect within 1.5 times the replay\n");
    // host is a local of main, so the settings let go of it before it is destroyed.
    OnvifUtil::ModuleSettings::instance().assign(nullptr, nullptr, nullptr);
    curl_global_cleanup();
    return 0;
}
