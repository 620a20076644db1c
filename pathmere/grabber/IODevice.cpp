#include "grabber/IODevice.h"

namespace QRN8 {
namespace Grabber_3_0 {

IODeviceGeneric::IODeviceGeneric() = default;

IODeviceGeneric::~IODeviceGeneric() {
    stop();
    channel_.reset();
}

void IODeviceGeneric::start() {
    if (channel_)
        channel_->Start();
}

void IODeviceGeneric::stop() {
    if (channel_)
        channel_->Stop();
    running_.waitUntilClear();
}

void IODeviceGeneric::setRelayStatus(unsigned int relay, bool state) {
    if (channel_)
        channel_->SetRelayStatus(this, relay, state);
}

void IODeviceGeneric::applySettings() {
    applySettingsOf(channel_.get(), this);
}

bool IODeviceGeneric::acquireDynamicParameters() {
    return acquireDynamicParametersOf(channel_.get(), this);
}

const void* IODeviceGeneric::QueryConstContract(const char* typeName) const {
    return answerContracts<GDRV::IIODeviceHandler, GDRV::IDigitalOutputHandler, IAsyncActionHandler,
                           IDynamicParametersHandler>(this, typeName);
}

void IODeviceGeneric::Failed(IContract*, long code) {
    guarded("IODevice::Failed", [&] { dynamicParametersReceived(errorCode(code), nullptr, 0); });
}

void IODeviceGeneric::Started(IContract*) {
    running_.set();
    guarded("IODevice::Started", [&] { started(); });
}

void IODeviceGeneric::Stopped(IContract*) {
    guarded("IODevice::Stopped", [&] { stopped(); });
    running_.clear();
}

void IODeviceGeneric::SignalLost(IContract*, long) {
    guarded("IODevice::SignalLost", [&] { signalLost(); });
}

void IODeviceGeneric::RayStateChanged(IContract*, unsigned int ray, bool state) {
    guarded("IODevice::RayStateChanged", [&] { inputStateChanged(static_cast<int>(ray), state); });
}

void IODeviceGeneric::OutputStateChanged(IContract*, int relay, bool state) {
    guarded("IODevice::OutputStateChanged", [&] { outputStateChanged(relay, state); });
}

void IODeviceGeneric::Finished(IContract*, long code) {
    guarded("IODevice::Finished", [&] { actionFinished(errorCode(code)); });
}

void IODeviceGeneric::Finished(IContract*, const char* text, unsigned int length) {
    guarded("IODevice::Finished", [&] { dynamicParametersReceived(errorCode(0), text, length); });
}

SerialPortGeneric::SerialPortGeneric() = default;

SerialPortGeneric::~SerialPortGeneric() {
    stop();
    channel_.reset();
}

void SerialPortGeneric::start() {
    if (channel_)
        channel_->Start();
}

void SerialPortGeneric::stop() {
    if (channel_)
        channel_->Stop();
    running_.waitUntilClear();
}

long SerialPortGeneric::send(const unsigned char* data, unsigned int size) {
    return channel_ ? channel_->Send(data, size) : ERR_UNSUPPORTED;
}

unsigned int SerialPortGeneric::getChannelId() const {
    return channel_ ? channel_->GetChannelId() : 0;
}

void SerialPortGeneric::applySettings() {
    // The port publishes no settings answer; its Finished is ignored.
    applySettingsOf(channel_.get(), this);
}

bool SerialPortGeneric::acquireDynamicParameters() {
    return acquireDynamicParametersOf(channel_.get(), this);
}

const void* SerialPortGeneric::QueryConstContract(const char* typeName) const {
    return answerContracts<GDRV::ISerialPortHandler, IAsyncActionHandler, IDynamicParametersHandler>(this, typeName);
}

void SerialPortGeneric::Failed(IContract*, long code) {
    guarded("SerialPort::Failed", [&] { dynamicParametersReceived(errorCode(code), nullptr, 0); });
}

void SerialPortGeneric::Started(IContract*) {
    running_.set();
    guarded("SerialPort::Started", [&] { started(); });
}

void SerialPortGeneric::Stopped(IContract*) {
    guarded("SerialPort::Stopped", [&] { stopped(); });
    running_.clear();
}

void SerialPortGeneric::SignalLost(IContract*, long) {
    guarded("SerialPort::SignalLost", [&] { signalLost(); });
}

void SerialPortGeneric::DataReceived(IContract*, const unsigned char* data, unsigned int size) {
    guarded("SerialPort::DataReceived", [&] { dataReceived(data, size); });
}

void SerialPortGeneric::Finished(IContract*, long) {}

void SerialPortGeneric::Finished(IContract*, const char* text, unsigned int length) {
    guarded("SerialPort::Finished", [&] { dynamicParametersReceived(errorCode(0), text, length); });
}

} // namespace Grabber_3_0
} // namespace QRN8
