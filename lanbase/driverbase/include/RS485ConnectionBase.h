// A request/response connection over a serial port (an RS-485 bus): a queue of
// command bunches, one command in flight at a time, a response time-out, a
// pause after each command. The protocol (framing, checksums, addressing)
// belongs to the derived class.
#pragma once

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/function.hpp>
#include <boost/system/error_code.hpp>

#include "LoggerHelper.h"
#include "Worker.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API RS485ConnectionBase : public LoggerOwner {
public:
    typedef std::vector<unsigned char> bytes_t;
    // Returning false refuses the rest of the command's bunch.
    typedef boost::function<bool(const boost::system::error_code&, const bytes_t&)> handler_t;
    typedef boost::function<void(const boost::system::error_code&)> done_t;

    struct command_t {
        bytes_t data;
        // Pause in milliseconds after this command before the next one is written.
        int delay = 0;
        handler_t handler;
    };
    typedef std::list<command_t> commands_t;

    static const char* const HEX;

    explicit RS485ConnectionBase(ILogger* logger = nullptr, unsigned int baudRate = 0);
    ~RS485ConnectionBase() override;
    RS485ConnectionBase(const RS485ConnectionBase&) = delete;
    RS485ConnectionBase& operator=(const RS485ConnectionBase&) = delete;

    // 0, 3 (already open) or 10 (cannot open or configure), framework category.
    boost::system::error_code open(const std::string& address);
    // Ends the command in flight and cancels everything queued with 12.
    void close();
    bool isOpened() const;

    void setBaudRate(unsigned int rate);
    unsigned int getBaudRate() const { return baudRate_; }
    const std::string& getPortName() const { return portName_; }

    // Work posted here runs on the connection's I/O thread.
    boost::asio::io_context& ioService() { return worker_.context(); }

    void sendCommand(const bytes_t& data, int delay, const handler_t& handler);
    void sendCommandsBunch(const commands_t& commands, const done_t& onDone);
    // Drops queued bunches the predicate selects; never the one in progress.
    void clearCommandsQueue(const boost::function<bool(const commands_t&)>& predicate);

    static std::string commandToStr(const bytes_t& data);
    static bool hex2byte(unsigned char digit, unsigned char& value);

protected:
    // True when the command expects a response; timeout (ms) is preset to 200.
    virtual bool needResponse(const bytes_t& request, unsigned int& timeout) = 0;
    // Appends what belongs to the response; true when it is complete.
    virtual bool parseResponse(const unsigned char* begin, const unsigned char* end, bytes_t& response) = 0;
    // Evaluates a complete response and ends the command with finishCommand.
    virtual void processResponse(bytes_t& response) = 0;

    void finishCommand(const boost::system::error_code& error, const std::string& message, const bytes_t& response);
    void startCommand();
    bool getRequest(bytes_t& out);
    void startReceiving(unsigned int timeout);
    void receiving();

private:
    struct bunch_t {
        commands_t commands;
        done_t onDone;
    };

    template <class F> void runOnIoThread(F&& work);
    void handleWrite(const boost::system::error_code& error);
    void handleRead(const boost::system::error_code& error, std::size_t size);
    void handlePause(const boost::system::error_code& error);
    void cancelAll();

    Worker worker_;
    boost::asio::deadline_timer responseTimer_;
    boost::asio::deadline_timer pauseTimer_;
    unsigned int baudRate_;
    boost::asio::serial_port port_;
    std::atomic<int> opened_;
    std::atomic<int> busy_;
    std::string portName_;
    std::mutex queueLock_;
    std::list<bunch_t> queue_;
    std::string lastError_;
    boost::asio::streambuf receiveBuffer_;
    bytes_t response_;
    bytes_t request_;
};

// Opens and prepares a serial device (raw mode, exclusive). The baud rate is
// written only when the port reports none.
LANBASE_API bool fixError87(const std::string& portName, int& handle, boost::system::error_code& error, int baudRate);

} // namespace Utility
} // namespace QRN8
