// Events service with WS-BaseNotification and WS-Topics records.

class _tev__GetServiceCapabilities
{
  public:
};

class tev__Capabilities
{
  public:
  @ bool* WSSubscriptionPolicySupport 0;
  @ bool* WSPausableSubscriptionManagerInterfaceSupport 0;
  @ int* MaxNotificationProducers 0;
  @ int* MaxPullPoints 0;
  @ bool* PersistentNotificationStorage 0;
  @ std::string* EventBrokerProtocols 0;
  @ int* MaxEventBrokers 0;
  @ bool* MetadataOverMQTT 0;
};

class _tev__GetServiceCapabilitiesResponse
{
  public:
    tev__Capabilities* Capabilities 1;
};

class _tev__CreatePullPointSubscription_SubscriptionPolicy
{
  public:
};

class _tev__CreatePullPointSubscription
{
  public:
    wsnt__FilterType* Filter 0;
    wsnt__AbsoluteOrRelativeTimeType* InitialTerminationTime 0;
    _tev__CreatePullPointSubscription_SubscriptionPolicy* SubscriptionPolicy 0;
};

class _tev__CreatePullPointSubscriptionResponse
{
  public:
    wsa5__EndpointReferenceType* SubscriptionReference 1;
    xsd__dateTime wsnt__CurrentTime 1;
    xsd__dateTime wsnt__TerminationTime 1;
};

class _tev__GetEventProperties
{
  public:
};

class _tev__GetEventPropertiesResponse
{
  public:
    std::vector<xsd__anyURI> TopicNamespaceLocation 1;
    bool wsnt__FixedTopicSet 1;
    xsd__anyType* wstop__TopicSet 1;
    std::vector<xsd__anyURI> wsnt__TopicExpressionDialect 1;
    std::vector<xsd__anyURI> MessageContentFilterDialect 1;
    std::vector<xsd__anyURI> ProducerPropertiesFilterDialect 0;
    std::vector<xsd__anyURI> MessageContentSchemaLocation 1;
};

class _tev__SetSynchronizationPoint
{
  public:
};

class _tev__SetSynchronizationPointResponse
{
  public:
};

class _tev__PullMessages
{
  public:
    xsd__duration Timeout 1;
    int MessageLimit 1;
};

class _tev__PullMessagesResponse
{
  public:
    xsd__dateTime CurrentTime 1;
    xsd__dateTime TerminationTime 1;
    std::vector<wsnt__NotificationMessageHolderType*> wsnt__NotificationMessage 0;
};

class _tev__Seek
{
  public:
    xsd__dateTime UtcTime 1;
    bool* Reverse 0;
};

class _tev__SeekResponse
{
  public:
};

//gsoap tev service name: EventBinding
//gsoap tev service namespace: http://www.onvif.org/ver10/events/wsdl
//gsoap tev service style: document
//gsoap tev service encoding: literal
//gsoap tev schema namespace: http://www.onvif.org/ver10/events/wsdl
//gsoap tev schema elementForm: qualified
//gsoap tev schema attributeForm: unqualified

//gsoap tev service method-action: GetServiceCapabilities http://www.onvif.org/ver10/events/wsdl/EventPortType/GetServiceCapabilitiesRequest
int __tev__GetServiceCapabilities(_tev__GetServiceCapabilities *tev__GetServiceCapabilities, _tev__GetServiceCapabilitiesResponse &tev__GetServiceCapabilitiesResponse);
//gsoap tev service method-action: CreatePullPointSubscription http://www.onvif.org/ver10/events/wsdl/EventPortType/CreatePullPointSubscriptionRequest
int __tev__CreatePullPointSubscription(_tev__CreatePullPointSubscription *tev__CreatePullPointSubscription, _tev__CreatePullPointSubscriptionResponse &tev__CreatePullPointSubscriptionResponse);
//gsoap tev service method-action: GetEventProperties http://www.onvif.org/ver10/events/wsdl/EventPortType/GetEventPropertiesRequest
int __tev__GetEventProperties(_tev__GetEventProperties *tev__GetEventProperties, _tev__GetEventPropertiesResponse &tev__GetEventPropertiesResponse);
//gsoap tev service method-action: SetSynchronizationPoint http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/SetSynchronizationPointRequest
int __tev__SetSynchronizationPoint(_tev__SetSynchronizationPoint *tev__SetSynchronizationPoint, _tev__SetSynchronizationPointResponse &tev__SetSynchronizationPointResponse);
//gsoap tev service method-action: PullMessages http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/PullMessagesRequest
int __tev__PullMessages(_tev__PullMessages *tev__PullMessages, _tev__PullMessagesResponse &tev__PullMessagesResponse);
//gsoap tev service method-action: Seek http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/SeekRequest
int __tev__Seek(_tev__Seek *tev__Seek, _tev__SeekResponse &tev__SeekResponse);
//gsoap tev service method-action: Unsubscribe http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/UnsubscribeRequest
int __tev__Unsubscribe(_wsnt__Unsubscribe *wsnt__Unsubscribe, _wsnt__UnsubscribeResponse &wsnt__UnsubscribeResponse);
//gsoap tev service method-action: Renew http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/RenewRequest
int __tev__Renew(_wsnt__Renew *wsnt__Renew, _wsnt__RenewResponse &wsnt__RenewResponse);
//gsoap tev service method-action: Unsubscribe_ http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/UnsubscribeRequest
int __tev__Unsubscribe_(_wsnt__Unsubscribe *wsnt__Unsubscribe, _wsnt__UnsubscribeResponse &wsnt__UnsubscribeResponse);
