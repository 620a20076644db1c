// A generated-client context for the fake device's tests, with the digest plug-in and bounded waits.
#pragma once

#include "httpda.h"
#include "onvif/soap/DigestHeaders.h"
#include "soapH.h"

#include <string>

namespace OnvifFakeTest {

struct Client {
    soap* ctx = soap_new1(SOAP_XML_CANONICAL);
    Client() {
        soap_register_plugin(ctx, http_da);
        serialiseDigestHeaders(ctx);
        ctx->recv_timeout = ctx->send_timeout = ctx->connect_timeout = 10;
    }
    ~Client() {
        soap_destroy(ctx);
        soap_end(ctx);
        soap_free(ctx);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
};

// The second-level subcode of the last fault (ter:InvalidArgVal's reason, e.g. ter:NoProfile); empty when none.
inline std::string innerSubcode(soap* s) {
    const SOAP_ENV__Code* code = s->fault ? s->fault->SOAP_ENV__Code : nullptr;
    code = code ? code->SOAP_ENV__Subcode : nullptr;
    code = code ? code->SOAP_ENV__Subcode : nullptr;
    return code && code->SOAP_ENV__Value ? code->SOAP_ENV__Value : "";
}

} // namespace OnvifFakeTest
