#include "inferencehub/AnalyzerRegistry.h"

#include <map>
#include <mutex>
#include <sstream>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/io/quoted.hpp>

namespace InferenceHub {
namespace {

struct AnalyzerSlot {
    std::mutex lock;
    std::shared_ptr<void> instance;
};

struct Registry {
    std::mutex lock;
    std::map<std::string, std::weak_ptr<AnalyzerSlot>> slots;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace

std::string analyzerKey(std::int32_t kind, const SSampleAnalyzerParameters& parameters) {
    // The whole path, not the file name: two models of one name in two folders
    // must not run the first one's network.
    const auto path = boost::filesystem::absolute(boost::filesystem::path(parameters.weightsPath)).lexically_normal();
    std::ostringstream key;
    key << kind << '|' << static_cast<int>(parameters.mode) << '|' << parameters.gpuDeviceNumber << '|'
        << boost::io::quoted(path.string(), '&');
    return key.str();
}

std::shared_ptr<void> GetOrCreateShared(qrncvError* error, std::int32_t kind,
                                        const SSampleAnalyzerParameters& parameters, const AnalyzerFactory& factory) {
    *error = QRNCV_OK;
    const std::string key = analyzerKey(kind, parameters);
    auto& table = registry();
    std::unique_lock<std::mutex> registryLock(table.lock);
    auto& entry = table.slots[key];
    std::shared_ptr<AnalyzerSlot> slot = entry.lock();
    if (!slot) {
        slot = std::make_shared<AnalyzerSlot>();
        entry = slot;
        registryLock.unlock();
    }
    std::lock_guard<std::mutex> slotLock(slot->lock);
    if (slot->instance)
        *error = QRNCV_OK;
    else
        slot->instance = factory();
    if (!slot->instance)
        return nullptr;
    return std::shared_ptr<void>(slot, slot->instance.get());
}

std::size_t registryKeyCount() {
    auto& table = registry();
    std::lock_guard<std::mutex> guard(table.lock);
    return table.slots.size();
}

} // namespace InferenceHub
