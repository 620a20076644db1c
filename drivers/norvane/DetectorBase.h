// The base of the brand camera's on-camera detector channels. The camera's analytics application does the work;
// the channel switches its entry of the analytics configuration document on and off (through the device's
// adapter), writes its parameters and region there, registers with the device's metadata receiver between
// Started and Stopped, and reports its settings catalogue.
//
// Threading: Start, Stop, the apply step, the catalogue and the receiver registration run on the device thread,
// one at a time. Every posted job and adapter completion holds a shared pointer, so the channel outlives them;
// Destroy hands the channel to the device thread, where it leaves the receiver and is released. The host frees its
// handler once Destroy returned: Destroy closes the channel's report guard (Started, Stopped, Failed, events) and
// answers 9 every batch not answered yet, so a completion that comes later reports nothing. The receiver's records
// pass the gate of their Start as well, which Stop closes before it returns: the switch-off it posts may wait for
// the camera, and the channel stays registered until then.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>
#include <json/value.h>

#include "AsyncHandlers.h"
#include "BufferSender.h"
#include "HandlerHolder.h"
#include "ReportGuard.h"
#include "VideoAnalyticsBase.h"
#include "VisualElements.h"
#include "norvane/MetadataReceiver.h"

namespace QRN8 {
namespace GDRV {
struct DetectorInfo;
} // namespace GDRV
} // namespace QRN8

namespace Norvane {

class Device;
class VideoAnalyticSettingsAdapter;

// The only configuration document version this driver writes.
constexpr int PLUGIN_VERSION = 1;
// A batch sealed while started whose channel was stopped before it ran.
constexpr long ERR_CHANNEL_STOPPED = 12;
extern const char* const REGION_OF_INTEREST;

// document[key]["params"][json] = the persistent value; none raises "Property '<name>' not found".
void copyIntParam(const QRN8::Utility::ParametersContainer& params, Json::Value& document, const std::string& key,
                  const char* json, const char* name);
void copyDoubleParam(const QRN8::Utility::ParametersContainer& params, Json::Value& document, const std::string& key,
                     const char* json, const char* name);
void copyBoolParam(const QRN8::Utility::ParametersContainer& params, Json::Value& document, const std::string& key,
                   const char* json, const char* name);
void copyStringParam(const QRN8::Utility::ParametersContainer& params, Json::Value& document, const std::string& key,
                     const char* json, const char* name);

// Catalogue entries; each also registers its description (an earlier one under the name stays). The ranges
// accepted widen to hold current; an integer range of 0..0 accepts every int.
void setIntRangeProperty(Json::Value& setting, QRN8::Utility::PropertySet& properties, const std::string& name,
                         int current, int minimum, int maximum, bool keep);
void setDoubleRangeProperty(Json::Value& setting, QRN8::Utility::PropertySet& properties, const std::string& name,
                            double current, double minimum, double maximum, bool keep);
void setStringEnumProperty(Json::Value& setting, QRN8::Utility::PropertySet& properties, const std::string& name,
                           const std::string& current, const std::vector<std::string>& values, bool keep);

class DetectorBase : public QRN8::Utility::VideoAnalyticsBase,
                     public IDetector,
                     public QRN8::IDynamicParametersProvider,
                     public boost::enable_shared_from_this<DetectorBase> {
public:
    DetectorBase(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned int channel, const char* detectorId,
                 Device* device);
    ~DetectorBase() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Destroy() override;
    void Start() override;
    void Stop() override;
    void ApplySettings(QRN8::IAsyncActionHandler* handler) override;
    long SetPolylineArray(const char* name, QRN8::IPolylineEnumerator* polylines) override;
    void AcquireDynamicParameters(QRN8::IDynamicParametersHandler* handler) override;

    bool validatePluginVersion(const Json::Value& document);
    bool fullDebugLogging() const { return fullDebugLogging_; }
    // Started reported and not yet stopped.
    bool isStartedNow() const { return holder_.started(); }
    // A record of the receiver, handed to the detector's own postRecord while the channel lives, except from a Stop
    // to the next Start.
    void postData(boost::optional<const boost::property_tree::ptree&> objects, std::uint64_t timeStamp) final;
    std::vector<QRN8::PointF> regionOfInterest() const;

    // The factory's owning pointer: Destroy releases it on the device thread.
    template <class T> static T* adopt(const boost::shared_ptr<T>& detector) {
        detector->self_ = detector;
        return detector.get();
    }

protected:
    virtual void postRecord(boost::optional<const boost::property_tree::ptree&> objects, std::uint64_t timeStamp) = 0;
    virtual void configureFromParams(Json::Value& document) = 0;
    virtual const std::string& pluginName() const = 0;
    virtual void doApplySettings(const std::shared_ptr<QRN8::Utility::BatchAnswer>& batch,
                                 const std::shared_ptr<VideoAnalyticSettingsAdapter>& adapter);
    virtual void doAcquireDynamicParameters(QRN8::IDynamicParametersHandler* handler) = 0;

    // The detectors' apply: one read-modify-write of the channel's entry, the batch's handler hearing the write's
    // result. Its lines carry the given function name.
    void applyEntry(const std::shared_ptr<QRN8::Utility::BatchAnswer>& batch,
                    const std::shared_ptr<VideoAnalyticSettingsAdapter>& adapter, const char* function);
    // The batch's answer unless Destroy gave it already.
    void answer(const std::shared_ptr<QRN8::Utility::BatchAnswer>& batch, long code);

    // The frame of configureFromParams: the entry under pluginName() switched on with its driver and detector
    // names, write's parameters from the stored values, then the region. A missing or mistyped value ends the
    // write with an ERROR line under the caller's name (its __PRETTY_FUNCTION__).
    using EntryWriter = std::function<void(const QRN8::Utility::ParametersContainer& params, Json::Value& document)>;
    void writeEntry(Json::Value& document, const char* caller, const EntryWriter& write);
    // The frame of doAcquireDynamicParameters: a settings document whose entries describe appends through next,
    // reported to the handler after a DEBUG line under the caller's name.
    using NextSetting = std::function<Json::Value&()>;
    using SettingsWriter = std::function<void(const NextSetting& next, const QRN8::Utility::ParametersContainer& params,
                                              QRN8::Utility::PropertySet& catalogue)>;
    void reportSettings(QRN8::IDynamicParametersHandler* handler, const char* caller, const SettingsWriter& describe);

    Device* device() const { return device_; }
    QRN8::Utility::PropertySet& catalogue() { return catalogue_; }
    // Writes the region into the entry's "visualElements" as a "BC x,y x,y ..." polyline beside the camera's other
    // elements; without a region the entry has no elements at all.
    void writeRegion(Json::Value& entry) const;
    void trace(const std::string& text);

private:
    void switchDetector(bool enable);
    void applyStep(bool wasStarted);
    void registerInReceiver();
    void unregisterFromReceiver();
    const QRN8::GDRV::DetectorInfo* description() const;
    std::shared_ptr<QRN8::Utility::SinkGate> recordGate() const;

    // The batches taken and not yet answered; Destroy closes it and answers them 9. Recursive: a host may destroy
    // the channel from within an answer.
    struct Owed {
        std::recursive_mutex lock;
        bool closed = false;
        std::vector<std::shared_ptr<QRN8::Utility::BatchAnswer>> batches;
    };

    Device* device_;
    QRN8::Utility::ReportGuard reports_;
    mutable std::mutex recordsLock_;
    std::shared_ptr<QRN8::Utility::SinkGate> records_; // the last Start's, under recordsLock_
    QRN8::Utility::HandlerHolderVideoAnalytic holder_;
    Owed owed_;
    QRN8::Utility::PropertySet& catalogue_;
    std::vector<QRN8::PointF> region_;
    mutable boost::recursive_mutex regionLock_;
    bool fullDebugLogging_ = false;
    bool registered_ = false; // device thread
    bool gone_ = false;       // device thread: Destroy's job ran
    boost::shared_ptr<DetectorBase> self_;
};

} // namespace Norvane
