// Stand-in for the Windows debugger output. A text goes to stderr when the
// environment variable ORLAN_DEBUG_OUTPUT is set (as a debugger attached to the
// process would show it) and nowhere otherwise.
#pragma once

#include <functional>

void OutputDebugStringA(const char* text);

namespace OrlanPlatform {

// While a hook is installed every text goes to it instead (tests capture the
// texts this way); an empty function removes the hook.
void setDebugOutputHook(std::function<void(const char*)> hook);

} // namespace OrlanPlatform
