#include "norvane/DetectorBase.h"

#include <algorithm>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

#include <boost/asio/post.hpp>
#include <boost/system/error_code.hpp>
#include <json/json.h>

#include "Contract.h"
#include "DriverInfo.h"
#include "ErrorCodes.h"
#include "HttpMessages.h"
#include "JsonHelpers.h"
#include "Utility.h"
#include "norvane/Device.h"
#include "norvane/VideoAnalyticSettingsAdapter.h"

namespace Norvane {

const char* const REGION_OF_INTEREST = "regionOfInterest";

namespace {

template <class T> T persistent(const QRN8::Utility::ParametersContainer& params, const char* name) {
    const boost::any value = params.getPersistentParam(name);
    if (value.empty())
        throw std::runtime_error(std::string("Property '") + name + "' not found");
    return boost::any_cast<T>(value);
}

std::string documentText(const Json::Value& document) {
    std::ostringstream out;
    out << document;
    return out.str();
}

} // namespace

void copyIntParam(const QRN8::Utility::ParametersContainer& params, Json::Value& document, const std::string& key,
                  const char* json, const char* name) {
    document[key]["params"][json] = persistent<int>(params, name);
}

void copyDoubleParam(const QRN8::Utility::ParametersContainer& params, Json::Value& document, const std::string& key,
                     const char* json, const char* name) {
    document[key]["params"][json] = persistent<double>(params, name);
}

void copyBoolParam(const QRN8::Utility::ParametersContainer& params, Json::Value& document, const std::string& key,
                   const char* json, const char* name) {
    document[key]["params"][json] = persistent<bool>(params, name);
}

void copyStringParam(const QRN8::Utility::ParametersContainer& params, Json::Value& document, const std::string& key,
                     const char* json, const char* name) {
    document[key]["params"][json] = persistent<std::string>(params, name);
}

void setIntRangeProperty(Json::Value& setting, QRN8::Utility::PropertySet& properties, const std::string& name,
                         int current, int minimum, int maximum, bool keep) {
    setting[QRN8::Utility::JSON_NAME] = name;
    setting[QRN8::Utility::JSON_TYPE] = "integer";
    setting[QRN8::Utility::JSON_KEEP] = keep;
    setting[QRN8::Utility::JSON_CURRENT] = current;
    setting[QRN8::Utility::JSON_MINIMUM] = minimum;
    setting[QRN8::Utility::JSON_MAXIMUM] = maximum;
    if (properties.count(name))
        return;
    QRN8::GDRV::PropertyIntRange description;
    description.range.defaultValue = current;
    if (minimum == 0 && maximum == 0) {
        description.range.minimum = std::numeric_limits<std::int32_t>::min();
        description.range.maximum = std::numeric_limits<std::int32_t>::max();
    } else {
        description.range.minimum = std::min(current, minimum);
        description.range.maximum = std::max(current, maximum);
    }
    properties[name] = description;
}

void setDoubleRangeProperty(Json::Value& setting, QRN8::Utility::PropertySet& properties, const std::string& name,
                            double current, double minimum, double maximum, bool keep) {
    setting[QRN8::Utility::JSON_NAME] = name;
    setting[QRN8::Utility::JSON_TYPE] = "double";
    setting[QRN8::Utility::JSON_KEEP] = keep;
    setting[QRN8::Utility::JSON_CURRENT] = current;
    setting[QRN8::Utility::JSON_MINIMUM] = minimum;
    setting[QRN8::Utility::JSON_MAXIMUM] = maximum;
    if (properties.count(name))
        return;
    QRN8::GDRV::PropertyDoubleRange description;
    description.range.defaultValue = current;
    description.range.minimum = std::min(current, minimum);
    description.range.maximum = std::max(current, maximum);
    properties[name] = description;
}

void setStringEnumProperty(Json::Value& setting, QRN8::Utility::PropertySet& properties, const std::string& name,
                           const std::string& current, const std::vector<std::string>& values, bool keep) {
    setting[QRN8::Utility::JSON_NAME] = name;
    setting[QRN8::Utility::JSON_TYPE] = "string";
    setting[QRN8::Utility::JSON_KEEP] = keep;
    setting[QRN8::Utility::JSON_CURRENT] = current;
    Json::Value& list = setting[QRN8::Utility::JSON_ENUM];
    for (const std::string& value : values)
        list.append(value);
    if (values.empty() || properties.count(name))
        return;
    QRN8::GDRV::PropertyStringEnum description;
    description.values = values;
    description.names.resize(values.size());
    description.defaultValue = current;
    properties[name] = description;
}

DetectorBase::DetectorBase(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned int channel, const char* detectorId,
                           Device* device)
    : VideoAnalyticsBase(handler, channel, detectorId, static_cast<QRN8::LoggerOwner*>(device), nullptr),
      device_(device), records_(std::make_shared<QRN8::Utility::SinkGate>()),
      holder_(static_cast<QRN8::GDRV::IVideoAnalytics*>(this), handler, logger(), device->service(), reports_.pass()),
      catalogue_(params().addArtificalPropertiesSet()) {
    if (const QRN8::GDRV::DetectorInfo* found = description()) {
        const auto flag = found->properties.find("fullDebugLogging");
        if (flag != found->properties.end())
            if (const auto* value = boost::any_cast<QRN8::GDRV::PropertyInt>(&flag->second))
                fullDebugLogging_ = value->value != 0;
        params().addPropertySet(found->properties);
    }
    if (fullDebugLogging_)
        trace("Extra logging enabled");
}

DetectorBase::~DetectorBase() = default;

void DetectorBase::writeEntry(Json::Value& document, const char* caller, const EntryWriter& write) {
    const std::string& key = pluginName();
    Json::Value& entry = document[key];
    entry["driver"] = key;
    entry["detector"] = key;
    entry["enabled"] = true;
    try {
        write(params(), document);
        writeRegion(document[key]);
    } catch (const std::exception& failure) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, QRN8::LoggerDetail::qualifiedFunctionName(caller).c_str())
            << " Failed to configure detector! Error: " << failure.what();
    }
}

void DetectorBase::reportSettings(QRN8::IDynamicParametersHandler* handler, const char* caller,
                                  const SettingsWriter& describe) {
    Json::Value document(Json::objectValue);
    document[QRN8::Utility::JSON_SCHEMA_VERSION] = QRN8::Utility::JSON_SCHEMA_VERSION_VALUE;
    Json::Value& settings = document[QRN8::Utility::JSON_SETTINGS];
    settings = Json::Value(Json::arrayValue);
    describe([&settings]() -> Json::Value& { return settings.append(Json::Value(Json::objectValue)); }, params(),
             catalogue());
    QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, QRN8::LoggerDetail::qualifiedFunctionName(caller).c_str())
        << " reporting dynamic settings:\n"
        << documentText(document);
    QRN8::Utility::reportJsonSettings(handler, static_cast<QRN8::GDRV::IVideoAnalytics*>(this), document);
}

const QRN8::GDRV::DetectorInfo* DetectorBase::description() const {
    const QRN8::GDRV::DriverInfo* driver = device_->driverInfo();
    if (driver == nullptr)
        return nullptr;
    const auto found = driver->detectors.find(detectorId());
    return found == driver->detectors.end() ? nullptr : &found->second;
}

void DetectorBase::trace(const std::string& text) {
    QRN8_LOG_ERROR(logger()) << " TRACE: [ex] " << text;
}

const void* DetectorBase::QueryConstContract(const char* typeName) const {
    if (const void* answer = VideoAnalyticsBase::QueryConstContract(typeName))
        return answer;
    if (typeName == nullptr)
        return nullptr;
    if (std::string(typeName) == typeid(Norvane::IDetector).name())
        return static_cast<const Norvane::IDetector*>(this);
    if (QRN8::isContractKey<QRN8::IDynamicParametersProvider>(typeName))
        return static_cast<const QRN8::IDynamicParametersProvider*>(this);
    return nullptr;
}

void DetectorBase::Destroy() {
    reports_.close();
    {
        std::lock_guard<std::recursive_mutex> guard(owed_.lock);
        owed_.closed = true;
        for (const auto& batch : owed_.batches)
            batch->finish(QRN8::ERR_INVALID_STATE);
        owed_.batches.clear();
        // Dropped unanswered: each answers 9.
        params().takeAll(static_cast<QRN8::GDRV::IVideoAnalytics*>(this));
    }
    boost::shared_ptr<DetectorBase> self = std::move(self_);
    if (!self) {
        delete this;
        return;
    }
    boost::asio::post(device_->service(), [self]() mutable {
        self->gone_ = true;
        self->unregisterFromReceiver();
        self.reset();
    });
}

void DetectorBase::postData(boost::optional<const boost::property_tree::ptree&> objects, std::uint64_t timeStamp) {
    const std::shared_ptr<QRN8::Utility::SinkGate> records = recordGate();
    reports_.deliver([&] { records->pass([&] { postRecord(objects, timeStamp); }); });
}

std::shared_ptr<QRN8::Utility::SinkGate> DetectorBase::recordGate() const {
    std::lock_guard<std::mutex> guard(recordsLock_);
    return records_;
}

void DetectorBase::answer(const std::shared_ptr<QRN8::Utility::BatchAnswer>& batch, long code) {
    std::lock_guard<std::recursive_mutex> guard(owed_.lock);
    const auto found = std::find(owed_.batches.begin(), owed_.batches.end(), batch);
    if (found != owed_.batches.end())
        owed_.batches.erase(found);
    batch->finish(code);
}

void DetectorBase::Start() {
    {
        std::lock_guard<std::mutex> guard(recordsLock_);
        records_ = std::make_shared<QRN8::Utility::SinkGate>();
    }
    boost::asio::post(device_->service(), [self = shared_from_this()] { self->switchDetector(true); });
}

void DetectorBase::Stop() {
    // Waits for a record in progress on the receiver's thread (recursive: a host may stop from within one).
    recordGate()->close();
    boost::asio::post(device_->service(), [self = shared_from_this()] { self->switchDetector(false); });
}

void DetectorBase::ApplySettings(QRN8::IAsyncActionHandler* handler) {
    SimpleAdjuster::ApplySettings(QRN8::Utility::wrapAsyncActionHandler(handler, logger(), "ApplySettings"));
    const bool wasStarted = holder_.started();
    boost::asio::post(device_->service(), [self = shared_from_this(), wasStarted] { self->applyStep(wasStarted); });
}

void DetectorBase::AcquireDynamicParameters(QRN8::IDynamicParametersHandler* handler) {
    boost::asio::post(device_->service(), [self = shared_from_this(), handler] {
        // A stored value of another type than its setting's cannot be reported; the device thread goes on.
        self->reports_.deliver([&] {
            try {
                self->doAcquireDynamicParameters(handler);
            } catch (const std::exception& failure) {
                QRN8_LOG_ERROR(self->logger()) << " Can not report dynamic settings: " << failure.what();
                if (handler)
                    handler->Failed(static_cast<QRN8::GDRV::IVideoAnalytics*>(self.get()), QRN8::ERR_GENERAL);
            }
        });
    });
}

long DetectorBase::SetPolylineArray(const char* name, QRN8::IPolylineEnumerator* polylines) {
    if (polylines == nullptr) {
        QRN8_LOG_ERROR(logger()) << " No collection";
        return QRN8::ERR_GENERAL;
    }
    const QRN8::GDRV::DetectorInfo* found = description();
    if (found == nullptr) {
        QRN8_LOG_ERROR(logger()) << " Detector not found in repository.";
        return QRN8::ERR_GENERAL;
    }
    if (name == nullptr || std::string(name) != REGION_OF_INTEREST)
        return QRN8::ERR_NO_SUCH_PROPERTY;
    const auto element = found->visualElements.find(REGION_OF_INTEREST);
    if (element == found->visualElements.end()) {
        QRN8_LOG_ERROR(logger()) << " Visual element '" << REGION_OF_INTEREST << "' not found in repository";
        return QRN8::ERR_GENERAL;
    }
    try {
        const std::vector<QRN8::Utility::Polyline> lines =
            QRN8::Utility::createPolylinesArray(*polylines, element->second.properties);
        boost::lock_guard<boost::recursive_mutex> guard(regionLock_);
        if (lines.empty())
            region_.clear();
        else
            region_ = lines.front().getObject();
        QRN8_LOG_DEBUG(logger()) << " Collection size " << region_.size();
    } catch (const std::exception& failure) {
        QRN8_LOG_ERROR(logger()) << " Region of interest refused: " << failure.what();
        return QRN8::ERR_GENERAL;
    }
    return QRN8::ERR_OK;
}

std::vector<QRN8::PointF> DetectorBase::regionOfInterest() const {
    boost::lock_guard<boost::recursive_mutex> guard(regionLock_);
    return region_;
}

void DetectorBase::writeRegion(Json::Value& entry) const {
    boost::lock_guard<boost::recursive_mutex> guard(regionLock_);
    if (region_.empty()) {
        entry["visualElements"] = Json::Value(Json::objectValue);
        return;
    }
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << "BC";
    for (const QRN8::PointF& point : region_)
        text << ' ' << point.x << ',' << point.y;
    Json::Value& element = entry["visualElements"][REGION_OF_INTEREST];
    element = Json::Value(Json::objectValue);
    element["type"] = "polyline";
    element["value"] = text.str();
}

bool DetectorBase::validatePluginVersion(const Json::Value& document) {
    const Json::Value& version = document["version"];
    if (version.isIntegral() && version.asInt64() == PLUGIN_VERSION)
        return true;
    const std::string shown = version.isString() ? version.asString() : documentText(version);
    QRN8_LOG_ERROR(logger()) << " Plugin version '" << (version.isNull() ? std::string() : shown)
                             << "' does not match KP version '" << PLUGIN_VERSION << "'. Update required.";
    return false;
}

void DetectorBase::switchDetector(bool enable) {
    const boost::shared_ptr<DetectorBase> self = shared_from_this();
    const char* word = enable ? "enable" : "disable";
    // A Start whose read, check or write failed reports Failed and does not register.
    auto failed = std::make_shared<long>(QRN8::ERR_OK);
    device_->getSettingsAdapter()->requestConfig(
        [self, enable, word, failed](int code, Json::Value& document) {
            if (code != 0) {
                QRN8_LOG_ERROR(self->logger()) << " Failed to " << word << " detector";
                *failed = code;
                return false;
            }
            try {
                QRN8_LOG_DEBUG(self->logger()) << " The current configuration received: " << documentText(document);
                // A document of another version is not this driver's to write.
                if (!self->validatePluginVersion(document)) {
                    QRN8_LOG_ERROR(self->logger()) << " Failed to " << word << " detector";
                    *failed = QRN8::ERR_GENERAL;
                    return false;
                }
                self->configureFromParams(document);
                document[self->pluginName()]["enabled"] = enable;
                QRN8_LOG_DEBUG(self->logger()) << " The current configuration updated to: " << documentText(document);
                return true;
            } catch (const std::exception& failure) {
                QRN8_LOG_ERROR(self->logger()) << " Failed to " << word << " , ec-" << failure.what();
                *failed = QRN8::ERR_GENERAL;
                return false;
            }
        },
        [self, enable, failed](const boost::system::error_code& error, const std::vector<char>&,
                               const QRN8::http::HttpResponse& response, const std::string& request) {
            long code = QRN8::ERR_OK;
            if (error && error.category() != QRN8::http::get_http_category()) {
                QRN8_LOG_ERROR(self->logger())
                    << " HTTP request is finished with error: " << error.message() << ", request: " << request;
                code = QRN8::Utility::translateSystemError(error);
            } else if (error || !QRN8::http::isSuccessStatus(response.code())) {
                QRN8_LOG_ERROR(self->logger())
                    << " HTTP response has error: " << response.reason() << ", request: " << request;
                code = QRN8::http::translateResponseError(response);
            }
            if (code != QRN8::ERR_OK)
                QRN8_LOG_ERROR(self->logger()) << " Failed while applay detector settings";
            // A failed read (or check) decides the result: the write only sent the document back.
            if (*failed != QRN8::ERR_OK)
                code = *failed;
            if (enable) {
                if (code != QRN8::ERR_OK) {
                    if (QRN8::GDRV::IVideoAnalyticsHandler* host = self->handler())
                        self->reports_.deliver(
                            [&] { host->Failed(static_cast<QRN8::GDRV::IVideoAnalytics*>(self.get()), code); });
                    return;
                }
                self->holder_.start([self] { self->registerInReceiver(); });
            } else {
                self->holder_.stop([self] { self->unregisterFromReceiver(); });
            }
        });
}

// A start that completes after Destroy's job registers nothing: the receiver would keep a channel that goes.
void DetectorBase::registerInReceiver() {
    if (gone_ || registered_)
        return;
    device_->getMetadataReceiver(channel(), fullDebugLogging_)->addDetector(this);
    registered_ = true;
}

void DetectorBase::unregisterFromReceiver() {
    if (!registered_)
        return;
    registered_ = false;
    // A receiver the device already let go holds no detector.
    if (const boost::shared_ptr<MetadataReceiver> receiver = device_->existingMetadataReceiver())
        receiver->removeDetector(this, [] {});
}

void DetectorBase::applyStep(bool wasStarted) {
    std::shared_ptr<QRN8::Utility::BatchAnswer> owed;
    {
        // Taken and held under the lock Destroy answers under, so none slips past it.
        std::lock_guard<std::recursive_mutex> guard(owed_.lock);
        if (owed_.closed)
            return;
        QRN8::Utility::BatchAnswer batch = params().takeBatch(static_cast<QRN8::GDRV::IVideoAnalytics*>(this));
        if (!batch)
            return;
        params().updateParams(batch.values());
        if (processBlockingConfiguration(batch))
            return;
        if (wasStarted && !holder_.started()) {
            batch.finish(ERR_CHANNEL_STOPPED);
            return;
        }
        owed = std::make_shared<QRN8::Utility::BatchAnswer>(std::move(batch));
        owed_.batches.push_back(owed);
    }
    doApplySettings(owed, device_->getSettingsAdapter());
}

void DetectorBase::applyEntry(const std::shared_ptr<QRN8::Utility::BatchAnswer>& batch,
                              const std::shared_ptr<VideoAnalyticSettingsAdapter>& adapter, const char* function) {
    const boost::shared_ptr<DetectorBase> self = shared_from_this();
    // A document of another version is neither changed nor written, and the batch fails.
    auto refused = std::make_shared<bool>(false);
    adapter->requestConfig(
        [self, function, refused](int code, Json::Value& document) {
            if (code != 0) {
                QRN8_LOG_AS(self->logger(), QRN8::LOG_LEVEL_ERROR, function)
                    << " Failed to get detector settings, ec-" << code;
                return false;
            }
            // A version that does not read as an integer counts as a mismatch.
            if (!self->validatePluginVersion(document)) {
                QRN8_LOG_AS(self->logger(), QRN8::LOG_LEVEL_ERROR, function)
                    << " Apply settings failed. Plugin version does not match KP version. Update required.";
                *refused = true;
                return false;
            }
            // A stopped channel leaves "enabled" as the camera has it; a new entry gets false.
            const std::string& key = self->pluginName();
            const bool started = self->isStartedNow();
            const Json::Value entry = document.get(key, Json::Value());
            const Json::Value before = entry.isObject() ? entry.get("enabled", Json::Value()) : Json::Value();
            self->configureFromParams(document);
            if (!started)
                document[key]["enabled"] = before.isBool() ? before.asBool() : false;
            QRN8_LOG_AS(self->logger(), QRN8::LOG_LEVEL_DEBUG, function) << " Sending settings to the device \n"
                                                                         << documentText(document[key]);
            return true;
        },
        [self, batch, function, refused](const boost::system::error_code& error, const std::vector<char>&,
                                         const QRN8::http::HttpResponse& response, const std::string& request) {
            long code = QRN8::ERR_OK;
            if (*refused) {
                code = QRN8::ERR_GENERAL;
            } else if (error && error.category() != QRN8::http::get_http_category()) {
                QRN8_LOG_AS(self->logger(), QRN8::LOG_LEVEL_ERROR, function)
                    << " HTTP request is finished with error: " << error.message() << ", request: " << request;
                code = QRN8::Utility::translateSystemError(error);
            } else if (error || !QRN8::http::isSuccessStatus(response.code())) {
                QRN8_LOG_AS(self->logger(), QRN8::LOG_LEVEL_ERROR, function)
                    << " HTTP response has error: " << response.reason() << ", request: " << request;
                code = QRN8::http::translateResponseError(response);
            }
            self->answer(batch, code);
        });
}

void DetectorBase::doApplySettings(const std::shared_ptr<QRN8::Utility::BatchAnswer>& batch,
                                   const std::shared_ptr<VideoAnalyticSettingsAdapter>&) {
    answer(batch, QRN8::ERR_OK);
}

} // namespace Norvane
