#include "dynacolor/AudioDestination.h"

#include <stdexcept>

#include <boost/any.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>

#include "AsyncHttp.h"
#include "CodecHelpers.h"
#include "ConnectionInfo.h"
#include "ErrorCodes.h"
#include "dynacolor/CgiRequest.h"
#include "dynacolor/Device.h"
#include "dynacolor/SourceSupport.h"

namespace Dynacolor {

namespace {

constexpr std::size_t RTP_HEADER = 12;
// Ten seconds of audio may wait for the socket; older packets go first.
constexpr std::size_t MAX_EARLY_PACKETS = 160;

int intParam(const QRN8::Utility::ParametersContainer& params, const char* name) {
    return boost::any_cast<int>(params.getPersistentParam(name));
}

std::string textParam(const QRN8::Utility::ParametersContainer& params, const char* name) {
    const boost::any value = params.getPersistentParam(name);
    return value.empty() ? std::string() : boost::any_cast<std::string>(value);
}

} // namespace

AudioBuffer makeAudioBuffer(unsigned char payloadType, std::uint16_t sequence, std::uint32_t timeStamp,
                            const char* payload, std::size_t size) {
    auto buffer = boost::make_shared<std::vector<unsigned char>>(RTP_HEADER + size);
    std::vector<unsigned char>& b = *buffer;
    b[0] = 0x80;
    b[1] = payloadType & 0x7F;
    b[2] = static_cast<unsigned char>(sequence >> 8);
    b[3] = static_cast<unsigned char>(sequence);
    for (int i = 0; i < 4; ++i)
        b[4 + i] = static_cast<unsigned char>(timeStamp >> (24 - 8 * i));
    std::copy(payload, payload + size, b.begin() + RTP_HEADER);
    return buffer;
}

unsigned packetSizeOfBitRate(int bitRate) {
    switch (bitRate) {
    case 16000:
        return 128;
    case 24000:
        return 192;
    case 32000:
        return 256;
    case 40000:
        return 320;
    case 64000:
        return 512;
    default:
        return 0;
    }
}

AudioDestination::AudioDestination(QRN8::GDRV::IAudioDestinationHandler* handler, unsigned index, Device* device)
    : Base(handler, index, device), socket_(context()) {
    QRN8::Utility::audioDestinationInitializeParams(params(), index, device->deviceType(), device->driverInfo(),
                                                    &initialValues_);
    int bitRate = 0;
    std::string codec;
    bool complete = true;
    if (params().getPersistentParam("bitRate").empty()) {
        if (params().getDefaultValue("bitRate", bitRate))
            params().setPersistentParam("bitRate", bitRate);
        else
            complete = false;
    }
    if (params().getPersistentParam("codec").empty()) {
        if (params().getDefaultValue("codec", codec))
            params().setPersistentParam("codec", codec);
        else
            complete = false;
    }
    if (!complete)
        QRN8_LOG_ERROR(logger()) << " Dynacolor: unable to initialize required params: bitrate ";
    std::string encoding;
    if (params().getPersistentParam("encoding").empty() && params().getDefaultValue("encoding", encoding))
        params().setPersistentParam("encoding", encoding);
    QRN8::ILogger* log = logger();
    post([this, log] {
        boost::shared_ptr<QRN8::asio::ConnectionInfo> connection = this->device()->getConnectionInfo();
        if (!connection)
            return;
        QRN8::http::asyncGetEx(
            connection, this->device()->deviceTraits().cgiRoot + "/admin/param.cgi?action=update&Audio.DuplexMode=full",
            context(), 0,
            [log](const boost::system::error_code& error, const std::vector<char>&, const QRN8::http::HttpResponse&) {
                if (error)
                    QRN8_LOG_ERROR(log) << " Dynacolor: unable to set full duplex mode : " << error.message();
            },
            nullptr);
    });
}

// A Destroy on the worker cannot join it: a settings request still on the worker's context never completes, and its
// batch is answered 9 here.
AudioDestination::~AudioDestination() {
    joinThread();
    answers_->answerAll(QRN8::ERR_INVALID_STATE);
}

void AudioDestination::applySettings() {
    QRN8::Utility::BatchAnswer item = params().takeBatch(static_cast<QRN8::IAsyncAdjuster*>(this));
    if (!item)
        return;
    // Stored for the request's composition; put back when the camera does not take them.
    const StoredBatch before = storeBatch(params(), item.values());
    const QRN8::Utility::ParameterMap& changed = item.values();
    UpdateRequest request(device()->deviceTraits().cgiRoot);
    const std::string prefix = "AudioSource.A" + std::to_string(channelIndex());
    try {
        if (changed.count("encoding") || changed.count("bitRate") || changed.count("codec")) {
            const std::string codec = textParam(params(), "codec");
            if (codec == "G.726") {
                request.add(prefix + ".BitRate", std::to_string(intParam(params(), "bitRate")));
            } else if (codec == "G.711") {
                request.add(prefix + ".BitRate", textParam(params(), "encoding") == "a-law" ? "alaw" : "ulaw");
            } else {
                QRN8_LOG_ERROR(logger()) << " Dynacolor, unknown codec:" << codec;
                restoreValues(params(), before);
                item.finish(QRN8::ERR_INVALID_PARAMETERS);
                return;
            }
        }
        auto volume = changed.find("volume");
        if (volume != changed.end())
            request.add(prefix + ".OutputGain", std::to_string(boost::any_cast<int>(volume->second)));
    } catch (const std::exception& error) {
        QRN8_LOG_ERROR(logger()) << " Dynacolor: std::exception: " << error.what();
        restoreValues(params(), before);
        item.finish(QRN8::ERR_INTERNAL);
        return;
    }
    if (request.empty()) {
        item.finish(QRN8::ERR_OK);
        return;
    }
    std::shared_ptr<BatchAnswers> answers = answers_;
    const BatchAnswers::Ticket ticket = answers->hold(std::move(item));
    // The reply comes on the worker, which the destructor joins first.
    answers->attach(ticket, sendActionRequest(device()->getConnectionInfo(), request.path(), context(),
                                              [this, answers, ticket, before](long code) {
                                                  answers->answer(ticket, code,
                                                                  [&] { restoreValues(params(), before); });
                                              }));
}

void AudioDestination::failCall(long code) {
    processHangUp();
    if (handler())
        handler()->Failed(source(), code);
}

void AudioDestination::call() {
    const unsigned thisCall = ++call_;
    if (!device()->getConnectionInfo()) {
        QRN8_LOG_ERROR(logger()) << " Dynacolor: no connection info: ";
        failCall(QRN8::ERR_INTERNAL);
        return;
    }
    std::string path;
    try {
        scheduler_ = std::make_shared<Scheduler>(context(), [this](const AudioBuffer& packet) { sendPacket(packet); });
        chain_.reset(new Chain);
        early_.clear();
        connected_ = false;
        const int bitRate = intParam(params(), "bitRate");
        const unsigned size = packetSizeOfBitRate(bitRate);
        if (size == 0) {
            QRN8_LOG_ERROR(logger()) << " Dynacolor: unable to calculate audio packet size for bitrate:" << bitRate;
            failCall(QRN8::ERR_INTERNAL);
            return;
        }
        const bool alaw = textParam(params(), "encoding") == "a-law";
        chain_->packetizer.setPacketSize(size);
        chain_->payloadType = bitRate == 64000 ? (alaw ? 8 : 0) : 98;
        chain_->generator = QRN8::Utility::PCMTimeStampGenerator(static_cast<unsigned>(bitRate), 8000);
        UpdateRequest request(device()->deviceTraits().cgiRoot);
        request.add("AudioSource.A" + std::to_string(channelIndex()) + ".BitRate",
                    bitRate == 64000 ? (alaw ? "alaw" : "ulaw") : std::to_string(bitRate));
        path = request.path();
    } catch (const std::exception& error) {
        QRN8_LOG_ERROR(logger()) << " Dynacolor: unable to setup the filter(payload type):" << error.what();
        failCall(QRN8::ERR_INTERNAL);
        return;
    }
    QRN8::http::asyncGetEx(
        device()->getConnectionInfo(), path, context(), 0,
        [this, thisCall](const boost::system::error_code&, const std::vector<char>&, const QRN8::http::HttpResponse&) {
            handleEnable(thisCall);
        },
        nullptr);
}

void AudioDestination::handleEnable(unsigned thisCall) {
    if (thisCall != call_ || idle())
        return;
    const std::uint16_t port = device()->deviceTraits().getAudioPort();
    if (port == 0) {
        QRN8_LOG_ERROR(logger()) << " Dynacolor: unable to fetch audio port from SDP";
        failCall(QRN8::ERR_INTERNAL);
        return;
    }
    boost::shared_ptr<QRN8::asio::ConnectionInfo> connection = device()->getConnectionInfo();
    try {
        if (!connection)
            throw boost::system::system_error(boost::asio::error::not_connected);
        peer_ = boost::asio::ip::udp::endpoint(connection->endpoint.address(), port);
        socket_.open(peer_.protocol());
        socket_.async_connect(
            peer_, [this, thisCall](const boost::system::error_code& error) { handleConnect(thisCall, error); });
    } catch (const boost::system::system_error& error) {
        // Nothing would end the call otherwise.
        QRN8_LOG_ERROR(logger()) << " Socket async connect failed: " << error.what();
        failCall(QRN8::ERR_INTERNAL);
    }
}

// An aborted connect belongs to a hang-up, which reports the end itself.
void AudioDestination::handleConnect(unsigned thisCall, const boost::system::error_code& error) {
    if (error == boost::asio::error::operation_aborted || thisCall != call_)
        return;
    if (error) {
        QRN8_LOG_INFO(logger()) << " Dynacolor: udp connection failed. description: " << error.message();
        processHangUp();
        return;
    }
    connected_ = true;
    for (auto& packet : early_)
        scheduler_->push(packet.first, packet.second);
    early_.clear();
    if (handler())
        handler()->CallStarted(source());
}

void AudioDestination::pushAudioFrame(boost::shared_ptr<QRN8::MFF::IAudioBuffer> frame) {
    if (!chain_ || !frame)
        return;
    typedef QRN8::Utility::PcmPacketizingFilter::Range Range;
    const char* data = reinterpret_cast<const char*>(frame->GetData());
    Range input(data, data + frame->GetSize());
    while (!input.empty()) {
        Range packet = chain_->packetizer.process(input);
        if (packet.empty())
            break;
        const QRN8::Utility::PCMTimeStampGenerator::TimeStamp stamp =
            chain_->generator.postInc(static_cast<unsigned>(packet.size()));
        AudioBuffer buffer = makeAudioBuffer(chain_->payloadType, static_cast<std::uint16_t>(chain_->sequence++),
                                             stamp.toFrequency(), packet.begin(), packet.size());
        chain_->packetizer.consume(Range(packet.end(), packet.end()));
        const std::chrono::microseconds offset(stamp.toRegular().total_microseconds());
        if (connected_) {
            scheduler_->push(buffer, offset);
        } else {
            if (early_.size() == MAX_EARLY_PACKETS)
                early_.pop_front();
            early_.emplace_back(buffer, offset);
        }
    }
}

void AudioDestination::sendPacket(const AudioBuffer& packet) {
    armWatchdog();
    socket_.async_send(boost::asio::buffer(*packet), [this, packet](const boost::system::error_code& error,
                                                                    std::size_t) { handleWritePacket(error); });
}

void AudioDestination::handleWritePacket(const boost::system::error_code& error) {
    cancelWatchdog();
    if (!error) {
        if (scheduler_)
            scheduler_->proceed();
        return;
    }
    if (error == boost::asio::error::operation_aborted)
        return;
    QRN8_LOG_ERROR(logger()) << " Dynacolor: failed to write packet: " << error.message();
    processHangUp();
}

void AudioDestination::teardownSession() {
    ++call_;
    cancelWatchdog();
    if (scheduler_) {
        scheduler_->cancel();
        scheduler_.reset();
    }
    boost::system::error_code ignored;
    socket_.close(ignored);
    chain_.reset();
    early_.clear();
    connected_ = false;
    if (handler())
        handler()->CallEnded(source());
}

} // namespace Dynacolor
