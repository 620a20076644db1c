// Names the generated records and calls that the ONVIF modules build on, so a header change that renames or drops
// one fails here first.
#include "httpda.h"
#include "soapH.h"
#include "wsaapi.h"
#include "wsseapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <type_traits>

namespace {

template <typename Request, typename Response>
using Call = int (*)(struct soap*, const char*, const char*, Request*, Response&);

// One entry per binding family; the types are the point, the count is a sanity check.
struct NamedCall {
    const char* name;
    const void* call;
};

const NamedCall kCalls[] = {
    {"tds GetServices", reinterpret_cast<const void*>(static_cast<Call<_tds__GetServices, _tds__GetServicesResponse>>(
                            soap_call___tds__GetServices))},
    {"tds GetCapabilities",
     reinterpret_cast<const void*>(
         static_cast<Call<_tds__GetCapabilities, _tds__GetCapabilitiesResponse>>(soap_call___tds__GetCapabilities))},
    {"tds GetDeviceInformation",
     reinterpret_cast<const void*>(static_cast<Call<_tds__GetDeviceInformation, _tds__GetDeviceInformationResponse>>(
         soap_call___tds__GetDeviceInformation))},
    {"tds GetRelayOutputs",
     reinterpret_cast<const void*>(
         static_cast<Call<_tds__GetRelayOutputs, _tds__GetRelayOutputsResponse>>(soap_call___tds__GetRelayOutputs))},
    {"trt GetProfiles", reinterpret_cast<const void*>(static_cast<Call<_trt__GetProfiles, _trt__GetProfilesResponse>>(
                            soap_call___trt__GetProfiles))},
    {"trt GetStreamUri",
     reinterpret_cast<const void*>(
         static_cast<Call<_trt__GetStreamUri, _trt__GetStreamUriResponse>>(soap_call___trt__GetStreamUri))},
    {"trt GetGuaranteedNumberOfVideoEncoderInstances",
     reinterpret_cast<const void*>(static_cast<Call<_trt__GetGuaranteedNumberOfVideoEncoderInstances,
                                                    _trt__GetGuaranteedNumberOfVideoEncoderInstancesResponse>>(
         soap_call___trt__GetGuaranteedNumberOfVideoEncoderInstances))},
    {"ns2 GetProfiles", reinterpret_cast<const void*>(static_cast<Call<_ns2__GetProfiles, _ns2__GetProfilesResponse>>(
                            soap_call___ns2__GetProfiles))},
    {"ns2 AddConfiguration",
     reinterpret_cast<const void*>(
         static_cast<Call<_ns2__AddConfiguration, _ns2__AddConfigurationResponse>>(soap_call___ns2__AddConfiguration))},
    {"ns2 GetVideoEncoderInstances",
     reinterpret_cast<const void*>(
         static_cast<Call<_ns2__GetVideoEncoderInstances, _ns2__GetVideoEncoderInstancesResponse>>(
             soap_call___ns2__GetVideoEncoderInstances))},
    {"tmd GetVideoSources",
     reinterpret_cast<const void*>(static_cast<Call<tmd__Get, tmd__GetResponse>>(soap_call___tmd__GetVideoSources))},
    {"tmd GetRelayOutputs",
     reinterpret_cast<const void*>(
         static_cast<Call<_tds__GetRelayOutputs, _tds__GetRelayOutputsResponse>>(soap_call___tmd__GetRelayOutputs))},
    {"tmd SetRelayOutputState",
     reinterpret_cast<const void*>(static_cast<Call<_tds__SetRelayOutputState, _tds__SetRelayOutputStateResponse>>(
         soap_call___tmd__SetRelayOutputState))},
    {"tmd GetDigitalInputs",
     reinterpret_cast<const void*>(
         static_cast<Call<_tmd__GetDigitalInputs, _tmd__GetDigitalInputsResponse>>(soap_call___tmd__GetDigitalInputs))},
    {"timg2 Stop",
     reinterpret_cast<const void*>(static_cast<Call<_timg2__Stop, _timg2__StopResponse>>(soap_call___timg2__Stop))},
    {"timg GetImagingSettings",
     reinterpret_cast<const void*>(static_cast<Call<_timg__GetImagingSettings, _timg__GetImagingSettingsResponse>>(
         soap_call___timg__GetImagingSettings))},
    {"tptz2 GetPresetTours",
     reinterpret_cast<const void*>(
         static_cast<Call<_tptz2__GetPresetTours, _tptz2__GetPresetToursResponse>>(soap_call___tptz2__GetPresetTours))},
    {"tptz ContinuousMove",
     reinterpret_cast<const void*>(
         static_cast<Call<_tptz__ContinuousMove, _tptz__ContinuousMoveResponse>>(soap_call___tptz__ContinuousMove))},
    {"tev CreatePullPointSubscription",
     reinterpret_cast<const void*>(
         static_cast<Call<_tev__CreatePullPointSubscription, _tev__CreatePullPointSubscriptionResponse>>(
             soap_call___tev__CreatePullPointSubscription))},
    {"tev PullMessages",
     reinterpret_cast<const void*>(
         static_cast<Call<_tev__PullMessages, _tev__PullMessagesResponse>>(soap_call___tev__PullMessages))},
    {"tev Renew",
     reinterpret_cast<const void*>(static_cast<Call<_wsnt__Renew, _wsnt__RenewResponse>>(soap_call___tev__Renew))},
    {"tev Unsubscribe", reinterpret_cast<const void*>(static_cast<Call<_wsnt__Unsubscribe, _wsnt__UnsubscribeResponse>>(
                            soap_call___tev__Unsubscribe))},
    {"tev Unsubscribe_",
     reinterpret_cast<const void*>(
         static_cast<Call<_wsnt__Unsubscribe, _wsnt__UnsubscribeResponse>>(soap_call___tev__Unsubscribe_))},
    {"tae ModifyAnalyticsModules",
     reinterpret_cast<const void*>(
         static_cast<Call<_tae__ModifyAnalyticsModules, _tae__ModifyAnalyticsModulesResponse>>(
             soap_call___tae__ModifyAnalyticsModules))},
    {"tan ModifyRules", reinterpret_cast<const void*>(static_cast<Call<_tan__ModifyRules, _tan__ModifyRulesResponse>>(
                            soap_call___tan__ModifyRules))},
    {"tse FindRecordings",
     reinterpret_cast<const void*>(
         static_cast<Call<_tse__FindRecordings, _tse__FindRecordingsResponse>>(soap_call___tse__FindRecordings))},
    {"tse GetRecordingSearchResults",
     reinterpret_cast<const void*>(
         static_cast<Call<_tse__GetRecordingSearchResults, _tse__GetRecordingSearchResultsResponse>>(
             soap_call___tse__GetRecordingSearchResults))},
    {"trp GetReplayUri",
     reinterpret_cast<const void*>(
         static_cast<Call<_trp__GetReplayUri, _trp__GetReplayUriResponse>>(soap_call___trp__GetReplayUri))},
    {"trp GetServiceCapabilities",
     reinterpret_cast<const void*>(
         static_cast<Call<_trp__GetServiceCapabilities, _trp__GetServiceCapabilitiesResponse>>(
             soap_call___trp__GetServiceCapabilities))},
    {"trp GetReplayConfiguration",
     reinterpret_cast<const void*>(
         static_cast<Call<_trp__GetReplayConfiguration, _trp__GetReplayConfigurationResponse>>(
             soap_call___trp__GetReplayConfiguration))},
    {"trp SetReplayConfiguration",
     reinterpret_cast<const void*>(
         static_cast<Call<_trp__SetReplayConfiguration, _trp__SetReplayConfigurationResponse>>(
             soap_call___trp__SetReplayConfiguration))},
    {"tse FindEvents", reinterpret_cast<const void*>(
                           static_cast<Call<_tse__FindEvents, _tse__FindEventsResponse>>(soap_call___tse__FindEvents))},
};

// The fields the device, media and event code reads, by type.
static_assert(std::is_same_v<decltype(tds__Service::XAddr), std::string>);
static_assert(std::is_same_v<decltype(tds__Service::Version), tt__OnvifVersion*>);
static_assert(std::is_same_v<decltype(tt__SystemCapabilities::SupportedVersions), std::vector<tt__OnvifVersion*>>);
static_assert(std::is_same_v<decltype(tt__CapabilitiesExtension::Search), tt__SearchCapabilities*>);
static_assert(std::is_same_v<decltype(tt__Profile::token), std::string>);
static_assert(std::is_same_v<decltype(tt__Profile::fixed), bool*>);
static_assert(std::is_same_v<decltype(ns2__MediaProfile::Configurations), ns2__ConfigurationSet*>);
static_assert(std::is_same_v<decltype(ns2__ConfigurationSet::VideoEncoder), tt__VideoEncoder2Configuration*>);
static_assert(std::is_same_v<decltype(_tev__PullMessagesResponse::wsnt__NotificationMessage),
                             std::vector<wsnt__NotificationMessageHolderType*>>);
static_assert(std::is_same_v<decltype(_wsnt__NotificationMessageHolderType_Message::__any), std::vector<xsd__anyType>>);
static_assert(std::is_same_v<decltype(_tev__CreatePullPointSubscriptionResponse::SubscriptionReference),
                             wsa5__EndpointReferenceType*>);
static_assert(std::is_same_v<decltype(tt__Config::Parameters), tt__ItemList*>);
static_assert(std::is_same_v<decltype(tt__ItemList::SimpleItem), std::vector<_tt__ItemList_SimpleItem*>>);
static_assert(std::is_same_v<decltype(tt__ConfigDescription::Parameters), tt__ItemListDescription*>);
static_assert(std::is_same_v<decltype(tt__FindRecordingResultList::RecordingInformation),
                             std::vector<tt__RecordingInformation*>>);
static_assert(std::is_same_v<decltype(tt__RecordingInformation::EarliestRecording), struct timeval*>);
static_assert(std::is_base_of_v<wsnt__FilterType, tt__EventFilter>);
static_assert(
    std::is_same_v<decltype(wsnt__FilterType::wsnt__TopicExpression), std::vector<wsnt__TopicExpressionType*>>);
static_assert(std::is_same_v<decltype(tt__FindEventResult::Event), wsnt__NotificationMessageHolderType*>);
static_assert(std::is_same_v<decltype(_tt__MetadataStream::VideoAnalytics), std::vector<tt__VideoAnalyticsStream*>>);
static_assert(std::is_same_v<decltype(SOAP_ENV__Header::__extra), char**>);

// WS-Discovery: the probe goes out and its matches come back through the generated one-way calls.
using ProbeSend = int (*)(struct soap*, const char*, const char*, struct wsdd__ProbeType*);
using ProbeMatchesSend = int (*)(struct soap*, const char*, const char*, struct wsdd__ProbeMatchesType*);
[[maybe_unused]] const ProbeSend kProbeSend = soap_send___wsdd__Probe;
[[maybe_unused]] const ProbeMatchesSend kProbeMatchesSend = soap_send___wsdd__ProbeMatches;
[[maybe_unused]] int (*const kProbeReceive)(struct soap*, struct __wsdd__Probe*) = soap_recv___wsdd__Probe;
[[maybe_unused]] int (*const kProbeMatchesReceive)(struct soap*,
                                                   struct __wsdd__ProbeMatches*) = soap_recv___wsdd__ProbeMatches;

TEST(OnvifSoapSurface, NamesTheCallsOfEveryBindingFamily) {
    for (const auto& c : kCalls)
        EXPECT_NE(c.call, nullptr) << c.name;
}

TEST(OnvifSoapSurface, NamespaceTableGivesEveryServiceItsPrefix) {
    soap* ctx = soap_new();
    const struct {
        const char* prefix;
        const char* uri;
    } expected[] = {
        {"tt", "http://www.onvif.org/ver10/schema"},
        {"tds", "http://www.onvif.org/ver10/device/wsdl"},
        {"trt", "http://www.onvif.org/ver10/media/wsdl"},
        {"ns2", "http://www.onvif.org/ver20/media/wsdl"},
        {"tmd", "http://www.onvif.org/ver10/deviceIO/wsdl"},
        {"timg2", "http://www.onvif.org/ver20/imaging/wsdl"},
        {"timg", "http://www.onvif.org/ver10/imaging/wsdl"},
        {"tptz2", "http://www.onvif.org/ver20/ptz/wsdl"},
        {"tptz", "http://www.onvif.org/ver10/ptz/wsdl"},
        {"tev", "http://www.onvif.org/ver10/events/wsdl"},
        {"wsnt", "http://docs.oasis-open.org/wsn/b-2"},
        {"wstop", "http://docs.oasis-open.org/wsn/t-1"},
        {"wsrfbf", "http://docs.oasis-open.org/wsrf/bf-2"},
        {"wsrfr", "http://docs.oasis-open.org/wsrf/r-2"},
        {"tan", "http://www.onvif.org/ver20/analytics/wsdl"},
        {"tae", "http://www.onvif.org/ver10/analytics/wsdl"},
        {"tse", "http://www.onvif.org/ver10/search/wsdl"},
        {"trp", "http://www.onvif.org/ver10/replay/wsdl"},
        {"ter", "http://www.onvif.org/ver10/error"},
        {"dn", "http://www.onvif.org/ver10/network/wsdl"},
        {"wsdd", "http://schemas.xmlsoap.org/ws/2005/04/discovery"},
        {"wsa5", "http://www.w3.org/2005/08/addressing"},
    };
    for (const auto& e : expected) {
        const Namespace* found = nullptr;
        for (const Namespace* n = ctx->namespaces; n && n->id; ++n)
            if (std::strcmp(n->id, e.prefix) == 0)
                found = n;
        ASSERT_NE(found, nullptr) << e.prefix;
        EXPECT_STREQ(found->ns, e.uri) << e.prefix;
    }
    soap_free(ctx);
}

TEST(OnvifSoapSurface, ExtraHeaderElementsGoOutAsLiteralXml) {
    soap* ctx = soap_new();
    std::ostringstream out;
    ctx->os = &out;
    soap_header(ctx);
    char* extra[] = {soap_strdup(ctx, "<v:SubscriptionId xmlns:v=\"urn:vendor\">7</v:SubscriptionId>")};
    ctx->header->__sizeExtra = 1;
    ctx->header->__extra = extra;
    _tev__PullMessages request;
    request.Timeout = "PT30S";
    request.MessageLimit = 50;
    soap_serializeheader(ctx);
    request.soap_serialize(ctx);
    ASSERT_EQ(soap_begin_send(ctx) || soap_envelope_begin_out(ctx) || soap_putheader(ctx) || soap_body_begin_out(ctx) ||
                  request.soap_put(ctx, "tev:PullMessages", nullptr) || soap_body_end_out(ctx) ||
                  soap_envelope_end_out(ctx) || soap_end_send(ctx),
              0);
    EXPECT_NE(out.str().find("<SOAP-ENV:Header><v:SubscriptionId xmlns:v=\"urn:vendor\">7</v:SubscriptionId>"
                             "</SOAP-ENV:Header>"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("<tev:MessageLimit>50</tev:MessageLimit>"), std::string::npos);
    soap_destroy(ctx);
    soap_end(ctx);
    soap_free(ctx);
}

} // namespace
