#include "TargetsList.h"

#include <stdexcept>

#include "TimeStamp.h"

namespace QRN8 {
namespace Utility {
namespace Detector {

namespace {

struct PropertySetter : boost::static_visitor<long> {
    ISyncAdjuster* adjuster;
    const char* name;

    long operator()(int value) const { return adjuster->SetValue(name, value); }
    long operator()(double value) const { return adjuster->SetValue(name, value); }
    long operator()(bool value) const { return adjuster->SetValue(name, value); }
    long operator()(const std::string& value) const { return adjuster->SetValue(name, value.c_str()); }
};

} // namespace

TargetAdjuster::TargetAdjuster(TargetAdjuster&& other) noexcept
    : area_(other.area_), parameters_(std::move(other.parameters_)) {
    other.parameters_.clear();
}

TargetAdjuster& TargetAdjuster::operator=(const TargetAdjuster& other) {
    area_ = other.area_;
    if (this != &other)
        parameters_ = other.parameters_;
    return *this;
}

TargetAdjuster& TargetAdjuster::operator=(TargetAdjuster&& other) noexcept {
    area_ = other.area_;
    if (this != &other) {
        parameters_.clear();
        parameters_.swap(other.parameters_);
    }
    return *this;
}

TargetAdjuster& TargetAdjuster::setArea(const RectangleF& area, bool crop) {
    area_ = area;
    if (crop)
        cropRectangle(area_);
    return *this;
}

TargetAdjuster& TargetAdjuster::setParam(const std::string& name, const char* value) {
    parameters_[name] = Value(std::string(value ? value : ""));
    return *this;
}

void TargetAdjuster::cropRectangle(RectangleF& rect) {
    if (rect.x < 0) {
        rect.width += rect.x;
        rect.x = 0;
    } else if (rect.x > 1) {
        rect.width = 0;
        rect.x = 1;
    }
    if (rect.y < 0) {
        rect.height += rect.y;
        rect.y = 0;
    } else if (rect.y > 1) {
        rect.height = 0;
        rect.y = 1;
    }
    if (rect.width < 0)
        rect.width = 0;
    if (rect.height < 0)
        rect.height = 0;
    if (rect.x + rect.width > 1)
        rect.width = 1 - rect.x;
    if (rect.y + rect.height > 1)
        rect.height = 1 - rect.y;
}

bool TargetAdjuster::commit(Analytics::ITargetAdjuster* adjuster, Analytics::ETargetState state) const {
    if (adjuster == nullptr)
        return false;
    if (adjuster->SetState(state) != 0)
        return false;
    if (adjuster->SetRectangle(area_) != 0)
        return false;
    PropertySetter setter;
    setter.adjuster = static_cast<ISyncAdjuster*>(adjuster);
    for (const auto& parameter : parameters_) {
        setter.name = parameter.first.c_str();
        boost::apply_visitor(setter, parameter.second);
    }
    return true;
}

Analytics::ITargetEnumerator* TargetsListBase::build(std::uint64_t time) {
    Analytics::ITargetEnumeratorAdjuster* enumerator = factory_ ? factory_->AllocateTargetEnumerator(time) : nullptr;
    if (enumerator == nullptr)
        return nullptr;
    for (const auto& entry : getProcessList()) {
        if (!entry.second.commit(enumerator->AddTarget(entry.first), getTargetState(entry.first))) {
            enumerator->Destroy();
            return nullptr;
        }
    }
    return enumerator;
}

Analytics::ITargetEnumerator* TargetsListBase::createEnumerator(std::uint64_t time) {
    Analytics::ITargetEnumerator* enumerator = build(time);
    if (enumerator)
        updateInnerState();
    return enumerator;
}

Analytics::ITargetEnumerator* TargetsListBase::reset() {
    resetInnerState();
    return createEnumerator(timeStamp());
}

// try_emplace copies the record only when the id is new.
bool TargetsList::addTarget(unsigned int id, const TargetAdjuster& target) {
    return current_.try_emplace(id, target).second;
}

Analytics::ETargetState TargetsList::getTargetState(unsigned int id) const {
    const bool now = current_.count(id) != 0;
    const bool before = previous_.count(id) != 0;
    if (now && !before)
        return Analytics::TARGET_STATE_APPEARED;
    if (!now && before)
        return Analytics::TARGET_STATE_DISAPPEARED;
    return Analytics::TARGET_STATE_NORMAL;
}

TargetMap TargetsList::getProcessList() const {
    TargetMap list = current_;
    list.insert(previous_.begin(), previous_.end()); // the current record wins
    return list;
}

// The current cycle is not read again before it is emptied: its records move instead of being copied.
void TargetsList::updateInnerState() {
    previous_.swap(current_);
    current_.clear();
}

void TargetsList::resetInnerState() {
    current_.clear();
}

bool TargetsListManual::addTarget(unsigned int id, const TargetAdjuster& target) {
    return added_.try_emplace(id, target).second;
}

bool TargetsListManual::removeTarget(unsigned int id, const TargetAdjuster& target) {
    return removed_.try_emplace(id, target).second;
}

Analytics::ETargetState TargetsListManual::getTargetState(unsigned int id) const {
    if (active_.count(id) == 0)
        return added_.count(id) ? Analytics::TARGET_STATE_APPEARED : Analytics::TARGET_STATE_NORMAL;
    return removed_.count(id) ? Analytics::TARGET_STATE_DISAPPEARED : Analytics::TARGET_STATE_NORMAL;
}

TargetMap TargetsListManual::getProcessList() const {
    TargetMap list = added_;
    list.insert(active_.begin(), active_.end());
    return list;
}

void TargetsListManual::updateInnerState() {
    active_.merge(added_); // moves the nodes of new ids; an active id keeps its record
    for (const auto& entry : removed_)
        active_.erase(entry.first);
    added_.clear();
    removed_.clear();
}

void TargetsListManual::resetInnerState() {
    added_.clear();
    removed_.clear();
    removed_ = active_;
}

TargetsListHolder::TargetsListHolder(PLUGIN::IServiceProvider* provider, EventFactory& factory,
                                     const std::string& eventName, const std::string& group)
    : factory_(factory), list_(nullptr), eventName_(eventName), group_(group) {
    if (provider == nullptr)
        throw std::runtime_error("QRN8::PLUGIN::IServiceProvider is not provided");
    auto* targets = static_cast<Analytics::ITargetEnumeratorFactory*>(
        provider->GetService(contractKey<Analytics::ITargetEnumeratorFactory>()));
    if (targets == nullptr)
        throw std::runtime_error("QRN8::Analytics::ITargetEnumeratorFactory is not provided");
    list_ = new TargetsList(targets);
}

TargetsListHolder::TargetsListHolder(TargetsListHolder&& other) noexcept
    : factory_(other.factory_), list_(other.list_), eventName_(std::move(other.eventName_)), group_(other.group_) {
    other.list_ = nullptr;
}

TargetsListHolder::~TargetsListHolder() {
    delete list_;
}

EventRaiserPtr TargetsListHolder::raiseTargets(const std::uint64_t& time, bool immediate) {
    TargetsListBase& list = *list_;
    Analytics::ITargetEnumerator* enumerator = list.build(time);
    if (enumerator == nullptr)
        return EventRaiserPtr();
    EventRaiserPtr raiser = immediate ? factory_.RaiseImmediateEvent(eventName_, time, group_)
                                      : factory_.RaisePeriodicalEvent(eventName_, time, group_);
    if (!raiser) {
        // The host did not take the list: the next report carries its states.
        enumerator->Destroy();
        return raiser;
    }
    list.updateInnerState();
    raiser->set("TargetList", static_cast<MFF::IMultimediaBuffer*>(enumerator));
    return raiser;
}

} // namespace Detector
} // namespace Utility
} // namespace QRN8
