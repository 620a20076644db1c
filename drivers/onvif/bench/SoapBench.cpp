// GetProfiles with 16 full profiles from the fake device on loopback, authenticated by HTTP Digest:
//   (a) a new MediaBinding per call, its Digest record restored from the device's store (as the driver's
//       channels and searches make them), also with DEBUG traffic logging on;
//   (b) one MediaBinding for all calls;
//   (c) libcurl posting the envelope our binding sent, and libxml2 parsing the answer: the reference;
//   (d) the captured answer read from memory by the generated code beside libxml2 parsing it.
// Each figure is the best of several rounds (the machine may be loaded); each ratio is the median of the rounds'
// ratios, the two sides of a round run one after the other, so a load that comes and goes moves both. The DEBUG
// mode runs in rounds of its own after all the others: what it leaves (the heap of its composed lines, the caches
// it filled) weighed on the reused binding that ran right after it. The requests the device saw per call show how often
// a call needed a fresh challenge.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <libxml/parser.h>

#include "ConnectionInfo.h"
#include "StreamBenchSupport.h"
#include "TempFolder.h"
#include "onvif/gSoap/Bindings.h"
#include "onvif/tests/fakedevice/FakeDevice.h"
#include "soapH.h"

extern SOAP_NMAC struct Namespace namespaces[];

namespace {

typedef std::chrono::steady_clock Clock;

const int PROFILES = 16;
const char* const LOGIN = "admin";
const char* const PASSWORD = "bench-secret";

// Takes every line and keeps only their size, so a DEBUG run pays for composing the lines, not for storing them.
class CountingLogger : public QRN8::ILogger {
public:
    explicit CountingLogger(int level) : level_(level) {}
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return QRN8::answerContracts<QRN8::IContract, QRN8::ILogger>(this, typeName);
    }
    int GetLogLevel() override { return level_; }
    void Log(int, const char* text) override { bytes += text ? std::strlen(text) : 0; }
    void Log(int level, const char*, unsigned int, const char*, const char* text) override { Log(level, text); }

    std::atomic<std::size_t> bytes{0};

private:
    int level_;
};

// Four sources, and per profile its own source, encoder and PTZ configuration.
std::string worldJson(const std::string& auth) {
    std::ostringstream j;
    j << R"({"auth": ")" << auth << R"(", "users": [{"name": ")" << LOGIN << R"(", "password": ")" << PASSWORD
      << R"("}], "services": ["media", "ptz"], "videoSources": [)";
    for (int i = 0; i < 4; ++i)
        j << (i ? ", " : "") << R"({"token": "source)" << i << R"("})";
    j << R"(], "videoSourceConfigurations": [)";
    for (int i = 0; i < PROFILES; ++i)
        j << (i ? ", " : "") << R"({"token": "vsc)" << i << R"(", "name": "Video source configuration )" << i
          << R"(", "sourceToken": "source)" << i % 4 << R"(", "useCount": 1})";
    j << R"(], "videoEncoderConfigurations": [)";
    for (int i = 0; i < PROFILES; ++i)
        j << (i ? ", " : "") << R"({"token": "vec)" << i << R"(", "name": "Video encoder configuration )" << i
          << R"(", "encoding": ")" << (i % 2 ? "JPEG" : "H264") << R"(", "useCount": 1, "width": 1280, "height": 720})";
    j << R"(], "ptzNodes": [{"token": "node0", "maximumNumberOfPresets": 64, "homeSupported": true}],)"
      << R"( "ptzConfigurations": [)";
    for (int i = 0; i < PROFILES; ++i)
        j << (i ? ", " : "") << R"({"token": "ptz)" << i << R"(", "name": "PTZ configuration )" << i
          << R"(", "nodeToken": "node0", "useCount": 1, "spaces": {)"
          << R"("DefaultAbsolutePantTiltPositionSpace": "http://www.onvif.org/ver10/tptz/PanTiltSpaces/PositionGenericSpace",)"
          << R"( "DefaultContinuousPanTiltVelocitySpace": "http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace",)"
          << R"( "DefaultContinuousZoomVelocitySpace": "http://www.onvif.org/ver10/tptz/ZoomSpaces/VelocityGenericSpace"}})";
    j << R"(], "profiles": [)";
    for (int i = 0; i < PROFILES; ++i)
        j << (i ? ", " : "") << R"({"token": "profile)" << i << R"(", "name": "Profile )" << i
          << R"(", "fixed": true, "videoSourceConfiguration": "vsc)" << i << R"(", "videoEncoderConfiguration": "vec)"
          << i << R"(", "ptzConfiguration": "ptz)" << i << R"("})";
    j << "]}";
    return j.str();
}

QRN8::asio::ConnectionInfoPtr connectionTo(int port) {
    const std::string text = "127.0.0.1:" + std::to_string(port) + ":" + LOGIN + ":" + PASSWORD;
    QRN8::asio::ConnectionInfoPtr info = QRN8::asio::parseConnectionInfo(text.c_str());
    if (!info) {
        std::cerr << "cannot parse the connection string" << std::endl;
        std::exit(1);
    }
    return info;
}

using StreamBench::fail;

void expectProfiles(int result, const _trt__GetProfilesResponse& response, const char* who) {
    if (result != SOAP_OK || response.Profiles.size() != PROFILES)
        fail(std::string(who) + ": GetProfiles failed (" + std::to_string(result) + ", " +
             std::to_string(response.Profiles.size()) + " profiles)");
}

using OrlanTest::readFile;

struct Capture {
    std::string request, response;
};

// One unauthenticated call to a device that writes every envelope it sees; the bodies are the same under Digest,
// which travels in the HTTP header.
Capture captureEnvelopes() {
    OrlanTest::TempFolder folder("soap-bench");
    ::setenv("ONVIF_FAKE_CAPTURE", folder.path().c_str(), 1);
    {
        OnvifFake::FakeDevice device(OnvifFake::World::fromJsonText(worldJson("none")));
        ::unsetenv("ONVIF_FAKE_CAPTURE");
        CountingLogger log(QRN8::LOG_LEVEL_INFO);
        SoapWrapper::Logger logger(&log, &log);
        MediaBinding binding(device.mediaServiceUrl(), connectionTo(device.port()), logger, nullptr);
        _trt__GetProfiles request;
        _trt__GetProfilesResponse response;
        expectProfiles(binding.GetProfiles(&request, response), response, "capture");
    }
    Capture c;
    if (DIR* dir = ::opendir(folder.path().c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            auto endsWith = [&](const char* tail) {
                return name.size() > std::strlen(tail) &&
                       name.compare(name.size() - std::strlen(tail), std::string::npos, tail) == 0;
            };
            if (endsWith("-GetProfiles-request.xml"))
                c.request = readFile(folder.path() + "/" + name);
            else if (endsWith("-GetProfiles-response.xml"))
                c.response = readFile(folder.path() + "/" + name);
        }
        ::closedir(dir);
    }
    if (c.request.empty() || c.response.empty())
        fail("the fake device captured no GetProfiles exchange");
    return c;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

void parseWithLibxml2(const std::string& answer) {
    xmlDocPtr doc = xmlReadMemory(answer.data(), static_cast<int>(answer.size()), "answer.xml", nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOBLANKS);
    if (!doc)
        fail("libxml2 cannot parse the answer");
    xmlFreeDoc(doc);
}

class Curl {
public:
    Curl(const std::string& url, const std::string& envelope) : curl_(curl_easy_init()) {
        if (!curl_)
            fail("curl_easy_init failed");
        headers_ = curl_slist_append(headers_, "Content-Type: application/soap+xml; charset=utf-8; "
                                               "action=\"http://www.onvif.org/ver10/media/wsdl/GetProfiles\"");
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, envelope.data());
        curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(envelope.size()));
        curl_easy_setopt(curl_, CURLOPT_HTTPAUTH, CURLAUTH_DIGEST);
        curl_easy_setopt(curl_, CURLOPT_USERNAME, LOGIN);
        curl_easy_setopt(curl_, CURLOPT_PASSWORD, PASSWORD);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &answer_);
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT, 10L);
    }
    ~Curl() {
        curl_easy_cleanup(curl_);
        curl_slist_free_all(headers_);
    }
    Curl(const Curl&) = delete;
    Curl& operator=(const Curl&) = delete;

    void call() {
        answer_.clear();
        const CURLcode result = curl_easy_perform(curl_);
        long status = 0;
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
        if (result != CURLE_OK || status != 200)
            fail(std::string("libcurl: ") + curl_easy_strerror(result) + ", HTTP " + std::to_string(status));
        parseWithLibxml2(answer_);
    }

private:
    CURL* curl_;
    curl_slist* headers_ = nullptr;
    std::string answer_;
};

struct Mode {
    Mode(const char* key, const char* title, int calls, std::function<void(int)> run, bool network)
        : key(key), title(title), calls(calls), run(std::move(run)), network(network) {}
    const char* key;
    const char* title;
    int calls;
    std::function<void(int)> run; // runs that many calls
    bool network;
    bool apart = false;          // in rounds of its own, after the others' rounds
    std::vector<double> perCall; // microseconds, one per round
    double requestsPerCall = 0;
};

// The calls of one round on the calling thread: callgrind counts inside this function alone (--toggle-collect), so
// the fake device's threads, which answer in the same process, stay out of the count.
__attribute__((noinline)) void timedCalls(const Mode& m) {
    m.run(m.calls);
}

double best(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

// soap_bench [rounds] [mode [calls]]: with a mode (a, a-debug, b, c, c-fresh, d-gsoap, d-libxml2) one round of
// that mode alone, for instruction counts under callgrind (the difference of two call counts gives one call's;
// counted inside timedCalls, the calling thread's side alone).
int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string only = argc > 2 ? argv[2] : "";
    const int onlyCalls = argc > 3 ? std::max(1, std::atoi(argv[3])) : 0;
    StreamBench::enterPrivateNetwork(argc, argv, "SOAP_BENCH_INSIDE");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    xmlInitParser();

    const Capture capture = captureEnvelopes();
    OnvifFake::FakeDevice device(OnvifFake::World::fromJsonText(worldJson("digest")));
    const std::string url = device.mediaServiceUrl();
    const QRN8::asio::ConnectionInfoPtr info = connectionTo(device.port());
    CountingLogger quiet(QRN8::LOG_LEVEL_INFO), chatty(QRN8::LOG_LEVEL_DEBUG);
    SoapWrapper::Logger quietLogger(&quiet, &quiet), chattyLogger(&chatty, &chatty);
    OnvifUtil::DigestSession store;
    {
        // The store learns the challenge once, as the device's first binding would.
        MediaBinding first(url, info, quietLogger, &store);
        _trt__GetProfiles request;
        _trt__GetProfilesResponse response;
        expectProfiles(first.GetProfiles(&request, response), response, "first binding");
        if (store.get().second != OnvifUtil::AuthMode::HttpDigest)
            fail("the store holds no Digest record after the first call");
    }

    auto freshBinding = [&](const SoapWrapper::Logger& logger) {
        return [&](int calls) {
            for (int i = 0; i < calls; ++i) {
                MediaBinding binding(url, info, logger, &store);
                _trt__GetProfiles request;
                _trt__GetProfilesResponse response;
                expectProfiles(binding.GetProfiles(&request, response), response, "new binding");
            }
        };
    };
    std::vector<Mode> modes;
    modes.emplace_back("a", "(a) new MediaBinding per call, Digest from the store", 300, freshBinding(quietLogger),
                       true);
    modes.emplace_back(
        "b", "(b) one MediaBinding for all calls", 300,
        [&](int calls) {
            MediaBinding binding(url, info, quietLogger, &store);
            for (int i = 0; i < calls; ++i) {
                _trt__GetProfiles request;
                _trt__GetProfilesResponse response;
                expectProfiles(binding.GetProfiles(&request, response), response, "one binding");
                // The answers of a call live in the context until it is cleared.
                soap_destroy(binding.soap());
                soap_end(binding.soap());
            }
        },
        true);
    modes.emplace_back(
        "c", "(c) libcurl, one handle (Digest kept) + libxml2", 300,
        [&](int calls) {
            Curl curl(url, capture.request);
            for (int i = 0; i < calls; ++i)
                curl.call();
        },
        true);
    modes.emplace_back(
        "c-fresh", "    libcurl, new handle per call + libxml2", 300,
        [&](int calls) {
            for (int i = 0; i < calls; ++i) {
                Curl curl(url, capture.request);
                curl.call();
            }
        },
        true);
    modes.emplace_back(
        "d-gsoap", "(d) generated code reads the answer from memory", 2000,
        [&](int calls) {
            ::soap* context = soap_new();
            soap_set_namespaces(context, namespaces);
            std::istringstream in(capture.response);
            context->is = &in;
            for (int i = 0; i < calls; ++i) {
                in.clear();
                in.seekg(0);
                _trt__GetProfilesResponse response;
                expectProfiles(soap_recv___trt__GetProfiles(context, response), response, "from memory");
                soap_destroy(context);
                soap_end(context);
            }
            soap_free(context);
        },
        false);
    modes.emplace_back(
        "d-libxml2", "(d) libxml2 parses the answer from memory", 2000,
        [&](int calls) {
            for (int i = 0; i < calls; ++i)
                parseWithLibxml2(capture.response);
        },
        false);

    modes.emplace_back("a-debug", "(a) the same, DEBUG traffic logging on", 300, freshBinding(chattyLogger), true);
    modes.back().apart = true;

    auto timedRound = [&](Mode& m) {
        if (onlyCalls)
            m.calls = onlyCalls;
        const std::size_t before = device.requests().size();
        const Clock::time_point start = Clock::now();
        timedCalls(m);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        m.perCall.push_back(seconds * 1e6 / m.calls);
        m.requestsPerCall = static_cast<double>(device.requests().size() - before) / m.calls;
    };
    if (!only.empty()) {
        for (Mode& m : modes)
            if (only == m.key)
                timedRound(m);
    } else {
        for (const bool apart : {false, true})
            for (int round = 0; round < rounds; ++round)
                for (Mode& m : modes)
                    if (m.apart == apart)
                        timedRound(m);
    }

    std::printf("GetProfiles, %d full profiles: request %zu bytes, answer %zu bytes; best and median of %d rounds\n",
                PROFILES, capture.request.size(), capture.response.size(), only.empty() ? rounds : 1);
    std::map<std::string, const std::vector<double>*> figure;
    for (const Mode& m : modes) {
        if (m.perCall.empty())
            continue;
        figure[m.key] = &m.perCall;
        std::printf("%-56s %9.1f us/call (median %9.1f)", m.title, best(m.perCall), median(m.perCall));
        if (m.network)
            std::printf("  %.2f requests/call", m.requestsPerCall);
        std::printf("\n");
    }
    if (chatty.bytes)
        std::printf("DEBUG traffic log: %zu bytes composed\n", chatty.bytes.load());
    auto ratio = [&](const char* name, const char* over, const char* under, double goal) {
        if (!figure.count(over) || !figure.count(under))
            return;
        std::vector<double> ratios;
        for (std::size_t i = 0; i < figure[over]->size() && i < figure[under]->size(); ++i)
            ratios.push_back((*figure[over])[i] / (*figure[under])[i]);
        const double r = median(ratios);
        if (goal > 0)
            std::printf("%-40s %6.2f (goal <= %.1f: %s)\n", name, r, goal, r <= goal ? "met" : "missed");
        else
            std::printf("%-40s %6.2f\n", name, r);
    };
    ratio("(a)/(c)", "a", "c", 1.5);
    ratio("(b)/(c)", "b", "c", 1.2);
    ratio("(a) DEBUG/(c)", "a-debug", "c", 0);
    ratio("(a) DEBUG/(a)", "a-debug", "a", 0);
    ratio("(a)/libcurl new handle per call", "a", "c-fresh", 0);
    ratio("(d) generated/libxml2", "d-gsoap", "d-libxml2", 0);
    xmlCleanupParser();
    curl_global_cleanup();
    return 0;
}
