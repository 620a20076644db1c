// The host-side objects around a device's digital inputs and relays, and
// around one of its serial ports.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "DeviceChannels.h"
#include "DriverInfo.h"
#include "GrabberSupport.h"

namespace QRN8 {
namespace Grabber_3_0 {

class IODeviceGeneric : public GDRV::IIODeviceHandler,
                        public GDRV::IDigitalOutputHandler,
                        public IAsyncActionHandler,
                        public IDynamicParametersHandler {
public:
    IODeviceGeneric();
    ~IODeviceGeneric() override;
    IODeviceGeneric(const IODeviceGeneric&) = delete;
    IODeviceGeneric& operator=(const IODeviceGeneric&) = delete;

    boost::signals2::signal<void(int, bool)> inputStateChanged;
    boost::signals2::signal<void(int, bool)> outputStateChanged;
    boost::signals2::signal<void()> started;
    boost::signals2::signal<void()> stopped;
    boost::signals2::signal<void()> signalLost;
    OneShotSignal<boost::system::error_code, const char*, unsigned int> dynamicParametersReceived;
    // Answers setRelayStatus and applySettings, whichever comes first.
    OneShotSignal<boost::system::error_code> actionFinished;

    void setChannel(const boost::shared_ptr<GDRV::IIODevice>& channel) { channel_ = channel; }
    const boost::shared_ptr<GDRV::IIODevice>& channel() const { return channel_; }

    void start();
    // Stop, then wait (bounded) until the driver reported Stopped.
    void stop();
    void setRelayStatus(unsigned int relay, bool state);
    void applySettings();
    bool acquireDynamicParameters();

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    void Failed(IContract* source, long code) override;
    void Started(IContract* source) override;
    void Stopped(IContract* source) override;
    void SignalLost(IContract* source, long code) override;
    void RayStateChanged(IContract* source, unsigned int ray, bool state) override;
    void OutputStateChanged(IContract* source, int relay, bool state) override;
    void Finished(IContract* source, long code) override;
    void Finished(IContract* source, const char* text, unsigned int length) override;

private:
    boost::shared_ptr<GDRV::IIODevice> channel_;
    RunningFlag running_;
};

class IODevice : public IODeviceGeneric {
public:
    explicit IODevice(const GDRV::IODeviceInfo* info) : info_(info) {}
    const GDRV::IODeviceInfo* getIODeviceInfo() const { return info_; }

private:
    const GDRV::IODeviceInfo* info_;
};

class SerialPortGeneric : public GDRV::ISerialPortHandler,
                          public IAsyncActionHandler,
                          public IDynamicParametersHandler {
public:
    SerialPortGeneric();
    ~SerialPortGeneric() override;
    SerialPortGeneric(const SerialPortGeneric&) = delete;
    SerialPortGeneric& operator=(const SerialPortGeneric&) = delete;

    boost::signals2::signal<void(const unsigned char*, unsigned int)> dataReceived;
    boost::signals2::signal<void()> started;
    boost::signals2::signal<void()> stopped;
    boost::signals2::signal<void()> signalLost;
    // Not one-shot: every answer and failure reaches every subscriber.
    boost::signals2::signal<void(boost::system::error_code, const char*, unsigned int)> dynamicParametersReceived;

    void setChannel(const boost::shared_ptr<GDRV::ISerialPort>& channel) { channel_ = channel; }
    const boost::shared_ptr<GDRV::ISerialPort>& channel() const { return channel_; }

    void start();
    void stop();
    long send(const unsigned char* data, unsigned int size);
    unsigned int getChannelId() const;
    void applySettings();
    bool acquireDynamicParameters();

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    void Failed(IContract* source, long code) override;
    void Started(IContract* source) override;
    void Stopped(IContract* source) override;
    void SignalLost(IContract* source, long code) override;
    void DataReceived(IContract* source, const unsigned char* data, unsigned int size) override;
    void Finished(IContract* source, long code) override;
    void Finished(IContract* source, const char* text, unsigned int length) override;

private:
    boost::shared_ptr<GDRV::ISerialPort> channel_;
    RunningFlag running_;
};

class SerialPort : public SerialPortGeneric {
public:
    explicit SerialPort(const GDRV::SerialPortInfo* info) : info_(info) {}
    const GDRV::SerialPortInfo* getSerialPortInfo() const { return info_; }

private:
    const GDRV::SerialPortInfo* info_;
};

} // namespace Grabber_3_0
} // namespace QRN8
