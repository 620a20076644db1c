#include "Autodetect.h"

#include <cerrno>
#include <map>

namespace QRN8 {
namespace Utility {

namespace {

// Network errors by value, as the probes meet them.
const std::map<int, long>& autodetectExceptionMap() {
    static const std::map<int, long> map = {
        {EACCES, ERR_ACCESS_DENIED},          {ECONNREFUSED, ERR_HOST_UNREACHABLE}, {ECONNRESET, ERR_CONNECTION_RESET},
        {EHOSTUNREACH, ERR_HOST_UNREACHABLE}, {ETIMEDOUT, ERR_HOST_UNREACHABLE},    {ENETDOWN, ERR_NETWORK_DOWN},
    };
    return map;
}

long autodetectCode(const boost::system::error_code& error) {
    const auto& map = autodetectExceptionMap();
    auto found = map.find(error.value());
    return found == map.end() ? AUTODETECT_NETWORK_ERROR : found->second;
}

} // namespace

ProbeCalls::Call::Call(ProbeCalls& calls, std::function<void()> cancel) : calls_(calls) {
    std::lock_guard<std::mutex> lock(calls_.lock_);
    if (calls_.cut_)
        throw boost::thread_interrupted();
    calls_.cancel_ = std::move(cancel);
}

void ProbeCalls::Call::endIfCut() const {
    if (calls_.isCut())
        throw boost::thread_interrupted();
}

ProbeCalls::Call::~Call() {
    std::lock_guard<std::mutex> lock(calls_.lock_);
    calls_.cancel_ = nullptr;
}

void ProbeCalls::cut() {
    std::lock_guard<std::mutex> lock(lock_);
    cut_ = true;
    if (cancel_)
        cancel_();
}

void ProbeCalls::reset() {
    std::lock_guard<std::mutex> lock(lock_);
    cut_ = false;
}

bool ProbeCalls::isCut() const {
    std::lock_guard<std::mutex> lock(lock_);
    return cut_;
}

AutodetectException::AutodetectException(long code, const std::string& message)
    : std::runtime_error(message), code_(code) {}

AutodetectException::AutodetectException(const boost::system::error_code& error)
    : std::runtime_error(error.message()), code_(autodetectCode(error)) {}

Autodetect::Autodetect(GDRV::IAutodetectHandler* handler, const GDRV::DriverInfo& driverInfo, ILogger* logger)
    : CommonAutodetect(handler, driverInfo, logger) {}

Autodetect::~Autodetect() {
    Stop();
}

GenericAutodetect::GenericAutodetect(GDRV::IAutodetectHandler* handler, const GDRV::DriverInfo& driverInfo,
                                     ILogger* logger)
    : CommonAutodetect(handler, driverInfo, logger) {}

GenericAutodetect::~GenericAutodetect() {
    Stop();
}

} // namespace Utility
} // namespace QRN8
