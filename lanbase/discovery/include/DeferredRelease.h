// Releases an object whose worker thread asked for it from inside its own
// event loop: the worker cannot join itself, so another thread joins it first.
#pragma once

#include <functional>

#include <boost/thread/thread.hpp>

#include "LanbaseExport.h"

namespace QRN8 {
namespace Utility {
namespace Discovery {

LANBASE_API void releaseAfterJoin(boost::thread&& worker, std::function<void()> release);

} // namespace Discovery
} // namespace Utility
} // namespace QRN8
