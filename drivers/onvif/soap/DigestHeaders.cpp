#include "onvif/soap/DigestHeaders.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "stdsoap2.h"

namespace {

using PostHeader = int (*)(::soap*, const char*, const char*);
std::mutex nonceLock;
std::atomic<PostHeader> digestPostHeader{nullptr};

bool makesNonce(const char* key) {
    if (key == nullptr)
        return false;
    for (const char* name : {"Authorization", "Proxy-Authorization", "WWW-Authenticate", "Proxy-Authenticate"})
        if (std::strcmp(key, name) == 0)
            return true;
    return false;
}

int serialisedPostHeader(::soap* context, const char* key, const char* value) {
    if (makesNonce(key)) {
        std::lock_guard<std::mutex> guard(nonceLock);
        return digestPostHeader.load()(context, key, value);
    }
    return digestPostHeader.load()(context, key, value);
}

} // namespace

void serialiseDigestHeaders(::soap* context) {
    // Every context gets the same function from the plug-in.
    digestPostHeader = context->fposthdr;
    context->fposthdr = serialisedPostHeader;
}
