// The fake device's world through generated calls: services and capabilities as the world lists them, profiles
// made and changed by one connection and found by the next, Media2 profiles and configurations, encoder counts and
// settings, PTZ in both generations, and HTTPS with a certificate made for the test.
#include "onvif/tests/fakedevice/FakeDevice.h"
#include "onvif/tests/fakedevice/tests/Certificate.h"
#include "onvif/tests/fakedevice/tests/SoapClient.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using OnvifFake::FakeDevice;
using OnvifFake::World;
using OnvifFakeTest::Client;
using OnvifFakeTest::innerSubcode;

// The world most tests here start from. Its gaps matter as much as its entries: vs1 and vsc1 exist
// but no profile uses them, vsc1 has no entry in encoderCounts, vec1 gives no use count, profile B
// starts with no configurations, and there is no imaging service. Each gap has an expectation
// somewhere below, so adding an entry here to serve one test can break another. Tokens are also
// expected in the order given, for instance A at index 0 and B at index 1.
const char* const kCamera = R"({
    "services": ["media", "media2", {"name": "ptz", "version": "2.60"}, "deviceio",
                 {"name": "events", "listed": false}],
    "supportedVersions": ["1.0", "2.60"],
    "videoSources": [{"token": "vs0", "width": 2560, "height": 1440}, {"token": "vs1"}],
    "videoSourceConfigurations": [{"token": "vsc0", "sourceToken": "vs0", "useCount": 1},
                                  {"token": "vsc1", "sourceToken": "vs1"}],
    "videoEncoderConfigurations": [{"token": "vec0", "encoding": "H264", "useCount": 1},
                                   {"token": "vec1", "encoding": "JPEG", "width": 640, "height": 360}],
    "encoderCounts": {"vsc0": {"total": 3, "jpeg": 1, "h264": 2}},
    "encoderOptions": {"quality": [1, 7], "resolutions": [[1920, 1080]], "h264Profiles": ["Main"]},
    "ptzNodes": [{"token": "node0", "maximumNumberOfPresets": 16}],
    "ptzConfigurations": [{"token": "ptzc0", "nodeToken": "node0",
                           "spaces": {"DefaultContinuousPanTiltVelocitySpace": "urn:vendor:velocity",
                                      "DefaultAbsoluteZoomPositionSpace": "urn:vendor:zoom"}}],
    "profiles": [{"token": "A", "fixed": true, "videoSourceConfiguration": "vsc0", "videoEncoderConfiguration": "vec0",
                  "streamUri": "rtsp://127.0.0.1/a", "multicastUri": "rtsp://127.0.0.1/a-multicast"},
                 {"token": "B", "streamUri": "rtsp://127.0.0.1/b"}]
})";

// The ver10 media tests send to this address; the Media2 test takes its own from serviceUrl.
std::string media(const FakeDevice& d) {
    return d.mediaServiceUrl();
}

// Checks that the two discovery calls agree with the world and with serviceUrl. The same addresses
// must come out of GetServices, GetCapabilities and the device object, since clients may find a
// service by either call.
TEST(FakeDeviceWorld, ServicesAndCapabilitiesFollowTheWorld) {
    FakeDevice device(World::fromJsonText(kCamera));
    Client c;
    _tds__GetServices sq;
    _tds__GetServicesResponse sr;
    ASSERT_EQ(soap_call___tds__GetServices(c.ctx, device.deviceServiceUrl().c_str(), nullptr, &sq, sr), SOAP_OK);
    // Compared by index, so the order counts: the device service comes first although the world
    // does not name it, then the world's services in their own order. A service given without a
    // version answers minor 40, while ptz with "2.60" answers 60.
    const struct {
        const char* name;
        const char* ns;
        int minor;
    } listed[] = {{"device", "http://www.onvif.org/ver10/device/wsdl", 40},
                  {"media", "http://www.onvif.org/ver10/media/wsdl", 40},
                  {"media2", "http://www.onvif.org/ver20/media/wsdl", 40},
                  {"ptz", "http://www.onvif.org/ver20/ptz/wsdl", 60},
                  {"deviceio", "http://www.onvif.org/ver10/deviceIO/wsdl", 40}};
    // Has to be an assertion that stops the test, because the loop below indexes listed by the
    // size of the answer; a sixth service would read past the table.
    ASSERT_EQ(sr.Service.size(), std::size(listed)); // events only in the capabilities
    for (size_t i = 0; i < sr.Service.size(); ++i) {
        SCOPED_TRACE(listed[i].name);
        EXPECT_EQ(sr.Service[i]->Namespace, listed[i].ns);
        EXPECT_EQ(sr.Service[i]->XAddr, device.serviceUrl(listed[i].name));
        EXPECT_EQ(sr.Service[i]->Version->Minor, listed[i].minor);
    }
    EXPECT_EQ(device.serviceUrl("device"), device.deviceServiceUrl());

    _tds__GetCapabilities cq;
    _tds__GetCapabilitiesResponse cr;
    ASSERT_EQ(soap_call___tds__GetCapabilities(c.ctx, device.deviceServiceUrl().c_str(), nullptr, &cq, cr), SOAP_OK);
    const tt__Capabilities* caps = cr.Capabilities;
    // "1.0" and "2.60" are split at the dot into Major and Minor, so the second entry must carry
    // Minor 60. The size is asserted first because both entries are then indexed.
    ASSERT_EQ(caps->Device->System->SupportedVersions.size(), 2u);
    EXPECT_EQ(caps->Device->System->SupportedVersions[0]->Major, 1);
    EXPECT_EQ(caps->Device->System->SupportedVersions[1]->Minor, 60);
    ASSERT_NE(caps->PTZ, nullptr);
    EXPECT_EQ(caps->PTZ->XAddr, device.serviceUrl("ptz"));
    // Events is marked as not listed, which hides it from GetServices but still leaves its address
    // in the capabilities and in serviceUrl.
    ASSERT_NE(caps->Events, nullptr);
    EXPECT_EQ(caps->Events->XAddr, device.serviceUrl("events"));
    // A service the world lacks has no capabilities element at all, and its serviceUrl, checked
    // further down for imaging, is an empty string rather than an error.
    EXPECT_EQ(caps->Imaging, nullptr);
    ASSERT_NE(caps->Extension, nullptr);
    ASSERT_NE(caps->Extension->DeviceIO, nullptr);
    // Derived from the world rather than set in it: two entries in videoSources give 2, and
    // GetVideoSources below must return the same two tokens.
    EXPECT_EQ(caps->Extension->DeviceIO->VideoSources, 2);
    EXPECT_EQ(device.serviceUrl("imaging"), "");

    tmd__Get dq;
    tmd__GetResponse dr;
    ASSERT_EQ(soap_call___tmd__GetVideoSources(c.ctx, device.serviceUrl("deviceio").c_str(), nullptr, &dq, dr),
              SOAP_OK);
    EXPECT_EQ(dr.Token, (std::vector<std::string>{"vs0", "vs1"}));
}

// A world with media only gets a DeviceIO request at the device service's address. The call must
// end in a server fault instead of an empty answer, and the request must still be logged.
TEST(FakeDeviceWorld, AServiceTheWorldLacksAnswersActionNotSupported) {
    FakeDevice device(World::fromJsonText(R"({"services": ["media"], "videoSources": [{"token": "vs0"}]})"));
    Client c;
    tmd__Get q;
    tmd__GetResponse r;
    ASSERT_EQ(soap_call___tmd__GetVideoSources(c.ctx, device.deviceServiceUrl().c_str(), nullptr, &q, r),
              SOAP_SVR_FAULT);
    // This subcode sits on the first level of the fault, so it is read with soap_faultsubcode;
    // innerSubcode looks one level deeper and would miss it.
    EXPECT_STREQ(*soap_faultsubcode(c.ctx), "ter:ActionNotSupported");
    // The name in the log starts with deviceio although the request went to the device address, so
    // the prefix follows the called operation and not the URL. Refused requests are logged too.
    EXPECT_EQ(device.requests().back().operation, "deviceio/GetVideoSources");
}

// The ver10 profile set-up: create (again: ProfileExists), add the source's configuration and a PTZ configuration
// whose spaces were set; a second connection and the ver10 PTZ twin find all of it.
TEST(FakeDeviceWorld, ProfilesMadeByOneConnectionAreFoundByTheNext) {
    FakeDevice device(World::fromJsonText(kCamera));
    {
        // The inner block ends this client's life before the next one starts. Whatever the second
        // client finds must therefore come from the device, not from data left in a shared soap
        // context.
        Client c;
        _trt__CreateProfile cq;
        cq.Name = "profile1F";
        // Token is an optional element held by pointer, and here it points at the request's own
        // Name, so both carry profile1F. The request must outlive its calls, which it does as it
        // is sent twice.
        cq.Token = &cq.Name;
        _trt__CreateProfileResponse cr;
        ASSERT_EQ(soap_call___trt__CreateProfile(c.ctx, media(device).c_str(), nullptr, &cq, cr), SOAP_OK);
        EXPECT_EQ(cr.Profile->token, "profile1F");
        // The same request again: the token is now taken, so the device must refuse it and not
        // replace the profile or add a twin. The count of three profiles further down confirms
        // that.
        EXPECT_EQ(soap_call___trt__CreateProfile(c.ctx, media(device).c_str(), nullptr, &cq, cr), SOAP_CLI_FAULT);
        EXPECT_EQ(innerSubcode(c.ctx), "ter:ProfileExists");

        _trt__GetCompatibleVideoSourceConfigurations gq;
        gq.ProfileToken = "profile1F";
        _trt__GetCompatibleVideoSourceConfigurationsResponse gr;
        ASSERT_EQ(
            soap_call___trt__GetCompatibleVideoSourceConfigurations(c.ctx, media(device).c_str(), nullptr, &gq, gr),
            SOAP_OK);
        // Both configurations are offered for a new, empty profile, including vsc1 whose source no
        // other profile uses.
        ASSERT_EQ(gr.Configurations.size(), 2u);
        EXPECT_EQ(gr.Configurations[1]->SourceToken, "vs1");

        const struct {
            const char* profile;
            const char* configuration;
            int result;
            const char* subcode;
        } adds[] = {{"profile1F", "vsc1", SOAP_OK, ""},
                    {"profile1F", "vsc9", SOAP_CLI_FAULT, "ter:NoConfig"},
                    {"nobody", "vsc1", SOAP_CLI_FAULT, "ter:NoProfile"}};
        // Rows run in order against one device. The first puts vsc1 on the new profile; the other
        // two fail on an unknown configuration and an unknown profile, and must leave that first
        // result in place, as the second client checks by finding vsc1.
        for (const auto& a : adds) {
            SCOPED_TRACE(std::string(a.profile) + " " + a.configuration);
            _trt__AddVideoSourceConfiguration aq;
            aq.ProfileToken = a.profile;
            aq.ConfigurationToken = a.configuration;
            _trt__AddVideoSourceConfigurationResponse ar;
            EXPECT_EQ(soap_call___trt__AddVideoSourceConfiguration(c.ctx, media(device).c_str(), nullptr, &aq, ar),
                      a.result);
            EXPECT_EQ(innerSubcode(c.ctx), a.subcode);
        }

        const std::string ptz = device.serviceUrl("ptz");
        _tptz2__GetNodes nq;
        _tptz2__GetNodesResponse nr;
        ASSERT_EQ(soap_call___tptz2__GetNodes(c.ctx, ptz.c_str(), nullptr, &nq, nr), SOAP_OK);
        ASSERT_EQ(nr.PTZNode.size(), 1u);
        EXPECT_EQ(nr.PTZNode[0]->MaximumNumberOfPresets, 16);
        _tptz2__GetConfigurations pq;
        _tptz2__GetConfigurationsResponse pr;
        ASSERT_EQ(soap_call___tptz2__GetConfigurations(c.ctx, ptz.c_str(), nullptr, &pq, pr), SOAP_OK);
        ASSERT_EQ(pr.PTZConfiguration.size(), 1u);
        // Points into the answer, whose memory belongs to the client's context. It is edited in
        // place and sent back as the Set request, so it must not be used after this block, when
        // the Client destructor frees it.
        tt__PTZConfiguration* conf = pr.PTZConfiguration[0];
        ASSERT_NE(conf->DefaultContinuousPanTiltVelocitySpace, nullptr);
        // The world gives two of the spaces, and one it does not give must be missing from the
        // answer, not sent as an empty text.
        EXPECT_EQ(conf->DefaultRelativeZoomTranslationSpace, nullptr);
        *conf->DefaultContinuousPanTiltVelocitySpace =
            "http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace";
        // A null pointer leaves the element out of the request. The world had urn:vendor:zoom
        // here, and the second client expects it gone, so a Set replaces the spaces as a whole and
        // does not merge them into the old ones.
        conf->DefaultAbsoluteZoomPositionSpace = nullptr;
        _tptz2__SetConfiguration setq;
        setq.PTZConfiguration = conf;
        setq.ForcePersistence = false;
        _tptz2__SetConfigurationResponse setr;
        ASSERT_EQ(soap_call___tptz2__SetConfiguration(c.ctx, ptz.c_str(), nullptr, &setq, setr), SOAP_OK);

        // Added after the Set on purpose: the profile names the configuration by token only, and
        // reading the profile back must show the changed spaces.
        _trt__AddPTZConfiguration aq;
        aq.ProfileToken = "profile1F";
        aq.ConfigurationToken = "ptzc0";
        _trt__AddPTZConfigurationResponse ar;
        ASSERT_EQ(soap_call___trt__AddPTZConfiguration(c.ctx, media(device).c_str(), nullptr, &aq, ar), SOAP_OK);
    }

    Client next;
    _trt__GetProfiles q;
    _trt__GetProfilesResponse r;
    ASSERT_EQ(soap_call___trt__GetProfiles(next.ctx, media(device).c_str(), nullptr, &q, r), SOAP_OK);
    // Two profiles from the world plus the one made above; made profiles go to the end, hence
    // index 2.
    ASSERT_EQ(r.Profiles.size(), 3u);
    const tt__Profile* made = r.Profiles[2];
    EXPECT_EQ(made->token, "profile1F");
    // A profile made by a call is not fixed, unlike A in the world. The flag is optional and held
    // by pointer, so it is dereferenced here.
    EXPECT_FALSE(*made->fixed);
    ASSERT_NE(made->VideoSourceConfiguration, nullptr);
    EXPECT_EQ(made->VideoSourceConfiguration->token, "vsc1");
    // The world gives no use count for vsc1, so the 1 comes from the single successful add. The
    // two refused adds must not count.
    EXPECT_EQ(made->VideoSourceConfiguration->UseCount, 1);
    EXPECT_EQ(made->VideoEncoderConfiguration, nullptr);
    ASSERT_NE(made->PTZConfiguration, nullptr);
    EXPECT_EQ(*made->PTZConfiguration->DefaultContinuousPanTiltVelocitySpace,
              "http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace");
    EXPECT_EQ(made->PTZConfiguration->DefaultAbsoluteZoomPositionSpace, nullptr); // left out of the Set request

    // Same address as the ver20 calls, but the request uses the older PTZ namespace. Both
    // generations must read one shared configuration, and only the ptz10 prefix in the request log
    // shows which one answered.
    _tptz__GetConfiguration tq;
    tq.PTZConfigurationToken = "ptzc0";
    _tptz__GetConfigurationResponse tr;
    ASSERT_EQ(soap_call___tptz__GetConfiguration(next.ctx, device.serviceUrl("ptz").c_str(), nullptr, &tq, tr),
              SOAP_OK);
    EXPECT_EQ(tr.PTZConfiguration->UseCount, 1);
    EXPECT_EQ(device.requests().back().operation, "ptz10/GetConfiguration");

    // Looks at the device's state directly, after the checks over the wire, to show that the calls
    // changed the world itself and not just the answers.
    const World now = device.world();
    ASSERT_EQ(now.profiles.size(), 3u);
    EXPECT_EQ(now.profiles[2].ptzConfiguration, "ptzc0");
}

// Part of the generic connect: one profile keeps its configuration, one gets it added, another source's stays.
TEST(FakeDeviceWorld, Media2ProfilesShowAndTakeConfigurations) {
    FakeDevice device(World::fromJsonText(kCamera));
    Client c;
    const std::string url = device.serviceUrl("media2");
    // Asks for one profile, or for all of them when token is null, since a null pointer leaves the
    // Token element out. The cast is needed because the generated field is a pointer to a
    // non-const string; sending a request only reads it. Type "All" asks for the configurations as
    // well as the names.
    auto profiles = [&](const std::string* token, _ns2__GetProfilesResponse& r) {
        _ns2__GetProfiles q;
        q.Token = const_cast<std::string*>(token);
        q.Type.push_back("All");
        return soap_call___ns2__GetProfiles(c.ctx, url.c_str(), nullptr, &q, r);
    };
    _ns2__GetProfilesResponse all;
    ASSERT_EQ(profiles(nullptr, all), SOAP_OK);
    ASSERT_EQ(all.Profiles.size(), 2u);
    ASSERT_NE(all.Profiles[0]->Configurations, nullptr);
    EXPECT_EQ(all.Profiles[0]->Configurations->VideoSource->SourceToken, "vs0");
    EXPECT_EQ(all.Profiles[0]->Configurations->VideoEncoder->Encoding, "H264");
    // Profile B has nothing attached, and then the whole Configurations element is missing. Code
    // reading profiles must test that pointer before it looks at any part.
    EXPECT_EQ(all.Profiles[1]->Configurations, nullptr);

    // All rows go to profile B, one after the other. The first two build it up from nothing; the
    // last two name configurations the world does not have and must fail with NoConfig, for a
    // known kind (vec9) as well as for metadata, of which this world has none.
    const struct {
        const char* type;
        const char* token; // nullptr: no Token element
        int result;
        const char* subcode;
    } adds[] = {{"VideoSource", "vsc0", SOAP_OK, ""},
                {"PTZ", nullptr, SOAP_OK, ""}, // the device picks its first
                {"VideoEncoder", "vec9", SOAP_CLI_FAULT, "ter:NoConfig"},
                {"Metadata", "m0", SOAP_CLI_FAULT, "ter:NoConfig"}};
    for (const auto& a : adds) {
        SCOPED_TRACE(a.type);
        // The reference holds a pointer to this string and the request holds a pointer to the
        // reference. All three are locals of one pass, so they live until the call has returned
        // and nothing has to be freed.
        std::string token = a.token ? a.token : "";
        ns2__ConfigurationRef ref;
        ref.Type = a.type;
        ref.Token = a.token ? &token : nullptr;
        _ns2__AddConfiguration q;
        q.ProfileToken = "B";
        q.Configuration.push_back(&ref);
        _ns2__AddConfigurationResponse r;
        EXPECT_EQ(soap_call___ns2__AddConfiguration(c.ctx, url.c_str(), nullptr, &q, r), a.result);
        EXPECT_EQ(innerSubcode(c.ctx), a.subcode);
    }

    const std::string b = "B";
    _ns2__GetProfilesResponse one;
    ASSERT_EQ(profiles(&b, one), SOAP_OK);
    ASSERT_EQ(one.Profiles.size(), 1u);
    ASSERT_NE(one.Profiles[0]->Configurations, nullptr);
    EXPECT_EQ(one.Profiles[0]->Configurations->VideoSource->token, "vsc0");
    // The world starts vsc0 with a use count of 1 for profile A; adding it to B makes 2.
    EXPECT_EQ(one.Profiles[0]->Configurations->VideoSource->UseCount, 2);
    ASSERT_NE(one.Profiles[0]->Configurations->PTZ, nullptr);
    // The PTZ row sent no token, so the device chose ptzc0, its only PTZ configuration, which
    // belongs to node0.
    EXPECT_EQ(one.Profiles[0]->Configurations->PTZ->NodeToken, "node0");
    const std::string missing = "Z";
    EXPECT_EQ(profiles(&missing, one), SOAP_CLI_FAULT);
    EXPECT_EQ(innerSubcode(c.ctx), "ter:NoProfile");

    // An empty request has neither a profile nor a configuration token to narrow it, so both vsc0
    // and vsc1 come back.
    ns2__GetConfiguration vq;
    _ns2__GetVideoSourceConfigurationsResponse vr;
    ASSERT_EQ(soap_call___ns2__GetVideoSourceConfigurations(c.ctx, url.c_str(), nullptr, &vq, vr), SOAP_OK);
    EXPECT_EQ(vr.Configurations.size(), 2u);

    // Both addresses belong to profile A; the protocol alone decides which one is returned.
    const struct {
        const char* protocol;
        const char* uri;
    } uris[] = {{"RtspUnicast", "rtsp://127.0.0.1/a"}, {"RtspMulticast", "rtsp://127.0.0.1/a-multicast"}};
    for (const auto& u : uris) {
        _ns2__GetStreamUri q;
        q.Protocol = u.protocol;
        q.ProfileToken = "A";
        _ns2__GetStreamUriResponse r;
        ASSERT_EQ(soap_call___ns2__GetStreamUri(c.ctx, url.c_str(), nullptr, &q, r), SOAP_OK);
        EXPECT_EQ(r.Uri, u.uri);
    }
}

// Follows encoder data from three parts of the world: the guaranteed counts per video source
// configuration, the encoder configurations themselves, and the options. They are independent
// here, which the Set below relies on.
TEST(FakeDeviceWorld, EncoderCountsSettingsAndOptions) {
    FakeDevice device(World::fromJsonText(kCamera));
    Client c;
    // The last row passes vs0, the token of a source and not of a configuration, so it must be
    // refused; its numbers are never compared. For vsc1 the total of 2 stands for vec0 and vec1,
    // with no split by encoding.
    const struct {
        const char* configuration;
        int result, total, jpeg, h264, mpeg4; // -1: left out
    } counts[] = {{"vsc0", SOAP_OK, 3, 1, 2, -1},
                  {"vsc1", SOAP_OK, 2, -1, -1, -1}, // no entry: the number of encoder configurations
                  {"vs0", SOAP_CLI_FAULT, 0, -1, -1, -1}};
    // Turns a missing element into -1, so that it cannot be mistaken for a count of 0 that was
    // really sent.
    auto value = [](const int* p) { return p ? *p : -1; };
    for (const auto& k : counts) {
        SCOPED_TRACE(k.configuration);
        _trt__GetGuaranteedNumberOfVideoEncoderInstances q;
        q.ConfigurationToken = k.configuration;
        _trt__GetGuaranteedNumberOfVideoEncoderInstancesResponse r;
        ASSERT_EQ(
            soap_call___trt__GetGuaranteedNumberOfVideoEncoderInstances(c.ctx, media(device).c_str(), nullptr, &q, r),
            k.result);
        // After a fault the response holds no counts worth comparing.
        if (k.result != SOAP_OK)
            continue;
        EXPECT_EQ(r.TotalNumber, k.total);
        EXPECT_EQ(value(r.JPEG), k.jpeg);
        EXPECT_EQ(value(r.H264), k.h264);
        EXPECT_EQ(value(r.MPEG4), k.mpeg4);
    }

    _trt__GetVideoEncoderConfigurations eq;
    _trt__GetVideoEncoderConfigurationsResponse er;
    ASSERT_EQ(soap_call___trt__GetVideoEncoderConfigurations(c.ctx, media(device).c_str(), nullptr, &eq, er), SOAP_OK);
    ASSERT_EQ(er.Configurations.size(), 2u);
    EXPECT_EQ(er.Configurations[0]->UseCount, 1);
    EXPECT_EQ(er.Configurations[1]->Encoding, tt__VideoEncoding__JPEG);

    // The second configuration, vec1, is turned from JPEG into H264 inside the answer and then
    // sent back. It lives in the client's context, as does the H264 part allocated there, so the
    // Client destructor frees both.
    tt__VideoEncoderConfiguration* changed = er.Configurations[1];
    changed->Encoding = tt__VideoEncoding__H264;
    changed->Resolution->Width = 1280;
    changed->Resolution->Height = 720;
    changed->H264 = soap_new_tt__H264Configuration(c.ctx);
    changed->H264->GovLength = 10;
    // The options in this world list only the Main profile and 1920x1080, yet High at 1280x720 is
    // accepted and read back below. The fake device stores settings without holding them against
    // its options.
    changed->H264->H264Profile = tt__H264Profile__High;
    _trt__SetVideoEncoderConfiguration sq;
    sq.Configuration = changed;
    sq.ForcePersistence = true;
    _trt__SetVideoEncoderConfigurationResponse sr;
    ASSERT_EQ(soap_call___trt__SetVideoEncoderConfiguration(c.ctx, media(device).c_str(), nullptr, &sq, sr), SOAP_OK);

    // Fetched afresh by token, so the values compared are the device's and not those still sitting
    // in the edited answer.
    _trt__GetVideoEncoderConfiguration gq;
    gq.ConfigurationToken = "vec1";
    _trt__GetVideoEncoderConfigurationResponse gr;
    ASSERT_EQ(soap_call___trt__GetVideoEncoderConfiguration(c.ctx, media(device).c_str(), nullptr, &gq, gr), SOAP_OK);
    EXPECT_EQ(gr.Configuration->Encoding, tt__VideoEncoding__H264);
    EXPECT_EQ(gr.Configuration->Resolution->Width, 1280);
    ASSERT_NE(gr.Configuration->H264, nullptr);
    EXPECT_EQ(gr.Configuration->H264->GovLength, 10);
    EXPECT_EQ(gr.Configuration->H264->H264Profile, tt__H264Profile__High);
    // No profile uses vec1, and changing its settings does not count as a use.
    EXPECT_EQ(gr.Configuration->UseCount, 0);

    _trt__GetVideoEncoderConfigurationOptions oq;
    _trt__GetVideoEncoderConfigurationOptionsResponse orr;
    ASSERT_EQ(soap_call___trt__GetVideoEncoderConfigurationOptions(c.ctx, media(device).c_str(), nullptr, &oq, orr),
              SOAP_OK);
    // From "quality": [1, 7], where the second number is the upper end. The single resolution and
    // the single profile below must likewise come through without additions.
    EXPECT_EQ(orr.Options->QualityRange->Max, 7);
    ASSERT_NE(orr.Options->H264, nullptr);
    ASSERT_EQ(orr.Options->H264->ResolutionsAvailable.size(), 1u);
    EXPECT_EQ(orr.Options->H264->ResolutionsAvailable[0]->Height, 1080);
    EXPECT_EQ(orr.Options->H264->H264ProfilesSupported, std::vector<tt__H264Profile>{tt__H264Profile__Main});
}

// Runs the same call from two clients against an HTTPS device that also asks for digest
// authentication, so it covers both the refused handshake and the login after an accepted one.
TEST(FakeDeviceWorld, HttpsWithACertificateMadeForTheTest) {
    OnvifFakeTest::Certificate cert;
    World w = World::fromJsonText(R"({"auth": "digest", "users": [{"name": "admin", "password": "test-only-1"}]})");
    // Must be set before the device is constructed from this world; it is what makes the address
    // below start with https.
    w.tlsKeyFile = cert.pem;
    FakeDevice device(w);
    // rfind with position 0 can match only at the start, so 0 means the address has this prefix.
    // The port after the colon is left open.
    ASSERT_EQ(device.deviceServiceUrl().rfind("https://127.0.0.1:", 0), 0u) << device.deviceServiceUrl();

    // The order matters: the log check after the loop looks at the last request, which has to come
    // from the client that gets through.
    const struct {
        const char* name;
        bool trusted;
        int result;
    } clients[] = {{"trusting no one", false, SOAP_SSL_ERROR}, {"trusting the certificate", true, SOAP_OK}};
    for (const auto& k : clients) {
        SCOPED_TRACE(k.name);
        Client c;
        // The default options verify the server's certificate. Without a CA file the test's own
        // certificate cannot be verified and the handshake fails; with the certificate itself
        // given as CA file it passes.
        ASSERT_EQ(soap_ssl_client_context(c.ctx, SOAP_SSL_DEFAULT, nullptr, nullptr,
                                          k.trusted ? cert.certificate.c_str() : nullptr, nullptr, nullptr),
                  SOAP_OK);
        _tds__GetDeviceInformation q;
        _tds__GetDeviceInformationResponse r;
        int rc = soap_call___tds__GetDeviceInformation(c.ctx, device.deviceServiceUrl().c_str(), nullptr, &q, r);
        // The first call goes out without credentials, and the device answers 401 with its realm.
        // Only then can the credentials be saved for that realm and the call repeated. A failed
        // handshake gives another code and skips this, so it reaches the comparison unchanged.
        if (rc == 401) {
            http_da_info info;
            http_da_save(c.ctx, &info, c.ctx->authrealm, "admin", "test-only-1");
            rc = soap_call___tds__GetDeviceInformation(c.ctx, device.deviceServiceUrl().c_str(), nullptr, &q, r);
            http_da_release(c.ctx, &info);
        }
        EXPECT_EQ(rc, k.result);
        if (rc == SOAP_OK) {
            // The world sets no model, so this is the fake device's default.
            EXPECT_EQ(r.Model, "FakeCam");
        }
    }
    EXPECT_EQ(device.requests().back().authentication, "digest");
}

// The brand world's imaging parts: levels into the settings, ranges into the options, each only when given, and
// a set request takes back the modes and levels the world has.
TEST(FakeDeviceWorld, ImagingLevelsAndModesGoBothWays) {
    FakeDevice device(World::fromJsonText(R"({"services": ["device", "imaging"],
        "imaging": {"vs0": {"exposureMode": "MANUAL", "gain": 10, "whiteBalance": "AUTO", "crGain": 5,
                            "ranges": {"gain": [0, 50], "cbGain": [0, 255]}, "irCutFilterModes": []}}})"));
    Client c;
    const std::string url = device.serviceUrl("imaging");
    _timg2__GetOptions oq;
    oq.VideoSourceToken = "vs0";
    _timg2__GetOptionsResponse orr;
    ASSERT_EQ(soap_call___timg2__GetOptions(c.ctx, url.c_str(), nullptr, &oq, orr), SOAP_OK);
    ASSERT_NE(orr.ImagingOptions->Exposure, nullptr);
    ASSERT_NE(orr.ImagingOptions->Exposure->Gain, nullptr);
    // Gain has both a level and a range, and only the range belongs in the options: 50 is its
    // upper end, not the level 10.
    EXPECT_EQ(orr.ImagingOptions->Exposure->Gain->Max, 50);
    EXPECT_EQ(orr.ImagingOptions->Exposure->ExposureTime, nullptr);
    ASSERT_NE(orr.ImagingOptions->WhiteBalance, nullptr);
    // The options say Yr and Yb where the settings say Cr and Cb. crGain has a level but no range,
    // so YrGain is missing; cbGain has a range but no level, so YbGain is present here while
    // CbGain is missing from the settings below.
    EXPECT_EQ(orr.ImagingOptions->WhiteBalance->YrGain, nullptr);
    ASSERT_NE(orr.ImagingOptions->WhiteBalance->YbGain, nullptr);
    EXPECT_TRUE(orr.ImagingOptions->IrCutFilterModes.empty());
    EXPECT_EQ(orr.ImagingOptions->BacklightCompensation, nullptr);

    _timg2__GetImagingSettings gq;
    gq.VideoSourceToken = "vs0";
    _timg2__GetImagingSettingsResponse gr;
    ASSERT_EQ(soap_call___timg2__GetImagingSettings(c.ctx, url.c_str(), nullptr, &gq, gr), SOAP_OK);
    tt__ImagingSettings20* settings = gr.ImagingSettings;
    ASSERT_NE(settings->Exposure->Gain, nullptr);
    EXPECT_EQ(*settings->Exposure->Gain, 10);
    ASSERT_NE(settings->WhiteBalance, nullptr);
    ASSERT_NE(settings->WhiteBalance->CrGain, nullptr);
    EXPECT_EQ(settings->WhiteBalance->CbGain, nullptr);

    settings->WhiteBalance->Mode = tt__WhiteBalanceMode__MANUAL;
    *settings->WhiteBalance->CrGain = 99;
    // The answer had no CbGain, so one is allocated in the context to send a value of 7 the device
    // is expected to ignore.
    settings->WhiteBalance->CbGain = soap_new_float(c.ctx);
    *settings->WhiteBalance->CbGain = 7;
    *settings->Exposure->Gain = 33;
    _timg2__SetImagingSettings sq;
    sq.VideoSourceToken = "vs0";
    sq.ImagingSettings = settings;
    _timg2__SetImagingSettingsResponse sr;
    ASSERT_EQ(soap_call___timg2__SetImagingSettings(c.ctx, url.c_str(), nullptr, &sq, sr), SOAP_OK);
    // A copy taken after the Set. The lookups use at, so a missing source or level throws and
    // fails the test instead of quietly creating an empty entry.
    const OnvifFake::Imaging now = device.world().imaging.at("vs0");
    EXPECT_EQ(now.whiteBalance, "MANUAL");
    EXPECT_EQ(now.levels.at("crGain"), 99);
    EXPECT_EQ(now.levels.at("gain"), 33);
    EXPECT_EQ(now.levels.count("cbGain"), 0u) << "a level the world lacks stays out";
}

// A mistake in a world must surface while the text is read, as a std::runtime_error, and not later
// as a puzzling answer from a running device.
TEST(FakeDeviceWorld, RejectsWorldsItCannotPlay) {
    // Each text has one thing wrong: broken JSON, an unknown word for a mode or service, a version
    // without a numeric minor part, a reference to a token that does not exist, or a range that is
    // reversed or incomplete. Where a reference is not the point, it is valid: the DefaultSpeed
    // case declares its node, so that only the space name can be refused.
    const char* worlds[] = {
        R"({"auth": "basic"})",
        "{",
        R"({"inject": {"GetProfiles": {"kind": "maybe"}}})",
        R"({"inject": {"GetProfiles": {"code": "Client"}}})",
        R"({"services": ["recording"]})",
        R"({"services": [{"name": "ptz", "version": "2"}]})",
        R"({"supportedVersions": ["2.x"]})",
        R"({"profiles": [{"token": "p", "videoSourceConfiguration": "none-such"}]})",
        R"({"videoEncoderConfigurations": [{"token": "e", "encoding": "H265"}]})",
        R"({"ptzConfigurations": [{"token": "c", "nodeToken": "none-such"}]})",
        R"({"ptzNodes": [{"token": "n"}], "ptzConfigurations": [{"token": "c", "nodeToken": "n",
            "spaces": {"DefaultSpeed": "x"}}]})",
        R"({"encoderOptions": {"quality": [9, 1]}})",
        R"({"encoderOptions": {"media2Quality": [1]}})",
        R"({"imaging": {"vs0": {"whiteBalance": "ON"}}})",
        R"({"imaging": {"vs0": {"exposureMode": "AUTO", "exposurePriority": "Fast"}}})",
        R"({"imaging": {"vs0": {"irCutFilterModes": ["NIGHT"]}}})",
        R"({"imaging": {"vs0": {"ranges": {"gain": [5, 1]}}}})",
    };
    // The text is printed on failure, since the loop gives no other hint which world was accepted.
    for (const char* w : worlds)
        EXPECT_THROW(World::fromJsonText(w), std::runtime_error) << w;
}

} // namespace
