// Sends one local file to an HTTP or HTTPS server as the body of one request,
// asynchronously on the caller's I/O context, and reports one error code.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/function.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

#include "HttpMessages.h"
#include "LanbaseExport.h"
#include "LoggerHelper.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace asio {
struct ConnectionInfo;
} // namespace asio

namespace http {

// What the preparator fills: the request and the optional multipart envelope
// around the file. The file is open at its start when the preparator runs.
struct LANBASE_API SendFile {
    HttpRequest request;
    std::ifstream file;
    // Only used for the Content-Length of an enveloped body.
    std::uint64_t fileSize = 0;
    // Opening and closing text around the file.
    boost::optional<std::pair<std::string, std::string>> envelope;
    // Fields of the file's part, written after the opening text.
    boost::optional<HttpHeaders> partHeaders;
};

class LANBASE_API FileUploader : public LoggerOwner, public boost::enable_shared_from_this<FileUploader> {
public:
    typedef boost::function<void(const boost::system::error_code&)> CompletionHandler;
    typedef boost::function<void(SendFile*, const boost::filesystem::path&, boost::system::error_code&)> Preparator;

    // Repetitions of the request after a 401 that installed another authorizer.
    static constexpr int MAX_AUTHORIZATION_RETRIES = 3;

    // The completion handler runs on io once the uploader is gone, with the
    // code of the last upload (0 when none ran).
    FileUploader(boost::asio::io_context& io, boost::shared_ptr<asio::ConnectionInfo> connection,
                 const boost::filesystem::path& file, CompletionHandler completion, ILogger* logger);
    ~FileUploader() override;

    // Before start.
    void setPreparator(Preparator preparator);
    // The limit of each step: connecting, the TLS handshake, each write and
    // each read; DEFAULT_CONNECT_TIMEOUT unless changed. A step that does not
    // end in time ends the upload with the timed-out error.
    void setStepTimeout(const boost::posix_time::time_duration& limit);
    // Posts the upload to the I/O context; the uploader must be owned by a
    // boost::shared_ptr (boost::bad_weak_ptr otherwise).
    void start();
    // Ends the running upload with boost::asio::error::operation_aborted; the
    // connections are closed on the I/O context's thread.
    void cancel();

    class Operation;

private:
    void sendFile();
    void uploadFinish(const boost::system::error_code& code);
    void terminate(const boost::system::error_code& code);

    boost::asio::io_context& io_;
    boost::shared_ptr<asio::ConnectionInfo> connection_;
    boost::filesystem::path file_;
    CompletionHandler completion_;
    Preparator preparator_;
    boost::system::error_code code_;
    boost::shared_ptr<Operation> operation_;
    boost::posix_time::time_duration stepTimeout_;
    bool cancelled_ = false;
};

} // namespace http
} // namespace QRN8
