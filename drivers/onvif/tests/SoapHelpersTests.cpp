// The SOAP layer's helpers without a network: error codes, fault texts, booleans,
// the traffic mask, URL rewriting and the service address table.
#include <cerrno>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio/error.hpp>
#include <gtest/gtest.h>

#include "ErrorCodes.h"
#include "RecordingLogger.h"
#include "onvif/ModuleSettings.h"
#include "onvif/ServiceAddresses.h"
#include "onvif/gSoap/SoapWrapper.h"
#include "soapH.h"

namespace {

struct Fault {
    int version;
    std::string code;
    std::vector<std::string> subcodes;
    std::string reason;
    std::string detail;
};

// A context for records and faults, freed with the test.
class Context {
public:
    Context() : soap_(soap_new()) {}
    ~Context() {
        soap_destroy(soap_);
        soap_end(soap_);
        soap_free(soap_);
    }
    ::soap* get() const { return soap_; }

    // The fault as the runtime leaves it after reading an answer: SOAP 1.2 with a Code (its subcodes outermost
    // first; an empty one has no value) or SOAP 1.1 with a faultcode.
    void setFault(const Fault& f) {
        soap_->fault = soap_new_SOAP_ENV__Fault(soap_);
        struct SOAP_ENV__Fault* fault = soap_->fault;
        if (f.version == 1) {
            soap_->version = 1;
            fault->faultcode = soap_strdup(soap_, f.code.c_str());
            fault->faultstring = soap_strdup(soap_, f.reason.c_str());
            return;
        }
        soap_->version = 2;
        fault->SOAP_ENV__Code = soap_new_SOAP_ENV__Code(soap_);
        fault->SOAP_ENV__Code->SOAP_ENV__Value = soap_strdup(soap_, f.code.c_str());
        struct SOAP_ENV__Code* code = fault->SOAP_ENV__Code;
        for (const std::string& sub : f.subcodes) {
            code->SOAP_ENV__Subcode = soap_new_SOAP_ENV__Code(soap_);
            code = code->SOAP_ENV__Subcode;
            code->SOAP_ENV__Value = sub.empty() ? nullptr : soap_strdup(soap_, sub.c_str());
        }
        fault->SOAP_ENV__Reason = soap_new_SOAP_ENV__Reason(soap_);
        fault->SOAP_ENV__Reason->SOAP_ENV__Text = soap_strdup(soap_, f.reason.c_str());
        if (!f.detail.empty()) {
            fault->SOAP_ENV__Detail = soap_new_SOAP_ENV__Detail(soap_);
            fault->SOAP_ENV__Detail->__any = soap_strdup(soap_, f.detail.c_str());
        }
        soap_->error = SOAP_FAULT;
    }

private:
    ::soap* soap_;
};

std::string faultText(::soap* context) {
    std::ostringstream out;
    out << OnvifUtil::SoapFault(context);
    return out.str();
}

TEST(SoapFaultText, WritesCodesReasonAndDetail) {
    struct Case {
        Fault fault;
        std::string text;
    } cases[] = {
        {{2, "SOAP-ENV:Sender", {"ter:InvalidArgVal"}, "No such profile", ""},
         "SOAP-ENV:Sender/ter:InvalidArgVal: \"No such profile\" "},
        {{2, "SOAP-ENV:Sender", {"ter:InvalidArgVal"}, "", ""}, "SOAP-ENV:Sender/ter:InvalidArgVal"},
        {{2, "SOAP-ENV:Receiver", {"ter:Action", "ter:NoProfile"}, "gone", ""},
         "SOAP-ENV:Receiver/ter:Action/ter:NoProfile: \"gone\" "},
        {{2, "SOAP-ENV:Receiver", {""}, "x", ""}, "SOAP-ENV:Receiver/: \"x\" "},
        {{2, "SOAP-ENV:Receiver", {}, "broken", "<why>disk</why>"}, "SOAP-ENV:Receiver: \"broken\"  (<why>disk</why>)"},
        {{1, "SOAP-ENV:Client", {}, "bad request", ""}, "SOAP-ENV:Client: \"bad request\" "},
    };
    for (const Case& c : cases) {
        Context context;
        context.setFault(c.fault);
        EXPECT_EQ(faultText(context.get()), c.text) << c.text;
    }
    EXPECT_EQ(faultText(nullptr), "");
}

TEST(SoapErrorCode, MapsEachKindOfFailure) {
    using boost::system::error_code;
    const error_code system0(0, boost::system::system_category());
    const error_code refused(ECONNREFUSED, boost::system::system_category());
    const error_code timedOut(ETIMEDOUT, boost::system::system_category());
    const error_code eof = boost::asio::error::eof;
    const error_code unauthorized = QRN8::Utility::makeErrorCode(265);
    const error_code unknown = QRN8::Utility::makeErrorCode(2);
    struct Case {
        const char* what;
        int error, errnum, status, recvTimeout;
        Fault fault;
        error_code expected;
    } cases[] = {
        {"success", SOAP_OK, 0, 200, 10, {}, system0},
        {"socket error", SOAP_TCP_ERROR, ECONNREFUSED, 0, 10, {}, refused},
        {"HTTP 401", 401, 0, 401, 10, {}, unauthorized},
        {"WS-Security refusal",
         SOAP_FAULT,
         0,
         400,
         10,
         {2, "SOAP-ENV:Sender", {"wsse:FailedAuthentication"}, "refused", ""},
         unauthorized},
        {"WS-Security refusal, SOAP 1.1",
         SOAP_FAULT,
         0,
         500,
         10,
         {1, "wsse:FailedAuthentication", {}, "refused", ""},
         unauthorized},
        {"ONVIF refusal",
         SOAP_FAULT,
         0,
         400,
         10,
         {2, "SOAP-ENV:Sender", {"ter:NotAuthorized"}, "refused", ""},
         unauthorized},
        {"ONVIF refusal below another subcode",
         SOAP_FAULT,
         0,
         400,
         10,
         {2, "SOAP-ENV:Sender", {"ter:OperationProhibited", "ter:NotAuthorized"}, "refused", ""},
         unauthorized},
        {"end of file with a receive time-out", SOAP_EOF, 0, 0, 10, {}, timedOut},
        {"end of file without one", SOAP_EOF, 0, 0, 0, {}, eof},
        {"other fault",
         SOAP_FAULT,
         0,
         500,
         10,
         {2, "SOAP-ENV:Receiver", {"ter:ActionNotSupported"}, "no", ""},
         unknown},
    };
    for (const Case& c : cases) {
        Context context;
        if (!c.fault.code.empty())
            context.setFault(c.fault);
        context.get()->error = c.error;
        context.get()->errnum = c.errnum;
        context.get()->status = c.status;
        context.get()->recv_timeout = c.recvTimeout;
        EXPECT_EQ(OnvifUtil::makeErrorCode(context.get()), c.expected) << c.what;
    }
}

TEST(SoapBoolean, ReadsXsdBooleansInAnyCase) {
    struct Case {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {{"true", true, true}, {"TRUE", true, true},  {"False", true, false}, {"1", true, true},
                 {"0", true, false},   {"yes", false, false}, {"", false, false},     {"2", false, false}};
    for (const Case& c : cases) {
        Context context;
        bool value = !c.value;
        const int result = OnvifUtil::parseXsdBoolean(context.get(), c.text, value);
        EXPECT_EQ(result == SOAP_OK, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(DigestChallenge, StaleOnlyWhereTheParameterSaysTrue) {
    struct Case {
        const char* value;
        bool stale;
    } cases[] = {
        {R"(Digest realm="cam", nonce="n1", qop="auth", stale=true)", true},
        {R"(Digest stale=TRUE, realm="cam")", true},
        {R"(Digest realm="cam",stale="true",nonce="n")", true},
        {R"(Digest realm="cam", stale = "True")", true},
        {R"(Digest realm="cam", nonce="n", stale=false)", false},
        {R"(Digest realm="stale=true", nonce="a\"stale=true")", false},
        {R"(Digest realm="cam", nonce="n")", false},
        {R"(Digest realm="cam", stale=truely)", false},
        {"Digest stale", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OnvifUtil::challengeIsStale(c.value), c.stale) << c.value;
}

TEST(ReplaceUrlHost, RebuildsHostAndPort) {
    struct Case {
        std::string url;
        std::string address;
        std::uint16_t port;
        std::string result;
    } cases[] = {
        {"http://10.0.0.5:8080/onvif/media_service", "192.168.1.20", 80, "http://192.168.1.20:80/onvif/media_service"},
        {"http://10.0.0.5:8080/onvif/media_service", "192.168.1.20", 0, "http://192.168.1.20:8080/onvif/media_service"},
        {"http://10.0.0.5/onvif/device_service", "192.168.1.20", 0, "http://192.168.1.20/onvif/device_service"},
        {"https://user:pw@cam.local:443/x?y=1", "192.0.2.7", 0, "https://192.0.2.7:443/x?y=1"},
        {"", "192.0.2.7", 80, ""},
        {"http://cam:99999/x", "192.0.2.7", 80, "http://cam:99999/x"},
    };
    for (const Case& c : cases) {
        std::string url = c.url;
        OnvifUtil::replaceUrlHost(url, c.address, c.port);
        EXPECT_EQ(url, c.result) << c.url;
    }
}

// Module logger lines of the table land here.
class ModuleLog : public ::testing::Test {
protected:
    void SetUp() override { OnvifUtil::ModuleSettings::instance().assign(nullptr, &log, nullptr); }
    void TearDown() override { OnvifUtil::ModuleSettings::instance().assign(nullptr, nullptr, nullptr); }
    OrlanTest::RecordingLogger log;
    Context context;

    tds__Service* service(const std::string& ns, const std::string& url) {
        auto* s = soap_new_tds__Service(context.get());
        s->Namespace = ns;
        s->XAddr = url;
        return s;
    }
};

const std::string DEVICE_NS = "http://www.onvif.org/ver10/device/wsdl";
const std::string MEDIA_NS = "http://www.onvif.org/ver10/media/wsdl";
const std::string MEDIA2_NS = "http://www.onvif.org/ver20/media/wsdl";
const std::string IMAGING_NS = "http://www.onvif.org/ver20/imaging/wsdl";
const std::string EVENTS_NS = "http://www.onvif.org/ver10/events/wsdl";

std::vector<std::string> addressesOf(const OnvifUtil::ServiceAddresses& t) {
    return {t.device.address, t.media.address,     t.media2.address,    t.imaging.address,
            t.ptz.address,    t.analytics.address, t.recording.address, t.search.address,
            t.replay.address, t.deviceIO.address,  t.events.address};
}

TEST_F(ModuleLog, ServiceTableFromGetServices) {
    const std::vector<tds__Service*> services = {
        service(DEVICE_NS, "http://10.0.0.5/onvif/device_service"),
        service(MEDIA_NS, "http://10.0.0.5/onvif/old_media"),
        service(MEDIA2_NS, "http://10.0.0.5/onvif/media2"),
        service(IMAGING_NS, "http://10.0.0.5/onvif/imaging"),
        service(EVENTS_NS, "http://10.0.0.5/onvif/events"),
        service(MEDIA_NS, "http://10.0.0.5/onvif/media"),
        service("http://www.onvif.org/VER10/device/wsdl", "http://10.0.0.5/upper"),
        service("http://www.onvif.org/ver10/deviceIO/wsdl/", "http://10.0.0.5/slash"),
    };
    struct Case {
        bool override, media2;
        std::string host;
        std::uint16_t port;
        std::vector<std::string> addresses;
    } cases[] = {
        {false,
         true,
         "10.0.0.5",
         80,
         {"http://10.0.0.5/onvif/device_service", "http://10.0.0.5/onvif/media", "http://10.0.0.5/onvif/media2",
          "http://10.0.0.5/onvif/imaging", "", "", "", "", "", "", "http://10.0.0.5/onvif/events"}},
        {false,
         false,
         "10.0.0.5",
         80,
         {"http://10.0.0.5/onvif/device_service", "http://10.0.0.5/onvif/media", "", "http://10.0.0.5/onvif/imaging",
          "", "", "", "", "", "", "http://10.0.0.5/onvif/events"}},
        {true,
         true,
         "192.168.1.20",
         8000,
         {"http://192.168.1.20:8000/onvif/device_service", "http://192.168.1.20:8000/onvif/media",
          "http://192.168.1.20:8000/onvif/media2", "http://192.168.1.20:8000/onvif/imaging", "", "", "", "", "", "",
          "http://192.168.1.20:8000/onvif/events"}},
    };
    for (const Case& c : cases) {
        OnvifUtil::ServiceAddresses table(services, c.override, c.media2, c.host, c.port);
        EXPECT_EQ(addressesOf(table), c.addresses);
        EXPECT_EQ(table.imaging.version, 2);
        EXPECT_EQ(table.ptz.version, 1);
        EXPECT_EQ(table.media2.version, 1);
    }
    log.clear();
    OnvifUtil::ServiceAddresses table(services, true, true, "192.168.1.20", 80);
    EXPECT_EQ(log.texts(QRN8::LOG_LEVEL_DEBUG).at(0),
              "OnvifUtil: created with (overrideServiceAddress:1, preferMedia2:1, address: 192.168.1.20, port: 80");
}

TEST_F(ModuleLog, ServiceTableWarnsOnceForEachForeignHostWithoutOverride) {
    const std::vector<tds__Service*> services = {
        service(DEVICE_NS, "http://10.0.0.5/onvif/device_service"),
        service(MEDIA_NS, "http://user:pw@203.0.113.9/onvif/media"),
        service(EVENTS_NS, "http://203.0.113.9/onvif/events"),
    };
    OnvifUtil::ServiceAddresses kept(services, false, true, "10.0.0.5", 80);
    EXPECT_EQ(log.count("is on another host than the device's 10.0.0.5"), 2u);
    EXPECT_TRUE(log.contains("203.0.113.9/onvif/events"));
    EXPECT_FALSE(log.contains("pw"));
    // A device reached by name that lists the address the name resolved to is on its own host.
    log.clear();
    OnvifUtil::ServiceAddresses named(services, false, true, "cam.example", 80, false, "10.0.0.5");
    EXPECT_EQ(log.count("is on another host than the device's cam.example"), 2u);
    EXPECT_FALSE(log.contains("10.0.0.5/onvif/device_service"));
    log.clear();
    OnvifUtil::ServiceAddresses rewritten(services, true, true, "10.0.0.5", 80);
    EXPECT_EQ(log.count("another host"), 0u);
    EXPECT_EQ(rewritten.media.address, "http://10.0.0.5:80/onvif/media");
}

TEST_F(ModuleLog, ServiceTableFromGetCapabilities) {
    struct Case {
        std::vector<std::pair<int, int>> versions;
        bool withDevice;
        int generation;
    } cases[] = {
        {{{1, 0}, {1, 1}}, true, 1},
        {{{1, 0}, {1, 1}, {2, 0}}, true, 2},
        {{{1, 2}}, true, 2},
        {{{2, 40}}, false, 1},
    };
    for (const Case& c : cases) {
        auto* caps = soap_new_tt__Capabilities(context.get());
        if (c.withDevice) {
            caps->Device = soap_new_tt__DeviceCapabilities(context.get());
            caps->Device->XAddr = "http://10.0.0.5:8080/onvif/device_service";
            caps->Device->System = soap_new_tt__SystemCapabilities(context.get());
            for (auto v : c.versions) {
                auto* version = soap_new_tt__OnvifVersion(context.get());
                version->Major = v.first;
                version->Minor = v.second;
                caps->Device->System->SupportedVersions.push_back(version);
            }
        }
        caps->Imaging = soap_new_tt__ImagingCapabilities(context.get());
        caps->Imaging->XAddr = "http://10.0.0.5:8080/onvif/imaging";
        caps->Extension = soap_new_tt__CapabilitiesExtension(context.get());
        caps->Extension->Search = soap_new_tt__SearchCapabilities(context.get());
        caps->Extension->Search->XAddr = "http://10.0.0.5:8080/onvif/search";
        log.clear();
        OnvifUtil::ServiceAddresses table(*caps, true, "192.0.2.3", 0);
        EXPECT_EQ(table.device.address, c.withDevice ? "http://192.0.2.3:8080/onvif/device_service" : "");
        EXPECT_EQ(table.imaging.address, "http://192.0.2.3:8080/onvif/imaging");
        EXPECT_EQ(table.search.address, "http://192.0.2.3:8080/onvif/search");
        EXPECT_EQ(table.media2.address, "");
        EXPECT_EQ(table.imaging.version, c.generation);
        EXPECT_EQ(table.ptz.version, 1); // absent: stays 1
        EXPECT_EQ(log.count("OnvifUtil: Supports version: "), c.withDevice ? c.versions.size() : 0u);
    }
    EXPECT_TRUE(log.texts(QRN8::LOG_LEVEL_INFO).empty());
}

} // namespace
