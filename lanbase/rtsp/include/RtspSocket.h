// The control connection of an RTSP session behind one interface: plain TCP
// or TLS 1.2 with the library's client certificate and a verified server.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/function.hpp>
#include <boost/range/iterator_range.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

#include "LanbaseExport.h"
#include "TlsClient.h"

namespace QRN8 {
struct ILogger;
namespace Utility {

// A write buffer that owns its bytes; copies share them until the last goes.
class LANBASE_API SharedConstBuffer {
public:
    typedef boost::asio::const_buffer value_type;
    typedef const boost::asio::const_buffer* const_iterator;

    SharedConstBuffer() = default;
    explicit SharedConstBuffer(std::vector<char>&& bytes);
    // The same bytes from offset on (a write that went out in part).
    SharedConstBuffer(const SharedConstBuffer& whole, std::size_t offset);

    const_iterator begin() const { return &buffer_; }
    const_iterator end() const { return &buffer_ + 1; }
    std::size_t size() const { return buffer_.size(); }
    const char* data() const { return static_cast<const char*>(buffer_.data()); }

private:
    boost::shared_ptr<std::vector<char>> bytes_;
    boost::asio::const_buffer buffer_;
};

// Where the server certificates of TLS connections are checked against: by default the trust rule of TlsClient.h
// (verified, else pinned on first use); a named file or folder is the only trust.
struct LANBASE_API TlsTrust {
    enum Kind { SystemDefault = 0, CaFile = 1, CaFolder = 2, PinnedCertificate = 3 };
    Kind kind = SystemDefault;
    std::string path; // the file or folder of the chosen kind
    // Under SystemDefault, the rule's options for a connection to a host (a device's mode, trust file, fingerprint
    // and pin, shared with its other connections); empty: the defaults, one pin per endpoint.
    std::function<tls::TrustOptions(const std::string& host)> rule;
};

// Checks of one TLS connection to expectedHost:port (a DNS name, also sent as
// SNI, or an IP address) by the trust rule, under the given trust. Both RTSP
// over TLS and the HTTPS tunnel use them; logger outlives the connection.
LANBASE_API boost::system::error_code applyTlsTrust(boost::asio::ssl::context& context, SSL* connection,
                                                    const TlsTrust& trust, const std::string& expectedHost,
                                                    unsigned short port, ILogger* logger);

// The end of an RTSP or HTTP header block: an empty line after LF or CR LF.
// With a limit, a block that has not ended after that many bytes completes
// the read there, so the reader sees a head that does not end.
struct LANBASE_API HeaderBlockEnd {
    std::size_t limit = 0;
    typedef boost::asio::buffers_iterator<boost::asio::streambuf::const_buffers_type> iterator;
    std::pair<iterator, bool> operator()(iterator begin, iterator end) const;
};

} // namespace Utility
} // namespace QRN8

namespace boost {
namespace asio {
template <> struct is_match_condition<QRN8::Utility::HeaderBlockEnd> : public boost::true_type {};
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace Utility {

class LANBASE_API ISocket {
public:
    typedef boost::function<void(const boost::system::error_code&)> ConnectHandler;
    typedef boost::function<void(const boost::system::error_code&, std::size_t)> IoHandler;

    virtual ~ISocket();
    virtual void open(const boost::asio::ip::tcp& protocol) = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    virtual boost::system::error_code set_option(const boost::any& option) = 0;
    virtual void async_connect(const boost::asio::ip::tcp::endpoint& endpoint, ConnectHandler handler) = 0;
    virtual void async_read_some(boost::asio::mutable_buffer buffer, IoHandler handler) = 0;
    virtual void async_write_some(const SharedConstBuffer& buffer, IoHandler handler) = 0;
    virtual void async_read(boost::asio::streambuf& buffer, std::size_t atLeast, IoHandler handler) = 0;
    virtual void async_read_until(boost::asio::streambuf& buffer, HeaderBlockEnd condition, IoHandler handler) = 0;
    virtual boost::asio::ip::address_v4 local_address() const = 0;
    virtual boost::asio::ip::tcp::endpoint remote_endpoint() const = 0;
    virtual boost::asio::io_context& get_io_context() = 0;
};

class LANBASE_API TcpSocketWrapper : public ISocket {
public:
    explicit TcpSocketWrapper(boost::asio::io_context& context);
    ~TcpSocketWrapper() override;

    void open(const boost::asio::ip::tcp& protocol) override;
    void close() override;
    bool is_open() const override;
    boost::system::error_code set_option(const boost::any& option) override;
    void async_connect(const boost::asio::ip::tcp::endpoint& endpoint, ConnectHandler handler) override;
    void async_read_some(boost::asio::mutable_buffer buffer, IoHandler handler) override;
    void async_write_some(const SharedConstBuffer& buffer, IoHandler handler) override;
    void async_read(boost::asio::streambuf& buffer, std::size_t atLeast, IoHandler handler) override;
    void async_read_until(boost::asio::streambuf& buffer, HeaderBlockEnd condition, IoHandler handler) override;
    boost::asio::ip::address_v4 local_address() const override;
    boost::asio::ip::tcp::endpoint remote_endpoint() const override;
    boost::asio::io_context& get_io_context() override;

    boost::asio::ip::tcp::socket& socket() { return socket_; }

private:
    boost::asio::io_context& context_;
    boost::asio::ip::tcp::socket socket_;
};

// TLS 1.2 only. Every connect loads "Lanbase.crt" from the library's folder
// as the client certificate; the server's chain must lead to the trust store
// and its certificate must name the expected host (a DNS name, sent as SNI,
// or an IP address).
class LANBASE_API SslSocketWrapper : public ISocket {
public:
    SslSocketWrapper(boost::asio::io_context& context, const TlsTrust& trust, const std::string& expectedHost,
                     ILogger* logger);
    ~SslSocketWrapper() override;

    void open(const boost::asio::ip::tcp& protocol) override;
    void close() override;
    bool is_open() const override;
    boost::system::error_code set_option(const boost::any& option) override;
    void async_connect(const boost::asio::ip::tcp::endpoint& endpoint, ConnectHandler handler) override;
    void async_read_some(boost::asio::mutable_buffer buffer, IoHandler handler) override;
    void async_write_some(const SharedConstBuffer& buffer, IoHandler handler) override;
    void async_read(boost::asio::streambuf& buffer, std::size_t atLeast, IoHandler handler) override;
    void async_read_until(boost::asio::streambuf& buffer, HeaderBlockEnd condition, IoHandler handler) override;
    boost::asio::ip::address_v4 local_address() const override;
    boost::asio::ip::tcp::endpoint remote_endpoint() const override;
    boost::asio::io_context& get_io_context() override;

    typedef boost::asio::ssl::stream<boost::asio::ip::tcp::socket> Stream;
    Stream& stream() { return *stream_; }

    // The certificate file every TLS connect loads.
    static std::string clientCertificatePath();

private:
    boost::system::error_code prepare(unsigned short port);

    boost::asio::io_context& context_;
    std::shared_ptr<boost::asio::ssl::context> ssl_;
    std::shared_ptr<Stream> stream_;
    TlsTrust trust_;
    std::string expectedHost_;
    ILogger* logger_;
};

} // namespace Utility
} // namespace QRN8
