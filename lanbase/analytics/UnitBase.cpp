#include "UnitBase.h"

#include <vector>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>
#include <json/value.h>

#include "CodecHelpers.h"
#include "DriverInfo.h"
#include "ErrorCodes.h"
#include "HandlerHolder.h"
#include "JsonHelpers.h"

namespace QRN8 {
namespace Utility {

namespace {

const long ERR_UNIT_DEFINITION = 769;

// Guards the links between units (parent holder, parent unit) across the
// tree, so a unit never follows a link to a parent that is going. Taken
// before any holder's own lock.
std::recursive_mutex& linksLock() {
    static std::recursive_mutex lock;
    return lock;
}

} // namespace

UnitHolder::UnitHolder(UnitHolder* parentHolder) : parentHolder_(parentHolder) {}

UnitHolder::~UnitHolder() {
    std::lock_guard<std::recursive_mutex> links(linksLock());
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        for (UnitBase* child : children_) {
            UnitHolder& childHolder = *child;
            childHolder.parentHolder_ = nullptr;
            childHolder.parentUnit_ = nullptr;
        }
    }
    leaveParent();
}

void UnitHolder::leaveParent() {
    std::lock_guard<std::recursive_mutex> links(linksLock());
    if (parentHolder_ && unit_) {
        std::lock_guard<std::recursive_mutex> guard(parentHolder_->lock_);
        parentHolder_->children_.erase(unit_);
    }
    parentHolder_ = nullptr;
}

UnitHolder* UnitHolder::holder() const {
    std::lock_guard<std::recursive_mutex> links(linksLock());
    return parentHolder_;
}

void UnitHolder::addChild(UnitBase& unit) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    children_.insert(&unit);
}

void UnitHolder::enumerateChildUnits(boost::function<void(UnitBase&)> visit, bool childrenOnly) {
    if (!visit)
        throw boost::bad_function_call();
    // The links lock first, as everywhere: a unit going on another thread waits for the walk's end rather than
    // holding that lock while it waits for this holder's.
    std::lock_guard<std::recursive_mutex> links(linksLock());
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A visit may destroy units of the tree (only this thread can now): a child is touched only while it is still one.
    const std::vector<UnitBase*> snapshot(children_.begin(), children_.end());
    for (UnitBase* child : snapshot) {
        if (!children_.count(child))
            continue;
        visit(*child);
        if (!childrenOnly && children_.count(child))
            child->enumerateChildUnits(visit, true);
    }
}

UnitParent::UnitParent() = default;
UnitParent::~UnitParent() = default;

UnitBase::UnitBase(GDRV::IAsyncDeviceChannelHandler* handler, GDRV::IUnit* parentUnit, const std::string& type,
                   const std::string& id, UnitParent* unitParent)
    : UnitHolder(nullptr), LoggerOwner(unitParent->getLoggerOwner(), id + "." + type), unitParent_(unitParent),
      handler_(handler), type_(type), id_(id), deleteOnRelease_(std::make_shared<std::atomic<bool>>(true)) {
    UnitBase* parent = dynamic_cast<UnitBase*>(parentUnit);
    UnitHolder* parentHolder = parentUnit ? static_cast<UnitHolder*>(parent) : unitParent;
    {
        std::lock_guard<std::recursive_mutex> links(linksLock());
        UnitHolder& own = *this;
        own.unit_ = this;
        own.parentHolder_ = parentHolder;
        own.parentUnit_ = parent;
    }
    if (parentHolder)
        parentHolder->addChild(*this);
    unitInitializeParams(params(), type_, unitParent_->getDriverInfo());

    const std::shared_ptr<std::atomic<bool>> armed = deleteOnRelease_;
    self_.reset(this, [armed](UnitBase* unit) {
        if (!armed->load())
            return;
        // Out of the parent's children before any destructor runs, so a
        // parent's walk never visits a unit that is going.
        static_cast<UnitHolder&>(*unit).leaveParent();
        delete unit;
    });

    const std::string parentPath = parent ? parent->getPath() : std::string();
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, "QRN8::Utility::UnitBase::UnitBase")
        << " Unit created" << (parent ? ", parent path: " + parentPath : std::string());
}

UnitBase::~UnitBase() {
    // Deleted other than through Destroy (a derived constructor threw): the
    // owner must not delete again.
    deleteOnRelease_->store(false);
}

const void* UnitBase::QueryConstContract(const char* typeName) const {
    if (typeName == nullptr)
        return nullptr;
    if (isContractKey<IContract>(typeName) || isContractKey<GDRV::IUnit>(typeName))
        return static_cast<const GDRV::IUnit*>(this);
    if (isContractKey<IAsyncAdjuster>(typeName))
        return hasSettings ? static_cast<const IAsyncAdjuster*>(this) : nullptr;
    if (isContractKey<IDynamicParametersProvider>(typeName))
        return hasDynamicParameters ? static_cast<const IDynamicParametersProvider*>(this) : nullptr;
    return nullptr;
}

void UnitBase::post(void (UnitBase::*job)()) {
    const boost::weak_ptr<UnitBase> weak = self_;
    boost::asio::post(unitParent_->getService(), [weak, job] {
        if (boost::shared_ptr<UnitBase> unit = weak.lock())
            unit->reports_.deliver([&unit, job] { ((*unit).*job)(); });
    });
}

void UnitBase::Start() {
    post(&UnitBase::doStart);
}

void UnitBase::Stop() {
    int expected = 1;
    if (active_.compare_exchange_strong(expected, 0)) {
        post(&UnitBase::doStop);
        return;
    }
    if (handler_)
        handler_->Failed(static_cast<GDRV::IUnit*>(this), ERR_IN_PROGRESS);
}

void UnitBase::Destroy() {
    reports_.close();
    boost::shared_ptr<UnitBase> owner;
    owner.swap(self_);
}

void UnitBase::ApplySettings(IAsyncActionHandler* handler) {
    SimpleAdjuster::ApplySettings(handler);
    post(&UnitBase::doApplySettings);
}

void UnitBase::AcquireDynamicParameters(IDynamicParametersHandler* handler) {
    if (handler == nullptr)
        return;
    const boost::weak_ptr<UnitBase> weak = self_;
    boost::asio::post(unitParent_->getService(), [weak, handler] {
        if (boost::shared_ptr<UnitBase> unit = weak.lock())
            unit->reports_.deliver([&unit, handler] { unit->doAcquireSettings(handler); });
    });
}

void UnitBase::doStart() {
    const char* const function = "QRN8::Utility::UnitBase::doStart";
    IContract* source = static_cast<GDRV::IUnit*>(this);
    if (isActive()) {
        if (handler_)
            handler_->Failed(source, ERR_IN_PROGRESS);
        return;
    }
    bool parentInactive = false;
    bool parentGone = false;
    {
        std::lock_guard<std::recursive_mutex> links(linksLock());
        const UnitHolder& own = *this;
        // A parent that went (its children were unlinked) counts as inactive.
        parentGone = own.parentUnit_ == nullptr && own.parentHolder_ == nullptr;
        parentInactive = own.parentUnit_ != nullptr && !own.parentUnit_->isActive();
    }
    if (parentInactive || parentGone) {
        if (handler_)
            handler_->Failed(source, ERR_INVALID_STATE);
        return;
    }
    const GDRV::DriverInfo* driverInfo = unitParent_->getDriverInfo();
    const GDRV::UnitInfo* definition = nullptr;
    if (driverInfo) {
        auto found = driverInfo->units.find(type_);
        if (found != driverInfo->units.end())
            definition = &found->second;
    }
    if (definition == nullptr) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, function) << " Can not find unit '" << type_ << "' definition in rep";
        if (handler_)
            handler_->Failed(source, ERR_UNIT_DEFINITION);
        return;
    }
    const std::string expected = GetDefinitionType();
    if (definition->type != expected) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, function) << " Incorrect type of unit in rep file. Expected: '"
                                                         << expected << "', actual: '" << definition->type << "'.";
        if (handler_)
            handler_->Failed(source, ERR_UNIT_DEFINITION);
        return;
    }
    int inactive = 0;
    if (active_.compare_exchange_strong(inactive, 1))
        startImpl();
}

void UnitBase::startImpl() {
    int lost = 1;
    signalLost_.compare_exchange_strong(lost, 0);
    if (handler_)
        handler_->Started(static_cast<GDRV::IUnit*>(this));
}

void UnitBase::doStop() {
    stopImpl();
}

void UnitBase::stopImpl() {
    reports_.postStopped(handler_, static_cast<GDRV::IUnit*>(this));
}

void UnitBase::reportSignalLost(long code) {
    int reported = 0;
    if (signalLost_.compare_exchange_strong(reported, 1) && handler_)
        reports_.deliver([&] { handler_->SignalLost(static_cast<GDRV::IUnit*>(this), code); });
}

void UnitBase::resetSignalLostReported() {
    int reported = 1;
    signalLost_.compare_exchange_strong(reported, 0);
}

void UnitBase::doAcquireSettings(IDynamicParametersHandler* handler) {
    if (!hasDynamicParameters) {
        handler->Failed(static_cast<IDynamicParametersProvider*>(this), ERR_INVALID_STATE);
        return;
    }
    auto document = boost::make_shared<Json::Value>(Json::objectValue);
    (*document)[JSON_SCHEMA_VERSION] = JSON_SCHEMA_VERSION_VALUE;
    acquireSettingsImpl(handler, document);
}

void UnitBase::acquireSettingsImpl(IDynamicParametersHandler* handler, boost::shared_ptr<Json::Value>& document) {
    reportJsonSettings(handler, static_cast<IDynamicParametersProvider*>(this), *document);
}

void UnitBase::doApplySettings() {
    ParameterBatch batch = params().popParameters();
    if (!batch)
        return;
    // A batch that switches blocking on takes effect with itself.
    auto block = batch->first.find(BLOCK_CONFIGURATION);
    if (block != batch->first.end()) {
        if (const bool* blocked = boost::any_cast<bool>(&block->second); blocked && *blocked) {
            params().setPersistentParam(BLOCK_CONFIGURATION, block->second);
            batch->first.erase(block);
        }
    }
    if (processBlockingConfiguration(batch))
        return;
    if (!hasSettings) {
        if (batch->second)
            batch->second->Finished(static_cast<GDRV::IUnit*>(this), ERR_INVALID_STATE);
        return;
    }
    params().updateParams(batch->first);
    applySettingsImpl(batch);
}

void UnitBase::applySettingsImpl(ParameterBatch& batch) {
    if (batch->second)
        batch->second->Finished(static_cast<GDRV::IUnit*>(this), ERR_OK);
}

std::string UnitBase::getPath() const {
    std::vector<std::string> segments;
    boost::split(segments, id_, boost::is_any_of("."), boost::token_compress_on);
    std::size_t next = 0;
    const auto segment = [&]() { return next < segments.size() ? segments[next++] : std::string("?"); };
    std::string path = type_ + "." + segment();
    std::lock_guard<std::recursive_mutex> links(linksLock());
    for (const UnitBase* ancestor = static_cast<const UnitHolder&>(*this).parentUnit_; ancestor;
         ancestor = static_cast<const UnitHolder&>(*ancestor).parentUnit_)
        path = ancestor->type_ + "." + segment() + "/" + path;
    return path;
}

UnitAnalyticsBase::UnitAnalyticsBase(GDRV::IAsyncDeviceChannelHandler* handler, GDRV::IUnit* parentUnit,
                                     const std::string& type, const std::string& id, UnitParent* unitParent)
    : UnitBase(handler, parentUnit, type, id, unitParent) {
    auto* host = queryContract<Analytics::IEventFactory>(handler);
    if (host) {
        factory_.reset(new Detector::VexaEventFactory(this, host, logger()));
        return;
    }
    QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, "QRN8::Utility::UnitAnalyticsBase::UnitAnalyticsBase")
        << " Incorrect handler is passed to unit " << type;
}

UnitAnalyticsBase::~UnitAnalyticsBase() = default;

const void* UnitAnalyticsBase::QueryConstContract(const char* typeName) const {
    if (const void* answer = UnitBase::QueryConstContract(typeName))
        return answer;
    if (isContractKey<IDestroyable>(typeName) || isContractKey<Analytics::IDetector>(typeName))
        return static_cast<const Analytics::IDetector*>(this);
    return nullptr;
}

void UnitAnalyticsBase::stopImpl() {
    // The ends the host refuses stay open for the next stop.
    if (factory_)
        factory_->reset();
    UnitBase::stopImpl();
}

} // namespace Utility
} // namespace QRN8
