#include "RS485ConnectionBase.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <future>

#include <boost/asio/write.hpp>
#include <boost/format.hpp>

#include "ErrorCodes.h"

namespace QRN8 {
namespace Utility {

namespace {

const unsigned int DEFAULT_RESPONSE_TIMEOUT = 200;
const std::size_t READ_PIECE = 16;
const std::size_t RECEIVE_BUFFER_START = 128;

boost::system::error_code lastSystemError() {
    return boost::system::error_code(errno, boost::system::system_category());
}

bool toSpeed(int rate, speed_t& speed) {
    static const struct {
        int rate;
        speed_t speed;
    } table[] = {{50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
                 {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
                 {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
                 {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const auto& entry : table) {
        if (entry.rate == rate) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

} // namespace

const char* const RS485ConnectionBase::HEX = "0123456789ABCDEF";

bool fixError87(const std::string& portName, int& handle, boost::system::error_code& error, int baudRate) {
    const std::string path = (!portName.empty() && portName[0] == '/') ? portName : "/dev/" + portName;
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = lastSystemError();
        return false;
    }
    // No sharing: a second opener of the device is refused.
    bool ok = ::ioctl(fd, TIOCEXCL) == 0;
    termios settings{};
    ok = ok && ::tcgetattr(fd, &settings) == 0;
    if (ok) {
        // Binary: no line discipline, no character translation or stripping.
        ::cfmakeraw(&settings);
        settings.c_cflag |= CREAD | CLOCAL;
        // Reads return as soon as one byte has arrived; with a minimum of 0 an
        // empty read would look like the end of the stream.
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VTIME] = 0;
        if (::cfgetospeed(&settings) == B0) {
            speed_t speed;
            if (!toSpeed(baudRate, speed)) {
                errno = EINVAL;
                ok = false;
            } else {
                ok = ::cfsetispeed(&settings, speed) == 0 && ::cfsetospeed(&settings, speed) == 0;
            }
        }
        ok = ok && ::tcsetattr(fd, TCSANOW, &settings) == 0;
    }
    if (!ok) {
        error = lastSystemError();
        ::close(fd);
        return false;
    }
    handle = fd;
    error.clear();
    return true;
}

RS485ConnectionBase::RS485ConnectionBase(ILogger* logger, unsigned int baudRate)
    : LoggerOwner(logger, ""), responseTimer_(worker_.context()), pauseTimer_(worker_.context()), baudRate_(baudRate),
      port_(worker_.context()), opened_(0), busy_(0) {
    receiveBuffer_.prepare(RECEIVE_BUFFER_START);
    worker_.start();
}

RS485ConnectionBase::~RS485ConnectionBase() {
    // The derived part is gone by now: nothing may call into it any more, and a
    // port left open must not keep the thread alive.
    worker_.stop(Worker::RunOut::Never);
}

template <class F> void RS485ConnectionBase::runOnIoThread(F&& work) {
    if (worker_.isCurrent()) {
        work();
        return;
    }
    std::packaged_task<void()> task(std::forward<F>(work));
    std::future<void> done = task.get_future();
    worker_.post([&task] { task(); });
    done.get();
}

boost::system::error_code RS485ConnectionBase::open(const std::string& address) {
    boost::system::error_code result;
    runOnIoThread([&] {
        if (port_.is_open()) {
            QRN8_LOG_ERROR(logger()) << " Attempt to re-open serial port with address='" << address << "'";
            result = makeErrorCode(ERR_IN_PROGRESS);
            return;
        }
        setConnectionPrefix(address);
        boost::system::error_code error;
        int handle = -1;
        if (fixError87(address, handle, error, static_cast<int>(baudRate_))) {
            port_.assign(handle, error);
            if (error)
                ::close(handle);
        }
        if (error) {
            QRN8_LOG_ERROR(logger()) << " Cannot open serial port: " << error.message();
            result = makeErrorCode(ERR_INVALID_PARAMETERS);
            return;
        }
        QRN8_LOG_DEBUG(logger()) << " Serial port is opened with default baud rate=" << baudRate_;
        port_.set_option(boost::asio::serial_port::stop_bits(boost::asio::serial_port::stop_bits::one), error);
        if (!error)
            port_.set_option(boost::asio::serial_port::parity(boost::asio::serial_port::parity::none), error);
        if (!error)
            port_.set_option(boost::asio::serial_port::character_size(8), error);
        if (error) {
            QRN8_LOG_ERROR(logger()) << " Cannot set options to serial port: " << error.message();
            result = makeErrorCode(ERR_INVALID_PARAMETERS);
            return;
        }
        portName_ = address;
        lastError_.clear();
        int closed = 0;
        opened_.compare_exchange_strong(closed, 1);
        result = makeErrorCode(ERR_OK);
    });
    return result;
}

void RS485ConnectionBase::close() {
    runOnIoThread([this] {
        int open = 1;
        opened_.compare_exchange_strong(open, 0);
        boost::system::error_code ignored;
        port_.close(ignored);
        responseTimer_.cancel(ignored);
        pauseTimer_.cancel(ignored);
        QRN8_LOG_DEBUG(logger()) << " Serail port is closed";
    });
}

bool RS485ConnectionBase::isOpened() const {
    return opened_.load() == 1 && port_.is_open();
}

void RS485ConnectionBase::setBaudRate(unsigned int rate) {
    runOnIoThread([this, rate] {
        boost::system::error_code error;
        port_.set_option(boost::asio::serial_port::baud_rate(rate), error);
        if (error) {
            QRN8_LOG_ERROR(logger()) << " Cannot set baud rate " << rate << ": " << error.message();
            return;
        }
        QRN8_LOG_DEBUG(logger()) << " Baud rate " << rate << " is set";
        lastError_.clear();
        baudRate_ = rate;
    });
}

void RS485ConnectionBase::sendCommand(const bytes_t& data, int delay, const handler_t& handler) {
    command_t command;
    command.data = data;
    command.delay = delay;
    command.handler = handler;
    sendCommandsBunch(commands_t{command}, done_t());
}

void RS485ConnectionBase::sendCommandsBunch(const commands_t& commands, const done_t& onDone) {
    if (commands.empty()) {
        if (onDone)
            onDone(makeErrorCode(ERR_OK));
        return;
    }
    if (opened_.load() == 0) {
        const boost::system::error_code closed = makeErrorCode(ERR_CONNECTION);
        for (const command_t& command : commands) {
            if (command.handler)
                command.handler(closed, bytes_t());
        }
        if (onDone)
            onDone(closed);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        queue_.push_back(bunch_t{commands, onDone});
    }
    int idle = 0;
    // The port is used by the I/O thread only, so the first write starts there.
    if (busy_.compare_exchange_strong(idle, 1))
        worker_.post([this] { startCommand(); });
}

void RS485ConnectionBase::clearCommandsQueue(const boost::function<bool(const commands_t&)>& predicate) {
    std::lock_guard<std::mutex> guard(queueLock_);
    if (queue_.size() <= 1)
        return;
    const boost::system::error_code cancelled = makeErrorCode(12);
    for (auto bunch = std::next(queue_.begin()); bunch != queue_.end();) {
        if (!predicate(bunch->commands)) {
            ++bunch;
            continue;
        }
        for (const command_t& command : bunch->commands) {
            if (command.handler)
                command.handler(cancelled, bytes_t());
        }
        if (bunch->onDone)
            bunch->onDone(cancelled);
        bunch = queue_.erase(bunch);
    }
}

bool RS485ConnectionBase::getRequest(bytes_t& out) {
    std::lock_guard<std::mutex> guard(queueLock_);
    if (queue_.empty() || queue_.front().commands.empty())
        return false;
    out = queue_.front().commands.front().data;
    return true;
}

void RS485ConnectionBase::startCommand() {
    if (!getRequest(request_)) {
        bool emptyQueue;
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            emptyQueue = queue_.empty();
        }
        if (emptyQueue) {
            QRN8_LOG_ERROR(logger()) << " Empty queue";
            int busy = 1;
            busy_.compare_exchange_strong(busy, 0);
            return;
        }
        // A bunch without commands; finishing it moves the queue on.
        finishCommand(boost::system::error_code(), "", bytes_t());
        return;
    }
    if (request_.empty()) {
        finishCommand(boost::asio::error::operation_not_supported, "request does not contain a command", bytes_t());
        return;
    }
    boost::asio::async_write(port_, boost::asio::buffer(request_),
                             [this](const boost::system::error_code& error, std::size_t) { handleWrite(error); });
}

void RS485ConnectionBase::handleWrite(const boost::system::error_code& error) {
    if (error) {
        finishCommand(error, "error while sending command", bytes_t());
        return;
    }
    unsigned int timeout = DEFAULT_RESPONSE_TIMEOUT;
    if (needResponse(request_, timeout))
        startReceiving(timeout);
    else
        finishCommand(boost::system::error_code(), "", bytes_t());
}

void RS485ConnectionBase::startReceiving(unsigned int timeout) {
    responseTimer_.expires_from_now(boost::posix_time::milliseconds(timeout));
    responseTimer_.async_wait([this](const boost::system::error_code& error) {
        if (!error) {
            boost::system::error_code ignored;
            port_.cancel(ignored);
        }
    });
    response_.clear();
    receiving();
}

void RS485ConnectionBase::receiving() {
    port_.async_read_some(receiveBuffer_.prepare(READ_PIECE), [this](const boost::system::error_code& error,
                                                                     std::size_t size) { handleRead(error, size); });
}

void RS485ConnectionBase::handleRead(const boost::system::error_code& error, std::size_t size) {
    if (error == boost::asio::error::operation_aborted) {
        finishCommand(error,
                      (boost::format("response timeout, received from device '%1%'") % commandToStr(response_)).str(),
                      bytes_t());
        return;
    }
    if (error) {
        finishCommand(error, "error while reading response", bytes_t());
        return;
    }
    receiveBuffer_.commit(size);
    const unsigned char* begin = static_cast<const unsigned char*>(receiveBuffer_.data().data());
    const bool complete = parseResponse(begin, begin + size, response_);
    receiveBuffer_.consume(size);
    if (complete)
        processResponse(response_);
    else
        receiving();
}

void RS485ConnectionBase::finishCommand(const boost::system::error_code& error, const std::string& message,
                                        const bytes_t& response) {
    boost::system::error_code ignored;
    responseTimer_.cancel(ignored);
    pauseTimer_.cancel(ignored);

    std::unique_lock<std::mutex> guard(queueLock_);
    if (queue_.empty()) {
        QRN8_LOG_ERROR(logger()) << " Empty queue, message:'" << message << "', rx:'" << commandToStr(response)
                                 << "', ec: " << error.category().name() << ":" << error.value();
        guard.unlock();
        int busy = 1;
        busy_.compare_exchange_strong(busy, 0);
        return;
    }
    bunch_t& bunch = queue_.front();
    std::vector<handler_t> handlers;
    bool done = false;
    done_t onDone;
    int delay = 0;
    if (bunch.commands.empty()) {
        QRN8_LOG_ERROR(logger()) << " Empty bunch, message:'" << message << "', rx:'" << commandToStr(response)
                                 << "', ec: " << error.value();
        onDone = bunch.onDone;
        queue_.pop_front();
        done = true;
    } else {
        delay = bunch.commands.front().delay;
        if (error) {
            const std::string text = message + ", sent command = '" + commandToStr(bunch.commands.front().data) +
                                     "' error: " + std::to_string(error.value());
            if (text != lastError_) {
                QRN8_LOG_ERROR(logger()) << " " << text;
                lastError_ = text;
            } else {
                QRN8_LOG_DEBUG(logger()) << " " << text;
            }
            for (const command_t& command : bunch.commands)
                handlers.push_back(command.handler);
            bunch.commands.clear();
        } else {
            lastError_.clear();
            handlers.push_back(bunch.commands.front().handler);
            bunch.commands.pop_front();
        }
        if (bunch.commands.empty()) {
            onDone = bunch.onDone;
            queue_.pop_front();
            done = true;
        }
    }
    guard.unlock();

    bool refused = false;
    for (const handler_t& handler : handlers) {
        if (handler && !handler(error, response))
            refused = true;
    }
    if (refused && !done) {
        {
            std::lock_guard<std::mutex> again(queueLock_);
            // Only this thread takes bunches off the front, so it is still ours.
            onDone = queue_.front().onDone;
            queue_.pop_front();
        }
        if (onDone)
            onDone(makeErrorCode(12));
    } else if (done && onDone) {
        onDone(error);
    }

    if (opened_.load() == 1) {
        pauseTimer_.expires_from_now(boost::posix_time::milliseconds(delay > 0 ? delay : 0));
        pauseTimer_.async_wait([this](const boost::system::error_code& error) { handlePause(error); });
    } else {
        QRN8_LOG_DEBUG(logger()) << " Connection was closed, cancel all sendings";
        cancelAll();
    }
}

void RS485ConnectionBase::handlePause(const boost::system::error_code& error) {
    if (error) {
        // A close during the pause: what is still queued will never be written.
        if (opened_.load() == 0)
            cancelAll();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        if (queue_.empty()) {
            int busy = 1;
            busy_.compare_exchange_strong(busy, 0);
        }
    }
    if (busy_.load() == 1)
        startCommand();
}

void RS485ConnectionBase::cancelAll() {
    std::list<bunch_t> cancelled;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        cancelled.swap(queue_);
        int busy = 1;
        busy_.compare_exchange_strong(busy, 0);
    }
    const boost::system::error_code code = makeErrorCode(12);
    for (const bunch_t& bunch : cancelled) {
        for (const command_t& command : bunch.commands) {
            QRN8_LOG_DEBUG(logger()) << " Cancel command " << commandToStr(command.data);
            if (command.handler)
                command.handler(code, bytes_t());
        }
        if (bunch.onDone)
            bunch.onDone(code);
    }
}

std::string RS485ConnectionBase::commandToStr(const bytes_t& data) {
    std::string text;
    for (unsigned char c : data) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '!' ||
                           c == '$' || c == '?';
        if (plain) {
            text += static_cast<char>(c);
        } else {
            text += "\\x";
            text += HEX[c >> 4];
            text += HEX[c & 0x0F];
        }
    }
    return text;
}

bool RS485ConnectionBase::hex2byte(unsigned char digit, unsigned char& value) {
    if (digit >= '0' && digit <= '9')
        value = digit - '0';
    else if (digit >= 'A' && digit <= 'F')
        value = digit - 'A' + 10;
    else if (digit >= 'a' && digit <= 'f')
        value = digit - 'a' + 10;
    else
        return false;
    return true;
}

} // namespace Utility
} // namespace QRN8
