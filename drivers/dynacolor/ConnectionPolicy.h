// The connection check of a Dynacolor device: one "/cgi-bin/admin/param.cgi?
// action=list" request per attempt, whose answer also gives the port of the
// device's RTSP service. The framework base owns the device thread, the
// reports and the reconnection; tryConnect, the completion and cancel run on
// the device thread, getRtspConnectionInfo on any.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "AsyncConnectionPolicyBase.h"
#include "AsyncHttp.h"

namespace Dynacolor {

extern const char* const CONNECTION_CHECK_PATH; // "/cgi-bin/admin/param.cgi?action=list"
constexpr unsigned short DEFAULT_RTSP_PORT = 554;

class ConnectionPolicy : public QRN8::Utility::AsyncConnectionPolicyBase {
public:
    ConnectionPolicy(QRN8::GDRV::IDeviceHandler* handler, QRN8::ILogger* logger);
    ~ConnectionPolicy() override;

    // The device address and credentials with the RTSP port; null before the first attempt. Each attempt, and
    // its answer, publish a new record: a copy a reader holds never changes.
    boost::shared_ptr<QRN8::asio::ConnectionInfo> getRtspConnectionInfo() const;

protected:
    void tryConnect(const std::string& connectionString) override;
    // Cancels the attempt's request, so the device context runs out of work at once.
    void cancel() override;

private:
    void handleUpdateRtspPort(const boost::system::error_code& error, const std::vector<char>& body,
                              const QRN8::http::HttpResponse& response);

    mutable boost::recursive_mutex rtspLock_;
    boost::shared_ptr<QRN8::asio::ConnectionInfo> rtspConnection_;
    QRN8::http::CancellationPtr request_;
};

} // namespace Dynacolor
