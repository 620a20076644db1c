#include "NetTuning.h"

#include <atomic>

namespace QRN8 {
namespace asio {
namespace tuning {

namespace {
std::atomic<long long> reconnectMs{10000};
std::atomic<std::size_t> connectionBufferLimit{16u << 20};
std::atomic<std::size_t> sessionBufferLimit{16u << 20};
std::atomic<long long> acceptFirstMs{50};
std::atomic<long long> acceptLastMs{2000};
} // namespace

std::chrono::milliseconds tcpReconnectDelay() {
    return std::chrono::milliseconds(reconnectMs.load());
}
void setTcpReconnectDelay(std::chrono::milliseconds delay) {
    reconnectMs = delay.count();
}

std::size_t tcpConnectionBufferLimit() {
    return connectionBufferLimit.load();
}
void setTcpConnectionBufferLimit(std::size_t bytes) {
    connectionBufferLimit = bytes;
}

std::size_t serverSessionBufferLimit() {
    return sessionBufferLimit.load();
}
void setServerSessionBufferLimit(std::size_t bytes) {
    sessionBufferLimit = bytes;
}

std::chrono::milliseconds acceptRetryFirstDelay() {
    return std::chrono::milliseconds(acceptFirstMs.load());
}
std::chrono::milliseconds acceptRetryLastDelay() {
    return std::chrono::milliseconds(acceptLastMs.load());
}
void setAcceptRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds last) {
    acceptFirstMs = first.count();
    acceptLastMs = last.count();
}

std::chrono::milliseconds acceptRetryDelay(unsigned int failures) {
    long long delay = acceptFirstMs.load();
    const long long last = acceptLastMs.load();
    for (unsigned int i = 1; i < failures && delay < last; ++i)
        delay *= 2;
    return std::chrono::milliseconds(delay < last ? delay : last);
}

} // namespace tuning
} // namespace asio
} // namespace QRN8
