#include "norvane/VideoAnalyticSettingsAdapter.h"

#include <sstream>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <json/json.h>

#include "ErrorCodes.h"
#include "HttpMessages.h"

namespace Norvane {

const char* const CONFIG_PATH = "/cgi-bin/aiapp?config";

namespace {

const unsigned short CONFIG_PORT = 443;

bool parseDocument(const std::vector<char>& body, Json::Value& document) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(body.data(), body.data() + body.size(), &document, &errors);
    } catch (const std::exception&) {
        // The reader's depth limit throws; on the device thread that would end the thread.
        return false;
    }
}

} // namespace

VideoAnalyticSettingsAdapter::VideoAnalyticSettingsAdapter(ConnectionSource connection, boost::asio::io_context& io,
                                                           Get get, Post post)
    : connectionSource_(std::move(connection)), io_(io), get_(std::move(get)), post_(std::move(post)) {
    if (!get_)
        get_ = [&io](const QRN8::asio::ConnectionInfoPtr& info, const std::string& path,
                     const QRN8::http::AsyncRequestHandler& handler) {
            QRN8::http::asyncGetEx(info, path, io, handler, nullptr);
        };
    if (!post_)
        post_ = [&io](const QRN8::asio::ConnectionInfoPtr& info, const std::string& path, const std::string& body,
                      const QRN8::http::AsyncRequestHandler& handler) {
            QRN8::http::asyncPostEx(info, path, body, io, handler, QRN8::http::HttpHeaders(), nullptr);
        };
}

VideoAnalyticSettingsAdapter::~VideoAnalyticSettingsAdapter() = default;

void VideoAnalyticSettingsAdapter::requestConfig(ReadCompletion read, WriteCompletion write) {
    bool start = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (writing_) {
            waiting_.push_back({std::move(read), std::move(write)});
            return;
        }
        cycle_.push_back({std::move(read), std::move(write)});
        start = !busy_;
        busy_ = true;
    }
    if (start) {
        std::shared_ptr<VideoAnalyticSettingsAdapter> self = shared_from_this();
        boost::asio::post(io_, [self] { self->startCycle(); });
    }
}

void VideoAnalyticSettingsAdapter::startCycle() {
    QRN8::asio::ConnectionInfoPtr connection = connectionSource_ ? connectionSource_() : nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        document_ = Json::Value();
        connection_ = connection;
    }
    if (!connection) {
        serveReaders(static_cast<int>(QRN8::ERR_CONNECTION), QRN8::Utility::makeErrorCode(QRN8::ERR_CONNECTION));
        return;
    }
    // The camera's application listens on 443 over TLS, whatever the device's connection string names.
    connection->endpoint.port(CONFIG_PORT);
    connection->connectionType = QRN8::asio::ConnectionInfo::Tls;
    std::shared_ptr<VideoAnalyticSettingsAdapter> self = shared_from_this();
    get_(connection, CONFIG_PATH,
         [self](const boost::system::error_code& error, const std::vector<char>& body,
                const QRN8::http::HttpResponse& response) { self->handleReadResult(error, body, response); });
}

void VideoAnalyticSettingsAdapter::handleReadResult(const boost::system::error_code& error,
                                                    const std::vector<char>& body,
                                                    const QRN8::http::HttpResponse& response) {
    int code = 0;
    boost::system::error_code readError = error;
    if (error) {
        code = static_cast<int>(QRN8::Utility::translateSystemError(error));
    } else if (!((response.code() >= 200 && response.code() <= 299) || response.code() == 302)) {
        code = static_cast<int>(QRN8::http::translateResponseError(response));
        readError = boost::system::error_code(response.code(), QRN8::http::get_http_category());
    }
    if (code == 0 && !body.empty()) {
        std::lock_guard<std::mutex> guard(lock_);
        document_ = Json::Value();
        if (!parseDocument(body, document_))
            document_ = Json::Value();
    }
    serveReaders(code, readError);
}

void VideoAnalyticSettingsAdapter::serveReaders(int code, const boost::system::error_code& readError) {
    bool wanted = false;
    for (;;) {
        ReadCompletion read;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (served_ == cycle_.size()) {
                writing_ = true;
                break;
            }
            read = cycle_[served_++].read;
        }
        // Completions run in turn on the device thread, each on the one document; none runs under the lock.
        if (read && read(code, document_))
            wanted = true;
    }
    if (readError) {
        finishCycle(readError, std::vector<char>(), QRN8::http::HttpResponse(), std::string());
        return;
    }
    if (!document_.isObject() || !wanted) {
        finishCycle(QRN8::Utility::makeErrorCode(QRN8::ERR_GENERAL), std::vector<char>(), QRN8::http::HttpResponse(),
                    std::string());
        return;
    }
    writeConfig();
}

void VideoAnalyticSettingsAdapter::writeConfig() {
    Json::StreamWriterBuilder writer;
    const std::string sent = Json::writeString(writer, document_);
    std::shared_ptr<VideoAnalyticSettingsAdapter> self = shared_from_this();
    post_(connection_, CONFIG_PATH, sent,
          [self, sent](const boost::system::error_code& error, const std::vector<char>& body,
                       const QRN8::http::HttpResponse& response) {
              self->handleWriteResult(error, body, response, sent);
          });
}

void VideoAnalyticSettingsAdapter::handleWriteResult(const boost::system::error_code& error,
                                                     const std::vector<char>& body,
                                                     const QRN8::http::HttpResponse& response,
                                                     const std::string& sent) {
    finishCycle(error, body, response, sent);
}

void VideoAnalyticSettingsAdapter::finishCycle(const boost::system::error_code& error, const std::vector<char>& body,
                                               const QRN8::http::HttpResponse& response, const std::string& sent) {
    std::deque<Request> done;
    {
        std::lock_guard<std::mutex> guard(lock_);
        done.swap(cycle_);
        served_ = 0;
        document_ = Json::Value();
    }
    for (const Request& request : done)
        if (request.write)
            request.write(error, body, response, sent);
    bool next = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        cycle_.swap(waiting_);
        writing_ = false;
        next = !cycle_.empty();
        busy_ = next;
    }
    if (next) {
        std::shared_ptr<VideoAnalyticSettingsAdapter> self = shared_from_this();
        boost::asio::post(io_, [self] { self->startCycle(); });
    }
}

} // namespace Norvane
