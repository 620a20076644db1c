/*
 * Generates the constructor, destructor and operation bodies of the service bindings. Each block
 * names a class through BINDING, expands a constructor macro, then hands the service's operation
 * list a macro that turns one entry into one member function. Such a function passes the generated
 * client call, the caller's records and the action to invokeRequest and returns its result. The
 * event, pull-point and subscription-manager blocks use the _WSA macros, which also store the
 * action in wsaAction before the call.
 */
#include "onvif/gSoap/Bindings.h"

// The record types come from the client call's own signature: for int (*)(soap*, const char*,
// const char*, A*, B&), CallRecords gives request = A and response = B. A call of another shape
// meets the undefined primary template and fails to compile.
#define ONVIF_BINDING_DEFINE(name, call, action)                                                                       \
    int BINDING::name(OnvifUtil::CallRecords<decltype(&call)>::request* request,                                       \
                      OnvifUtil::CallRecords<decltype(&call)>::response& response) {                                   \
        return invokeRequest(&call, request, response, action);                                                        \
    }

// The last flag is fixed per macro, so a block must pair this one with ONVIF_BINDING_DEFINE, which
// leaves wsaAction untouched, and the _WSA constructors with the _WSA operations.
#define ONVIF_BINDING_CONSTRUCTORS                                                                                     \
    BINDING::BINDING(const std::string& endpoint, const QRN8::asio::ConnectionInfoPtr& connection,                     \
                     const SoapWrapper::Logger& logger, OnvifUtil::DigestSession* store)                               \
        : SoapWrapper(connection, logger, endpoint, store, true, false) {}                                             \
    BINDING::~BINDING() = default;

// BINDING is replaced where the macros expand, not where they are defined, so it must be set first
// and undefined before the next block names another class.
#define BINDING DeviceBinding
ONVIF_BINDING_CONSTRUCTORS
ONVIF_DEVICE_OPERATIONS(ONVIF_BINDING_DEFINE)
#undef BINDING

#define BINDING MediaBinding
ONVIF_BINDING_CONSTRUCTORS
ONVIF_MEDIA_OPERATIONS(ONVIF_BINDING_DEFINE)
#undef BINDING

#define BINDING Media2Binding
ONVIF_BINDING_CONSTRUCTORS
ONVIF_MEDIA2_OPERATIONS(ONVIF_BINDING_DEFINE)
#undef BINDING

#define BINDING DeviceIOBinding
ONVIF_BINDING_CONSTRUCTORS
ONVIF_DEVICE_IO_OPERATIONS(ONVIF_BINDING_DEFINE)
#undef BINDING

#define BINDING ImagingBinding
ONVIF_BINDING_CONSTRUCTORS
ONVIF_IMAGING_OPERATIONS(ONVIF_BINDING_DEFINE)
#undef BINDING

#define BINDING PTZBinding
ONVIF_BINDING_CONSTRUCTORS
ONVIF_PTZ_OPERATIONS(ONVIF_BINDING_DEFINE)
#undef BINDING

#define BINDING SearchBinding
ONVIF_BINDING_CONSTRUCTORS
ONVIF_SEARCH_OPERATIONS(ONVIF_BINDING_DEFINE)
#undef BINDING

#define BINDING AnalyticsEngineBinding
ONVIF_BINDING_CONSTRUCTORS
ONVIF_ANALYTICS_ENGINE_OPERATIONS(ONVIF_BINDING_DEFINE)
#undef BINDING

#define ONVIF_BINDING_DEFINE_WSA(name, call, action)                                                                   \
    int BINDING::name(OnvifUtil::CallRecords<decltype(&call)>::request* request,                                       \
                      OnvifUtil::CallRecords<decltype(&call)>::response& response) {                                   \
        wsaAction = action;                                                                                            \
        return invokeRequest(&call, request, response, action);                                                        \
    }

#define ONVIF_BINDING_CONSTRUCTORS_WSA                                                                                 \
    BINDING::BINDING(const std::string& endpoint, const QRN8::asio::ConnectionInfoPtr& connection,                     \
                     const SoapWrapper::Logger& logger, OnvifUtil::DigestSession* store)                               \
        : SoapWrapper(connection, logger, endpoint, store, true, true) {}                                              \
    BINDING::~BINDING() = default;

#define BINDING EventBinding
ONVIF_BINDING_CONSTRUCTORS_WSA
ONVIF_EVENT_OPERATIONS(ONVIF_BINDING_DEFINE_WSA)
#undef BINDING

#define BINDING PullPointSubscriptionBinding
ONVIF_BINDING_CONSTRUCTORS_WSA
ONVIF_PULL_POINT_SUBSCRIPTION_OPERATIONS(ONVIF_BINDING_DEFINE_WSA)
#undef BINDING

#define BINDING SubscriptionManagerBinding
ONVIF_BINDING_CONSTRUCTORS_WSA
ONVIF_SUBSCRIPTION_MANAGER_OPERATIONS(ONVIF_BINDING_DEFINE_WSA)
#undef BINDING

#define BINDING ReplayBinding
ONVIF_BINDING_CONSTRUCTORS
ONVIF_REPLAY_OPERATIONS(ONVIF_BINDING_DEFINE)
#undef BINDING
