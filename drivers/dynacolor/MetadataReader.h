// The motion metadata stream of a Dynacolor camera: TCP port 5656, nothing
// written, hexadecimal motion levels separated by "$". The parser turns each
// level into the "motion" state of the detector's event factory (a level
// above 100 announces the threshold instead); the reader connects, feeds the
// parser with every chunk that arrives and reports the end of the stream once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/range/iterator_range.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {
struct ILogger;
namespace asio {
struct ConnectionInfo;
} // namespace asio
namespace Utility {
namespace Detector {
class EventFactory;
} // namespace Detector
} // namespace Utility
} // namespace QRN8

namespace Dynacolor {

constexpr unsigned short METADATA_PORT = 5656;

// Cameras frame their values differently: some close each value with "$" (and a run of digits at the end of a
// read is then a value split over two reads), some only write "$" before each value (and the digits at the end of
// a read are a whole value). The parser learns which from the stream: a "$" that ends a read after digits, or two
// "$" after a value, show closing; a read that starts with "$" while digits are held shows the held value was whole.
class MetadataParser {
public:
    typedef boost::iterator_range<const char*> Range;
    // A run of digits that ends a read waits for the next one up to this length.
    static constexpr std::size_t MAX_HELD_DIGITS = 16;

    // The whole input is consumed; a run of digits at its end that may go on in the next read is held. An empty
    // input is returned unchanged.
    Range process(Range input);
    // The stream ended by a silence or by the camera: the held digits are its last value.
    void endOfStream();
    // The stream was cut (a socket error, a close of ours): the held digits may be part of a value only.
    void discardHeld() { held_.clear(); }
    const std::string& held() const { return held_; }

    void setEventFactory(boost::shared_ptr<QRN8::Utility::Detector::EventFactory> factory) {
        eventFactory_ = std::move(factory);
    }
    void setLogger(QRN8::ILogger* logger) { logger_ = logger; }
    QRN8::ILogger* logger() const { return logger_; }
    std::int32_t threshold() const { return threshold_; }
    // Bytes offered so far, over the parser's whole life.
    std::uint64_t bytesSeen() const { return bytesSeen_; }

private:
    enum class Framing { Unknown, Closing, Opening };

    void handle(std::int32_t value);

    boost::shared_ptr<QRN8::Utility::Detector::EventFactory> eventFactory_;
    std::int32_t threshold_ = 0;
    QRN8::ILogger* logger_ = nullptr;
    std::uint64_t bytesSeen_ = 0;
    // The camera's framing outlives its connections; closing, once seen, is kept.
    Framing framing_ = Framing::Unknown;
    std::string held_;
};

// One connection at a time, on the owner's I/O context and only from its thread.
class MetadataReader {
public:
    typedef std::function<void(const boost::system::error_code&)> Completion;

    MetadataReader(boost::asio::io_context& io, QRN8::ILogger* logger);
    ~MetadataReader();
    MetadataReader(const MetadataReader&) = delete;
    MetadataReader& operator=(const MetadataReader&) = delete;

    // Connects to port 5656 of the device and reads until the stream ends; the completion then gets its code
    // once (10060 after a step with no byte for the step time-out).
    void open(const boost::shared_ptr<QRN8::asio::ConnectionInfo>& device,
              boost::shared_ptr<QRN8::Utility::Detector::EventFactory> factory, Completion completion);
    // Closes the connection; the pending step then ends with the socket's error.
    void close();

    MetadataParser& parser();
    bool signalLostReported() const;
    void setSignalLostReported(bool reported);
    void setStepTimeout(std::chrono::milliseconds timeout);

private:
    struct Operation;
    boost::shared_ptr<Operation> operation_;
};

} // namespace Dynacolor
