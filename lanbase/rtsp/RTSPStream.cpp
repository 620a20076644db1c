#include "RTSPStream.h"

#include <sstream>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/make_shared.hpp>

#include "ErrorCodes.h"
#include "Worker.h"

namespace QRN8 {
namespace Utility {

namespace {
// Framework code when no receiver gives a device to connect to.
const long NO_CONNECTION_DATA = 256;
} // namespace

RTSPReceiver::~RTSPReceiver() = default;

// What completions see of the stream: null once it is being destroyed. The
// lock is held while a completion runs, so the destructor waits for it.
struct RTSPStream::Life {
    std::recursive_mutex lock;
    RTSPStream* stream = nullptr;
};

RTSPStream::RTSPStream(std::uint32_t sourceIndex, std::uint32_t streamIndex, boost::asio::io_context& context,
                       ILogger* logger)
    : m_sourceIndex(sourceIndex), m_streamIndex(streamIndex), m_logger(logger), m_context(&context),
      m_client(new RTSPClient(context, logger)), m_reconnectTimer(context), m_restartTimer(context),
      m_reconnectTimeout(boost::posix_time::seconds(asio::DEFAULT_CONNECT_TIMEOUT.count())),
      m_life(std::make_shared<Life>()) {
    m_life->stream = this;
}

RTSPStream::RTSPStream(std::uint32_t sourceIndex, std::uint32_t streamIndex, ILogger* logger)
    : m_sourceIndex(sourceIndex), m_streamIndex(streamIndex), m_logger(logger), m_worker(new Worker),
      m_context(&m_worker->context()), m_client(new RTSPClient(*m_context, logger)), m_reconnectTimer(*m_context),
      m_restartTimer(*m_context), m_reconnectTimeout(boost::posix_time::seconds(asio::DEFAULT_CONNECT_TIMEOUT.count())),
      m_life(std::make_shared<Life>()) {
    m_life->stream = this;
    m_worker->start();
}

RTSPStream::~RTSPStream() {
    {
        std::lock_guard<std::recursive_mutex> guard(m_life->lock);
        m_life->stream = nullptr;
    }
    boost::system::error_code ignored;
    m_reconnectTimer.cancel(ignored);
    m_restartTimer.cancel(ignored);
    // The client ends its session on the I/O thread, whatever restart or
    // teardown was still pending: the job holds the only reference, so the
    // session closes before the loop can run out.
    std::shared_ptr<RTSPClient> client(m_client.release());
    boost::asio::post(*m_context, [client = std::move(client)]() mutable { client.reset(); });
    if (m_worker) {
        if (m_worker->isCurrent())
            QRN8_LOG_ERROR(m_logger) << " Destructor called from wrong thread";
        // The loop runs out what is queued, the client's end included, also on
        // its own thread, where the reaper joins it.
        m_worker->stop(Worker::RunOut::Always);
    }
    // The stream no longer uses the receivers that left and waited for it.
    std::list<boost::function<void()>> callbacks;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        callbacks.swap(m_stopCallbacks);
    }
    for (auto& callback : callbacks)
        callback();
}

boost::function<void(const boost::system::error_code&)>
RTSPStream::guarded(void (RTSPStream::*step)(const boost::system::error_code&)) {
    std::shared_ptr<Life> life = m_life;
    return [life, step](const boost::system::error_code& error) {
        std::lock_guard<std::recursive_mutex> guard(life->lock);
        if (life->stream != nullptr)
            (life->stream->*step)(error);
    };
}

std::string RTSPStream::receiverList() const {
    std::ostringstream text;
    text << ", " << m_receivers.size() << ":";
    for (RTSPReceiver* receiver : m_receivers)
        text << " " << static_cast<const void*>(receiver);
    return text.str();
}

void RTSPStream::regReceiver(RTSPReceiver* receiver) {
    boost::posix_time::time_duration delay;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        if (receiver == nullptr) {
            QRN8_LOG_ERROR(getLogger()) << " No receivers";
            return;
        }
        m_receivers.insert(receiver);
        QRN8_LOG_DEBUG(getLogger()) << " Receiver (" << static_cast<const void*>(receiver) << ") registered"
                                    << receiverList();
        delay = m_restartDelay;
    }
    restart(delay);
}

void RTSPStream::unregReceiver(RTSPReceiver* receiver, StopHandler stopHandler) {
    boost::posix_time::time_duration delay;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        if (m_receivers.erase(receiver) == 0)
            return;
        QRN8_LOG_DEBUG(getLogger()) << " Receiver (" << static_cast<const void*>(receiver) << ") unregistered"
                                    << receiverList();
        if (stopHandler) {
            QRN8_LOG_DEBUG(getLogger()) << " Trying call stop handler (" << static_cast<const void*>(receiver) << ")";
            m_stopCallbacks.push_back([this, stopHandler, receiver] {
                stopHandler();
                QRN8_LOG_DEBUG(getLogger()) << " Stop handler called (" << static_cast<const void*>(receiver) << ")";
            });
        }
        delay = m_restartDelay;
    }
    restart(delay);
}

void RTSPStream::restart(boost::posix_time::time_duration delay) {
    // The timer is only touched on the I/O thread; callers may be anywhere.
    std::shared_ptr<Life> life = m_life;
    boost::asio::post(*m_context, [life, delay] {
        std::lock_guard<std::recursive_mutex> guard(life->lock);
        RTSPStream* self = life->stream;
        if (self == nullptr)
            return;
        std::size_t cancelled = self->m_restartTimer.expires_from_now(delay);
        if (cancelled != 0) {
            QRN8_LOG_DEBUG(self->getLogger())
                << " Scheduling reconnect while some reconnect is already in progress. Cancelled timer count "
                << cancelled;
        }
        auto process = self->guarded(&RTSPStream::processStateChanged);
        self->m_restartTimer.async_wait([process](const boost::system::error_code& waited) {
            if (!waited)
                process(boost::system::error_code());
        });
    });
}

void RTSPStream::setReconnectTimeout(boost::posix_time::time_duration timeout) {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_reconnectTimeout = timeout;
}

void RTSPStream::setRestartDelay(boost::posix_time::time_duration delay) {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_restartDelay = delay;
}

void RTSPStream::setImmediateReconnectSpacing(boost::posix_time::time_duration spacing) {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_immediateSpacing = spacing;
}

boost::asio::io_context& RTSPStream::service() {
    return *m_context;
}

RTSPClient& RTSPStream::rtspClient() {
    return *m_client;
}

ILogger* RTSPStream::getLogger() const {
    return m_client ? m_client->logger() : m_logger;
}

void RTSPStream::startStream(const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& path,
                             RTSPClient::SessionHandler handler) {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    m_client->start(connection, path, std::move(handler), nullptr);
}

void RTSPStream::processStateChanged(const boost::system::error_code& error) {
    if (error == boost::asio::error::operation_aborted) {
        QRN8_LOG_DEBUG(getLogger()) << " Aborted";
        return;
    }
    std::size_t receivers;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        receivers = m_receivers.size();
        if (!m_active && !m_stopCallbacks.empty()) {
            QRN8_LOG_DEBUG(getLogger()) << " Stop reported for " << m_stopCallbacks.size() << " clients";
            std::list<boost::function<void()>> callbacks;
            callbacks.swap(m_stopCallbacks);
            for (auto& callback : callbacks)
                callback();
        }
        QRN8_LOG_DEBUG(getLogger()) << " StateChanged,  error=" << error.value() << ", active=" << (m_active ? 1 : 0)
                                    << receiverList();
    }
    if (m_active || receivers == 0) {
        QRN8_LOG_DEBUG(getLogger()) << " Teardown";
        m_client->teardown(boost::system::error_code());
        if (receivers == 0) {
            boost::system::error_code ignored;
            m_reconnectTimer.cancel(ignored);
        }
    } else if (error) {
        signalLost(translateSystemError(error));
    } else {
        initializeConnection(boost::system::error_code());
    }
}

void RTSPStream::initializeConnection(const boost::system::error_code& error) {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (error == boost::asio::error::operation_aborted || m_receivers.empty())
        return;
    const void* previous = m_client.get();
    m_client.reset(new RTSPClient(*m_context, m_logger));
    QRN8_LOG_DEBUG(getLogger()) << " Initialize new RTSPClient, old ptr[" << previous << "]" << receiverList();
    for (RTSPReceiver* receiver : m_receivers)
        receiver->initializeClient(*m_client);
    std::shared_ptr<Life> life = m_life;
    m_client->setTrackInitializer([life](const SDP::MediaTrack& track, DynamicStreamFilter& filter) {
        std::lock_guard<std::recursive_mutex> lifeGuard(life->lock);
        return life->stream != nullptr && life->stream->trackInitializer(track, filter);
    });
    boost::shared_ptr<asio::ConnectionInfo> connection;
    std::string path;
    for (RTSPReceiver* receiver : m_receivers) {
        connection = receiver->getConnectionInfo(m_sourceIndex, m_streamIndex);
        if (connection) {
            path = receiver->getStreamPath(m_sourceIndex, m_streamIndex);
            break;
        }
    }
    if (!connection) {
        QRN8_LOG_ERROR(getLogger()) << " No receivers could init stream for channel " << m_sourceIndex
                                    << ", try to reconnect";
        signalLost(NO_CONNECTION_DATA);
        return;
    }
    m_active = true;
    startStream(connection, path, guarded(&RTSPStream::handleGrab));
}

void RTSPStream::handleGrab(const boost::system::error_code& error) {
    QRN8_LOG_DEBUG(getLogger()) << " errorCode = " << error.value() << "." << error.message();
    m_active = false;
    processStateChanged(error);
}

void RTSPStream::signalLost(long code) {
    bool haste = false;
    boost::posix_time::time_duration timeout;
    boost::posix_time::time_duration spacing;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        QRN8_LOG_DEBUG(getLogger()) << " SignalLost with code " << code;
        // A receiver may leave from its report (its handler stops or destroys the channel).
        const std::vector<RTSPReceiver*> told(m_receivers.begin(), m_receivers.end());
        for (RTSPReceiver* receiver : told)
            if (m_receivers.count(receiver) != 0)
                haste = receiver->onSignalLost(code) || haste;
        timeout = m_reconnectTimeout;
        spacing = m_immediateSpacing;
    }
    auto process = guarded(&RTSPStream::processStateChanged);
    if (!haste) {
        QRN8_LOG_DEBUG(getLogger()) << " Schedule reconnect";
        m_reconnectTimer.expires_from_now(timeout);
        m_reconnectTimer.async_wait(process);
        return;
    }
    QRN8_LOG_DEBUG(getLogger()) << " Reconnect immediatelly";
    // Immediate reconnections keep a least spacing, so a receiver that always
    // hurries against a refusing server cannot make the stream spin.
    const boost::posix_time::ptime now = boost::posix_time::microsec_clock::universal_time();
    if (m_lastImmediate && now < *m_lastImmediate + spacing) {
        m_lastImmediate = *m_lastImmediate + spacing;
        QRN8_LOG_DEBUG(getLogger()) << " Held back until " << spacing.total_milliseconds()
                                    << " ms after the last immediate reconnection";
        m_reconnectTimer.expires_at(*m_lastImmediate);
        m_reconnectTimer.async_wait(process);
        return;
    }
    m_lastImmediate = now;
    boost::asio::post(*m_context, [process] { process(boost::system::error_code()); });
}

bool RTSPStream::trackInitializer(const SDP::MediaTrack& track, DynamicStreamFilter& filter) {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    for (RTSPReceiver* receiver : m_receivers)
        if (receiver->initializeTrack(track, filter))
            return true;
    return false;
}

// Sources ----------------------------------------------------------------------

RTSPSource::RTSPSource(std::uint32_t sourceIndex, ILogger* logger)
    : m_sourceIndex(sourceIndex), m_factory([logger](std::uint32_t source, std::uint32_t stream) {
          return boost::make_shared<RTSPStream>(source, stream, logger);
      }) {}

RTSPSource::RTSPSource(std::uint32_t sourceIndex, Factory factory)
    : m_sourceIndex(sourceIndex), m_factory(std::move(factory)) {}

RTSPStream& RTSPSource::getStream(std::uint32_t streamIndex) {
    auto found = m_streams.find(streamIndex);
    if (found != m_streams.end())
        return *found->second;
    boost::shared_ptr<RTSPStream> stream = m_factory(m_sourceIndex, streamIndex);
    m_streams.emplace(streamIndex, stream);
    return *stream;
}

RTSPSourceCollection::RTSPSourceCollection(ILogger* logger, boost::asio::io_context* context)
    : m_logger(logger), m_context(context) {}

RTSPSource& RTSPSourceCollection::getSource(std::uint32_t sourceIndex, std::unique_lock<std::recursive_mutex>& lock) {
    lock = std::unique_lock<std::recursive_mutex>(m_mutex);
    auto found = m_sources.find(sourceIndex);
    if (found != m_sources.end())
        return *found->second;
    ILogger* logger = m_logger;
    boost::asio::io_context* context = m_context;
    RTSPSource::Factory factory = [logger, context](std::uint32_t source, std::uint32_t stream) {
        return context ? boost::make_shared<RTSPStream>(source, stream, *context, logger)
                       : boost::make_shared<RTSPStream>(source, stream, logger);
    };
    auto made = boost::make_shared<RTSPSource>(sourceIndex, factory);
    m_sources.emplace(sourceIndex, made);
    return *made;
}

} // namespace Utility
} // namespace QRN8
