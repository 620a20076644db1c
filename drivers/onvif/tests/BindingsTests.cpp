// Every operation of the seven bindings against the fake device: the action on the
// wire and the answer element read back.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingLogger.h"
#include "onvif/gSoap/Bindings.h"
#include "onvif/tests/fakedevice/FakeDevice.h"
#include "soapH.h"

namespace {

// One row of a service's list. The call takes the base SoapWrapper so that operations of different
// bindings share one type, but inside it casts statically to its own binding, unchecked: run it
// only on an object made by the same Service's make.
struct Operation {
    std::string name;
    std::function<int(SoapWrapper&)> call;
};

// Each operation with default records, through the binding's own member.
#define COLLECT(Binding, name, call)                                                                                   \
    ops.push_back({#name, [](SoapWrapper& wrapper) {                                                                   \
                       auto& binding = static_cast<Binding&>(wrapper);                                                 \
                       OnvifUtil::CallRecords<decltype(&call)>::request request;                                       \
                       request.soap_default(binding.soap());                                                           \
                       OnvifUtil::CallRecords<decltype(&call)>::response response;                                     \
                       response.soap_default(binding.soap());                                                          \
                       return binding.name(&request, response);                                                        \
                   }});
// These adapters fit the three arguments that an operation list hands out to COLLECT, one per
// binding. The action is dropped on purpose: the test takes its expectation from the Service
// table, so the list is not compared with itself.
#define DEVICE_OP(name, call, action) COLLECT(DeviceBinding, name, call)
#define MEDIA_OP(name, call, action) COLLECT(MediaBinding, name, call)
#define MEDIA2_OP(name, call, action) COLLECT(Media2Binding, name, call)
#define DEVICE_IO_OP(name, call, action) COLLECT(DeviceIOBinding, name, call)
#define IMAGING_OP(name, call, action) COLLECT(ImagingBinding, name, call)
#define PTZ_OP(name, call, action) COLLECT(PTZBinding, name, call)
#define ANALYTICS_ENGINE_OP(name, call, action) COLLECT(AnalyticsEngineBinding, name, call)

// What the test expects of one binding and how to build it. The table in services() fills it by
// position, so the order of the fields matters.
struct Service {
    const char* binding;
    std::string actionBase; // the action is this, "/" and the name, unless listed as irregular
    // Operation name to the whole expected action, not a suffix to add to actionBase.
    std::map<std::string, std::string> irregular;
    // Written by hand, so an operation dropped from a list or added to it shows as a difference
    // from ops.size().
    size_t operations; // as many as the service's WSDL has
    // Returns a new object that the caller owns.
    std::function<SoapWrapper*(const std::string&, OnvifUtil::DigestSession*, const SoapWrapper::Logger&)> make;
    // Left empty in the table; services() fills it afterwards from the operation list.
    std::vector<Operation> ops;
};

// Hides the binding's type behind one signature, so the table can hold the constructors of
// unrelated bindings side by side.
template <class Binding>
std::function<SoapWrapper*(const std::string&, OnvifUtil::DigestSession*, const SoapWrapper::Logger&)> maker() {
    return [](const std::string& url, OnvifUtil::DigestSession* store, const SoapWrapper::Logger& logger) {
        // The connection info is the same fixed text for each binding; the fake's own address
        // comes in through url.
        return new Binding(url, QRN8::asio::parseConnectionInfo("127.0.0.1:80"), logger, store);
    };
}

std::vector<Service> services() {
    // No slash at the end, and it matters: the irregular media actions append the name directly,
    // so GetProfile is expected as ".../media/wsdlGetProfile/", while the media2 ones add the
    // slash themselves and give ".../media/wsdl/GetAudioSourceConfigurations/".
    const std::string media = "http://www.onvif.org/ver10/media/wsdl";
    const std::string media2 = "http://www.onvif.org/ver20/media/wsdl";
    const std::string analytics10 = "http://www.onvif.org/ver10/analytics/wsdl";
    // The order is relied on twice: the blocks below reach the entries by index, and the test runs
    // the services in this order.
    std::vector<Service> all = {
        {"DeviceBinding", "http://www.onvif.org/ver10/device/wsdl", {}, 90, maker<DeviceBinding>(), {}},
        {"MediaBinding",
         media,
         {{"GetVideoSources", media + "GetVideoSources/"},
          {"GetProfile", media + "GetProfile/"},
          {"GetAudioSourceConfigurations", media + "GetAudioSourceConfigurations/"},
          {"GetVideoSourceConfigurationOptions", media + "GetVideoSourceConfigurationOptions/"}},
         79,
         maker<MediaBinding>(),
         {}},
        {"Media2Binding",
         media2,
         {{"GetAudioSourceConfigurations", media2 + "/GetAudioSourceConfigurations/"},
          {"GetVideoSourceConfigurationOptions", media2 + "/GetVideoSourceConfigurationOptions/"}},
         46,
         maker<Media2Binding>(),
         {}},
        {"DeviceIOBinding",
         "http://www.onvif.org/ver10/deviceio/wsdl",
         {{"GetSerialPortConfiguration", "http://www.onvif.org/ver10/deviceio/wsdl/GetSerialPortConfigurations"}},
         29,
         maker<DeviceIOBinding>(),
         {}},
        {"ImagingBinding",
         "http://www.onvif.org/ver20/imaging/wsdl",
         {{"Stop", "http://www.onvif.org/ver20/imaging/wsdl/FocusStop"}},
         11,
         maker<ImagingBinding>(),
         {}},
        {"PTZBinding", "http://www.onvif.org/ver20/ptz/wsdl", {}, 28, maker<PTZBinding>(), {}},
        // The modules keep the ver10 operations and their shortened actions; the rules are ver20.
        {"AnalyticsEngineBinding",
         "http://www.onvif.org/ver20/analytics/wsdl",
         {{"GetSupportedAnalyticsModules", analytics10 + "/GetSupportedAnalytics"},
          {"CreateAnalyticsModules", analytics10 + "/CreateAnalytics"},
          {"DeleteAnalyticsModules", analytics10 + "/DeleteAnalytics"},
          {"GetAnalyticsModules", analytics10 + "/GetAnalytics"},
          {"ModifyAnalyticsModules", analytics10 + "/ModifyAnalytics"}},
         8,
         maker<AnalyticsEngineBinding>(),
         {}},
    };
    {
        // COLLECT pushes into whatever is called ops in the enclosing scope, hence the braces and
        // a fresh reference per block. The index must name the entry whose maker builds the same
        // binding as the macro used; otherwise the static cast in the call would treat the object
        // as another class.
        auto& ops = all[0].ops;
        ONVIF_DEVICE_OPERATIONS(DEVICE_OP)
    }
    {
        auto& ops = all[1].ops;
        ONVIF_MEDIA_OPERATIONS(MEDIA_OP)
    }
    {
        auto& ops = all[2].ops;
        ONVIF_MEDIA2_OPERATIONS(MEDIA2_OP)
    }
    {
        auto& ops = all[3].ops;
        ONVIF_DEVICE_IO_OPERATIONS(DEVICE_IO_OP)
    }
    {
        auto& ops = all[4].ops;
        ONVIF_IMAGING_OPERATIONS(IMAGING_OP)
    }
    {
        auto& ops = all[5].ops;
        ONVIF_PTZ_OPERATIONS(PTZ_OP)
    }
    {
        auto& ops = all[6].ops;
        ONVIF_ANALYTICS_ENGINE_OPERATIONS(ANALYTICS_ENGINE_OP)
    }
    return all;
}

// The fake dispatches by local name and ignores namespaces: an operation whose name another service has too is
// read (or refused) as the request of the service the fake declares first. Its action still arrives as sent.
std::multiset<std::string> operationNames(const std::vector<Service>& all) {
    // A multiset keeps one entry per service, so count(name) tells how many services have the
    // operation: 1 for a name of its own, 2 when both media services list it. A set would lose
    // that.
    std::multiset<std::string> names;
    for (const Service& service : all)
        for (const Operation& op : service.ops)
            names.insert(op.name);
    return names;
}

TEST(ServiceBindings, EveryOperationSendsItsActionAndReadsItsAnswer) {
    // The fake answers what it does not play with the empty response; a profile, video and audio configurations
    // and a PTZ node with empty tokens let the played operations answer default requests too, and so does a head
    // with two presets (RemovePreset takes one before GotoPreset) and a tour of empty tokens.
    OnvifFake::FakeDevice fake(OnvifFake::World::fromJsonText(R"({"answerUnplayed": true,
        "services": ["media", "media2", "deviceio", "ptz", "imaging", "analytics"],
        "videoSources": [{"token": ""}], "videoSourceConfigurations": [{"token": "", "sourceToken": ""}],
        "videoEncoderConfigurations": [{"token": ""}], "ptzNodes": [{"token": ""}],
        "ptzConfigurations": [{"token": "", "nodeToken": ""}], "imaging": {"": {}},
        "audioSources": [""], "audioOutputs": [""], "audioSourceConfigurations": [{"token": "", "sourceToken": ""}],
        "audioEncoderConfigurations": [{"token": ""}], "audioDecoderConfigurations": [{"token": ""}],
        "audioOutputConfigurations": [{"token": "", "outputToken": ""}],
        "metadataConfigurations": [{"token": ""}], "analyticsConfigurations": [{"token": ""}],
        "ptz": {"": {"presets": [{"token": ""}, {"token": ""}], "tours": [{"token": ""}]}},
        "profiles": [{"token": "", "streamUri": "rtsp://127.0.0.1/x"}]})"));
    OrlanTest::RecordingLogger log(QRN8::LOG_LEVEL_WARNING);
    SoapWrapper::Logger logger(&fake, &log);
    // One session for all the bindings, declared ahead of them because each is given its address.
    OnvifUtil::DigestSession store;
    // How many requests the fake had recorded after the previous operation; its record grows over
    // the whole test, across services.
    size_t sent = 0;
    std::vector<Service> all = services();
    // Needs the lists of all services, so it is built before the first call.
    const std::multiset<std::string> names = operationNames(all);
    for (Service& service : all) {
        EXPECT_EQ(service.ops.size(), service.operations) << service.binding;
        // Each binding calls the device service's URL, whatever its service, since the fake picks
        // the operation by name. The pointer from make is owned here and freed before the next
        // service.
        std::unique_ptr<SoapWrapper> binding(service.make(fake.deviceServiceUrl(), &store, logger));
        for (const Operation& op : service.ops) {
            const auto it = service.irregular.find(op.name);
            // Imaging's Stop is found in irregular and expects ".../imaging/wsdl/FocusStop"; a
            // name not found there gets the base, a slash and the name.
            const std::string action = it != service.irregular.end() ? it->second : service.actionBase + "/" + op.name;
            const int result = op.call(*binding);
            const auto requests = fake.requests();
            // With a shared name the fake may refuse the request or answer as another service, so
            // neither the result nor the number of requests is checked.
            if (names.count(op.name) > 1) {
                // Without a new request, back() would be the previous operation's, and its action
                // would be compared with the wrong name.
                if (requests.size() > sent) {
                    EXPECT_EQ(requests.back().action, action) << service.binding << "::" << op.name;
                }
                // Catches up with the real count, whether or not this call was recorded, so that
                // the next exact check starts right.
                sent = requests.size();
                continue;
            }
            EXPECT_EQ(result, SOAP_OK) << service.binding << "::" << op.name;
            // Exactly one request per call: with sent at 5, the record must now hold 6. This is an
            // ASSERT because after a miss back() would belong to another call, or to none, and the
            // later counts would be off too.
            ASSERT_EQ(requests.size(), ++sent) << service.binding << "::" << op.name;
            EXPECT_EQ(requests.back().action, action) << service.binding << "::" << op.name;
        }
    }
    // Covers the shared names as well: their results go unchecked above, but they too must leave
    // nothing in the log.
    EXPECT_TRUE(log.entries().empty());
}

} // namespace
