// A set of child units, ordered by address and not owned. The Grabber holds
// one for its top-level units, every unit one for its children.
#pragma once

#include <set>
#include <string>

#include "DriverInfo.h"

namespace QRN8 {
namespace Grabber_3_0 {

class Unit;

class UnitHolder {
public:
    // Children whose reference type equals the type.
    unsigned int countChildren(const std::string& type) const;
    // The reference of the first child (in set order) of that type, or null.
    const GDRV::UnitRef* findChildRef(const std::string& type) const;

    std::set<Unit*>& children() { return children_; }
    const std::set<Unit*>& children() const { return children_; }

protected:
    ~UnitHolder() = default;

private:
    std::set<Unit*> children_;
};

} // namespace Grabber_3_0
} // namespace QRN8
