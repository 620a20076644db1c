// A protocol library for the cloud tests, built as "KLD.dll" and "EZVIZ.dll".
// Its sessions reach devices directly: "devices.txt" in the folder given to
// "initialize" maps a device id to a connection string, one "id string" per
// line. Variants: PROTOCOL_LAZY gives no protocol until the second
// "initialize"; PROTOCOL_NO_FINALIZE leaves "finalize" out; PROTOCOL_SINGLE
// hands out one object on every call while it lives; PROTOCOL_NAME is what
// GetName reports. "testCounters" tells the test what was called.
#include <atomic>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <boost/make_shared.hpp>

#include "CloudServices.h"

#define PROTOCOL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<int> initializes{0};
std::atomic<int> handedOut{0};
std::atomic<int> destroyed{0};
QRN8::ILogger* hostLogger = nullptr;
std::map<std::string, std::string> devices;

class TestProtocol : public CloudServices::ICloudProtocol {
public:
    void Initialize(QRN8::ILogger*, const char*) override {}
    void Finalize() override {}
    std::string GetName() override { return PROTOCOL_NAME; }
    boost::shared_ptr<CloudServices::ISession> GetSessionInfo(const char* sessionInfo) override {
        const auto found = devices.find(sessionInfo ? sessionInfo : "");
        if (found == devices.end())
            return boost::shared_ptr<CloudServices::ISession>();
        return boost::make_shared<CloudServices::BaseSession>(found->second.c_str(), hostLogger);
    }
    void Destroy() override;
};

TestProtocol* single = nullptr;

void TestProtocol::Destroy() {
    ++destroyed;
    if (single == this)
        single = nullptr;
    delete this;
}

} // namespace

PROTOCOL_EXPORT void initialize(QRN8::ILogger* logger, const char* folder) {
    ++initializes;
    hostLogger = logger;
    devices.clear();
    std::ifstream file(std::string(folder) + "/devices.txt");
    std::string id, connection;
    while (file >> id >> connection)
        devices[id] = connection;
}

#ifndef PROTOCOL_NO_FINALIZE
PROTOCOL_EXPORT void finalize() {}
#endif

PROTOCOL_EXPORT CloudServices::ICloudProtocol* getProtocol() {
#ifdef PROTOCOL_LAZY
    if (initializes < 2)
        return nullptr;
#endif
    ++handedOut;
#ifdef PROTOCOL_SINGLE
    if (!single)
        single = new TestProtocol();
    return single;
#else
    return new TestProtocol();
#endif
}

PROTOCOL_EXPORT void testCounters(int* initializeCalls, int* protocols, int* destroys) {
    *initializeCalls = initializes;
    *protocols = handedOut;
    *destroys = destroyed;
}
