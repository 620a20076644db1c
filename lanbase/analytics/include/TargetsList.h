// Per-frame targets of a detector turned into the host's target enumerators:
// the automatic list compares each frame with the previous report (appeared,
// normal, disappeared), the manual list takes explicit add and remove calls,
// and the holder raises a list's report as a "TargetList" event. No locks: one
// thread at a time uses a list.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <boost/noncopyable.hpp>
#include <boost/variant.hpp>

#include "AnalyticsContracts.h"
#include "DriverModule.h"
#include "EventRaising.h"

namespace QRN8 {
namespace Utility {
namespace Detector {

// One target of the current frame: its area and named properties.
class LANBASE_API TargetAdjuster {
public:
    typedef boost::variant<int, double, bool, std::string> Value;

    TargetAdjuster() = default;
    TargetAdjuster(const TargetAdjuster& other) = default;
    TargetAdjuster(TargetAdjuster&& other) noexcept;
    TargetAdjuster& operator=(const TargetAdjuster& other);
    TargetAdjuster& operator=(TargetAdjuster&& other) noexcept;
    ~TargetAdjuster() = default;

    // crop clamps the stored area into the unit square.
    TargetAdjuster& setArea(const RectangleF& area, bool crop);
    TargetAdjuster& setParam(const std::string& name, const char* value);
    template <class T> TargetAdjuster& setParam(const std::string& name, const T& value) {
        parameters_[name] = Value(value);
        return *this;
    }

    const RectangleF& area() const { return area_; }
    const std::map<std::string, Value>& parameters() const { return parameters_; }

    // State, rectangle, then the properties in name order (their refusals are
    // ignored); false when the adjuster is null or refuses state or rectangle.
    bool commit(Analytics::ITargetAdjuster* adjuster, Analytics::ETargetState state) const;

    static void cropRectangle(RectangleF& rect);

private:
    RectangleF area_;
    std::map<std::string, Value> parameters_;
};

typedef std::map<unsigned int, TargetAdjuster> TargetMap;

class LANBASE_API TargetsListBase : private boost::noncopyable {
public:
    explicit TargetsListBase(Analytics::ITargetEnumeratorFactory* factory) : factory_(factory) {}

    // The cycle's report, which closes the cycle; null when the host gives no
    // enumerator or refuses a target (the cycle then stays open). The caller
    // owns the result.
    Analytics::ITargetEnumerator* createEnumerator(std::uint64_t time);
    // Every known target as disappeared, now; the list is empty afterwards.
    Analytics::ITargetEnumerator* reset();

protected:
    ~TargetsListBase() = default;

private:
    friend class TargetsListHolder;

    // The report without closing the cycle.
    Analytics::ITargetEnumerator* build(std::uint64_t time);

    virtual Analytics::ETargetState getTargetState(unsigned int id) const = 0;
    virtual TargetMap getProcessList() const = 0;
    virtual void updateInnerState() = 0;
    virtual void resetInnerState() = 0;

    Analytics::ITargetEnumeratorFactory* factory_;
};

class LANBASE_API TargetsList final : public TargetsListBase {
public:
    explicit TargetsList(Analytics::ITargetEnumeratorFactory* factory) : TargetsListBase(factory) {}
    ~TargetsList() = default;

    // False, and nothing changed, for an id already in this frame.
    bool addTarget(unsigned int id, const TargetAdjuster& target);
    bool empty() const { return previous_.empty() && current_.empty(); }

private:
    Analytics::ETargetState getTargetState(unsigned int id) const override;
    TargetMap getProcessList() const override;
    void updateInnerState() override;
    void resetInnerState() override;

    TargetMap previous_;
    TargetMap current_;
};

class LANBASE_API TargetsListManual final : public TargetsListBase {
public:
    explicit TargetsListManual(Analytics::ITargetEnumeratorFactory* factory) : TargetsListBase(factory) {}
    ~TargetsListManual() = default;

    bool addTarget(unsigned int id, const TargetAdjuster& target);
    bool removeTarget(unsigned int id, const TargetAdjuster& target);

private:
    Analytics::ETargetState getTargetState(unsigned int id) const override;
    TargetMap getProcessList() const override;
    void updateInnerState() override;
    void resetInnerState() override;

    TargetMap active_;
    TargetMap added_;
    TargetMap removed_;
};

// A detector's automatic list and its event: raiseTargets reports the frame.
class LANBASE_API TargetsListHolder {
public:
    TargetsListHolder(TargetsListHolder&& other) noexcept;
    ~TargetsListHolder();

    TargetsList& targetsList() { return *list_; }
    void setEventID(const std::string& name) { eventName_ = name; }
    // A momentary (immediate) or periodical event carrying "TargetList"; empty
    // when nothing was raised.
    EventRaiserPtr raiseTargets(const std::uint64_t& time, bool immediate);

protected:
    // Throws std::runtime_error when the provider or its target enumerator
    // factory is missing.
    TargetsListHolder(PLUGIN::IServiceProvider* provider, EventFactory& factory, const std::string& eventName,
                      const std::string& group);

private:
    TargetsListHolder(const TargetsListHolder&) = delete;
    TargetsListHolder& operator=(const TargetsListHolder&) = delete;

    EventFactory& factory_;
    TargetsList* list_;
    std::string eventName_;
    std::string group_;
};

} // namespace Detector
} // namespace Utility
} // namespace QRN8
