// The host-side object around one generic unit of a driver device. Units form
// a tree with dotted index ids; each knows its parent and lists its children
// (not owned). Units are created and destroyed on one host thread; the driver
// reports on its own threads.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "AnalyticsContracts.h"
#include "DeviceChannels.h"
#include "DriverInfo.h"
#include "GrabberSupport.h"
#include "UnitHolder.h"

namespace QRN8 {
namespace Grabber_3_0 {

class Grabber;
class Unit;

// Receives the unit's settings answer.
class AsyncActionHandler : public IAsyncActionHandler {
public:
    explicit AsyncActionHandler(Unit* unit) : unit_(unit) {}
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Finished(IContract* source, long code) override;

private:
    Unit* unit_;
};

class DynamicParametersHandler : public IDynamicParametersHandler {
public:
    explicit DynamicParametersHandler(Unit* unit) : unit_(unit) {}
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Failed(IContract* source, long code) override;
    void Finished(IContract* source, const char* json, unsigned int length) override;

private:
    Unit* unit_;
};

// One event the driver raises on a unit; it owns itself until Commit or Cancel.
class EventRaiser : public Analytics::IDetectorEventRaiser, public Analytics::IEventArgsAdjuster {
public:
    EventRaiser(Unit* unit, std::string name, unsigned int phase)
        : unit_(unit), name_(std::move(name)), phase_(phase) {}

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    std::uint64_t GetTimestamp() override { return 0; }
    void Commit() override;
    void Cancel() override;
    Analytics::IEventArgsAdjuster* GetEventArgsAdjuster() override { return this; }

    long SetValue(const char* name, const char* value) override;
    long SetValue(const char* name, double value) override;
    long SetValue(const char* name, int value) override;
    long SetValue(const char* name, bool value) override;
    long SetRectangleArray(const char*, IRectangleEnumerator*) override { return 1; }
    long SetMask(const char*, IMask*) override { return 1; }
    long SetPolylineArray(const char*, IPolylineEnumerator*) override { return 1; }
    long SetMultimediaBuffer(const char*, MFF::IMultimediaBuffer*) override { return 1; }
    long SetTargetList(const char*, Analytics::ITargetEnumerator*) override { return 1; }

private:
    template <class T> long append(const char* name, const T& value);

    Unit* unit_;
    std::string name_;
    unsigned int phase_;
    std::ostringstream arguments_;
};

class Unit : public GDRV::IAsyncDeviceChannelHandler,
             public ISettingsChangedHandler,
             public Analytics::IEventFactory,
             public UnitHolder {
public:
    // The operation did not finish within the wait limit.
    static const long OPERATION_TIMED_OUT = 0x10000;

    // Takes the lowest free index of its type, joins its holder and registers
    // with the Grabber; the Grabber then creates the driver unit.
    Unit(const GDRV::UnitRef& reference, const GDRV::UnitInfo& definition, const boost::shared_ptr<Unit>& parent,
         Grabber* grabber);
    ~Unit() override;
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    boost::signals2::signal<void()> started;
    boost::signals2::signal<void()> stopped;
    boost::signals2::signal<void(long)> failed;
    boost::signals2::signal<void()> signalLost;
    boost::signals2::signal<void(long)> operationFinished;
    boost::signals2::signal<void(const char*, unsigned int, const char*)> eventRaised;
    boost::signals2::signal<void(long)> actionFinished;
    boost::signals2::signal<void(long, const char*, unsigned int)> dynamicParametersReceived;
    boost::signals2::signal<void(const char*, unsigned int)> settingsChanged;

    void setDriverUnit(const boost::shared_ptr<GDRV::IUnit>& unit) { driverUnit_ = unit; }
    const boost::shared_ptr<GDRV::IUnit>& driverUnit() const { return driverUnit_; }
    const GDRV::UnitRef& reference() const { return reference_; }
    const GDRV::UnitInfo& definition() const { return definition_; }
    Unit* parent() const { return parent_; }
    unsigned int index() const { return index_; }

    void start();
    // Stop, then wait (bounded) until the driver reported Stopped or Failed.
    void stop();
    const std::string& getId() const { return id_; }
    void applySettings();
    void acquireDynamicParameters();
    // Runs one named operation and waits for it (bounded); emits exactly one
    // operationFinished: 9 for an unknown name, the driver's code, or
    // OPERATION_TIMED_OUT, whichever comes first.
    void executeOperation(const std::string& name);
    bool supportsSettings() const;
    bool supportsDynamicParameters() const;
    bool supportsOperations() const;
    UnitHolder* holder() const;
    bool listAvailableChildUnits(std::vector<std::pair<const GDRV::UnitRef*, unsigned int>>& out) const;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    void Failed(IContract* source, long code) override;
    void Started(IContract* source) override;
    void Stopped(IContract* source) override;
    void SignalLost(IContract* source, long code) override;
    void SettingsChanged(IContract* source, const char* text, unsigned int length) override;
    Analytics::IDetectorEventRaiser* BeginOccasionalEventRaising(IContract* sender, const char* eventName,
                                                                 std::uint64_t timeStamp, unsigned int phase) override;
    Analytics::IDetectorEventRaiser* BeginPeriodicalEventRaising(IContract* sender, const char* eventName,
                                                                 std::uint64_t timeStamp) override;

private:
    std::unique_ptr<DynamicParametersHandler> dynamicParametersHandler_;
    std::unique_ptr<AsyncActionHandler> actionHandler_;
    GDRV::UnitRef reference_;
    GDRV::UnitInfo definition_;
    boost::shared_ptr<GDRV::IUnit> driverUnit_;
    Unit* parent_;
    Grabber* grabber_;
    unsigned int index_;
    std::string id_;
    RunningFlag running_;
};

} // namespace Grabber_3_0
} // namespace QRN8
