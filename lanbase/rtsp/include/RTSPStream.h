// One RTSP session to one stream of a camera channel, shared by several
// consumers (receivers) and kept alive: every change of the receiver set
// restarts it, a lost signal reconnects it. RTSPSource hands out one stream
// per stream index of a channel, RTSPSourceCollection one source per channel.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/function.hpp>
#include <boost/noncopyable.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "RTSPClient.h"

namespace QRN8 {
namespace Utility {

class Worker;

// A consumer of a shared stream. Every call comes on the stream's I/O thread
// with the stream's mutex held; a receiver may call back into the stream.
class LANBASE_API RTSPReceiver {
public:
    // The device to connect to; null when this receiver cannot say.
    virtual boost::shared_ptr<asio::ConnectionInfo> getConnectionInfo(unsigned sourceIndex, unsigned streamIndex) = 0;
    // The path of the URL, asked only of the receiver that gave the device.
    virtual std::string getStreamPath(unsigned sourceIndex, unsigned streamIndex) = 0;
    // Settings of each fresh client (driver and sink parameters).
    virtual void initializeClient(RTSPClient& client) = 0;
    // True when this receiver filled the track's chain.
    virtual bool initializeTrack(const SDP::MediaTrack& track, DynamicStreamFilter& filter) = 0;
    // The session is lost or cannot start (a framework code); true asks for
    // an immediate reconnection.
    virtual bool onSignalLost(long code) = 0;
    virtual ~RTSPReceiver();
};

class LANBASE_API RTSPStream : boost::noncopyable {
public:
    typedef boost::function<void()> StopHandler;

    // On the caller's I/O context.
    RTSPStream(std::uint32_t sourceIndex, std::uint32_t streamIndex, boost::asio::io_context& context, ILogger* logger);
    // On a private I/O context run by a thread of its own.
    RTSPStream(std::uint32_t sourceIndex, std::uint32_t streamIndex, ILogger* logger);
    // Completions still queued find the stream gone and do nothing; a live
    // session ends (its connection closed) before a private thread is joined.
    virtual ~RTSPStream();

    void regReceiver(RTSPReceiver* receiver);
    // The stop handler runs once the stream has stopped for this receiver, by
    // the stream's destruction at the latest.
    void unregReceiver(RTSPReceiver* receiver, StopHandler stopHandler = StopHandler());
    // A fresh look at the stream after the delay (negative infinity: at
    // once); the latest call wins.
    void restart(boost::posix_time::time_duration delay);
    void setReconnectTimeout(boost::posix_time::time_duration timeout);
    // The wait after a change of receivers (100 ms).
    void setRestartDelay(boost::posix_time::time_duration delay);
    // The least time between two reconnections a receiver asked to hurry (1 s).
    void setImmediateReconnectSpacing(boost::posix_time::time_duration spacing);

    // The lock every call to a receiver runs under; a receiver that joins and
    // leaves from several threads takes it around its own record of the stream.
    std::recursive_mutex& receiversLock() const { return m_mutex; }
    boost::asio::io_context& service();
    RTSPClient& rtspClient();
    ILogger* getLogger() const;

protected:
    virtual void startStream(const boost::shared_ptr<asio::ConnectionInfo>& connection, const std::string& path,
                             RTSPClient::SessionHandler handler);

private:
    struct Life;

    void processStateChanged(const boost::system::error_code& error);
    void initializeConnection(const boost::system::error_code& error);
    void handleGrab(const boost::system::error_code& error);
    void signalLost(long code);
    bool trackInitializer(const SDP::MediaTrack& track, DynamicStreamFilter& filter);
    std::string receiverList() const;
    // A completion that runs only while the stream lives.
    boost::function<void(const boost::system::error_code&)>
    guarded(void (RTSPStream::*step)(const boost::system::error_code&));

    std::uint32_t m_sourceIndex;
    std::uint32_t m_streamIndex;
    ILogger* m_logger;
    // Null on the caller's context.
    std::unique_ptr<Worker> m_worker;
    boost::asio::io_context* m_context;
    std::unique_ptr<RTSPClient> m_client;
    std::atomic<bool> m_active{false};
    boost::asio::deadline_timer m_reconnectTimer;
    boost::asio::deadline_timer m_restartTimer;
    boost::posix_time::time_duration m_reconnectTimeout;
    mutable std::recursive_mutex m_mutex;
    std::set<RTSPReceiver*> m_receivers;
    std::list<boost::function<void()>> m_stopCallbacks;
    boost::posix_time::time_duration m_restartDelay = boost::posix_time::milliseconds(100);
    boost::posix_time::time_duration m_immediateSpacing = boost::posix_time::seconds(1);
    boost::optional<boost::posix_time::ptime> m_lastImmediate;
    std::shared_ptr<Life> m_life;
};

// The streams of one channel, one per stream index, made on first demand.
// No lock of its own: one thread at a time (the collection's lock).
class LANBASE_API RTSPSource {
public:
    typedef boost::function<boost::shared_ptr<RTSPStream>(std::uint32_t sourceIndex, std::uint32_t streamIndex)>
        Factory;

    // Streams on private I/O contexts.
    RTSPSource(std::uint32_t sourceIndex, ILogger* logger);
    RTSPSource(std::uint32_t sourceIndex, Factory factory);

    // Valid as long as the source lives.
    RTSPStream& getStream(std::uint32_t streamIndex);

private:
    std::uint32_t m_sourceIndex;
    Factory m_factory;
    std::map<std::uint32_t, boost::shared_ptr<RTSPStream>> m_streams;
};

// One source per channel; streams run on the given I/O context, or each on
// its own without one.
class LANBASE_API RTSPSourceCollection : boost::noncopyable {
public:
    RTSPSourceCollection(ILogger* logger, boost::asio::io_context* context);

    // The lock then holds the collection's mutex (releasing what it held);
    // the caller keeps it while it uses the source and its streams.
    RTSPSource& getSource(std::uint32_t sourceIndex, std::unique_lock<std::recursive_mutex>& lock);

private:
    ILogger* m_logger;
    boost::asio::io_context* m_context;
    std::map<std::uint32_t, boost::shared_ptr<RTSPSource>> m_sources;
    std::recursive_mutex m_mutex;
};

} // namespace Utility
} // namespace QRN8
