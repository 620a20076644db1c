#include "HostSettings.h"

#include <boost/dll/runtime_symbol_info.hpp>

#include "TargetAdjuster.h"

namespace QRN8 {
namespace Grabber_3_0 {

namespace {

// Defined in the program itself: its location is the program file.
void programAnchor() {}

} // namespace

const void* TMLogger::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<ILogger, IContract, ILogger>>(this, typeName);
}

void TMLogger::Log(int level, const char* text) {
    lineSignal(static_cast<unsigned int>(level), nullptr, 4294967295u, nullptr, text);
}

void TMLogger::Log(int level, const char* file, unsigned int line, const char* function, const char* text) {
    lineSignal(static_cast<unsigned int>(level), file, line, function, text);
}

const void* TMFactory::QueryConstContract(const char* typeName) const {
    return answerContracts<
        ContractsAs<Analytics::ITargetEnumeratorFactory, IContract, Analytics::ITargetEnumeratorFactory>>(this,
                                                                                                          typeName);
}

Analytics::ITargetEnumeratorAdjuster* TMFactory::AllocateTargetEnumerator(std::uint64_t timeStamp) {
    return new TargetEnumeratorAdjuster(timeStamp);
}

TMDeviceHubSettings::TMDeviceHubSettings() {
    boost::dll::fs::error_code error;
    boost::dll::fs::path program = boost::dll::symbol_location(programAnchor, error);
    if (error)
        return;
    // The loader names a program started by a relative path relatively.
    const boost::dll::fs::path absolute = boost::dll::fs::canonical(program, error);
    driverPath_ = (error ? program : absolute).parent_path().string();
}

void* TMDeviceHubSettings::GetService(const char* typeName) {
    if (isContractKey<Analytics::ITargetEnumeratorFactory>(typeName))
        return static_cast<Analytics::ITargetEnumeratorFactory*>(&factory_);
    return nullptr;
}

const void* TMDeviceHubSettings::QueryConstContract(const char* typeName) const {
    const MMD::IDeviceHubSettings* settings = this;
    if (isContractKey<IContract>(typeName) || isContractKey<GDRV::IModuleSettings>(typeName) ||
        isContractKey<MMD::IDeviceHubSettings>(typeName))
        return settings;
    if (isContractKey<PLUGIN::IServiceProvider>(typeName))
        return static_cast<const PLUGIN::IServiceProvider*>(this);
    return nullptr;
}

} // namespace Grabber_3_0
} // namespace QRN8
