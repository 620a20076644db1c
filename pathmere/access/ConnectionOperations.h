// One device, one connection: the object connects a Grabber, runs one request
// on the connected device, disconnects it and reports one code. Every state
// change runs on the wrapper's worker (the driver's reports are posted there),
// so the time limits, finish and the report never race. The wrapper owns the
// object on the worker from its creation to its report, so it always goes
// there; the subscriptions to the Grabber's signals and the driver's answers
// reach it through weak references, the disconnect and report steps hold it.
#pragma once

#include <functional>
#include <string>

#include <boost/asio/steady_timer.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include "DeviceChannels.h"
#include "RepositoryWrapper.h"

namespace QRN8 {
namespace Grabber_3_0 {

class VideoSource;

class ConnectionWrapper : public boost::enable_shared_from_this<ConnectionWrapper> {
public:
    // Creates the Grabber for the record (createDevice).
    ConnectionWrapper(RepositoryWrapper& wrapper, IpDeviceSearchResultExSP device, std::string user,
                      std::string password, std::chrono::milliseconds limit);
    virtual ~ConnectionWrapper();
    ConnectionWrapper(const ConnectionWrapper&) = delete;
    ConnectionWrapper& operator=(const ConnectionWrapper&) = delete;

    // Worker: subscribes and connects; without a Grabber reports 1 and with
    // a connection string the driver cannot read faithfully 10, connecting nothing.
    void connect();
    // After the worker has gone: the subscriptions and the Grabber go now.
    void abandon();
    // Worker: ends the waits of the time limits (the program is closing).
    void cancelTimers();

protected:
    virtual void reportResult(long code) = 0;
    // Runs once the device is connected.
    virtual void startRequest() = 0;
    // Channels go before the Grabber.
    virtual void dropChannels() {}
    void onConnect();
    void onDisconnect();
    void onFailed(long code);
    void finish(long code);
    void terminate();
    // Runs a report of the driver on the worker, while this object lives.
    void postToSelf(std::function<void(ConnectionWrapper&)> step);
    bool running() const { return state_ == State::Running; }

    RepositoryWrapper& wrapper_;
    std::shared_ptr<detail::LifeToken> life_;
    IpDeviceSearchResultExSP device_;
    boost::shared_ptr<Grabber> grabber_;

private:
    enum class State { Created, Connecting, Running, Finishing, Reporting };

    void reportAtOnce(long code);

    std::string user_;
    std::string password_;
    long result_ = 0;
    State state_ = State::Created;
    std::chrono::milliseconds limit_;
    boost::asio::steady_timer operationTimer_;
    boost::asio::steady_timer disconnectTimer_;
    bool disconnectArmed_ = false;
};

class FirmwareUpdater : public ConnectionWrapper {
public:
    FirmwareUpdater(RepositoryWrapper& wrapper, IpDeviceSearchResultExSP device, std::string user, std::string password,
                    std::string imagePath, RepositoryWrapper::Callback completion);

protected:
    void reportResult(long code) override { completion_(code); }
    void startRequest() override;

private:
    void onFirmwareUpgraded(long code);

    std::string imagePath_;
    RepositoryWrapper::Callback completion_;
};

class ApplicationUploader : public ConnectionWrapper {
public:
    ApplicationUploader(RepositoryWrapper& wrapper, IpDeviceSearchResultExSP device, std::string user,
                        std::string password, std::string uploadJson, RepositoryWrapper::Callback completion);

protected:
    void reportResult(long code) override { completion_(code); }
    void startRequest() override;

private:
    void onApplicationUploaded(long code);

    std::string uploadJson_;
    RepositoryWrapper::Callback completion_;
};

// Its handler face is given to the driver's video channel; the channel and
// the device go before the rest of the object, so no answer finds it half gone.
class ScreenshotMaker : public ConnectionWrapper, public GDRV::ISnapshotHandler {
public:
    ScreenshotMaker(RepositoryWrapper& wrapper, IpDeviceSearchResultExSP device, std::string user, std::string password,
                    RepositoryWrapper::SnapshotCallback callback);
    ~ScreenshotMaker() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Failed(IContract* source, long code) override;
    void SnapshotTaken(IContract* source, MFF::IMultimediaBuffer* frame) override;

protected:
    void reportResult(long code) override { callback_(code, frame_); }
    void startRequest() override;
    void dropChannels() override { videoSource_.reset(); }

private:
    boost::shared_ptr<VideoSource> videoSource_;
    RepositoryWrapper::FramePtr frame_;
    RepositoryWrapper::SnapshotCallback callback_;
};

} // namespace Grabber_3_0
} // namespace QRN8
