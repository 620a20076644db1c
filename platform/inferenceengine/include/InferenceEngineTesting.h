// Test hooks of the engine stand-in; process-wide, for tests only.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "InferenceEngineApi.h"

namespace InferenceEngine {
namespace Testing {

// While held, started requests wait in the queue; release lets them run.
IE_API void holdCompletions();
IE_API void releaseCompletions();
// Waits until every started request has run its callback (those a callback starts too); false after the limit.
IE_API bool waitSettled(std::chrono::milliseconds limit);
// The next StartAsyncEx throws.
IE_API void failNextStart();
enum class RequestCreation { Normal, ReturnNull, Throw };
IE_API void setRequestCreation(RequestCreation mode);
IE_API int addExtensionCount();
IE_API std::map<std::string, std::string> lastConfig();
IE_API std::string lastConfigDevice();
IE_API std::string lastABGraphConfig();
IE_API int readNetworkCount();
// Back to the defaults; counts to 0.
IE_API void reset();

} // namespace Testing
} // namespace InferenceEngine
