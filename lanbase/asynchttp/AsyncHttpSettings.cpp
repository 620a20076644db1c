#include <mutex>

#include "AsyncHttp.h"

namespace QRN8 {
namespace http {

namespace {

std::mutex& settingsLock() {
    static std::mutex lock;
    return lock;
}

AsyncHttpSettings& settingsStore() {
    static AsyncHttpSettings settings;
    return settings;
}

} // namespace

void setAsyncHttpSettings(const AsyncHttpSettings& settings) {
    std::lock_guard<std::mutex> guard(settingsLock());
    settingsStore() = settings;
}

tls::TrustOptions trustOptionsOf(const AsyncHttpSettings& settings) {
    tls::TrustOptions options;
    if (settings.verification != TlsVerification::Pin)
        options.mode = tls::TrustMode::Verify;
    if (settings.verification == TlsVerification::PinnedCertificate)
        options.trustFile = settings.pinnedCertificateFile;
    return options;
}

AsyncHttpSettings getAsyncHttpSettings() {
    std::lock_guard<std::mutex> guard(settingsLock());
    return settingsStore();
}

} // namespace http
} // namespace QRN8
