// Answers of our own writing, shaped like real devices' (vendor extensions, unknown elements, SOAP 1.1, 2004/08
// addressing), read through the generated receive calls.
#include "soapH.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace {

const char* const kEnv12 = "http://www.w3.org/2003/05/soap-envelope";
const char* const kEnv11 = "http://schemas.xmlsoap.org/soap/envelope/";

std::string envelope(const char* env, const std::string& header, const std::string& body) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope xmlns:s=\"") + env +
           "\" xmlns:tt=\"http://www.onvif.org/ver10/schema\" xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
           " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" xmlns:tr2=\"http://www.onvif.org/ver20/media/wsdl\""
           " xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\""
           " xmlns:tse=\"http://www.onvif.org/ver10/search/wsdl\" xmlns:v=\"urn:vendor\">" +
           (header.empty() ? "" : "<s:Header>" + header + "</s:Header>") + "<s:Body>" + body + "</s:Body></s:Envelope>";
}

struct Reader {
    soap* ctx = soap_new();
    std::istringstream in;
    explicit Reader(const std::string& text) : in(text) { ctx->is = &in; }
    ~Reader() {
        soap_destroy(ctx);
        soap_end(ctx);
        soap_free(ctx);
    }
};

struct Case {
    const char* name;
    std::string text;
    std::function<void(soap*)> read; // receives and checks
};

std::vector<Case> cases() {
    std::vector<Case> c;
    c.push_back(
        {"capabilities with vendor extensions",
         envelope(kEnv12, "",
                  "<tds:GetCapabilitiesResponse><tds:Capabilities>"
                  "<tt:Device><tt:XAddr>http://192.0.2.10/onvif/device_service</tt:XAddr>"
                  "<tt:System><tt:DiscoveryResolve>false</tt:DiscoveryResolve><tt:DiscoveryBye>true</tt:DiscoveryBye>"
                  "<tt:RemoteDiscovery>false</tt:RemoteDiscovery><tt:SystemBackup>false</tt:SystemBackup>"
                  "<tt:SystemLogging>true</tt:SystemLogging><tt:FirmwareUpgrade>true</tt:FirmwareUpgrade>"
                  "<tt:SupportedVersions><tt:Major>2</tt:Major><tt:Minor>40</tt:Minor></tt:SupportedVersions>"
                  "<tt:SupportedVersions><tt:Major>1</tt:Major><tt:Minor>0</tt:Minor></tt:SupportedVersions>"
                  "<v:Vendor>x</v:Vendor></tt:System></tt:Device>"
                  "<tt:Media><tt:XAddr>http://192.0.2.10/onvif/media</tt:XAddr><tt:StreamingCapabilities>"
                  "<tt:RTPMulticast>true</tt:RTPMulticast></tt:StreamingCapabilities><v:Unknown/></tt:Media>"
                  "<tt:PTZ><tt:XAddr>http://192.0.2.10/onvif/ptz</tt:XAddr></tt:PTZ>"
                  "<tt:Extension><tt:DeviceIO><tt:XAddr>http://192.0.2.10/onvif/io</tt:XAddr>"
                  "<tt:VideoSources>1</tt:VideoSources><tt:VideoOutputs>0</tt:VideoOutputs>"
                  "<tt:AudioSources>1</tt:AudioSources><tt:AudioOutputs>0</tt:AudioOutputs>"
                  "<tt:RelayOutputs>2</tt:RelayOutputs></tt:DeviceIO>"
                  "<tt:Search><tt:XAddr>http://192.0.2.10/onvif/search</tt:XAddr>"
                  "<tt:MetadataSearch>false</tt:MetadataSearch></tt:Search>"
                  "<v:Extra><v:Deep>1</v:Deep></v:Extra></tt:Extension>"
                  "</tds:Capabilities></tds:GetCapabilitiesResponse>"),
         [](soap* s) {
             _tds__GetCapabilitiesResponse r;
             ASSERT_EQ(soap_recv___tds__GetCapabilities(s, r), SOAP_OK) << s->error;
             {
                 EXPECT_EQ(r.Capabilities->Device->XAddr, "http://192.0.2.10/onvif/device_service");
                 EXPECT_EQ(r.Capabilities->Device->System->SupportedVersions.size(), 2u);
                 EXPECT_EQ(r.Capabilities->Device->System->SupportedVersions[0]->Minor, 40);
                 EXPECT_EQ(r.Capabilities->Media->XAddr, "http://192.0.2.10/onvif/media");
                 EXPECT_EQ(r.Capabilities->PTZ->XAddr, "http://192.0.2.10/onvif/ptz");
                 EXPECT_EQ(r.Capabilities->Extension->DeviceIO->RelayOutputs, 2);
                 EXPECT_EQ(r.Capabilities->Extension->Search->XAddr, "http://192.0.2.10/onvif/search");
                 EXPECT_EQ(r.Capabilities->Extension->Recording, nullptr);
             }
         }});
    c.push_back({"services in a SOAP 1.1 envelope",
                 envelope(kEnv11, "",
                          "<tds:GetServicesResponse><tds:Service>"
                          "<tds:Namespace>http://www.onvif.org/ver20/media/wsdl</tds:Namespace>"
                          "<tds:XAddr>http://192.0.2.10/onvif/media2</tds:XAddr>"
                          "<tds:Version><tt:Major>17</tt:Major><tt:Minor>12</tt:Minor></tds:Version></tds:Service>"
                          "<tds:Service><tds:Namespace>http://www.onvif.org/ver20/ptz/wsdl</tds:Namespace>"
                          "<tds:XAddr>http://192.0.2.10/onvif/ptz</tds:XAddr><v:Note/>"
                          "<tds:Version><tt:Major>2</tt:Major><tt:Minor>0</tt:Minor></tds:Version></tds:Service>"
                          "</tds:GetServicesResponse>"),
                 [](soap* s) {
                     _tds__GetServicesResponse r;
                     ASSERT_EQ(soap_recv___tds__GetServices(s, r), SOAP_OK) << s->error;
                     {
                         EXPECT_EQ(r.Service.size(), 2u);
                         EXPECT_EQ(r.Service[0]->Namespace, "http://www.onvif.org/ver20/media/wsdl");
                         EXPECT_EQ(r.Service[1]->XAddr, "http://192.0.2.10/onvif/ptz");
                         EXPECT_EQ(r.Service[0]->Version->Major, 17);
                     }
                 }});
    c.push_back(
        {"media profiles with a vendor element between configurations",
         envelope(kEnv12, "",
                  "<trt:GetProfilesResponse><trt:Profiles token=\"main\" fixed=\"true\"><tt:Name>Main</tt:Name>"
                  "<tt:VideoSourceConfiguration token=\"vs\"><tt:Name>VS</tt:Name><tt:UseCount>2</tt:UseCount>"
                  "<tt:SourceToken>src0</tt:SourceToken><tt:Bounds x=\"0\" y=\"0\" width=\"1920\" height=\"1080\"/>"
                  "</tt:VideoSourceConfiguration><v:Private>1</v:Private>"
                  "<tt:VideoEncoderConfiguration token=\"ve\"><tt:Name>VE</tt:Name><tt:UseCount>1</tt:UseCount>"
                  "<tt:Encoding>H264</tt:Encoding><tt:Resolution><tt:Width>1920</tt:Width><tt:Height>1080</tt:Height>"
                  "</tt:Resolution><tt:Quality>5</tt:Quality><tt:Multicast><tt:Address><tt:Type>IPv4</tt:Type>"
                  "<tt:IPv4Address>239.0.0.1</tt:IPv4Address></tt:Address><tt:Port>0</tt:Port><tt:TTL>1</tt:TTL>"
                  "<tt:AutoStart>false</tt:AutoStart></tt:Multicast><tt:SessionTimeout>PT60S</tt:SessionTimeout>"
                  "</tt:VideoEncoderConfiguration></trt:Profiles></trt:GetProfilesResponse>"),
         [](soap* s) {
             _trt__GetProfilesResponse r;
             ASSERT_EQ(soap_recv___trt__GetProfiles(s, r), SOAP_OK) << s->error;
             {
                 EXPECT_EQ(r.Profiles.size(), 1u);
                 EXPECT_EQ(r.Profiles[0]->token, "main");
                 ASSERT_NE(r.Profiles[0]->fixed, nullptr);
                 EXPECT_TRUE(*r.Profiles[0]->fixed);
                 EXPECT_EQ(r.Profiles[0]->VideoSourceConfiguration->SourceToken, "src0");
                 EXPECT_EQ(r.Profiles[0]->VideoSourceConfiguration->Bounds->width, 1920);
                 EXPECT_EQ(r.Profiles[0]->VideoEncoderConfiguration->Encoding, tt__VideoEncoding__H264);
                 EXPECT_EQ(r.Profiles[0]->VideoEncoderConfiguration->SessionTimeout, "PT60S");
             }
         }});
    c.push_back(
        {"media2 profiles",
         envelope(kEnv12, "",
                  "<tr2:GetProfilesResponse><tr2:Profiles token=\"p1\"><tr2:Name>P1</tr2:Name>"
                  "<tr2:Configurations><tr2:VideoEncoder token=\"e1\"><tt:Name>E</tt:Name><tt:UseCount>1</tt:UseCount>"
                  "<tt:Encoding>H265</tt:Encoding><tt:Resolution><tt:Width>640</tt:Width><tt:Height>480</tt:Height>"
                  "</tt:Resolution><tt:Quality>3</tt:Quality></tr2:VideoEncoder><v:X/></tr2:Configurations>"
                  "</tr2:Profiles></tr2:GetProfilesResponse>"),
         [](soap* s) {
             _ns2__GetProfilesResponse r;
             ASSERT_EQ(soap_recv___ns2__GetProfiles(s, r), SOAP_OK) << s->error;
             {
                 EXPECT_EQ(r.Profiles.size(), 1u);
                 EXPECT_EQ(r.Profiles[0]->token, "p1");
                 EXPECT_EQ(r.Profiles[0]->Configurations->VideoEncoder->Encoding, "H265");
                 EXPECT_EQ(r.Profiles[0]->Configurations->VideoEncoder->Resolution->Width, 640);
             }
         }});
    c.push_back(
        {"pull-point subscription with 2004/08 addressing and reference parameters",
         envelope(kEnv12, "<wsa:Action xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">x</wsa:Action>",
                  "<tev:CreatePullPointSubscriptionResponse><tev:SubscriptionReference>"
                  "<wsa:Address xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">"
                  "http://192.0.2.10/onvif/sub?id=7</wsa:Address>"
                  "<wsa:ReferenceParameters xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\">"
                  "<v:SubscriptionId>7</v:SubscriptionId></wsa:ReferenceParameters>"
                  "</tev:SubscriptionReference><wsnt:CurrentTime>2026-01-01T00:00:00Z</wsnt:CurrentTime>"
                  "<wsnt:TerminationTime>2026-01-01T00:01:00Z</wsnt:TerminationTime>"
                  "</tev:CreatePullPointSubscriptionResponse>"),
         [](soap* s) {
             _tev__CreatePullPointSubscriptionResponse r;
             ASSERT_EQ(soap_recv___tev__CreatePullPointSubscription(s, r), SOAP_OK) << s->error;
             {
                 EXPECT_STREQ(r.SubscriptionReference->Address, "http://192.0.2.10/onvif/sub?id=7");
                 ASSERT_NE(r.SubscriptionReference->ReferenceParameters, nullptr);
                 ASSERT_EQ(r.SubscriptionReference->ReferenceParameters->__size, 1);
                 EXPECT_NE(std::string(r.SubscriptionReference->ReferenceParameters->__any[0]).find("SubscriptionId"),
                           std::string::npos);
                 EXPECT_EQ(r.wsnt__TerminationTime.tv_sec - r.wsnt__CurrentTime.tv_sec, 60);
             }
         }});
    c.push_back({"notification message content kept as a DOM",
                 envelope(kEnv12, "",
                          "<tev:PullMessagesResponse><tev:CurrentTime>2026-01-01T00:00:00Z</tev:CurrentTime>"
                          "<tev:TerminationTime>2026-01-01T00:01:00Z</tev:TerminationTime><wsnt:NotificationMessage>"
                          "<wsnt:Topic Dialect=\"http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet\">"
                          "tns1:VideoSource/MotionAlarm</wsnt:Topic><wsnt:Message><tt:Message UtcTime="
                          "\"2026-01-01T00:00:00.250Z\" PropertyOperation=\"Changed\"><tt:Source><tt:SimpleItem "
                          "Name=\"Source\" Value=\"vs0\"/></tt:Source><tt:Data><tt:SimpleItem Name=\"State\" "
                          "Value=\"true\"/></tt:Data></tt:Message></wsnt:Message></wsnt:NotificationMessage>"
                          "</tev:PullMessagesResponse>"),
                 [](soap* s) {
                     _tev__PullMessagesResponse r;
                     ASSERT_EQ(soap_recv___tev__PullMessages(s, r), SOAP_OK) << s->error;
                     {
                         EXPECT_EQ(r.wsnt__NotificationMessage.size(), 1u);
                         auto* m = r.wsnt__NotificationMessage[0];
                         EXPECT_NE(std::string(m->wsnt__Topic->__mixed).find("MotionAlarm"), std::string::npos);
                         ASSERT_EQ(m->Message->__any.size(), 1u);
                         EXPECT_STREQ(m->Message->__any[0].tag(), "tt:Message");
                     }
                 }});
    c.push_back(
        {"recording search results",
         envelope(kEnv12, "",
                  "<tse:GetRecordingSearchResultsResponse><tse:ResultList><tt:SearchState>Completed</tt:SearchState>"
                  "<tt:RecordingInformation><tt:RecordingToken>rec1</tt:RecordingToken><tt:Source>"
                  "<tt:SourceId>s</tt:SourceId><tt:Name>n</tt:Name><tt:Location>l</tt:Location>"
                  "<tt:Description>Front door</tt:Description><tt:Address>a</tt:Address></tt:Source>"
                  "<tt:EarliestRecording>2026-01-01T00:00:00Z</tt:EarliestRecording><tt:Content>c</tt:Content>"
                  "<tt:Track><tt:TrackToken>v1</tt:TrackToken><tt:TrackType>Video</tt:TrackType>"
                  "<tt:Description>video</tt:Description><tt:DataFrom>2026-01-01T00:00:00Z</tt:DataFrom>"
                  "<tt:DataTo>2026-01-01T01:00:00Z</tt:DataTo></tt:Track>"
                  "<tt:RecordingStatus>Recording</tt:RecordingStatus></tt:RecordingInformation>"
                  "</tse:ResultList></tse:GetRecordingSearchResultsResponse>"),
         [](soap* s) {
             _tse__GetRecordingSearchResultsResponse r;
             ASSERT_EQ(soap_recv___tse__GetRecordingSearchResults(s, r), SOAP_OK) << s->error;
             {
                 EXPECT_EQ(r.ResultList->SearchState, tt__SearchState__Completed);
                 ASSERT_EQ(r.ResultList->RecordingInformation.size(), 1u);
                 auto* ri = r.ResultList->RecordingInformation[0];
                 EXPECT_EQ(ri->RecordingToken, "rec1");
                 EXPECT_EQ(ri->Source->Description, "Front door");
                 ASSERT_NE(ri->EarliestRecording, nullptr);
                 EXPECT_EQ(ri->LatestRecording, nullptr);
                 EXPECT_EQ(ri->Track[0]->TrackType, tt__TrackType__Video);
             }
         }});
    c.push_back(
        {"event search results, the message decoded as tt:Message",
         envelope(kEnv12, "",
                  "<tse:GetEventSearchResultsResponse><tse:ResultList><tt:SearchState>Searching</tt:SearchState>"
                  "<tt:Result><tt:RecordingToken>rec1</tt:RecordingToken><tt:TrackToken>v1</tt:TrackToken>"
                  "<tt:Time>2026-01-01T00:00:01.500Z</tt:Time><tt:Event><wsnt:Topic Dialect=\"http://www.onvif.org/"
                  "ver10/tev/topicExpression/ConcreteSet\">tns1:RecordingHistory/Track/State</wsnt:Topic>"
                  "<wsnt:Message><tt:Message UtcTime=\"2026-01-01T00:00:01Z\"><tt:Source><tt:SimpleItem "
                  "Name=\"Track\" Value=\"v1\"/></tt:Source><tt:Data><tt:SimpleItem Name=\"IsDataPresent\" "
                  "Value=\"true\"/></tt:Data></tt:Message></wsnt:Message></tt:Event>"
                  "<tt:StartStateEvent>false</tt:StartStateEvent></tt:Result>"
                  "</tse:ResultList></tse:GetEventSearchResultsResponse>"),
         [](soap* s) {
             soap_set_imode(s, SOAP_DOM_NODE);
             _tse__GetEventSearchResultsResponse r;
             ASSERT_EQ(soap_recv___tse__GetEventSearchResults(s, r), SOAP_OK) << s->error;
             ASSERT_EQ(r.ResultList->Result.size(), 1u);
             const tt__FindEventResult* result = r.ResultList->Result[0];
             EXPECT_EQ(result->Time.tv_usec, 500000);
             ASSERT_NE(result->Event->wsnt__Topic, nullptr);
             ASSERT_EQ(result->Event->Message->__any.size(), 1u);
             const xsd__anyType& any = result->Event->Message->__any[0];
             ASSERT_EQ(any.type, SOAP_TYPE__tt__Message);
             const auto* message = static_cast<const _tt__Message*>(any.node);
             ASSERT_NE(message->Data, nullptr);
             EXPECT_EQ(message->Data->SimpleItem[0]->Name, "IsDataPresent");
         }});
    return c;
}

TEST(OnvifSoapDeserialize, EventFilterCarriesATopicExpression) {
    soap* ctx = soap_new1(SOAP_XML_CANONICAL);
    std::ostringstream out;
    ctx->os = &out;
    tt__EventFilter filter;
    wsnt__TopicExpressionType topic;
    topic.Dialect = "http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet";
    topic.__mixed = soap_strdup(ctx, "tns1:RecordingHistory/Track/State");
    filter.wsnt__TopicExpression.push_back(&topic);
    ASSERT_EQ(soap_begin_send(ctx), SOAP_OK);
    filter.soap_serialize(ctx);
    ASSERT_EQ(filter.soap_put(ctx, "tse:SearchFilter", nullptr), SOAP_OK);
    soap_end_send(ctx);
    const std::string text = out.str();
    EXPECT_NE(text.find("Dialect=\"http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet\">"
                        "tns1:RecordingHistory/Track/State</wsnt:TopicExpression></tse:SearchFilter>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<wsnt:TopicExpression xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\""), std::string::npos);
    soap_destroy(ctx);
    soap_end(ctx);
    soap_free(ctx);
}

TEST(OnvifSoapDeserialize, ReadsTheFieldsFromDeviceShapedAnswers) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        Reader r(c.text);
        c.read(r.ctx);
    }
}

TEST(OnvifSoapDeserialize, ReadsASoap12FaultWithOnvifSubcode) {
    Reader r(envelope(kEnv12, "",
                      "<s:Fault><s:Code><s:Value>s:Sender</s:Value><s:Subcode><s:Value xmlns:ter="
                      "\"http://www.onvif.org/ver10/error\">ter:InvalidArgVal</s:Value><s:Subcode><s:Value xmlns:ter="
                      "\"http://www.onvif.org/ver10/error\">ter:NoProfile</s:Value></s:Subcode></s:Subcode></s:Code>"
                      "<s:Reason><s:Text xml:lang=\"en\">No such profile</s:Text></s:Reason></s:Fault>"));
    _trt__GetStreamUriResponse resp;
    EXPECT_EQ(soap_recv___trt__GetStreamUri(r.ctx, resp), SOAP_FAULT);
    ASSERT_NE(r.ctx->fault, nullptr);
    EXPECT_STREQ(*soap_faultsubcode(r.ctx), "ter:InvalidArgVal");
    EXPECT_STREQ(*soap_faultstring(r.ctx), "No such profile");
}

TEST(OnvifSoapDeserialize, MetadataStreamFrameReadsObjectsAndBoxes) {
    const std::string doc =
        "<tt:MetadataStream xmlns:tt=\"http://www.onvif.org/ver10/schema\"><tt:VideoAnalytics>"
        "<tt:Frame UtcTime=\"2026-01-01T00:00:00.500Z\"><tt:Object ObjectId=\"3\"><tt:Appearance><tt:Shape>"
        "<tt:BoundingBox left=\"-0.5\" top=\"0.5\" right=\"0.25\" bottom=\"-0.25\"/>"
        "<tt:CenterOfGravity x=\"0\" y=\"0\"/></tt:Shape></tt:Appearance></tt:Object></tt:Frame>"
        "</tt:VideoAnalytics></tt:MetadataStream>";
    Reader r(doc);
    _tt__MetadataStream ms;
    ASSERT_EQ(soap_read__tt__MetadataStream(r.ctx, &ms), SOAP_OK) << r.ctx->error;
    ASSERT_EQ(ms.VideoAnalytics.size(), 1u);
    ASSERT_EQ(ms.VideoAnalytics[0]->Frame.size(), 1u);
    auto* f = ms.VideoAnalytics[0]->Frame[0];
    EXPECT_EQ(f->UtcTime.tv_usec, 500000);
    ASSERT_EQ(f->Object.size(), 1u);
    ASSERT_NE(f->Object[0]->ObjectId, nullptr);
    EXPECT_EQ(*f->Object[0]->ObjectId, 3);
    EXPECT_FLOAT_EQ(f->Object[0]->Appearance->Shape->BoundingBox->left, -0.5f);
}

} // namespace
