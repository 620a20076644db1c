#include "dynacolor/VideoAnalytics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>

#include <boost/any.hpp>
#include <boost/asio/post.hpp>
#include <boost/format.hpp>

#include "AsyncHttp.h"
#include "ErrorCodes.h"
#include "EventRaising.h"
#include "Utility.h"
#include "dynacolor/CgiRequest.h"
#include "dynacolor/Device.h"
#include "dynacolor/MetadataReader.h"

namespace Dynacolor {

namespace {

const char* const ENABLE_MOTION_PATH = "/cgi-bin/admin/param.cgi?action=update&Event.E1.Enabled=yes";
const char* const WINDOW_ELEMENT = "window";
constexpr unsigned WINDOW_COUNT = 10;

const QRN8::GDRV::DetectorInfo* detectorOf(const Device* device, const std::string& id) {
    const QRN8::GDRV::DriverInfo* driver = device ? device->driverInfo() : nullptr;
    if (!driver)
        return nullptr;
    auto found = driver->detectors.find(id);
    return found == driver->detectors.end() ? nullptr : &found->second;
}

const char* const MOTION_LIST_PATH = "/cgi-bin/admin/param.cgi?action=list&group=Motion";

// The four values of the "Motion" group, in the order the update writes them, with their camera names.
const struct MotionValue {
    const char* parameter;
    const char* field;
} MOTION_VALUES[] = {{"samplingInterval", "Motion.SamplingInterval"},
                     {"detectionLevel", "Motion.DetectionLevel"},
                     {"sensitivity", "Motion.Sensitivity"},
                     {"timeInterval", "Motion.TimeInterval"}};

bool hasIntParameter(const QRN8::Utility::ParametersContainer& params, const char* name) {
    const boost::any value = params.getPersistentParam(name);
    return boost::any_cast<int>(&value) != nullptr;
}

// What the host set, else the camera's value, else the description's default; none of them throws.
int intParameter(const QRN8::Utility::ParametersContainer& params, const MotionValue& entry,
                 const std::map<std::string, int>& camera) {
    const boost::any value = params.getPersistentParam(entry.parameter);
    if (!value.empty())
        return boost::any_cast<int>(value);
    auto found = camera.find(entry.field);
    if (found != camera.end())
        return found->second;
    int fallback = 0;
    if (params.getDefaultValue(entry.parameter, fallback))
        return fallback;
    throw std::invalid_argument(std::string("no value for \"") + entry.parameter + "\"");
}

// "root.Motion.<Name>=<int>" lines; a value that is not a whole int is no value.
std::map<std::string, int> readMotionValues(const std::vector<char>& body) {
    std::map<std::string, int> values;
    const std::string text(body.begin(), std::find(body.begin(), body.end(), '\0'));
    for (const MotionValue& entry : MOTION_VALUES) {
        const std::string key = std::string("root.") + entry.field + "=";
        std::size_t at = 0;
        while ((at = text.find(key, at)) != std::string::npos && at != 0 && text[at - 1] != '\n')
            at += key.size();
        if (at == std::string::npos)
            continue;
        const char* first = text.data() + at + key.size();
        const char* last = first;
        while (last != text.data() + text.size() && *last != '\r' && *last != '\n')
            ++last;
        int value = 0;
        const auto read = std::from_chars(first, last, value);
        if (read.ec == std::errc() && read.ptr == last && last != first)
            values[entry.field] = value;
    }
    return values;
}

// A normalised coordinate on a grid of cells cells: truncated and held within 0..cells (NaN is 0), so no
// value the host sends overflows the int.
int gridCoordinate(double fraction, int cells) {
    const double scaled = std::trunc(fraction * cells);
    if (!(scaled >= 0.0))
        return 0;
    return scaled > cells ? cells : static_cast<int>(scaled);
}

} // namespace

VideoAnalytics::VideoAnalytics(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned channel, const char* detectorId,
                               Device* device, MotionTiming timing)
    : StreamSource(handler, channel, device, nullptr),
      QRN8::LoggerOwner(device, (boost::format("va %1%, %2%") % channel % (detectorId ? detectorId : "")).str()),
      timing_(timing), reader_(new MetadataReader(ioService(), QRN8::LoggerOwner::logger())),
      detectorId_(detectorId ? detectorId : ""), device_(device) {
    reader_->setStepTimeout(timing_.step);
    if (const QRN8::GDRV::DetectorInfo* detector = detectorOf(device_, detectorId_))
        params().addPropertySet(detector->properties);
    eventFactory_ = boost::make_shared<QRN8::Utility::Detector::EventFactory>(
        static_cast<QRN8::Analytics::IDetector*>(static_cast<QRN8::GDRV::IVideoAnalytics*>(this)),
        handler ? static_cast<QRN8::Analytics::IEventFactory*>(handler) : nullptr, QRN8::LoggerOwner::logger());
}

VideoAnalytics::~VideoAnalytics() {
    drainGlobalService();
}

const void* VideoAnalytics::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<
        QRN8::ContractsAs<QRN8::GDRV::IVideoAnalytics, QRN8::GDRV::IVideoAnalytics, QRN8::IContract>,
        QRN8::ContractsAs<QRN8::Analytics::IVisualAsyncAdjuster, QRN8::Analytics::IVisualAsyncAdjuster,
                          QRN8::IAsyncAdjuster>>(this, typeName);
}

long VideoAnalytics::SetValue(const char* name, const char* value) {
    return SimpleAdjuster::SetValue(name, value);
}
long VideoAnalytics::SetValue(const char* name, double value) {
    return SimpleAdjuster::SetValue(name, value);
}
long VideoAnalytics::SetValue(const char* name, int value) {
    return SimpleAdjuster::SetValue(name, value);
}
long VideoAnalytics::SetValue(const char* name, bool value) {
    return SimpleAdjuster::SetValue(name, value);
}

long VideoAnalytics::SetRectangleArray(const char* name, QRN8::IRectangleEnumerator* rectangles) {
    if (std::string(name ? name : "") != WINDOW_ELEMENT)
        return QRN8::ERR_NO_SUCH_PROPERTY;
    const QRN8::GDRV::DetectorInfo* detector = detectorOf(device_, detectorId_);
    if (!detector) {
        QRN8_LOG_ERROR(QRN8::LoggerOwner::logger()) << " Detector '" << detectorId_ << "' not found in repository.";
        return QRN8::ERR_GENERAL;
    }
    auto element = detector->visualElements.find(WINDOW_ELEMENT);
    if (element == detector->visualElements.end()) {
        QRN8_LOG_ERROR(QRN8::LoggerOwner::logger())
            << " Visual element '" << WINDOW_ELEMENT << "' not found in repository.";
        return QRN8::ERR_GENERAL;
    }
    std::vector<QRN8::Utility::Rectangle> copied;
    if (rectangles)
        copied = QRN8::Utility::createRectArray(*rectangles, element->second.properties);
    std::lock_guard<std::mutex> guard(windowsLock_);
    windows_.swap(copied);
    windowsSet_ = true;
    return QRN8::ERR_OK;
}

long VideoAnalytics::SetMask(const char*, QRN8::IMask*) {
    return QRN8::ERR_NO_SUCH_PROPERTY;
}

long VideoAnalytics::SetPolylineArray(const char*, QRN8::IPolylineEnumerator*) {
    return QRN8::ERR_NO_SUCH_PROPERTY;
}

void VideoAnalytics::prepareStart() {
    {
        std::lock_guard<std::mutex> guard(settingsLock_);
        takingSettings_ = true;
    }
    enableRequest_ = QRN8::http::asyncGetEx(
        device_->getConnectionInfo(), ENABLE_MOTION_PATH, ioService(), 0,
        [this](const boost::system::error_code& error, const std::vector<char>&, const QRN8::http::HttpResponse&) {
            // A Stop cuts the request: no fault of the camera's.
            if (error && !active())
                QRN8_LOG_DEBUG(QRN8::LoggerOwner::logger())
                    << " Enabling VMD motion detection ended by the stop: " << error.message();
            else if (error)
                QRN8_LOG_ERROR(QRN8::LoggerOwner::logger())
                    << " Error trying enable VMD motion detection:" << error.message();
            scheduleReconnect(boost::posix_time::seconds(0));
        },
        nullptr);
}

void VideoAnalytics::connect() {
    boost::shared_ptr<QRN8::asio::ConnectionInfo> connection = device_->getConnectionInfo();
    if (!connection) {
        handleStreamResult(QRN8::Utility::makeErrorCode(QRN8::ERR_INVALID_PARAMETERS));
        return;
    }
    bytesAtOpen_ = reader_->parser().bytesSeen();
    reader_->open(connection, eventFactory_,
                  [this](const boost::system::error_code& error) { handleStreamResult(error); });
}

void VideoAnalytics::handleStreamResult(const boost::system::error_code& error) {
    if (!active())
        return;
    // Bytes on this connection end the outage reported before it.
    if (reader_->parser().bytesSeen() != bytesAtOpen_)
        reader_->setSignalLostReported(false);
    bytesAtOpen_ = reader_->parser().bytesSeen();
    scheduleReconnect(reader_->signalLostReported() ? reconnectDelay(timing_.reconnect)
                                                    : boost::posix_time::seconds(0));
    if (error && error != boost::asio::error::operation_aborted && !reader_->signalLostReported()) {
        reader_->setSignalLostReported(true);
        if (handler())
            handler()->SignalLost(static_cast<QRN8::GDRV::IVideoAnalytics*>(this),
                                  QRN8::Utility::translateSystemError(error));
    }
}

void VideoAnalytics::prepareStop() {
    {
        std::lock_guard<std::mutex> guard(settingsLock_);
        takingSettings_ = false;
    }
    if (enableRequest_)
        enableRequest_->cancel();
    enableRequest_.reset();
    // The worker's end waits for every request: a settings step would run out its 10 s.
    answers_->cutAll(QRN8::ERR_INVALID_STATE);
    reader_->close();
}

// A stopped channel refuses a batch at once (9), nothing stored or sent: its loop would run it only at a later
// Start, and never if the channel went first. One taken while started runs before the Stop ends.
void VideoAnalytics::ApplySettings(QRN8::IAsyncActionHandler* handler) {
    std::unique_lock<std::mutex> guard(settingsLock_);
    SimpleAdjuster::ApplySettings(handler ? QRN8::Utility::wrapAsyncActionHandler(handler, nullptr, "ApplySettings")
                                          : nullptr);
    if (takingSettings_) {
        boost::asio::post(ioService(), [this] { applySettings(); });
        return;
    }
    QRN8::Utility::BatchAnswer batch = params().takeBatch(static_cast<QRN8::GDRV::IVideoAnalytics*>(this));
    guard.unlock();
    batch.finish(QRN8::ERR_INVALID_STATE);
}

std::string VideoAnalytics::buildUpdatePath() {
    return buildUpdatePath(std::map<std::string, int>());
}

bool VideoAnalytics::hasAllMotionValues() const {
    return std::all_of(std::begin(MOTION_VALUES), std::end(MOTION_VALUES),
                       [this](const MotionValue& entry) { return hasIntParameter(params(), entry.parameter); });
}

// The windows go only when the host set them since the last update built; otherwise the camera's stay.
std::string VideoAnalytics::buildUpdatePath(const std::map<std::string, int>& camera, bool* tookWindows) {
    std::string values;
    for (const MotionValue& entry : MOTION_VALUES)
        values += std::string("&") + entry.field + "=" + std::to_string(intParameter(params(), entry, camera));
    std::string path = std::string(FIXED_CGI_ROOT) + PARAMETER_SCRIPT + "?action=update";
    std::lock_guard<std::mutex> guard(windowsLock_);
    for (unsigned i = 0; windowsSet_ && i < WINDOW_COUNT; ++i) {
        const std::string prefix = "&Motion.M" + std::to_string(i) + ".";
        if (i >= windows_.size()) {
            path += prefix + "Enabled=no";
            continue;
        }
        const QRN8::RectangleF& r = windows_[i].getObject();
        if (r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0) {
            path += prefix + "Enabled=no";
            continue;
        }
        path += prefix + "Enabled=yes";
        path += prefix + "Left=" + std::to_string(gridCoordinate(r.x, 40));
        path += prefix + "Top=" + std::to_string(gridCoordinate(r.y, 30));
        path += prefix + "Right=" + std::to_string(gridCoordinate(r.x + r.width, 40));
        path += prefix + "Bottom=" + std::to_string(gridCoordinate(r.y + r.height, 30));
    }
    if (tookWindows)
        *tookWindows = windowsSet_;
    windowsSet_ = false;
    return path + values;
}

void VideoAnalytics::applySettings() {
    QRN8::Utility::BatchAnswer batch = params().takeBatch(static_cast<QRN8::GDRV::IVideoAnalytics*>(this));
    if (!batch)
        return;
    // A blocked batch leaves nothing stored.
    if (processBlockingConfiguration(batch))
        return;
    // Stored for the update path; put back when the camera does not take them.
    auto before = std::make_shared<StoredBatch>(storeBatch(params(), batch.values()));
    const BatchAnswers::Ticket ticket = answers_->hold(std::move(batch));
    if (hasAllMotionValues()) {
        sendUpdate(ticket, std::map<std::string, int>(), before);
        return;
    }
    // A value the host never set keeps the camera's (the description's default where the camera has none).
    answers_->attach(
        ticket, QRN8::http::asyncGetEx(
                    device_->getConnectionInfo(), MOTION_LIST_PATH, ioService(), 0,
                    [this, ticket, before](const boost::system::error_code& error, const std::vector<char>& body,
                                           const QRN8::http::HttpResponse& response) {
                        // Cut by the stop: its batch is answered.
                        if (!active() || error == boost::asio::error::operation_aborted) {
                            undoFailed(*before, false);
                            return;
                        }
                        // Unread, the camera's values are not known: nothing is written over them.
                        if (const long failure = readOutcome(error, response)) {
                            QRN8_LOG_WARNING(QRN8::LoggerOwner::logger())
                                << " Could not read the camera's motion values, nothing is written (" << failure << ")";
                            undoFailed(*before, false);
                            answers_->answer(ticket, failure);
                            return;
                        }
                        sendUpdate(ticket, readMotionValues(body), before);
                    },
                    nullptr));
}

// The request's completion runs before the Stop ends (the worker waits for it), so the channel is still there.
void VideoAnalytics::sendUpdate(const BatchAnswers::Ticket& ticket, const std::map<std::string, int>& camera,
                                const std::shared_ptr<StoredBatch>& before) {
    std::shared_ptr<BatchAnswers> answers = answers_;
    bool windows = false;
    try {
        const std::string path = buildUpdatePath(camera, &windows);
        answers->attach(ticket, QRN8::http::asyncGetEx(
                                    device_->getConnectionInfo(), path, ioService(), 0,
                                    [this, answers, ticket, before, windows](const boost::system::error_code& error,
                                                                             const std::vector<char>&,
                                                                             const QRN8::http::HttpResponse&) {
                                        const long code = QRN8::Utility::translateSystemError(error);
                                        if (code)
                                            undoFailed(*before, windows);
                                        answers->answer(ticket, code);
                                    },
                                    nullptr));
    } catch (const std::exception& e) {
        QRN8_LOG_ERROR(QRN8::LoggerOwner::logger()) << " std::exception " << e.what();
        undoFailed(*before, windows);
        answers->answer(ticket, QRN8::ERR_GENERAL);
    }
}

void VideoAnalytics::undoFailed(const StoredBatch& before, bool windows) {
    restoreValues(params(), before);
    std::lock_guard<std::mutex> guard(windowsLock_);
    if (windows)
        windowsSet_ = true;
}

} // namespace Dynacolor
