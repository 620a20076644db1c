#include "dynacolor/AudioSource.h"

#include <map>
#include <stdexcept>

#include <boost/any.hpp>

#include "AsyncHttp.h"
#include "AudioBufferSenders.h"
#include "CodecHelpers.h"
#include "ErrorCodes.h"
#include "RtspConstants.h"
#include "Sdp.h"
#include "StreamParsersDynamic.h"
#include "dynacolor/CgiRequest.h"
#include "dynacolor/Device.h"

namespace Dynacolor {

namespace {

// The encoding names whose code words the camera packs big-endian.
bool isG726(const std::string& encodingName) {
    return encodingName == "G726-16" || encodingName == "G726-24" || encodingName == "G726-32" ||
           encodingName == "G726-40";
}

// Sample rate -> the device's PCM value.
const std::map<int, std::string>& pcmTable() {
    static const std::map<int, std::string> table{
        {8000, "L16_128000"}, {16000, "L16_256000"}, {24000, "L16_384000"}, {48000, "L16_768000"}};
    return table;
}

// A value the device has no word for: code 10.
struct NoDeviceValue : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

} // namespace

AudioSource::AudioSource(QRN8::GDRV::IAudioSourceHandler* handler, unsigned index,
                         QRN8::MFF::IMultimediaFrameFactory* factory, Device* device)
    : Base(handler, index, device, factory) {
    QRN8::Utility::audioSourceInitializeParams(params(), index, device->deviceType(), device->driverInfo(),
                                               &initialValues_);
    // The logger is the device's: the answer may come after the channel went. A device not yet connected has
    // no one to ask.
    QRN8::ILogger* log = device->logger();
    boost::shared_ptr<QRN8::asio::ConnectionInfo> connection = device->getConnectionInfo();
    if (!connection)
        return;
    QRN8::http::asyncGetEx(
        connection, device->deviceTraits().cgiRoot + "/admin/param.cgi?action=update&Audio.DuplexMode=full",
        device->service(), 0,
        [log](const boost::system::error_code& error, const std::vector<char>&, const QRN8::http::HttpResponse&) {
            if (error && error.category() != QRN8::http::get_http_category())
                QRN8_LOG_WARNING(log) << " Dynacolor: unable to set full duplex mode : " << error.message();
        },
        nullptr);
}

// An update still waiting for the camera is cancelled and its batch answered 9: the host frees the handler once the
// channel is gone.
AudioSource::~AudioSource() {
    answers_->cutAll(QRN8::ERR_INVALID_STATE);
    device()->deviceTraits().unregisterAudioSource(this);
}

const void* AudioSource::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<QRN8::ContractsAs<QRN8::GDRV::IAudioSource, QRN8::GDRV::IAudioSource, QRN8::IContract>,
                                 QRN8::IAsyncAdjuster>(this, typeName);
}

// The stream is chosen and joined under the lock a move takes, but Started comes after it: the handler may stop or
// destroy the channel from the report.
void AudioSource::Start() {
    device()->deviceTraits().registerAudioSource(this);
    {
        std::lock_guard<std::mutex> guard(streamLock_);
        startJoining();
    }
    reportStarted();
}

// Leaving needs no move lock: a move finds the channel stopped under its stream's lock and stays away.
void AudioSource::Stop() {
    device()->deviceTraits().unregisterAudioSource(this);
    Base::Stop();
}

void AudioSource::Destroy() {
    device()->deviceTraits().unregisterAudioSource(this);
    Base::Destroy();
}

QRN8::Utility::RTSPStream& AudioSource::getRtspStream() {
    DeviceTraits& traits = device()->deviceTraits();
    const unsigned stream = traits.findStreamIdOfVideoSource(channel());
    std::unique_lock<std::recursive_mutex> lock;
    return traits.getRtspSource(channel(), lock)->getStream(stream);
}

void AudioSource::reselectStream() {
    std::lock_guard<std::mutex> guard(streamLock_);
    rejoin(getRtspStream());
}

boost::shared_ptr<QRN8::asio::ConnectionInfo> AudioSource::getConnectionInfo(unsigned, unsigned) {
    return nullptr;
}

bool AudioSource::initializeTrack(const QRN8::Utility::SDP::MediaTrack& track,
                                  QRN8::Utility::DynamicStreamFilter& filter) {
    if (track.media != QRN8::Utility::SDP::AUDIO_MEDIA_DESCRIPTION)
        return false;
    // The stream asks its receivers in turn: the back channel's port must not depend on the video channel's turn.
    device()->deviceTraits().setAudioPort(static_cast<std::uint16_t>(track.port));
    const QRN8::Utility::AudioSinkParams sink = sinkOf<QRN8::Utility::AudioSinkParams>(factory());
    if (!QRN8::Utility::initializeAudioFilter(track, filter, sink))
        return false;
    if (isG726(track.format.encodingName))
        if (auto* sender = filter.findFilter<QRN8::Utility::AudioBufferG7xxSendingFilter>())
            sender->convertBEToLE(true);
    return true;
}

std::string AudioSource::composeSettings(const QRN8::Utility::ParameterMap& changed) {
    const std::string channelText = std::to_string(channel());
    UpdateRequest request(device()->deviceTraits().cgiRoot);
    if (changed.count("encoding") || changed.count("bitRate") || changed.count("codec")) {
        static const std::map<std::string, QRN8::GDRV::CodecInfo> none;
        const QRN8::GDRV::DriverInfo* driver = device()->driverInfo();
        const std::string codec =
            QRN8::Utility::getCurrentCodecProperty("algorithm", params(), driver ? driver->audioCodecs : none);
        std::string value;
        if (codec == "G.726") {
            value = std::to_string(boost::any_cast<int>(params().getPersistentParam("bitRate")));
        } else if (codec == "G.711") {
            const boost::any encoding = params().getPersistentParam("encoding");
            value = !encoding.empty() && boost::any_cast<std::string>(encoding) == "a-law" ? "alaw" : "ulaw";
        } else if (codec == "AAC") {
            value = "aac_128000";
        } else if (codec == "PCM") {
            const int rate = boost::any_cast<int>(params().getPersistentParam("bitRate"));
            auto found = pcmTable().find(rate);
            if (found == pcmTable().end())
                throw NoDeviceValue(" Dynacolor, unknown PCM bit rate:" + std::to_string(rate));
            value = found->second;
        } else {
            throw NoDeviceValue(" Dynacolor, unknown codec:" + codec);
        }
        request.add("AudioSource.A" + channelText + ".BitRate", value);
    }
    auto volume = changed.find("volume");
    if (volume != changed.end())
        request.add("AudioSource.A" + channelText + ".InputGain", std::to_string(boost::any_cast<int>(volume->second)));
    auto input = changed.find("inputType");
    if (input != changed.end())
        request.add("AudioSource.A" + channelText + ".InputType", boost::any_cast<std::string>(input->second));
    return request.empty() ? std::string() : request.path();
}

void AudioSource::applySettings() {
    QRN8::Utility::BatchAnswer item = params().takeBatch(static_cast<QRN8::IAsyncAdjuster*>(this));
    if (!item)
        return;
    // Stored for the request's composition; put back when the camera does not take them.
    const StoredBatch before = storeBatch(params(), item.values());
    std::string path;
    try {
        path = composeSettings(item.values());
    } catch (const NoDeviceValue& error) {
        QRN8_LOG_ERROR(logger()) << error.what();
        restoreValues(params(), before);
        item.finish(QRN8::ERR_INVALID_PARAMETERS);
        return;
    } catch (const std::exception& error) {
        QRN8_LOG_ERROR(logger()) << " Dynacolor, failed to apply audio paramters, internal error: " << error.what();
        restoreValues(params(), before);
        item.finish(QRN8::ERR_INTERNAL);
        return;
    }
    if (path.empty()) {
        item.finish(QRN8::ERR_OK);
        return;
    }
    std::shared_ptr<BatchAnswers> answers = answers_;
    const BatchAnswers::Ticket ticket = answers->hold(std::move(item));
    // The reply may come after the channel went (the stream's service outlives it): the values are put back only
    // while the batch is held, which the destructor ends first.
    QRN8::Utility::ParametersContainer* stored = &params();
    answers->attach(ticket, sendActionRequest(device()->getConnectionInfo(), path, getRtspStream().service(),
                                              [answers, ticket, stored, before](long code) {
                                                  answers->answer(ticket, code,
                                                                  [&] { restoreValues(*stored, before); });
                                              }));
}

} // namespace Dynacolor
