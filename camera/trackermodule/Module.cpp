/*
 * Creates the plugin's single module object from the host's services and lets it build detectors
 * by id. InitializeModule has to succeed first: GetModule returns null before that and again after
 * FinalizeModule. The logger, folder and target factory collected at the start are handed on to
 * the detectors that CreateDetector makes.
 */
#include "trackermodule/Module.h"

#include <cstring>

#include "FrameContainers.h"
#include "VideoConverter.h"
#include "trackermodule/CortiqTracker.h"

namespace {

CortiqTracker::CModule* module = nullptr;

void logAt(QRN8::ILogger* logger, int level, const char* function, const std::string& text) {
    // Levels rise with severity: a logger set to 2 lets level 3 through and drops level 0.
    if (logger && logger->GetLogLevel() <= level)
        logger->Log(level, __FILE__, __LINE__, function, text.c_str());
}

} // namespace

namespace CortiqTracker {

const void* CModule::QueryConstContract(const char* typeName) const {
    // Both names get the same IModule address; a null name is answered with null, like an unknown
    // one.
    if (typeName &&
        (!std::strcmp(typeName, "N4QRN89IContractE") || !std::strcmp(typeName, "N4QRN89Analytics7IModuleE")))
        return static_cast<const QRN8::Analytics::IModule*>(this);
    return nullptr;
}

QRN8::Analytics::IDetector* CModule::CreateDetector(const char* detectorId,
                                                    QRN8::Analytics::IEventFactory* eventFactory) {
    if (detectorId == nullptr)
        return nullptr;
    // The caller owns the new detector, whose Destroy deletes it.
    if (std::strcmp(detectorId, "CortiqTracker") == 0)
        return new CortiqTracker(logger, moduleFolder, eventFactory, targetFactory);
    logAt(logger, 3, "CreateDetector", std::string("unknown detector id - ") + detectorId);
    return nullptr;
}

} // namespace CortiqTracker

std::int32_t InitializeModule(QRN8::PLUGIN::IServiceProvider* services, const char* folder) {
    if (services == nullptr || folder == nullptr)
        return QRN8::RESULT_INVALID_PARAMETERS;
    auto* logger = static_cast<QRN8::ILogger*>(services->GetService("N4QRN87ILoggerE"));
    if (!logger)
        return QRN8::RESULT_INVALID_PARAMETERS;
    auto* factory = static_cast<QRN8::Analytics::ITargetEnumeratorFactory*>(
        services->GetService("N4QRN89Analytics24ITargetEnumeratorFactoryE"));
    if (!factory) {
        logAt(logger, 3, "InitializeModule", "Could not obtain ITargetEnumeratorFactory from service provider");
        return QRN8::RESULT_INVALID_PARAMETERS;
    }
    auto* container = static_cast<QRN8::Framework::VideoConverterContainer*>(
        services->GetService("N4QRN89Framework23VideoConverterContainerE"));
    // The converter is optional, unlike the logger and the target factory. It is set before the
    // check for an existing module, so a repeated call still sets it.
    if (container && container->converter)
        QrnCv::HardwareWrapper::setVideoConverter(container->converter);
    if (module) {
        logAt(logger, 3, "InitializeModule", "CortiqTracker::CModule already was initialized");
        return QRN8::RESULT_NOT_SET;
    }
    module = new CortiqTracker::CModule(logger, folder, factory);
    logAt(logger, 0, "InitializeModule", "CortiqTracker::CModule was created");
    return QRN8::RESULT_OK;
}

QRN8::PLUGIN::IPluginModule* GetModule() {
    return module;
}

void FinalizeModule() {
    // Clearing the pointer lets a later InitializeModule create a new module. Deleting null does
    // nothing, so a repeated call has no effect.
    delete module;
    module = nullptr;
}
