// The asynchronous passive-mode FTP client: list the names in a folder (NLST)
// and download a file (RETR) on one logged-in session, and cancel. Every call
// only posts work to the I/O context; results reach the handlers there.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

#include "ConnectionInfo.h"
#include "ILogger.h"
#include "LanbaseExport.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace Utility {

namespace detail {
class FtpSessionStates;
} // namespace detail

// Owned by a boost::shared_ptr before listNames, retrieve or cancel is called.
class LANBASE_API FtpClient : public boost::enable_shared_from_this<FtpClient> {
public:
    typedef boost::function<void(const boost::system::error_code&)> CompletionHandler;
    // The whole content of a download, valid during the call only.
    typedef boost::function<void(const char*, unsigned int)> DataHandler;
    typedef boost::function<void(const boost::system::error_code&, const std::vector<std::string>&)> NamesHandler;

    // Largest download held in memory; past it the operation fails with message_size.
    static constexpr std::size_t DEFAULT_MAX_TRANSFER_SIZE = 64 * 1024 * 1024;

    FtpClient(boost::shared_ptr<asio::ConnectionInfo> connectionInfo, boost::asio::io_context& ioContext,
              ILogger* logger);
    FtpClient(const FtpClient& other);
    FtpClient(FtpClient&& other);
    ~FtpClient();

    // Names handler: the result and the folder's names (empty on error).
    void listNames(const std::string& path, NamesHandler handler);
    // The data handler runs before the completion handler, and not at all for an empty file.
    void retrieve(const std::string& path, CompletionHandler handler, DataHandler dataHandler);
    // The running operation ends with framework code 12; the next one logs in again.
    void cancel();

    // The time-out of connecting, of each command and of every pause in a
    // transfer (10 s by default); taken by the next session.
    void setTimeout(std::chrono::steady_clock::duration timeout) { timeout_ = timeout; }
    void setMaxTransferSize(std::size_t bytes) { maxTransferSize_ = bytes; }

private:
    void scheduleComplexOperation(const std::string& command, CompletionHandler handler, DataHandler dataHandler);
    void doCancel();

    boost::shared_ptr<asio::ConnectionInfo> connectionInfo_;
    boost::asio::io_context& ioContext_;
    ILogger* logger_;
    boost::shared_ptr<detail::FtpSessionStates> session_;
    std::chrono::steady_clock::duration timeout_;
    std::size_t maxTransferSize_;
};

// A copy of the record with port 21; null for null.
LANBASE_API boost::shared_ptr<asio::ConnectionInfo> setDefaultFtpPort(boost::shared_ptr<asio::ConnectionInfo> info);

} // namespace Utility
} // namespace QRN8
