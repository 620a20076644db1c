// Units: sub-objects of a device that the driver description defines, started,
// stopped, adjusted and asked for dynamic parameters by the host. Every
// operation is posted to the root's I/O context and answered through the
// unit's handler. Units form a tree below the device's UnitParent.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <json/forwards.h>

#include "AnalyticsBase.h"
#include "DeviceChannels.h"
#include "EventRaising.h"
#include "LoggerHelper.h"
#include "ReportGuard.h"
#include "SimpleAdjuster.h"

namespace boost {
namespace asio {
class io_context;
} // namespace asio
} // namespace boost

namespace QRN8 {
namespace GDRV {
struct DriverInfo;
} // namespace GDRV

namespace Utility {

class UnitBase;

// The children of a unit or of the root, not owned.
class LANBASE_API UnitHolder {
public:
    void addChild(UnitBase& unit);
    // Each child, then (unless childrenOnly) the child's own children; under
    // the links lock and the holder's, both recursive. A visit may destroy
    // units of the tree; units going on other threads wait for the walk.
    void enumerateChildUnits(boost::function<void(UnitBase&)> visit, bool childrenOnly);

protected:
    explicit UnitHolder(UnitHolder* parentHolder = nullptr);
    // Unlinks the children (they keep running without parent) and leaves the
    // parent's children.
    ~UnitHolder();
    UnitHolder(const UnitHolder&) = delete;
    UnitHolder& operator=(const UnitHolder&) = delete;

    UnitHolder* holder() const;

private:
    friend class UnitBase;

    void leaveParent();

    std::recursive_mutex lock_;
    UnitHolder* parentHolder_;
    std::set<UnitBase*> children_;
    // The unit this holder is part of (null for a root) and its parent unit.
    UnitBase* unit_ = nullptr;
    UnitBase* parentUnit_ = nullptr;
};

// The root the device provides.
class LANBASE_API UnitParent : public UnitHolder {
public:
    UnitParent();
    virtual ~UnitParent();

    virtual LoggerOwner* getLoggerOwner() = 0;
    virtual const GDRV::DriverInfo* getDriverInfo() = 0;
    virtual boost::asio::io_context& getService() = 0;
};

class LANBASE_API UnitBase : public GDRV::IUnit,
                             public SimpleAdjuster,
                             public UnitHolder,
                             public IDynamicParametersProvider,
                             public LoggerOwner {
public:
    UnitBase(GDRV::IAsyncDeviceChannelHandler* handler, GDRV::IUnit* parentUnit, const std::string& type,
             const std::string& id, UnitParent* unitParent);
    ~UnitBase() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

    void Start() override;
    // Inactive at once; Stopped later, or Failed 3 at once when not active.
    void Stop() override;
    // The unit goes; operations still queued for it do nothing.
    void Destroy() override;
    const char* GetType() const override { return type_.c_str(); }
    const char* GetId() const override { return id_.c_str(); }

    void ApplySettings(IAsyncActionHandler* handler) override;
    void AcquireDynamicParameters(IDynamicParametersHandler* handler) override;

    std::string getPath() const;
    std::string getDisplayedName() const { return id_ + "." + type_; }
    bool isActive() const { return active_.load() == 1; }

protected:
    virtual void startImpl();
    virtual void stopImpl();
    virtual void applySettingsImpl(ParameterBatch& batch);
    virtual void acquireSettingsImpl(IDynamicParametersHandler* handler, boost::shared_ptr<Json::Value>& document);

    bool isSignalLostReported() const { return signalLost_.load() == 1; }
    void reportSignalLost(long code);
    void resetSignalLostReported();

    GDRV::IAsyncDeviceChannelHandler* handler() const { return handler_; }
    UnitParent& unitParent() const { return *unitParent_; }
    // The gate of the unit's reports from other threads: Destroy closes it, waiting for one in progress; the
    // unit's queued operations run under it.
    const ReportGuard& reports() const { return reports_; }

    bool hasSettings = false;
    bool hasDynamicParameters = false;

private:
    // Runs job with the unit on the root's context, unless the unit went.
    void post(void (UnitBase::*job)());
    void doStart();
    void doStop();
    void doAcquireSettings(IDynamicParametersHandler* handler);
    void doApplySettings();

    UnitParent* unitParent_;
    GDRV::IAsyncDeviceChannelHandler* handler_;
    std::string type_;
    std::string id_;
    std::atomic<int> active_{0};
    std::atomic<int> signalLost_{0};
    // The owner of the unit until Destroy; queued operations hold weak copies.
    boost::shared_ptr<UnitBase> self_;
    std::shared_ptr<std::atomic<bool>> deleteOnRelease_;
    ReportGuard reports_;
};

// A unit that is also a detector, raising events through the host's factory.
class LANBASE_API UnitAnalyticsBase : public UnitBase, public Analytics::IDetector {
public:
    UnitAnalyticsBase(GDRV::IAsyncDeviceChannelHandler* handler, GDRV::IUnit* parentUnit, const std::string& type,
                      const std::string& id, UnitParent* unitParent);
    ~UnitAnalyticsBase() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Destroy() override { UnitBase::Destroy(); }

    bool hasFactory() const { return factory_ != nullptr; }
    // Only when the factory exists.
    Detector::VexaEventFactory& factory() { return *factory_; }

protected:
    // Ends the open two-phase events first.
    void stopImpl() override;

private:
    std::unique_ptr<Detector::VexaEventFactory> factory_;
};

} // namespace Utility
} // namespace QRN8
