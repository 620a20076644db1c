/*
 * Drives one live stream of a camera channel, from the driver description to the RTSP session.
 * Construction turns the description's properties into flags, restriction texts, a TV-system
 * helper and a settings strategy, which are then read through getters. Start fetches an access
 * name over HTTP on devices with stream parameter groups, joins the device traits' list and lets
 * the base class run the stream. The base then calls back for connection, path, client and track
 * setup. Access name and session path each have their own mutex, while settings completions reach
 * the channel through a shared record that the destructor empties.
 */
#include "dynacolor/VideoSource.h"

#include <boost/any.hpp>
#include <boost/system/system_error.hpp>

#include "CodecHelpers.h"
#include "ConnectionString.h"
#include "ErrorCodes.h"
#include "HttpSession.h"
#include "RtspConstants.h"
#include "Sdp.h"
#include "StreamParsersDynamic.h"
#include "VideoBufferSendingFilter.h"
#include "dynacolor/CgiRequest.h"
#include "dynacolor/Device.h"
#include "dynacolor/ResolutionSelector.h"
#include "dynacolor/TVSystemConfig.h"

namespace Dynacolor {

namespace {

constexpr std::size_t MAX_ACCESS_NAME = 255;

// Goes in two steps: the device type gives the id at this index, and the driver's map gives the
// properties under that id. The result is null when either description is absent, the index is out
// of range or the id is unknown. The pointer leads into the driver info and is good only as long
// as that entry stays.
const QRN8::GDRV::PropertyMap* videoSourceProperties(const Device& device, unsigned videoSource) {
    const QRN8::GDRV::DeviceInfo* type = device.deviceType();
    const QRN8::GDRV::DriverInfo* driver = device.driverInfo();
    if (!type || !driver || videoSource >= type->videoSources.size())
        return nullptr;
    auto found = driver->videoSources.find(type->videoSources[videoSource].id);
    return found == driver->videoSources.end() ? nullptr : &found->second.properties;
}

// Works like videoSourceProperties one level deeper: streamings holds keys into the driver's
// videoStreamings map, not the records themselves. The source index is tested before it is used to
// reach the stream list.
const QRN8::GDRV::VideoStreamingInfo* streamType(const Device& device, unsigned videoSource, unsigned stream) {
    const QRN8::GDRV::DeviceInfo* type = device.deviceType();
    const QRN8::GDRV::DriverInfo* driver = device.driverInfo();
    if (!type || !driver || videoSource >= type->videoSources.size() ||
        stream >= type->videoSources[videoSource].streamings.size())
        return nullptr;
    auto found = driver->videoStreamings.find(type->videoSources[videoSource].streamings[stream]);
    return found == driver->videoStreamings.end() ? nullptr : &found->second;
}

// A property of another kind than asked counts as absent.
int intProperty(const QRN8::GDRV::PropertyMap* properties, const char* name) {
    if (!properties)
        return 0;
    auto found = properties->find(name);
    if (found == properties->end())
        return 0;
    // The pointer form of any_cast yields null for another type, where the reference form would
    // throw.
    const auto* value = boost::any_cast<QRN8::GDRV::PropertyInt>(&found->second);
    return value ? value->value : 0;
}

std::string textProperty(const QRN8::GDRV::PropertyMap* properties, const char* name) {
    if (!properties)
        return std::string();
    auto found = properties->find(name);
    if (found == properties->end())
        return std::string();
    const auto* value = boost::any_cast<QRN8::GDRV::PropertyString>(&found->second);
    return value ? value->value : std::string();
}

// Unlike textProperty, this tells an absent property from one that is present with empty text. The
// constructor relies on that to decide whether a resolution selector exists at all.
const QRN8::GDRV::PropertyString* textPropertyRecord(const QRN8::GDRV::PropertyMap& properties, const char* name) {
    auto found = properties.find(name);
    return found == properties.end() ? nullptr : boost::any_cast<QRN8::GDRV::PropertyString>(&found->second);
}

// The text after the last "=" that some white space follows, up to the last white-space byte; trailing white
// space cut. None unless it is 1-255 printable ASCII bytes without blanks.
boost::optional<std::string> captureAccessName(const std::vector<char>& body) {
    // Scans backwards twice. For "Accessname=live1\r\n" (18 bytes) the last white space is at 17
    // and the "=" at 10, so the capture is bytes 11 to 16, "live1\r", and the trim leaves "live1".
    std::size_t space = body.size();
    while (space > 0 && !isAsciiSpace(body[space - 1]))
        --space;
    // A body with no white space at all gives no name, so "Accessname=live1" without a line end is
    // refused.
    if (space == 0)
        return boost::none;
    const std::size_t lastSpace = space - 1;
    std::size_t equals = lastSpace;
    while (equals > 0 && body[equals - 1] != '=')
        --equals;
    if (equals == 0)
        return boost::none;
    std::string capture(body.begin() + static_cast<std::ptrdiff_t>(equals),
                        body.begin() + static_cast<std::ptrdiff_t>(lastSpace));
    while (!capture.empty() && isAsciiSpace(capture.back()))
        capture.pop_back();
    if (capture.empty() || capture.size() > MAX_ACCESS_NAME)
        return boost::none;
    // Bytes above 0x7F fail whichever way char is signed: negative values fall under the first
    // test, large ones under the second. A blank inside the name refuses the whole name.
    for (char c : capture)
        if (c <= 0x20 || c > 0x7E)
            return boost::none;
    return capture;
}

} // namespace

VideoSource::VideoSource(QRN8::GDRV::IVideoSourceHandler* handler, unsigned stream, unsigned videoSource,
                         QRN8::MFF::IMultimediaFrameFactory* factory, Device* device)
    : Base(handler, videoSource, stream, device, factory), settingsLife_(std::make_shared<SettingsLife>(this)) {
    QRN8::Utility::videoSourceInitializeParams(params(), videoSource, stream, device->deviceType(),
                                               device->driverInfo(), &initialValues_);
    const QRN8::GDRV::PropertyMap* source = videoSourceProperties(*device, videoSource);
    const QRN8::GDRV::VideoStreamingInfo* streaming = streamType(*device, videoSource, stream);
    const QRN8::GDRV::PropertyMap* streamProperties = streaming ? &streaming->properties : nullptr;
    // A missing property reads as 0, so these switches are off unless the description turns them
    // on.
    useH264FrameSkip_ = intProperty(source, "useH264FrameSkip") != 0;
    useH264Compression_ = intProperty(source, "useH264Compression") != 0;
    useFramerate_ = intProperty(source, "useFramerate") != 0;
    // A stream's restriction holds whichever stream of the video source changes.
    if (const QRN8::GDRV::DeviceInfo* type = device->deviceType())
        if (videoSource < type->videoSources.size())
            for (unsigned i = 0; i < type->videoSources[videoSource].streamings.size(); ++i)
                if (const QRN8::GDRV::VideoStreamingInfo* other = streamType(*device, videoSource, i)) {
                    // Streams without a restriction add nothing, so a position in restrictions_ is
                    // not a stream index.
                    const std::string rule = textProperty(&other->properties, "restriction");
                    if (!rule.empty())
                        restrictions_.push_back(rule);
                }
    substitutionFps_ = intProperty(streamProperties, "substitutionFps") != 0;
    // One codec with a non-zero useQfactor is enough to set the flag for the whole stream,
    // whichever codec is chosen later.
    if (streaming && device->driverInfo())
        for (const std::string& codec : streaming->codecs) {
            auto found = device->driverInfo()->videoCodecs.find(codec);
            if (found != device->driverInfo()->videoCodecs.end() &&
                intProperty(&found->second.properties, "useQfactor") != 0) {
                useQfactor_ = true;
                break;
            }
        }
    // Comes after the parameters were initialised above, because the helper is handed params().
    tvSystemConfig_ = makeTVSystemConfig(textProperty(source, "tvSystem"), params(), videoSource, logger());
    const QRN8::GDRV::PropertyMap* typeProperties = device->deviceType() ? &device->deviceType()->properties : nullptr;
    checkTVStandard_ = intProperty(typeProperties, "checkTVStandard") != 0;
    // Without this property, or without a device type, resolutionSelector_ stays null, so users of
    // resolutionSelector() must test it.
    if (typeProperties)
        if (const QRN8::GDRV::PropertyString* codecs = textPropertyRecord(*typeProperties, "resolutionsAndCodecs"))
            resolutionSelector_ =
                std::make_shared<ResolutionSelector>(codecs->value, getDefaultResolutionFromStreaming(stream));
    // Both branches create a strategy, which settingsStrategy() needs because it dereferences the
    // pointer without a test.
    const std::string customSettings = textProperty(source, "useCustomSettings");
    if (customSettings.empty())
        settingsStrategy_ = std::make_shared<DefaultSettingsStrategy>();
    else
        settingsStrategy_ = std::make_shared<CustomSettingsStrategy>(customSettings);
}

// A batch still on its way (a request waiting for the camera, the wait after a TV-standard switch) is answered 9
// here: its completions find the channel gone, and the host frees the handler once the channel is.
VideoSource::~VideoSource() {
    {
        // The pointer is cleared under the lock and before the held batches are taken, so a
        // completion that locks afterwards sees null instead of a channel half torn down.
        std::lock_guard<std::mutex> guard(settingsLife_->lock);
        settingsLife_->self = nullptr;
    }
    // The entries are swapped out under heldLock but destroyed after it is released, so whatever
    // their answers and turns do on destruction does not run under that mutex. The explicit clear
    // makes this happen before the channel leaves the traits' list and while the base class still
    // exists.
    std::vector<SettingsLife::Held> held;
    {
        std::lock_guard<std::mutex> guard(settingsLife_->heldLock);
        held.swap(settingsLife_->held);
    }
    held.clear();
    device()->deviceTraits().unregisterVideoSource(this);
}

const void* VideoSource::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<QRN8::ContractsAs<QRN8::GDRV::IVideoSource, QRN8::GDRV::IVideoSource, QRN8::IContract>,
                                 QRN8::IAsyncAdjuster>(this, typeName);
}

// Returns whether a name is stored, not whether this request succeeded. After a failed request or
// an unusable reply, the name from an earlier read stays and still counts.
bool VideoSource::readAccessName() {
    // The camera counts streams from 1 here: stream index 0 asks for
    // Network.RTSP.Stream1.Accessname.
    const std::string path = "/cgi-bin/admin/param.cgi?action=list&group=Network.RTSP.Stream" +
                             std::to_string(streamIndex() + 1) + ".Accessname";
    boost::system::error_code error;
    std::vector<char> body;
    try {
        QRN8::http::HttpSession session(device()->getConnectionInfo());
        boost::shared_ptr<QRN8::http::HttpResponse> response = session.get(path, &body);
        if (!QRN8::http::isSuccessStatus(response->code()))
            error = boost::system::error_code(response->code(), QRN8::http::get_http_category());
    } catch (const boost::system::system_error& failure) {
        // system_error derives from std::exception, so this handler has to come first to keep the
        // real code; other exceptions are reported as a connection error.
        error = failure.code();
    } catch (const std::exception&) {
        error = QRN8::Utility::makeErrorCode(QRN8::ERR_CONNECTION);
    }
    if (error || body.empty()) {
        if (error)
            QRN8_LOG_ERROR(logger()) << " HTTP request is finished with error: " << error.message()
                                     << ", request: " << QRN8::asio::targetToDisplay(path);
        else
            QRN8_LOG_ERROR(logger()) << " HTTP responce is empty, request: " << QRN8::asio::targetToDisplay(path);
        QRN8_LOG_ERROR(logger()) << " Error while read access name for " << streamIndex()
                                 << " stream : " << error.message();
    } else {
        // The guard must end with this block: accessName() below takes the same non-recursive
        // mutex and would deadlock under it.
        std::lock_guard<std::mutex> guard(accessNameLock_);
        if (boost::optional<std::string> name = captureAccessName(body))
            accessName_ = *name;
        QRN8_LOG_DEBUG(logger()) << " Get access name '" << accessName_ << "' for " << streamIndex() << " stream";
    }
    return !accessName().empty();
}

std::string VideoSource::accessName() const {
    std::lock_guard<std::mutex> guard(accessNameLock_);
    return accessName_;
}

void VideoSource::Start() {
    // When no name is available the host gets Failed and the method returns before registration,
    // so neither the traits' list nor the base class has seen this start.
    if (device()->usesStreamParameterGroups() && !readAccessName()) {
        QRN8_LOG_ERROR(logger()) << " Streaming access name is empty, unable to start streaming";
        if (handler())
            handler()->Failed(channelContract(), ERR_NO_ACCESS_NAME);
        return;
    }
    // Joins the list before the stream starts, and Stop leaves it before the stream stops, so the
    // channel is listed for the whole time the stream runs.
    device()->deviceTraits().registerVideoSource(this);
    Base::Start();
}

void VideoSource::Stop() {
    // Stop, Destroy and the destructor all unregister, and a refused Start never registered.
    // unregisterVideoSource therefore has to cope with a channel that is not on the list.
    device()->deviceTraits().unregisterVideoSource(this);
    Base::Stop();
}

void VideoSource::Destroy() {
    device()->deviceTraits().unregisterVideoSource(this);
    Base::Destroy();
}

void VideoSource::onStart() {
    Base::onStart();
    // Makes the first loss after a start reportable even when no frame has arrived yet.
    signalLostReported_ = false;
}

QRN8::Utility::RTSPStream& VideoSource::getRtspStream() {
    // Handed to getRtspSource to fill; a lock it takes is kept while the stream is looked up and
    // released on return.
    std::unique_lock<std::recursive_mutex> lock;
    QRN8::Utility::RTSPSource* source = device()->deviceTraits().getRtspSource(channel(), lock);
    return source->getStream(streamIndex());
}

boost::shared_ptr<QRN8::asio::ConnectionInfo> VideoSource::getConnectionInfo(unsigned, unsigned) {
    return device()->getRtspConnectionInfo();
}

// Remembers the path it hands out, so that sessionPathDiffers can later compare it with the stored
// settings. The path is built before the guard is taken, because storedPath may lock the access
// name's mutex and the two are thus not nested.
std::string VideoSource::getStreamPath(unsigned, unsigned) {
    const std::string path = storedPath();
    std::lock_guard<std::mutex> guard(sessionPathLock_);
    sessionPath_ = path;
    return path;
}

std::string VideoSource::storedPath() {
    if (device()->usesStreamParameterGroups())
        return "/" + accessName();
    return "/" + streamedCodec();
}

// An empty sessionPath_ means no session has asked for a path yet, so there is nothing to differ
// from. Once "/jpeg" was handed out, a change of the codec parameter makes this true on devices
// whose path is the codec.
bool VideoSource::sessionPathDiffers() {
    const std::string path = storedPath();
    std::lock_guard<std::mutex> guard(sessionPathLock_);
    return !sessionPath_.empty() && sessionPath_ != path;
}

std::string VideoSource::streamedCodec() {
    return QRN8::Utility::getCodecValue(params(), device()->driverInfo(), "jpeg");
}

void VideoSource::initializeClient(QRN8::Utility::RTSPClient& client) {
    client.setPreferredTransportProtocol(QRN8::Utility::RTSPClient::TCP);
    Base::initializeClient(client);
    // Set after the base call so that this value stands even if the base class sets a command of
    // its own.
    client.setKeepAliveCommand(std::string());
}

bool VideoSource::initializeTrack(const QRN8::Utility::SDP::MediaTrack& track,
                                  QRN8::Utility::DynamicStreamFilter& filter) {
    // The audio track is not received here, but its port is passed to the device traits before the
    // track is declined.
    if (track.media == QRN8::Utility::SDP::AUDIO_MEDIA_DESCRIPTION) {
        device()->deviceTraits().setAudioPort(static_cast<std::uint16_t>(track.port));
        return false;
    }
    if (track.media != QRN8::Utility::SDP::VIDEO_MEDIA_DESCRIPTION)
        return false;
    const QRN8::Utility::VideoSinkParams sink = sinkOf<QRN8::Utility::VideoSinkParams>(factory());
    // Has to run before the search below, since it sets up the filter in which the H264Filter is
    // looked for. An H.264 track without that filter is declined.
    if (!QRN8::Utility::initializeVideoFilter(track, filter, sink, QRN8::Utility::StatisticUpdate(), nullptr))
        return false;
    if (track.format.encodingName == QRN8::Utility::SDP::MIME_TYPE_H264) {
        QRN8::Utility::H264Filter* h264 = filter.findFilter<QRN8::Utility::H264Filter>();
        if (!h264)
            return false;
        h264->setVersion(0);
    }
    return true;
}

// The first loss after a start is reported and clears the shared frame flag. A second loss with
// the flag still clear returns false; once the flag is set again, the next loss is reported. The
// result is true even when there is no handler to tell.
bool VideoSource::onSignalLost(long code) {
    bool& frameProcessed = *frameProcessedFlag();
    if (signalLostReported_ && !frameProcessed)
        return false;
    frameProcessed = false;
    signalLostReported_ = true;
    if (handler())
        handler()->SignalLost(channelContract(), code);
    return true;
}

std::pair<std::string, std::string> VideoSource::getCodecAndResolution() {
    std::pair<std::string, std::string> result;
    // The codec is stored before the resolution is cast, so a "resolution" of another type than
    // std::string leaves the codec filled in and the resolution empty, with a warning in the log.
    try {
        result.first = streamedCodec();
        const boost::any resolution = params().getPersistentParam("resolution");
        if (!resolution.empty())
            result.second = boost::any_cast<std::string>(resolution);
    } catch (const boost::bad_any_cast& error) {
        QRN8_LOG_WARNING(logger()) << " Dynacolor, failed to get codec and resolution, internal error: "
                                   << error.what();
    }
    return result;
}

// Prefers the picture of the default TV standard and falls back to the first one in the map. If
// the default is PAL and just NTSC is described, the NTSC resolution is returned. The fallback
// covers a missing picture, not an empty resolution: that one ends in the error below and an empty
// result. The constructor calls this too, so it may use nothing but base-class state.
std::string VideoSource::getDefaultResolutionFromStreaming(unsigned stream) {
    if (const QRN8::GDRV::VideoStreamingInfo* streaming = streamType(*device(), channel(), stream)) {
        auto picture = streaming->pictures.find(streaming->defaultTvStandard);
        if (picture == streaming->pictures.end() && !streaming->pictures.empty())
            picture = streaming->pictures.begin();
        if (picture != streaming->pictures.end() && !picture->second.defaultResolution.empty())
            return picture->second.defaultResolution;
    }
    QRN8_LOG_ERROR(logger()) << " Dynacolor: Can't find appropriate video streaming";
    return std::string();
}

} // namespace Dynacolor
