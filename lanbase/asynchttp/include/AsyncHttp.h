// The asynchronous HTTP(S) client: one request to a device per call, run on the
// caller's I/O context, ending in exactly one call of the caller's handler
// (event streams call it once more per event). The steps, contexts and the
// engine that these functions instantiate are in AsyncHttpSteps.h and
// AsyncComplexOperation.h, for modules that build operations of their own.
//
// Threads: the steps of one operation must not run concurrently, so the I/O
// context of an operation must be run by one thread (or the caller serialises
// its handlers); several operations may share that context.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

#include "ConnectionInfo.h"
#include "HttpMessages.h"
#include "LanbaseExport.h"
#include "TlsClient.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {

struct ILogger;

namespace http {

// Result code, body bytes and response head of one request.
typedef boost::function<void(const boost::system::error_code&, const std::vector<char>&, const HttpResponse&)>
    AsyncRequestHandler;

// The handle of one request. It never keeps the request alive.
class LANBASE_API ICancellation {
public:
    // Closes the request's connection on its I/O context (posted, never run on
    // the caller's thread); a running request then ends with the interrupted
    // step's error. Any number of calls, also after the end.
    virtual void cancel() = 0;
    virtual ~ICancellation();
};

template <class Steps, class Context, class CodesMap> class AsyncComplexOperation;
struct AsyncRequestSteps;
struct AsyncRequestCodesMap;
struct SseSteps;
struct SseCodesMap;

namespace detail {
struct AsyncGetExContext;
struct AsyncPostExContext;
struct AsyncSseExContext;
} // namespace detail

typedef AsyncComplexOperation<AsyncRequestSteps, detail::AsyncGetExContext, AsyncRequestCodesMap> AsyncGetExOperation;
typedef AsyncComplexOperation<AsyncRequestSteps, detail::AsyncPostExContext, AsyncRequestCodesMap> AsyncPostExOperation;
typedef AsyncComplexOperation<SseSteps, detail::AsyncSseExContext, SseCodesMap> AsyncSseExOperation;

typedef boost::shared_ptr<ICancellation> CancellationPtr;
typedef boost::shared_ptr<asio::ConnectionInfo> ConnectionInfoPtr;

// `operation` may be null; when it holds a completed operation, that operation
// (its connection, TLS session and handler) runs the new request; when it holds
// none, the new operation is stored into it. `timeout` > 0 limits every step to
// that many seconds instead of 10.
LANBASE_API CancellationPtr asyncGetEx(ConnectionInfoPtr connectionInfo, const std::string& url,
                                       boost::asio::io_context& ioContext, int timeout,
                                       const AsyncRequestHandler& handler,
                                       boost::shared_ptr<AsyncGetExOperation>* operation);
LANBASE_API CancellationPtr asyncGetEx(ConnectionInfoPtr connectionInfo, const std::string& url,
                                       boost::asio::io_context& ioContext, const AsyncRequestHandler& handler,
                                       const HttpHeaders& headers, boost::shared_ptr<AsyncGetExOperation>* operation);
LANBASE_API CancellationPtr asyncGetEx(ConnectionInfoPtr connectionInfo, const std::string& url,
                                       boost::asio::io_context& ioContext, const AsyncRequestHandler& handler,
                                       boost::shared_ptr<AsyncGetExOperation>* operation);
LANBASE_API CancellationPtr asyncGetEx(ConnectionInfoPtr connectionInfo, const HttpRequest& request,
                                       boost::asio::io_context& ioContext, int timeout,
                                       const AsyncRequestHandler& handler,
                                       boost::shared_ptr<AsyncGetExOperation>* operation, ILogger* logger);
LANBASE_API CancellationPtr asyncGetEx(ConnectionInfoPtr connectionInfo, const HttpRequest& request,
                                       boost::asio::io_context& ioContext, const AsyncRequestHandler& handler,
                                       boost::shared_ptr<AsyncGetExOperation>* operation);

// The same with checks of their own for the certificate of every TLS connection of the request, in place of
// the process-wide settings (TlsChecks is in TlsChecks.h).
struct TlsChecks;
LANBASE_API CancellationPtr asyncGetEx(ConnectionInfoPtr connectionInfo, const std::string& url,
                                       boost::asio::io_context& ioContext, const AsyncRequestHandler& handler,
                                       const TlsChecks& checks);
LANBASE_API CancellationPtr asyncPostEx(ConnectionInfoPtr connectionInfo, const std::string& url,
                                        const std::string& body, boost::asio::io_context& ioContext,
                                        const AsyncRequestHandler& handler, const HttpHeaders& headers,
                                        const TlsChecks& checks);

LANBASE_API CancellationPtr asyncPostEx(ConnectionInfoPtr connectionInfo, const std::string& url,
                                        const std::string& body, boost::asio::io_context& ioContext, int timeout,
                                        const AsyncRequestHandler& handler, const HttpHeaders& headers,
                                        boost::shared_ptr<AsyncPostExOperation>* operation, ILogger* logger);
LANBASE_API CancellationPtr asyncPostEx(ConnectionInfoPtr connectionInfo, const std::string& url,
                                        const std::string& body, boost::asio::io_context& ioContext,
                                        const AsyncRequestHandler& handler, const HttpHeaders& headers,
                                        boost::shared_ptr<AsyncPostExOperation>* operation);
LANBASE_API CancellationPtr asyncPostEx(ConnectionInfoPtr connectionInfo, const HttpRequest& request,
                                        const std::string& body, boost::asio::io_context& ioContext, int timeout,
                                        const AsyncRequestHandler& handler,
                                        boost::shared_ptr<AsyncPostExOperation>* operation, ILogger* logger);

LANBASE_API CancellationPtr asyncPutEx(ConnectionInfoPtr connectionInfo, const std::string& url,
                                       const std::string& body, boost::asio::io_context& ioContext, int timeout,
                                       const AsyncRequestHandler& handler,
                                       boost::shared_ptr<AsyncPostExOperation>* operation, ILogger* logger);
LANBASE_API CancellationPtr asyncPutEx(ConnectionInfoPtr connectionInfo, const std::string& url,
                                       const std::string& body, boost::asio::io_context& ioContext,
                                       const AsyncRequestHandler& handler, ILogger* logger, const HttpHeaders& headers,
                                       boost::shared_ptr<AsyncPostExOperation>* operation);
LANBASE_API CancellationPtr asyncPutEx(ConnectionInfoPtr connectionInfo, const std::string& url,
                                       const std::string& body, boost::asio::io_context& ioContext,
                                       const AsyncRequestHandler& handler, ILogger* logger,
                                       boost::shared_ptr<AsyncPostExOperation>* operation);
LANBASE_API CancellationPtr asyncPutEx(ConnectionInfoPtr connectionInfo, const std::string& url,
                                       const std::string& body, boost::asio::io_context& ioContext,
                                       const AsyncRequestHandler& handler,
                                       boost::shared_ptr<AsyncPostExOperation>* operation);

LANBASE_API CancellationPtr asyncDeleteEx(ConnectionInfoPtr connectionInfo, const std::string& url,
                                          boost::asio::io_context& ioContext, const AsyncRequestHandler& handler,
                                          const HttpHeaders& headers,
                                          boost::shared_ptr<AsyncGetExOperation>* operation);
LANBASE_API CancellationPtr asyncDeleteEx(ConnectionInfoPtr connectionInfo, const std::string& url,
                                          boost::asio::io_context& ioContext, const AsyncRequestHandler& handler,
                                          boost::shared_ptr<AsyncGetExOperation>* operation);

// Event streams: the handler gets every event block (success, its bytes, an
// empty response) as it arrives, then the final result once. `timeout` > 0
// limits the wait for each event; otherwise every wait is limited to 10 s.
LANBASE_API CancellationPtr asyncSseEx(ConnectionInfoPtr connectionInfo, const std::string& url,
                                       boost::asio::io_context& ioContext, int timeout,
                                       const AsyncRequestHandler& handler,
                                       boost::shared_ptr<AsyncSseExOperation>* operation, ILogger* logger);
LANBASE_API CancellationPtr asyncSseEx(ConnectionInfoPtr connectionInfo, const HttpRequest& request,
                                       boost::asio::io_context& ioContext, int timeout,
                                       const AsyncRequestHandler& handler,
                                       boost::shared_ptr<AsyncSseExOperation>* operation, ILogger* logger);

// A blocking GET on a private I/O context: 0 with the body in `output`, the
// request's error, framework 1 for an empty body, or the translated status.
// `quiet` lowers its failure lines from ERROR to INFO.
LANBASE_API boost::system::error_code syncHttpGet(const boost::shared_ptr<asio::ConnectionInfo>& connectionInfo,
                                                  const std::string& url, ILogger* logger, std::string& output,
                                                  const HttpHeaders& headers, bool quiet);

// How TLS connections check the device's certificate (the rule of TlsClient.h).
enum class TlsVerification {
    // A certificate that verifies against the system's store and names the
    // host passes; else the first one the endpoint presents is pinned for the
    // process (one WARNING) and every later connection must present it.
    Pin,
    // Only the system's trust store, and the server name (or address) must match.
    SystemTrust,
    // Only a certificate that chains to one in the PEM file `pinnedCertificateFile`.
    PinnedCertificate,
};

struct LANBASE_API AsyncHttpSettings {
    TlsVerification verification = TlsVerification::Pin;
    std::string pinnedCertificateFile;
    // Where the first-use and refusal lines go when the request has no logger.
    ILogger* warningLogger = nullptr;
    // Largest body, chunk or event a device may send; larger ones end the
    // request with the message-size error (chunk sizes: invalid argument).
    std::size_t maxBodySize = 64 * 1024 * 1024;
};

// The trust options of a TLS connection under these settings.
LANBASE_API tls::TrustOptions trustOptionsOf(const AsyncHttpSettings& settings);

// Process-wide; taken by every request when it starts.
LANBASE_API void setAsyncHttpSettings(const AsyncHttpSettings& settings);
LANBASE_API AsyncHttpSettings getAsyncHttpSettings();

} // namespace http
} // namespace QRN8
