// The service bindings: a SoapWrapper per ONVIF service with one operation per
// operation of its WSDL, each a generated client call through invokeRequest.
// Canonical output on, WS-Addressing off (on for the event bindings); made for one sequence of calls on one
// thread and dropped afterwards (answers live until then).
#pragma once

#include <string>

#include "onvif/gSoap/BindingOperations.h"
#include "onvif/gSoap/SoapWrapper.h"
#include "soapStub.h"

namespace OnvifUtil {

// The request and response records of a generated client call.
template <class Call> struct CallRecords;
template <class Request, class Response>
struct CallRecords<int (*)(::soap*, const char*, const char*, Request*, Response&)> {
    using request = Request;
    using response = Response;
};

} // namespace OnvifUtil

#define ONVIF_BINDING_DECLARE(name, call, action)                                                                      \
    virtual int name(OnvifUtil::CallRecords<decltype(&call)>::request* request,                                        \
                     OnvifUtil::CallRecords<decltype(&call)>::response& response);

#define ONVIF_BINDING_CLASS(Binding, OPERATIONS)                                                                       \
    class Binding : public SoapWrapper {                                                                               \
    public:                                                                                                            \
        Binding(const std::string& endpoint, const QRN8::asio::ConnectionInfoPtr& connection,                          \
                const SoapWrapper::Logger& logger, OnvifUtil::DigestSession* store);                                   \
        ~Binding() override;                                                                                           \
        OPERATIONS(ONVIF_BINDING_DECLARE)                                                                              \
    };

ONVIF_BINDING_CLASS(DeviceBinding, ONVIF_DEVICE_OPERATIONS)
ONVIF_BINDING_CLASS(MediaBinding, ONVIF_MEDIA_OPERATIONS)
ONVIF_BINDING_CLASS(Media2Binding, ONVIF_MEDIA2_OPERATIONS)
ONVIF_BINDING_CLASS(DeviceIOBinding, ONVIF_DEVICE_IO_OPERATIONS)
ONVIF_BINDING_CLASS(ImagingBinding, ONVIF_IMAGING_OPERATIONS)
ONVIF_BINDING_CLASS(PTZBinding, ONVIF_PTZ_OPERATIONS)
ONVIF_BINDING_CLASS(SearchBinding, ONVIF_SEARCH_OPERATIONS)
ONVIF_BINDING_CLASS(AnalyticsEngineBinding, ONVIF_ANALYTICS_ENGINE_OPERATIONS)
// WS-Addressing on: each operation's action also goes into the wsa:Action header; extraHeaderElements carry a
// subscription's reference parameters.
ONVIF_BINDING_CLASS(EventBinding, ONVIF_EVENT_OPERATIONS)
ONVIF_BINDING_CLASS(PullPointSubscriptionBinding, ONVIF_PULL_POINT_SUBSCRIPTION_OPERATIONS)
ONVIF_BINDING_CLASS(SubscriptionManagerBinding, ONVIF_SUBSCRIPTION_MANAGER_OPERATIONS)
ONVIF_BINDING_CLASS(ReplayBinding, ONVIF_REPLAY_OPERATIONS)

#undef ONVIF_BINDING_CLASS
#undef ONVIF_BINDING_DECLARE
