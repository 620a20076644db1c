#include "Unit.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>

#include "Grabber.h"

namespace QRN8 {
namespace Grabber_3_0 {

namespace {

// One named operation run to completion. It lives on the heap until its
// operation has reported or been destroyed, so a report after the wait gave up
// finds it; only the first of report and time-out is emitted.
class OperationProcessor : public IAsyncActionHandler, public boost::enable_shared_from_this<OperationProcessor> {
public:
    OperationProcessor(std::string name, GDRV::IOperation* operation,
                       boost::signals2::signal<void(long)>* operationFinished)
        : name_(std::move(name)), operation_(operation), operationFinished_(operationFinished) {}

    ~OperationProcessor() override {
        // An operation without IDestroyable goes with its processor.
        delete operation_;
    }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<IAsyncActionHandler>(this, typeName);
    }

    void run() {
        self_ = shared_from_this();
        operation_->Execute(this);
        std::unique_lock<std::mutex> lock(mutex_);
        if (!condition_.wait_for(lock, waitLimit(), [this] { return delivered_; })) {
            if (!decided_) {
                decided_ = true;
                lock.unlock();
                guarded("Unit::executeOperation", [this] { (*operationFinished_)(Unit::OPERATION_TIMED_OUT); });
                lock.lock();
            } else {
                // The report is being emitted right now; the unit must outlive it.
                condition_.wait(lock, [this] { return delivered_; });
            }
        }
        operationFinished_ = nullptr;
        const bool reported = delivered_;
        lock.unlock();

        if (auto* destroyable = queryContract<IDestroyable>(operation_)) {
            // Destroyed, the operation reports no more.
            operation_ = nullptr;
            destroyable->Destroy();
            releaseSelf();
        } else if (reported) {
            releaseSelf();
        }
        // Otherwise the processor keeps itself and the operation until the late report.
    }

    void Finished(IContract*, long code) override {
        boost::shared_ptr<OperationProcessor> self; // released after the lock
        std::unique_lock<std::mutex> lock(mutex_);
        const bool emit = !decided_;
        decided_ = true;
        boost::signals2::signal<void(long)>* signal = operationFinished_;
        lock.unlock();
        if (emit && signal)
            guarded("Unit::executeOperation", [&] { (*signal)(code); });
        lock.lock();
        delivered_ = true;
        if (!operationFinished_)
            self.swap(self_); // the caller has gone: this report ends the processor
        condition_.notify_all();
    }

private:
    void releaseSelf() {
        boost::shared_ptr<OperationProcessor> self;
        std::lock_guard<std::mutex> lock(mutex_);
        self.swap(self_);
    }

    std::string name_;
    GDRV::IOperation* operation_;
    boost::signals2::signal<void(long)>* operationFinished_;
    std::mutex mutex_;
    std::condition_variable condition_;
    bool decided_ = false;
    bool delivered_ = false;
    boost::shared_ptr<OperationProcessor> self_;
};

} // namespace

// UnitHolder ------------------------------------------------------------------

unsigned int UnitHolder::countChildren(const std::string& type) const {
    return static_cast<unsigned int>(std::count_if(children_.begin(), children_.end(),
                                                   [&](const Unit* unit) { return unit->reference().id == type; }));
}

const GDRV::UnitRef* UnitHolder::findChildRef(const std::string& type) const {
    for (const Unit* unit : children_)
        if (unit->reference().id == type)
            return &unit->reference();
    return nullptr;
}

// Handlers ----------------------------------------------------------------------

const void* AsyncActionHandler::QueryConstContract(const char* typeName) const {
    return isContractKey<IAsyncActionHandler>(typeName) ? static_cast<const IAsyncActionHandler*>(this) : nullptr;
}

void AsyncActionHandler::Finished(IContract*, long code) {
    guarded("Unit::Finished", [&] { unit_->actionFinished(code); });
}

const void* DynamicParametersHandler::QueryConstContract(const char* typeName) const {
    return isContractKey<IDynamicParametersHandler>(typeName) ? static_cast<const IDynamicParametersHandler*>(this)
                                                              : nullptr;
}

void DynamicParametersHandler::Failed(IContract*, long code) {
    guarded("Unit::Failed", [&] { unit_->dynamicParametersReceived(code, nullptr, 0); });
}

void DynamicParametersHandler::Finished(IContract*, const char* json, unsigned int length) {
    guarded("Unit::Finished", [&] { unit_->dynamicParametersReceived(0, json, length); });
}

const void* EventRaiser::QueryConstContract(const char* typeName) const {
    return answerContracts<Analytics::IDetectorEventRaiser, Analytics::IEventArgsAdjuster>(this, typeName);
}

void EventRaiser::Commit() {
    guarded("Unit::Commit", [&] {
        const std::string arguments = arguments_.str();
        unit_->eventRaised(name_.c_str(), phase_, arguments.c_str());
    });
    delete this;
}

void EventRaiser::Cancel() {
    delete this;
}

template <class T> long EventRaiser::append(const char* name, const T& value) {
    return guardedValue("Unit::SetValue", 1L, [&] {
        arguments_ << (name ? name : "") << "=" << value << "; ";
        return 0L;
    });
}

long EventRaiser::SetValue(const char* name, const char* value) {
    return append(name, value ? value : "");
}
long EventRaiser::SetValue(const char* name, double value) {
    return append(name, value);
}
long EventRaiser::SetValue(const char* name, int value) {
    return append(name, value);
}
long EventRaiser::SetValue(const char* name, bool value) {
    return append(name, value ? 1 : 0);
}

// Unit ----------------------------------------------------------------------------

Unit::Unit(const GDRV::UnitRef& reference, const GDRV::UnitInfo& definition, const boost::shared_ptr<Unit>& parent,
           Grabber* grabber)
    : dynamicParametersHandler_(new DynamicParametersHandler(this)), actionHandler_(new AsyncActionHandler(this)),
      reference_(reference), definition_(definition), parent_(parent.get()), grabber_(grabber),
      index_(grabber ? grabber->freeUnitIndex(definition.id) : 0) {
    id_ = (parent_ ? parent_->getId() + "." : std::string()) + std::to_string(index_);
    if (UnitHolder* set = holder())
        set->children().insert(this);
    if (grabber_)
        grabber_->registerUnit(this);
}

Unit::~Unit() {
    if (driverUnit_) {
        driverUnit_->Stop();
        running_.waitUntilClear();
    }
    for (Unit* child : children())
        child->parent_ = nullptr;
    if (UnitHolder* set = holder())
        set->children().erase(this);
    if (grabber_)
        grabber_->unregisterUnit(this);
    driverUnit_.reset();
}

void Unit::start() {
    if (driverUnit_)
        driverUnit_->Start();
}

void Unit::stop() {
    if (!driverUnit_)
        return;
    driverUnit_->Stop();
    running_.waitUntilClear();
}

void Unit::applySettings() {
    applySettingsOf(driverUnit_.get(), actionHandler_.get());
}

void Unit::acquireDynamicParameters() {
    acquireDynamicParametersOf(driverUnit_.get(), dynamicParametersHandler_.get());
}

void Unit::executeOperation(const std::string& name) {
    auto* processor = queryContract<GDRV::IOperationProcessor>(driverUnit_.get());
    if (processor == nullptr)
        return;
    GDRV::IOperation* operation = processor->CreateOperation(name.c_str());
    if (operation == nullptr) {
        operationFinished(ERR_INVALID_STATE);
        return;
    }
    boost::make_shared<OperationProcessor>(name, operation, &operationFinished)->run();
}

bool Unit::supportsSettings() const {
    return queryContract<IAsyncAdjuster>(driverUnit_.get()) != nullptr;
}

bool Unit::supportsDynamicParameters() const {
    return queryContract<IDynamicParametersProvider>(driverUnit_.get()) != nullptr;
}

bool Unit::supportsOperations() const {
    return queryContract<GDRV::IOperationProcessor>(driverUnit_.get()) != nullptr && !definition_.operations.empty();
}

UnitHolder* Unit::holder() const {
    if (parent_)
        return parent_;
    return grabber_;
}

bool Unit::listAvailableChildUnits(std::vector<std::pair<const GDRV::UnitRef*, unsigned int>>& out) const {
    for (const GDRV::UnitRef& child : reference_.children)
        out.emplace_back(&child, countChildren(child.id));
    return !out.empty();
}

const void* Unit::QueryConstContract(const char* typeName) const {
    return answerContracts<GDRV::IAsyncDeviceChannelHandler, ISettingsChangedHandler, Analytics::IEventFactory>(
        this, typeName);
}

void Unit::Failed(IContract*, long code) {
    running_.clear();
    guarded("Unit::Failed", [&] { failed(code); });
}

void Unit::Started(IContract*) {
    running_.set();
    guarded("Unit::Started", [&] { started(); });
}

void Unit::Stopped(IContract*) {
    guarded("Unit::Stopped", [&] { stopped(); });
    running_.clear();
}

void Unit::SignalLost(IContract*, long) {
    guarded("Unit::SignalLost", [&] { signalLost(); });
}

void Unit::SettingsChanged(IContract*, const char* text, unsigned int length) {
    guarded("Unit::SettingsChanged", [&] { settingsChanged(text, length); });
}

Analytics::IDetectorEventRaiser* Unit::BeginOccasionalEventRaising(IContract*, const char* eventName, std::uint64_t,
                                                                   unsigned int phase) {
    return guardedValue<Analytics::IDetectorEventRaiser*>("Unit::BeginOccasionalEventRaising", nullptr, [&] {
        return new EventRaiser(this, eventName ? eventName : "", phase);
    });
}

Analytics::IDetectorEventRaiser* Unit::BeginPeriodicalEventRaising(IContract*, const char* eventName, std::uint64_t) {
    return guardedValue<Analytics::IDetectorEventRaiser*>("Unit::BeginPeriodicalEventRaising", nullptr, [&] {
        return new EventRaiser(this, eventName ? eventName : "", 3);
    });
}

// The Grabber's units ---------------------------------------------------------------

boost::shared_ptr<Unit> Grabber::createUnit(const GDRV::UnitRef& reference, const boost::shared_ptr<Unit>& parent) {
    if (!device_ || !driverInfo_)
        return {};
    auto found = driverInfo_->units.find(reference.id);
    if (found == driverInfo_->units.end())
        return {};
    auto unit = boost::make_shared<Unit>(reference, found->second, parent, this);
    GDRV::IUnit* parentUnit = parent ? parent->driverUnit().get() : nullptr;
    unit->setDriverUnit(
        driverOwner(device_->CreateUnit(unit.get(), parentUnit, found->second.id.c_str(), unit->getId().c_str())));
    if (!unit->driverUnit())
        return {};
    return unit;
}

void Grabber::registerUnit(Unit* unit) {
    unitsByType_[unit->definition().id].insert(unit);
}

void Grabber::unregisterUnit(Unit* unit) {
    auto found = unitsByType_.find(unit->definition().id);
    if (found != unitsByType_.end())
        found->second.erase(unit);
}

unsigned int Grabber::freeUnitIndex(const std::string& type) const {
    auto found = unitsByType_.find(type);
    if (found == unitsByType_.end())
        return 0;
    unsigned int index = 0;
    while (std::any_of(found->second.begin(), found->second.end(),
                       [&](const Unit* unit) { return unit->index() == index; }))
        ++index;
    return index;
}

bool Grabber::unitsInfo(std::vector<std::pair<const GDRV::UnitRef*, unsigned int>>& out) const {
    if (deviceType_)
        for (const GDRV::UnitRef& reference : deviceType_->units)
            out.emplace_back(&reference, countChildren(reference.id));
    return !out.empty();
}

const GDRV::UnitRef* Grabber::findUnitRef(const boost::shared_ptr<Unit>& parent, const std::string& type) const {
    if (!deviceType_)
        return nullptr;
    std::vector<std::string> path;
    for (const Unit* unit = parent.get(); unit; unit = unit->parent()) {
        const char* unitType = unit->driverUnit() ? unit->driverUnit()->GetType() : nullptr;
        path.insert(path.begin(), unitType ? unitType : "");
    }
    path.push_back(type);
    const std::vector<GDRV::UnitRef>* level = &deviceType_->units;
    const GDRV::UnitRef* match = nullptr;
    for (const std::string& element : path) {
        auto found = std::find_if(level->begin(), level->end(),
                                  [&](const GDRV::UnitRef& reference) { return reference.id == element; });
        if (found == level->end())
            return nullptr;
        match = &*found;
        level = &found->children;
    }
    return match;
}

} // namespace Grabber_3_0
} // namespace QRN8
