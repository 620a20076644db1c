// A scripted analyzer back end for the channel tests: it counts its creations,
// fails on request, and completes its requests at once or when told.
#pragma once

#include <cstddef>
#include <string>

#include "QrnCvExport.h"
#include "QrnCvTypes.h"

namespace FakeBackEnd {

struct Script {
    // Set into *error by CreateAnalyzer (the object is still returned).
    qrncvError createError = QRNCV_OK;
    bool createThrows = false;
    // AsyncInfer throws std::runtime_error "boom".
    bool inferThrows = false;
    // Requests wait for complete() instead of finishing at once.
    bool holdCompletions = false;
};

QRNCV_API void reset(const Script& script);
QRNCV_API int createCount();
QRNCV_API int lastKind();
QRNCV_API int liveAnalyzers();
QRNCV_API std::size_t heldRequests();
// Settles every held request as a success or, with ok false, by dropping its token.
QRNCV_API void completeHeld(bool ok);

} // namespace FakeBackEnd
