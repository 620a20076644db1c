// WS-BaseNotification, WS-Topics and WS-Resource records that the events service uses.

typedef std::string wsnt__AbsoluteOrRelativeTimeType;

class wsnt__TopicExpressionType
{
  public:
  @ xsd__anyURI Dialect 1;
    _XML __mixed;
};

// Of the filter's open content only topic expressions are written (an event search asks for one topic).
class wsnt__FilterType
{
  public:
    std::vector<wsnt__TopicExpressionType*> wsnt__TopicExpression 0;
};

class _wsnt__NotificationMessageHolderType_Message
{
  public:
    std::vector<xsd__anyType> __any 0;
};

class wsnt__NotificationMessageHolderType
{
  public:
    wsa5__EndpointReferenceType* wsnt__SubscriptionReference 0;
    wsnt__TopicExpressionType* wsnt__Topic 0;
    wsa5__EndpointReferenceType* wsnt__ProducerReference 0;
    _wsnt__NotificationMessageHolderType_Message* Message 1;
};

class _wsnt__Unsubscribe
{
  public:
};

class _wsnt__UnsubscribeResponse
{
  public:
};

class _wsnt__Renew
{
  public:
    wsnt__AbsoluteOrRelativeTimeType TerminationTime 1;
};

class _wsnt__RenewResponse
{
  public:
    xsd__dateTime wsnt__TerminationTime 1;
    xsd__dateTime* wsnt__CurrentTime 0;
};
