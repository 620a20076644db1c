// The client of the camera's analytics configuration document ("/cgi-bin/aiapp?config" over HTTPS, port 443):
// read-modify-write cycles in which every request that arrives before the write joins one GET and one POST.
//
// A cycle: the connection information is taken afresh (port 443, TLS), one GET, the read completions in arrival
// order on the one held document, then one POST of it, then the write completions. A request that arrives while
// the POST is in flight waits for the next cycle, which starts with a fresh GET once the POST completed. Only
// one GET or POST is in flight. Nothing is written after a failed read, when the document is not a JSON
// object or when no read completion asks for the write: the write completions then get the read's error, or
// framework 1.
//
// Threading: requestConfig from any thread; the requests and every completion run on the I/O context (the
// device thread), never under the adapter's lock, so a completion may make a new request.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/system/error_code.hpp>
#include <json/value.h>

#include "AsyncHttp.h"
#include "ConnectionInfo.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace Norvane {

extern const char* const CONFIG_PATH;

class VideoAnalyticSettingsAdapter : public std::enable_shared_from_this<VideoAnalyticSettingsAdapter> {
public:
    // (code, document): 0 when the document was read; the completion may change the document in place and
    // answers whether it is to be written.
    using ReadCompletion = std::function<bool(int, Json::Value&)>;
    // The POST as the HTTP client reports it, and the text that was sent.
    using WriteCompletion = std::function<void(const boost::system::error_code&, const std::vector<char>&,
                                               const QRN8::http::HttpResponse&, const std::string&)>;
    using ConnectionSource = std::function<QRN8::asio::ConnectionInfoPtr()>;
    using Get = std::function<void(const QRN8::asio::ConnectionInfoPtr&, const std::string& path,
                                   const QRN8::http::AsyncRequestHandler&)>;
    using Post = std::function<void(const QRN8::asio::ConnectionInfoPtr&, const std::string& path,
                                    const std::string& body, const QRN8::http::AsyncRequestHandler&)>;

    // get and post default to asyncGetEx and asyncPostEx on io without checks of their own.
    VideoAnalyticSettingsAdapter(ConnectionSource connection, boost::asio::io_context& io, Get get = Get(),
                                 Post post = Post());
    ~VideoAnalyticSettingsAdapter();

    void requestConfig(ReadCompletion read, WriteCompletion write);

private:
    struct Request {
        ReadCompletion read;
        WriteCompletion write;
    };

    void startCycle();
    void handleReadResult(const boost::system::error_code& error, const std::vector<char>& body,
                          const QRN8::http::HttpResponse& response);
    void serveReaders(int code, const boost::system::error_code& readError);
    void writeConfig();
    void handleWriteResult(const boost::system::error_code& error, const std::vector<char>& body,
                           const QRN8::http::HttpResponse& response, const std::string& sent);
    // Ends the cycle with every write completion getting the result; the next cycle starts when requests wait.
    void finishCycle(const boost::system::error_code& error, const std::vector<char>& body,
                     const QRN8::http::HttpResponse& response, const std::string& sent);

    ConnectionSource connectionSource_;
    boost::asio::io_context& io_;
    Get get_;
    Post post_;

    std::mutex lock_;
    bool busy_ = false;           // a cycle runs or is about to start
    bool writing_ = false;        // from the last read completion until the write completions have run
    std::deque<Request> cycle_;   // the requests of the running cycle
    std::size_t served_ = 0;      // how many of them had their read completion
    std::deque<Request> waiting_; // arrived during the write: the next cycle
    QRN8::asio::ConnectionInfoPtr connection_;
    Json::Value document_;
};

} // namespace Norvane
