#include "onvif/RecordingPlayback.h"

#include <algorithm>
#include <atomic>
#include <iomanip>
#include <locale>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/system/system_error.hpp>

#include "ConnectionString.h"
#include "ErrorCodes.h"
#include "FinishedHandlerAdapter.h"
#include "JpegFilters.h"
#include "RTSPClient.h"
#include "RtpFilter.h"
#include "RtspConstants.h"
#include "RunContext.h"
#include "SdpRange.h"
#include "StreamParsersDynamic.h"
#include "TimeStamp.h"
#include "Url.h"
#include "Utility.h"
#include "Worker.h"
#include "onvif/DeviceBase.h"
#include "onvif/ModuleLog.h"
#include "onvif/ReplayTracks.h"
#include "onvif/gSoap/Bindings.h"
#include "soapH.h"

namespace OnvifUtil {

namespace {

const long PLAYBACK_CANCELLED = 12;
const long SEEK_RESTART = 513;
const long SEEK_FAILED = 2816;
const double FASTEST = 1000.0;

QRN8::ILogger* playbackLogger() {
    return moduleLogger();
}

std::string fixedSix(double value) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(6) << value;
    return text.str();
}

void finish(QRN8::IAsyncActionHandler* handler, QRN8::IContract* sender, long code) {
    if (handler)
        handler->Finished(sender, code);
}

// The replay address, or empty. With the override flag the device's host and port are put in front of its path.
std::string requestURL(ReplayBinding& binding, QRN8::Utility::RTSPClient& client, const std::string& token,
                       const QRN8::asio::ConnectionInfoPtr& connection, bool overrideAddress) {
    if (!binding.soap())
        return std::string();
    tt__Transport transport;
    transport.Protocol = client.getPreferredTransportProtocol() == QRN8::Utility::RTSPClient::TCP
                             ? tt__TransportProtocol__RTSP
                             : tt__TransportProtocol__UDP;
    tt__StreamSetup setup;
    setup.Stream = tt__StreamType__RTP_Unicast;
    setup.Transport = &transport;
    _trp__GetReplayUri request;
    request.StreamSetup = &setup;
    request.RecordingToken = token;
    _trp__GetReplayUriResponse response;
    if (binding.GetReplayUri(&request, response) != SOAP_OK) {
        QRN8_LOG_AS(playbackLogger(), QRN8::LOG_LEVEL_WARNING, "OnvifUtil::`anonymous-namespace'::requestURL")
            << "OnvifUtil"
            << ": Could not obtain rtsp url for recording playback: Transport="
            << static_cast<int>(client.getPreferredTransportProtocol()) << " " << SoapFault(binding.soap());
        return std::string();
    }
    if (!connection || !overrideAddress)
        return response.Uri;
    QRN8::Utility::UrlInfo url;
    if (!QRN8::Utility::parseUrl(response.Uri, url)) {
        QRN8_LOG_AS(playbackLogger(), QRN8::LOG_LEVEL_WARNING, "OnvifUtil::`anonymous-namespace'::requestURL")
            << "Failed to parse url: " << QRN8::asio::targetToDisplay(response.Uri);
        return response.Uri;
    }
    return "rtsp://" + connection->host() + ":" + std::to_string(url.port ? *url.port : 554) + url.path;
}

} // namespace

void addSpeedHeaders(QRN8::http::HttpHeaders& headers, double speed) {
    if (speed == FASTEST || speed == -FASTEST) {
        QRN8_LOG_AS(playbackLogger(), QRN8::LOG_LEVEL_INFO, "OnvifUtil::RecordingPlayback::handleSetup")
            << "OnvifUtil"
            << " Using Rate-Control=no playback ";
        headers.set("Rate-Control", "no");
        if (speed < 0)
            headers.set("Scale", fixedSix(speed / FASTEST));
        return;
    }
    headers.set("Scale", fixedSix(speed));
}

struct RecordingPlayback::Impl {
    Impl(RecordingPlayback& self, const std::string& token, ConnectionPolicyBase& device, RecordingLookup lookup,
         QRN8::MFF::IMultimediaFrameFactory* factory, QRN8::GDRV::IRecordingPlaybackHandler* handler)
        : self(self), token(token), device(device), lookup(std::move(lookup)), factory(factory), handler(handler),
          client(worker.context(), self.logger()) {}

    // Runs the command on the worker, or answers 12 when its loop has ended.
    template <class Command> void post(QRN8::IAsyncActionHandler* h, Command command) {
        {
            std::lock_guard<std::mutex> lock(postLock);
            if (!loopEnded) {
                postCall(std::move(command));
                return;
            }
        }
        finish(h, sender(), PLAYBACK_CANCELLED);
    }
    QRN8::IContract* sender() { return static_cast<QRN8::GDRV::IRecordingPlayback*>(&self); }
    // Runs the job on the worker with the playback's calls as the thread's group.
    template <class Job> void postCall(Job job) {
        worker.post([calls = calls, job = std::move(job)]() mutable {
            const CallGroup::Scope scope(calls);
            job();
        });
    }

    void afterLoop();
    void requestPlaybackURL();
    void doPlay(double speed, QRN8::IAsyncActionHandler* h);
    void handleDescribe(const boost::system::error_code& error, const QRN8::Utility::RTSPClient::StepResult& result,
                        double speed, QRN8::IAsyncActionHandler* h);
    void selectTracks(const QRN8::Utility::SDP::SessionDescription& description);
    void setUpTrack(const ReplayTrack& replay);
    bool initializeTrack(const QRN8::Utility::SDP::MediaTrack& track, QRN8::Utility::DynamicStreamFilter& chain);
    void handleSetup(const boost::system::error_code& error, double speed, QRN8::IAsyncActionHandler* h);
    void doSeek(std::uint64_t time, QRN8::IAsyncActionHandler* h);
    void onSessionFinished(const boost::system::error_code& error);
    void doTeardown();

    RecordingPlayback& self;
    const std::string token;
    ConnectionPolicyBase& device;
    const RecordingLookup lookup;
    QRN8::MFF::IMultimediaFrameFactory* const factory;
    std::vector<std::string> trackIds;
    QRN8::GDRV::IRecordingPlaybackHandler* const handler;

    // Before the client, whose sockets live on its context.
    QRN8::Utility::Worker worker;
    // The SOAP calls of the worker's jobs (the replay URI, a seek's recording information): Teardown cuts them.
    std::shared_ptr<CallGroup> calls = std::make_shared<CallGroup>();
    QRN8::Utility::RTSPClient client;

    std::mutex postLock;
    bool loopEnded = false;
    std::atomic<bool> teardownRequested{false};

    // Worker only.
    bool sessionStarted = false;
    std::string playbackUrl;
    std::uint64_t seekTime = 0;
    bool playing = false;
    bool seekWaiting = false;
    QRN8::IAsyncActionHandler* pendingSeek = nullptr;
};

RecordingPlayback::RecordingPlayback(const std::string& recordingToken, ConnectionPolicyBase& device,
                                     RecordingLookup lookup, QRN8::MFF::IMultimediaFrameFactory* factory,
                                     QRN8::GDRV::Storage::ITrackIdEnumerator* tracks,
                                     QRN8::GDRV::IRecordingPlaybackHandler* handler)
    : QRN8::LoggerOwner(static_cast<QRN8::LoggerOwner*>(&device), "rP " + recordingToken),
      impl_(new Impl(*this, recordingToken, device, std::move(lookup), factory, handler)) {
    if (tracks) {
        tracks->Reset();
        while (tracks->MoveNext()) {
            const char* id = tracks->GetCurrent();
            impl_->trackIds.emplace_back(id ? id : "");
        }
    }
    impl_->client.setPreferredTransportProtocol(QRN8::Utility::RTSPClient::UDP);
    impl_->client.validateRTPSyncronizationSource(false);
    Impl* impl = impl_.get();
    impl->postCall([impl] { impl->requestPlaybackURL(); });
    impl->worker.start([impl] { impl->afterLoop(); });
}

RecordingPlayback::~RecordingPlayback() {
    // Inside Torndown the worker hands its join to the reaper; the thread returns right after and touches nothing
    // of this object any more.
    if (impl_->worker.isCurrent())
        return;
    // The host's form waits for Torndown; without a Teardown the loop would never end.
    Teardown();
    try {
        impl_->worker.stop();
    } catch (const std::exception& e) {
        QRN8_LOG_AS(playbackLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::RecordingPlayback::~RecordingPlayback")
            << "OnvifUtil"
            << ": std::exception text:" << e.what();
    }
}

const void* RecordingPlayback::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<QRN8::ContractsAs<QRN8::GDRV::IRecordingPlayback, QRN8::IContract, QRN8::IDestroyable,
                                                   QRN8::GDRV::IRecordingPlayback>>(this, typeName);
}

void RecordingPlayback::Destroy() {
    delete this;
}

void RecordingPlayback::Teardown() {
    if (impl_->teardownRequested.exchange(true))
        return;
    impl_->calls->abort();
    Impl* impl = impl_.get();
    impl->post(nullptr, [impl] { impl->doTeardown(); });
}

void RecordingPlayback::Play(double speed, QRN8::IAsyncActionHandler* handler) {
    Impl* impl = impl_.get();
    impl->post(handler, [impl, speed, handler] { impl->doPlay(speed, handler); });
}

void RecordingPlayback::Seek(std::uint64_t time, QRN8::IAsyncActionHandler* handler) {
    Impl* impl = impl_.get();
    impl->post(handler, [impl, time, handler] { impl->doSeek(time, handler); });
}

void RecordingPlayback::Step(int, QRN8::IAsyncActionHandler* handler) {
    finish(handler, static_cast<QRN8::GDRV::IRecordingPlayback*>(this), QRN8::ERR_UNSUPPORTED);
}

// On the worker's thread once its loop has run out after the teardown.
void RecordingPlayback::Impl::afterLoop() {
    {
        std::lock_guard<std::mutex> lock(postLock);
        loopEnded = true;
    }
    // Commands posted while the loop was ending: they find the teardown and answer 12.
    boost::asio::io_context& io = worker.context();
    io.restart();
    QRN8::Utility::runContext(io);
    if (handler)
        handler->Torndown();
}

void RecordingPlayback::Impl::requestPlaybackURL() {
    static const char* const function = "OnvifUtil::RecordingPlayback::requestPlaybackURL";
    try {
        const QRN8::asio::ConnectionInfoPtr connection = device.getConnectionInfo();
        ReplayBinding binding(device.serviceAddresses().replay.address, connection, device.soapLogger(),
                              &device.digestSession());
        const bool overrideAddress = device.overrideServiceAddress();
        device.trustAsDevice(client);
        client.setPreferredTransportProtocol(QRN8::Utility::RTSPClient::TCP);
        std::string url = requestURL(binding, client, token, connection, overrideAddress);
        if (url.empty()) {
            client.setPreferredTransportProtocol(QRN8::Utility::RTSPClient::UDP);
            url = requestURL(binding, client, token, connection, overrideAddress);
        }
        playbackUrl = url;
    } catch (const boost::system::system_error& e) {
        QRN8_LOG_AS(playbackLogger(), QRN8::LOG_LEVEL_ERROR, function)
            << "OnvifUtil"
            << ": boost::system::system_error text:" << e.what();
    } catch (const std::exception& e) {
        QRN8_LOG_AS(playbackLogger(), QRN8::LOG_LEVEL_ERROR, function) << "OnvifUtil"
                                                                       << ": std::exception text:" << e.what();
    }
}

void RecordingPlayback::Impl::doPlay(double speed, QRN8::IAsyncActionHandler* h) {
    if (teardownRequested) {
        finish(h, sender(), PLAYBACK_CANCELLED);
        return;
    }
    const QRN8::asio::ConnectionInfoPtr connection = device.getConnectionInfo();
    if (playbackUrl.empty() || !connection) {
        QRN8_LOG_AS(playbackLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::RecordingPlayback::doPlay")
            << "OnvifUtil"
            << ": Could not process seek command, because playback url is empty or bad connectionInfo.";
        finish(h, sender(), QRN8::ERR_INVALID_STATE);
        return;
    }
    if (sessionStarted) {
        handleSetup(boost::system::error_code(), speed, h);
        return;
    }
    // A paused replay sends no RTP for as long as the host likes.
    client.setRtpReadTimeout(boost::posix_time::pos_infin);
    client.initialize(
        playbackUrl, connection->login, connection->password(),
        [this](const boost::system::error_code& error) { onSessionFinished(error); },
        connection->authorizationMode == QRN8::asio::ConnectionInfo::DigestOnly);
    client.persistentHeaders() = QRN8::http::HttpHeaders();
    client.performDefaultSteps(
        QRN8::Utility::RTSPClient::STEP_OPTIONS | QRN8::Utility::RTSPClient::STEP_DESCRIBE,
        [this, speed, h](const boost::system::error_code& error, const QRN8::Utility::RTSPClient::StepResult& result) {
            handleDescribe(error, result, speed, h);
        },
        QRN8::http::HttpHeaders());
    sessionStarted = true;
}

void RecordingPlayback::Impl::handleDescribe(const boost::system::error_code& error,
                                             const QRN8::Utility::RTSPClient::StepResult& result, double speed,
                                             QRN8::IAsyncActionHandler* h) {
    if (teardownRequested || error) {
        client.teardown(boost::system::error_code());
        finish(h, sender(), teardownRequested ? PLAYBACK_CANCELLED : QRN8::Utility::translateSystemError(error));
        return;
    }
    if (!result) {
        QRN8_LOG_AS(playbackLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::RecordingPlayback::handleDescribe")
            << "OnvifUtil"
            << ": boost::bad_get exception text:"
            << "no session description";
        client.teardown(boost::system::error_code());
        finish(h, sender(), QRN8::ERR_INTERNAL);
        return;
    }
    selectTracks(*result);
    client.persistentHeaders() = QRN8::http::HttpHeaders();
    client.persistentHeaders().set("Require", "onvif-replay");
    client.performDefaultSteps(
        QRN8::Utility::RTSPClient::STEP_SETUP,
        [this, speed, h](const boost::system::error_code& error, const QRN8::Utility::RTSPClient::StepResult&) {
            handleSetup(error, speed, h);
        },
        QRN8::http::HttpHeaders());
}

void RecordingPlayback::Impl::selectTracks(const QRN8::Utility::SDP::SessionDescription& description) {
    const std::vector<ReplayTrack> tracks = replayTracks(description);
    for (const std::string& id : trackIds) {
        auto chosen = std::find_if(tracks.begin(), tracks.end(),
                                   [&](const ReplayTrack& t) { return onvifTrackMatches(t.onvifTrack, id); });
        if (chosen == tracks.end()) {
            int type = QRN8::GDRV::Storage::TRACK_MEDIA_OTHER;
            if (const auto recording = lookup ? lookup(token) : boost::shared_ptr<QRN8::Utility::RecordingInfo>())
                for (const QRN8::Utility::TrackInfo& track : recording->tracks())
                    if (id == track.GetId()) {
                        type = track.GetMediaType();
                        break;
                    }
            const char* media =
                type == QRN8::GDRV::Storage::TRACK_MEDIA_VIDEO      ? QRN8::Utility::SDP::VIDEO_MEDIA_DESCRIPTION
                : type == QRN8::GDRV::Storage::TRACK_MEDIA_AUDIO    ? QRN8::Utility::SDP::AUDIO_MEDIA_DESCRIPTION
                : type == QRN8::GDRV::Storage::TRACK_MEDIA_METADATA ? "application"
                                                                    : nullptr;
            if (media) {
                for (auto t = tracks.begin(); t != tracks.end(); ++t)
                    if (t->track.media == media) {
                        if (chosen == tracks.end())
                            chosen = t;
                        if (!t->onvifTrack.empty()) {
                            chosen = t;
                            break;
                        }
                    }
            }
        }
        if (chosen == tracks.end()) {
            QRN8_LOG_AS(playbackLogger(), QRN8::LOG_LEVEL_INFO, "OnvifUtil::RecordingPlayback::handleDescribe")
                << "OnvifUtil"
                << " Ignoring track because it is not listed in playback tracks list. TrackToken:" << id;
            continue;
        }
        setUpTrack(*chosen);
    }
}

void RecordingPlayback::Impl::setUpTrack(const ReplayTrack& replay) {
    QRN8::Utility::RTSPClient::TrackInitializer initializer(replay.track, client);
    if (initializeTrack(replay.track, initializer.filter()))
        client.addTrack(std::move(initializer));
}

bool RecordingPlayback::Impl::initializeTrack(const QRN8::Utility::SDP::MediaTrack& track,
                                              QRN8::Utility::DynamicStreamFilter& chain) {
    QRN8::Utility::StorageSinkParams sink;
    sink.source = sender();
    sink.handler = handler;
    sink.trackId = token;
    sink.factory = factory;
    bool ready = false;
    if (track.media == QRN8::Utility::SDP::VIDEO_MEDIA_DESCRIPTION)
        ready = QRN8::Utility::initializeVideoFilter(track, chain, QRN8::Utility::VideoSinkVariant(sink),
                                                     QRN8::Utility::StatisticUpdate(), self.logger());
    else if (track.media == QRN8::Utility::SDP::AUDIO_MEDIA_DESCRIPTION)
        ready = QRN8::Utility::initializeAudioFilter(track, chain, QRN8::Utility::AudioSinkVariant(sink));
    if (!ready)
        return false;
    RecordingsTimestampParser* parser = chain.pushFilter<RecordingsTimestampParser>(&chain);
    auto* rtp = chain.findFilter<QRN8::Utility::RTPFilter>();
    if (!rtp) {
        QRN8_LOG_AS(playbackLogger(), QRN8::LOG_LEVEL_ERROR, "OnvifUtil::RecordingPlayback::initializeTrack")
            << "OnvifUtil"
            << " Critical error: Can't find rtp filter in filter chain.";
        return false;
    }
    rtp->enableTimeStampGeneration(false);
    rtp->headerExtensionHandler(
        [parser](const QRN8::Utility::RTPHeaderExtension& extension) { parser->handleHeaderExtention(extension); });
    if (track.format.encodingName == QRN8::Utility::SDP::MIME_TYPE_JPEG)
        if (auto* jpeg = chain.findFilter<QRN8::Utility::MpJpegParser>())
            parser->setNextHandler(
                [jpeg](const QRN8::Utility::RTPHeaderExtension& extension) { jpeg->handleHeaderExtention(extension); });
    return true;
}

void RecordingPlayback::Impl::handleSetup(const boost::system::error_code& error, double speed,
                                          QRN8::IAsyncActionHandler* h) {
    if (teardownRequested || error) {
        client.teardown(boost::system::error_code());
        finish(h, sender(), teardownRequested ? PLAYBACK_CANCELLED : QRN8::Utility::translateSystemError(error));
        return;
    }
    if (speed == 0) {
        if (playing) {
            client.pause(QRN8::http::FinishedHandlerAdapter(h, sender()));
            playing = false;
        } else {
            finish(h, sender(), QRN8::ERR_OK);
        }
        return;
    }
    QRN8::Utility::RTSPClient::Request request(QRN8::http::RTSP_METHOD_PLAY,
                                               QRN8::http::FinishedHandlerAdapter(h, sender()), client);
    if (seekTime != 0) {
        QRN8::Utility::SDP::RangeAttribute range;
        range.from = QRN8::Utility::absoluteTimestampToPtime(seekTime);
        request.headers().set(QRN8::http::RTSP_HEADER_RANGE, QRN8::Utility::SDP::toString(range));
        seekTime = 0;
    }
    request.headers().set("Immediate", "yes");
    addSpeedHeaders(request.headers(), speed);
    client.sendRequest(std::move(request));
    playing = true;
}

void RecordingPlayback::Impl::doSeek(std::uint64_t time, QRN8::IAsyncActionHandler* h) {
    static const char* const function = "OnvifUtil::RecordingPlayback::doSeek";
    if (teardownRequested) {
        finish(h, sender(), PLAYBACK_CANCELLED);
        return;
    }
    seekTime = time;
    if (time == 0) {
        // Seek(0) is an ordinary request: only a position that cannot be had at all is an error.
        QRN8_LOG_AS(playbackLogger(), QRN8::LOG_LEVEL_DEBUG, function)
            << "OnvifUtil"
            << " doSeek with zero start time. Try get begin of recording data from device.";
        bool answered = false;
        std::string failure;
        try {
            SearchBinding binding(device.serviceAddresses().search.address, device.getConnectionInfo(),
                                  device.soapLogger(), &device.digestSession());
            _tse__GetRecordingInformation request;
            request.RecordingToken = token;
            _tse__GetRecordingInformationResponse response;
            answered = binding.GetRecordingInformation(&request, response) == SOAP_OK;
            if (!answered) {
                std::ostringstream text;
                text << SoapFault(binding.soap());
                failure = text.str();
            } else if (response.RecordingInformation && response.RecordingInformation->EarliestRecording) {
                seekTime = QRN8::Utility::timeStamp(*response.RecordingInformation->EarliestRecording);
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
        // A device without GetRecordingInformation: the earliest time of the recording list read before.
        if (!answered) {
            const auto recording = lookup ? lookup(token) : boost::shared_ptr<QRN8::Utility::RecordingInfo>();
            if (!recording || recording->GetTimeRange()->start == 0) {
                QRN8_LOG_AS(playbackLogger(), QRN8::LOG_LEVEL_ERROR, function)
                    << "OnvifUtil"
                    << " GetRecordingInformation failed and the recording list has no start: " << failure;
                finish(h, sender(), SEEK_FAILED);
                return;
            }
            QRN8_LOG_AS(playbackLogger(), QRN8::LOG_LEVEL_DEBUG, function)
                << "OnvifUtil"
                << " GetRecordingInformation failed, the recording list's start is taken: " << failure;
            seekTime = recording->GetTimeRange()->start;
        }
        if (seekTime != 0)
            QRN8_LOG_AS(playbackLogger(), QRN8::LOG_LEVEL_DEBUG, function) << "OnvifUtil"
                                                                           << " seekTime updated to " << seekTime;
    }
    if (sessionStarted && !seekWaiting) {
        seekWaiting = true;
        pendingSeek = h;
        client.teardown(QRN8::Utility::makeErrorCode(SEEK_RESTART));
        return;
    }
    finish(h, sender(), QRN8::ERR_OK);
}

void RecordingPlayback::Impl::onSessionFinished(const boost::system::error_code& error) {
    sessionStarted = false;
    playing = false;
    if (error == QRN8::Utility::makeErrorCode(SEEK_RESTART)) {
        QRN8::IAsyncActionHandler* seek = pendingSeek;
        pendingSeek = nullptr;
        seekWaiting = false;
        finish(seek, sender(), QRN8::ERR_OK);
        return;
    }
    if (teardownRequested)
        return;
    if (handler)
        handler->EndOfStream(QRN8::Utility::translateSystemError(error));
}

void RecordingPlayback::Impl::doTeardown() {
    client.teardown(boost::system::error_code());
    worker.finish();
}

} // namespace OnvifUtil
