// What a detector module and the camera host share: the module's three exports,
// the module, detector and settings contracts, and the host's service provider.
#pragma once

#include <cstdint>

#include "ILogger.h"
#include "TargetContracts.h"
#include "VisualContracts.h"

namespace QRN8 {
namespace PLUGIN {

struct LANBASE_API IServiceProvider : IContract {
    virtual IContract* GetService(const char* typeName) = 0;
};

struct LANBASE_API IPluginModule : IContract {};

} // namespace PLUGIN

namespace Analytics {

struct IEventFactory;

struct LANBASE_API IDetector : IDestroyable {};

struct LANBASE_API IModule : PLUGIN::IPluginModule {
    // A new detector owned by the caller, or null for an unknown id.
    virtual IDetector* CreateDetector(const char* detectorId, IEventFactory* eventFactory) = 0;
};

struct LANBASE_API IMediaReceiver : IContract {
    virtual std::int32_t OnMediaBuffer(MFF::IMultimediaBuffer* buffer) = 0;
};

struct LANBASE_API IVisualSyncAdjuster : ISyncAdjuster {
    virtual std::int32_t SetRectangleArray(const char* name, IRectangleEnumerator* rectangles) = 0;
    virtual std::int32_t SetMask(const char* name, IMask* mask) = 0;
    virtual std::int32_t SetPolylineArray(const char* name, IPolylineEnumerator* polylines) = 0;
};

struct InputSize {
    std::uint32_t width;
    std::uint32_t height;
};

struct LANBASE_API IAdviceReceiver : IContract {
    virtual bool WantsAdvice() = 0;
    // (0, 0): no preference.
    virtual void AdviseInputSize(const InputSize* size) = 0;
};

struct LANBASE_API IAdvisingDetector : IContract {
    virtual void SetAdviceReceiver(IAdviceReceiver* receiver) = 0;
};

} // namespace Analytics

namespace Statistics {
struct LANBASE_API ISink : IContract {};
} // namespace Statistics
} // namespace QRN8

// The module's exports, bound by name.
extern "C" {
typedef std::int32_t (*InitializeModuleFunction)(QRN8::PLUGIN::IServiceProvider* services, const char* folder);
typedef QRN8::PLUGIN::IPluginModule* (*GetModuleFunction)();
typedef void (*FinalizeModuleFunction)();
}
