// Information objects that stream filters pass along a filter chain inside a
// boost::any.
#pragma once

namespace QRN8 {
namespace Utility {
namespace FilterInfo {

// No data has come for longer than the filter's time-out.
struct FilterTimeout {};
// The byte stream lost its framing.
struct StreamOutOfSync {};

} // namespace FilterInfo
} // namespace Utility
} // namespace QRN8
