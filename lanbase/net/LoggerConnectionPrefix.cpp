#include "ConnectionString.h"
#include "LoggerHelper.h"

namespace QRN8 {

void LoggerOwner::setConnectionPrefix(const std::string& connectionString) {
    setLogPrefix(asio::addressStringToDisplay(connectionString));
}

} // namespace QRN8
