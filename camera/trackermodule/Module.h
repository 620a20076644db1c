// The CortiqTracker module object and its three C exports.
#pragma once

#include <string>

#include "ModuleContracts.h"

namespace CortiqTracker {

// Holds the host's logger and target factory as plain pointers without owning them, so both must
// outlive the module and the detectors it passes them to.
class CModule : public QRN8::Analytics::IModule {
public:
    CModule(QRN8::ILogger* logger, const char* moduleFolder, QRN8::Analytics::ITargetEnumeratorFactory* targetFactory)
        : logger(logger), moduleFolder(moduleFolder), targetFactory(targetFactory) {}

    const void* QueryConstContract(const char* typeName) const override;
    QRN8_QUERY_CONTRACT_FORWARD
    QRN8::Analytics::IDetector* CreateDetector(const char* detectorId,
                                               QRN8::Analytics::IEventFactory* eventFactory) override;

private:
    QRN8::ILogger* logger;
    // Copied, so the host's folder text need not outlive the constructor; it must not be null.
    std::string moduleFolder;
    QRN8::Analytics::ITargetEnumeratorFactory* targetFactory;
};

} // namespace CortiqTracker

extern "C" {
// Returns RESULT_NOT_SET and keeps the first module when one already exists.
__attribute__((visibility("default"))) std::int32_t InitializeModule(QRN8::PLUGIN::IServiceProvider* services,
                                                                     const char* folder);
__attribute__((visibility("default"))) QRN8::PLUGIN::IPluginModule* GetModule();
__attribute__((visibility("default"))) void FinalizeModule();
}
