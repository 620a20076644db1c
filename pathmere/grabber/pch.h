// Headers every Grabber source uses; Signals2 dominates their build time.
#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/system/error_code.hpp>
