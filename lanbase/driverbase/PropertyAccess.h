// The one place the driver base classes touch the fields of the description
// records; everything else goes through these accessors.
#pragma once

#include <string>
#include <vector>

#include <boost/any.hpp>
#include <boost/optional.hpp>

#include "DriverInfo.h"

namespace QRN8 {
namespace Utility {
namespace detail {

template <class Record> const Record* as(const boost::any& value) {
    return boost::any_cast<Record>(&value);
}
template <class Record> Record* as(boost::any& value) {
    return boost::any_cast<Record>(&value);
}

inline int rangeMinimum(const GDRV::PropertyIntRange& p) {
    return p.range.minimum;
}
inline int rangeMaximum(const GDRV::PropertyIntRange& p) {
    return p.range.maximum;
}
inline int& rangeDefault(GDRV::PropertyIntRange& p) {
    return p.range.defaultValue;
}
inline int rangeDefault(const GDRV::PropertyIntRange& p) {
    return p.range.defaultValue;
}
inline double rangeMinimum(const GDRV::PropertyDoubleRange& p) {
    return p.range.minimum;
}
inline double rangeMaximum(const GDRV::PropertyDoubleRange& p) {
    return p.range.maximum;
}
inline double& rangeDefault(GDRV::PropertyDoubleRange& p) {
    return p.range.defaultValue;
}
inline double rangeDefault(const GDRV::PropertyDoubleRange& p) {
    return p.range.defaultValue;
}

inline const std::vector<int>& enumValues(const GDRV::PropertyIntEnum& p) {
    return p.values;
}
inline const std::vector<std::string>& enumValues(const GDRV::PropertyStringEnum& p) {
    return p.values;
}
template <class Enum> auto& enumDefault(Enum& p) {
    return p.defaultValue;
}

template <class Plain> auto& plainValue(Plain& p) {
    return p.value;
}
// PropertyEditableString, PropertyStringList, PropertyDirectoryPathType.
template <class Optional> boost::optional<std::string>& optionalValue(Optional& p) {
    return p.value;
}
template <class Optional> const boost::optional<std::string>& optionalValue(const Optional& p) {
    return p.value;
}

} // namespace detail
} // namespace Utility
} // namespace QRN8
