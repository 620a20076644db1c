// Generated client calls against the fake device: Digest through the HTTP digest plug-in, UsernameToken through
// WS-Security, and the defaults for operations the fake does not play.
#include "onvif/tests/fakedevice/FakeDevice.h"
#include "onvif/tests/fakedevice/tests/SoapClient.h"

#include "wsseapi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using OnvifFake::FakeDevice;
using OnvifFake::World;

// The auth word is spliced between two raw string literals, so it must be a plain word that needs
// no JSON escaping: world("digest") yields "auth": "digest". The tests below compare answers with
// the model, serial number, tokens and URIs written here. The sub profile leaves out "fixed", and
// the profile test expects it to read back as false.
World world(const std::string& auth) {
    return World::fromJsonText(R"({
        "identity": {"manufacturer": "Orlan", "model": "FC-1", "firmwareVersion": "3.1", "serialNumber": "SN42",
                     "hardwareId": "HW7", "hostname": "cam-1"},
        "auth": ")" + auth + R"(",
        "users": [{"name": "admin", "password": "test-only-1"}],
        "profiles": [{"token": "main", "name": "Main", "fixed": true, "streamUri": "rtsp://127.0.0.1/main"},
                     {"token": "sub", "name": "Sub", "streamUri": "rtsp://127.0.0.1/sub"}]
    })");
}

using OnvifFakeTest::Client;

// Returns the gSOAP result instead of asserting on it, because callers expect 401, SOAP_CLI_FAULT
// and SOAP_EOF as well as SOAP_OK. The null action leaves the choice of SOAP action to the
// generated stub.
int deviceInformation(Client& c, const std::string& url, _tds__GetDeviceInformationResponse& r) {
    _tds__GetDeviceInformation q;
    return soap_call___tds__GetDeviceInformation(c.ctx, url.c_str(), nullptr, &q, r);
}

TEST(FakeDevice, DigestChallengeThenAnswerWithTheWorldsIdentity) {
    FakeDevice device(world("digest"));
    Client c;
    _tds__GetDeviceInformationResponse r;
    ASSERT_EQ(deviceInformation(c, device.deviceServiceUrl(), r), 401);
    // The runtime fills authrealm from the challenge, and it must be non-null before it is
    // compared and passed on below.
    ASSERT_NE(c.ctx->authrealm, nullptr);
    EXPECT_STREQ(c.ctx->authrealm, "fakedevice");

    http_da_info info;
    // The digest is computed over the server's realm, so the credentials can be saved only after
    // the first call has come back with 401.
    http_da_save(c.ctx, &info, c.ctx->authrealm, "admin", "test-only-1");
    ASSERT_EQ(deviceInformation(c, device.deviceServiceUrl(), r), SOAP_OK);
    http_da_release(c.ctx, &info);
    EXPECT_EQ(r.Model, "FC-1");
    EXPECT_EQ(r.SerialNumber, "SN42");

    // Refused requests are logged too, so entry 0 is the challenge and entry 1 the authenticated
    // retry.
    auto log = device.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].status, 401);
    EXPECT_EQ(log[1].authentication, "digest");
    EXPECT_EQ(log[1].action, "http://www.onvif.org/ver10/device/wsdl/GetDeviceInformation");
}

// A bad Digest answer ends in another HTTP 401, whereas a bad UsernameToken ends in a SOAP fault.
TEST(FakeDevice, DigestWithAWrongPasswordIsChallengedAgain) {
    FakeDevice device(world("digest"));
    Client c;
    _tds__GetDeviceInformationResponse r;
    ASSERT_EQ(deviceInformation(c, device.deviceServiceUrl(), r), 401);
    http_da_info info;
    http_da_save(c.ctx, &info, c.ctx->authrealm, "admin", "wrong");
    // EXPECT rather than ASSERT, so the credentials are released even when this check fails.
    EXPECT_EQ(deviceInformation(c, device.deviceServiceUrl(), r), 401);
    http_da_release(c.ctx, &info);
}

TEST(FakeDevice, UsernameTokenOnlyAnswersABare401AndAcceptsTheToken) {
    FakeDevice device(world("usernametoken"));
    Client c;
    _tds__GetDeviceInformationResponse r;
    ASSERT_EQ(deviceInformation(c, device.deviceServiceUrl(), r), 401);
    EXPECT_EQ(c.ctx->authrealm, nullptr); // no Digest challenge

    // The plug-in has to be registered before the token is added. The token travels in the SOAP
    // header of the next request, with a hash over nonce, creation time and password in place of
    // the password. "user" is the id of the token element; the login name is "admin".
    soap_register_plugin(c.ctx, soap_wsse);
    soap_wsse_add_UsernameTokenDigest(c.ctx, "user", "admin", "test-only-1");
    ASSERT_EQ(deviceInformation(c, device.deviceServiceUrl(), r), SOAP_OK);
    EXPECT_EQ(r.Manufacturer, "Orlan");
    EXPECT_EQ(device.requests().back().authentication, "usernametoken");
}

// The token goes out with the very first request, so there is no challenge round: the device must
// judge the token and answer with a Sender fault, which the runtime reports as SOAP_CLI_FAULT.
TEST(FakeDevice, WrongUsernameTokenPasswordIsFailedAuthentication) {
    FakeDevice device(world("either"));
    Client c;
    soap_register_plugin(c.ctx, soap_wsse);
    soap_wsse_add_UsernameTokenDigest(c.ctx, "user", "admin", "wrong");
    _tds__GetDeviceInformationResponse r;
    ASSERT_EQ(deviceInformation(c, device.deviceServiceUrl(), r), SOAP_CLI_FAULT);
    const char** sub = soap_faultsubcode(c.ctx);
    // soap_faultsubcode returns the address of the subcode pointer, so both levels are checked
    // before the text is read.
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(*sub, nullptr);
    EXPECT_NE(std::string(*sub).find("FailedAuthentication"), std::string::npos) << *sub;
}

// The device demands Digest for other calls, yet this one must pass on a fresh client. A client
// may need the device's clock before it can build a token with an acceptable creation time.
TEST(FakeDevice, DateAndTimeNeedsNoCredentials) {
    FakeDevice device(world("digest"));
    Client c;
    _tds__GetSystemDateAndTime q;
    _tds__GetSystemDateAndTimeResponse r;
    ASSERT_EQ(soap_call___tds__GetSystemDateAndTime(c.ctx, device.deviceServiceUrl().c_str(), nullptr, &q, r), SOAP_OK);
    ASSERT_NE(r.SystemDateAndTime->UTCDateTime, nullptr);
    // Only a lower bound, so the check keeps holding in later years while an unset or 1970 date
    // fails it.
    EXPECT_GE(r.SystemDateAndTime->UTCDateTime->Date->Year, 2024);
}

TEST(FakeDevice, ProfilesAndStreamUrisComeFromTheWorld) {
    FakeDevice device(world("none"));
    Client c;
    _trt__GetProfiles q;
    _trt__GetProfilesResponse r;
    ASSERT_EQ(soap_call___trt__GetProfiles(c.ctx, device.mediaServiceUrl().c_str(), nullptr, &q, r), SOAP_OK);
    ASSERT_EQ(r.Profiles.size(), 2u);
    EXPECT_EQ(r.Profiles[0]->token, "main");
    // The attribute is optional and therefore a pointer. Both profiles are dereferenced, so the
    // device has to send it for sub as well, where the world's JSON does not mention it.
    EXPECT_TRUE(*r.Profiles[0]->fixed);
    EXPECT_FALSE(*r.Profiles[1]->fixed);

    // A null uri marks a case that must end in a fault; the check after the call picks its branch
    // by it.
    const struct {
        const char* token;
        int result;
        const char* uri;
    } cases[] = {{"sub", SOAP_OK, "rtsp://127.0.0.1/sub"}, {"none-such", SOAP_CLI_FAULT, nullptr}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.token);
        _trt__GetStreamUri sq;
        sq.ProfileToken = k.token;
        // The request only points at transport and setup, so both must stay alive until the call
        // returns.
        tt__Transport transport;
        transport.Protocol = tt__TransportProtocol__RTSP;
        tt__StreamSetup setup;
        setup.Stream = tt__StreamType__RTP_Unicast;
        setup.Transport = &transport;
        sq.StreamSetup = &setup;
        _trt__GetStreamUriResponse sr;
        ASSERT_EQ(soap_call___trt__GetStreamUri(c.ctx, device.mediaServiceUrl().c_str(), nullptr, &sq, sr), k.result);
        if (k.uri)
            EXPECT_EQ(sr.MediaUri->Uri, k.uri);
        else
            EXPECT_STREQ(*soap_faultsubcode(c.ctx), "ter:InvalidArgVal");
    }
}

// SystemReboot stands for the operations without an answer of their own. A Receiver fault surfaces
// as SOAP_SVR_FAULT, a Sender fault as SOAP_CLI_FAULT.
TEST(FakeDevice, UnplayedOperationsAnswerActionNotSupported) {
    FakeDevice device(world("none"));
    Client c;
    _tds__SystemReboot q;
    _tds__SystemRebootResponse r;
    ASSERT_EQ(soap_call___tds__SystemReboot(c.ctx, device.deviceServiceUrl().c_str(), nullptr, &q, r), SOAP_SVR_FAULT);
    EXPECT_STREQ(*soap_faultcode(c.ctx), "SOAP-ENV:Receiver");
    EXPECT_STREQ(*soap_faultsubcode(c.ctx), "ter:ActionNotSupported");
}

// The calls belong to five services but all go to the media URL, and their results are ignored,
// since only the logged action is compared.
TEST(FakeDevice, GeneratedCallsSendTheirOwnActions) {
    FakeDevice device(world("none"));
    Client c;
    const std::string url = device.mediaServiceUrl();
    _trt__GetProfile q1;
    _trt__GetProfileResponse r1;
    soap_call___trt__GetProfile(c.ctx, url.c_str(), nullptr, &q1, r1);
    _timg2__Stop q2;
    _timg2__StopResponse r2;
    soap_call___timg2__Stop(c.ctx, url.c_str(), nullptr, &q2, r2);
    _tds__GetRelayOutputs q3;
    _tds__GetRelayOutputsResponse r3;
    // This stub takes the device service's request type but sends the deviceio action, so the
    // action cannot be derived from the type.
    soap_call___tmd__GetRelayOutputs(c.ctx, url.c_str(), nullptr, &q3, r3);
    _wsnt__Unsubscribe q4;
    _wsnt__UnsubscribeResponse r4;
    soap_call___tev__Unsubscribe_(c.ctx, url.c_str(), nullptr, &q4, r4);
    _tae__GetAnalyticsModules q5;
    _tae__GetAnalyticsModulesResponse r5;
    soap_call___tae__GetAnalyticsModules(c.ctx, url.c_str(), nullptr, &q5, r5);

    // In call order. Several actions do not follow the pattern of namespace, slash and operation:
    // Stop sends FocusStop, and GetAnalyticsModules sends GetAnalytics.
    const char* expected[] = {
        "http://www.onvif.org/ver10/media/wsdlGetProfile/",
        "http://www.onvif.org/ver20/imaging/wsdl/FocusStop",
        "http://www.onvif.org/ver10/deviceio/wsdl/GetRelayOutputs",
        "http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/UnsubscribeRequest",
        "http://www.onvif.org/ver10/analytics/wsdl/GetAnalytics",
    };
    auto log = device.requests();
    // Equal sizes keep the loop's index inside expected.
    ASSERT_EQ(log.size(), std::size(expected));
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i].action, expected[i]);
}

// Each inject entry is keyed by operation name and takes precedence over the normal answer:
// GetStreamUri fails here although main has a stream URI.
TEST(FakeDevice, PlaysInjectedAnswers) {
    FakeDevice device(World::fromJsonText(R"({
        "profiles": [{"token": "main", "streamUri": "rtsp://127.0.0.1/main"}],
        "inject": {
            "GetProfiles": {"kind": "fault", "code": "Sender", "subcodes": ["ter:InvalidArgVal", "ter:NoProfile"],
                            "reason": "No profile"},
            "GetStreamUri": {"kind": "fault", "code": "Receiver", "subcodes": ["ter:Action"], "status": 503},
            "GetDeviceInformation": {"kind": "close"},
            "GetHostname": {"kind": "empty"}
        }
    })"));
    Client c;
    _trt__GetProfiles pq;
    _trt__GetProfilesResponse pr;
    ASSERT_EQ(soap_call___trt__GetProfiles(c.ctx, device.mediaServiceUrl().c_str(), nullptr, &pq, pr), SOAP_CLI_FAULT);
    EXPECT_STREQ(*soap_faultsubcode(c.ctx), "ter:InvalidArgVal");
    // The list of subcodes becomes a nested chain: the first is the outer subcode, the second sits
    // inside it.
    ASSERT_NE(c.ctx->fault->SOAP_ENV__Code->SOAP_ENV__Subcode->SOAP_ENV__Subcode, nullptr);
    EXPECT_STREQ(c.ctx->fault->SOAP_ENV__Code->SOAP_ENV__Subcode->SOAP_ENV__Subcode->SOAP_ENV__Value, "ter:NoProfile");
    EXPECT_STREQ(*soap_faultstring(c.ctx), "No profile");

    tt__Transport transport;
    transport.Protocol = tt__TransportProtocol__RTSP;
    tt__StreamSetup setup;
    setup.Stream = tt__StreamType__RTP_Unicast;
    setup.Transport = &transport;
    _trt__GetStreamUri sq;
    sq.StreamSetup = &setup;
    sq.ProfileToken = "main";
    _trt__GetStreamUriResponse sr;
    // The runtime reports a status other than 400 and 500 as the status itself.
    EXPECT_EQ(soap_call___trt__GetStreamUri(c.ctx, device.mediaServiceUrl().c_str(), nullptr, &sq, sr), 503);

    _tds__GetDeviceInformationResponse dr;
    // The device drops the connection without answering, which the client sees as end of file.
    EXPECT_EQ(deviceInformation(c, device.deviceServiceUrl(), dr), SOAP_EOF);

    _tds__GetHostname hq;
    _tds__GetHostnameResponse hr;
    // An empty body under status 200 must not pass for success; the exact error code is left open.
    EXPECT_NE(soap_call___tds__GetHostname(c.ctx, device.deviceServiceUrl().c_str(), nullptr, &hq, hr), SOAP_OK);

    auto log = device.requests();
    ASSERT_EQ(log.size(), 4u);
    // In call order: the Sender fault goes out as 400, the injected status as 503, the closed
    // connection logs 0 because no status was sent, and the empty answer logs 200.
    const int statuses[] = {400, 503, 0, 200};
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_EQ(log[i].status, statuses[i]) << log[i].operation;
}

} // namespace
