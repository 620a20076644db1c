// The process-wide pool of model descriptions: one record per pair of paths
// while anyone holds it, the weights kept beside it until handed out.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "NetModelInfo.h"
#include "netmodelinfo/ModelReader.h"

namespace QrnCv {
namespace {

// The kinds each architecture is served by, walked in ascending kind.
const std::map<qrncvAnalyzerType, std::vector<ArchitectureType>> ARCHITECTURES = {
    {QRNCV_CLASSIFICATION, {ArchitectureType::GoogleNet, ArchitectureType::EfficientNet}},
    {QRNCV_SSD_DETECTOR, {ArchitectureType::SSD_MobileNetv2, ArchitectureType::Yolo, ArchitectureType::SSD_ResNet34}},
    {QRNCV_POSE_ESTIMATOR, {ArchitectureType::Openpose18_MobileNet}},
    {QRNCV_MASK_SEGMENTATION, {ArchitectureType::CustomSegmentation9_v1}},
};

// Slots hold weak references, so the pool by itself keeps no model alive; entries hold the pool
// strongly instead, and it ends with its last record or running call. lock_ guards the map for
// moments, while an entry's own lock covers the slow read, so reading one model does not hold up
// callers of another.
class NetModelInfoPool : public std::enable_shared_from_this<NetModelInfoPool> {
public:
    using Key = std::pair<std::string, std::string>;
    using Slots = std::map<Key, std::weak_ptr<NetModelInfo>>;

    // Callers get a pointer to record, a member of this entry, so the deleter must free the whole
    // entry and not the record. The deleter is also how Get and ConsumeWeights find the entry
    // again from a bare shared pointer.
    struct PoolEntry {
        // Reads "POOL" in memory once the record is complete.
        static constexpr std::uint32_t LOADED = 0x4C4F4F50;

        struct Deleter {
            PoolEntry* entry;
            void operator()(NetModelInfo*) const;
        };

        explicit PoolEntry(std::shared_ptr<NetModelInfoPool> owner) : pool(std::move(owner)) {}

        NetModelInfo record;
        std::uint32_t marker = 0;
        // Get and ConsumeWeights hold it around marker and weights. Holders read a finished record
        // without it, so nothing may write to record once marker is LOADED.
        std::mutex lock;
        std::string weights;
        std::shared_ptr<NetModelInfoPool> pool;
        Slots::iterator slot;
        bool registered = false;
    };

    // The weak pointer lets the pool end between uses; the next call then makes a fresh one. The
    // lock keeps two first callers from making two pools, which would read one model twice.
    static std::shared_ptr<NetModelInfoPool> GetPool() {
        static std::mutex lock;
        static std::weak_ptr<NetModelInfoPool> current;
        std::lock_guard<std::mutex> guard(lock);
        if (auto pool = current.lock())
            return pool;
        auto pool = std::make_shared<NetModelInfoPool>();
        current = pool;
        return pool;
    }

    std::shared_ptr<NetModelInfo> Get(const std::string& modelFilePath, const std::string& weightsPath) {
        // Declared outside both lock scopes: releasing the last reference runs the deleter, which
        // takes lock_ and frees entry->lock. A failed read must therefore unlock first and drop
        // the record after.
        std::shared_ptr<NetModelInfo> record;
        PoolEntry* entry = nullptr;
        {
            std::lock_guard<std::mutex> guard(lock_);
            auto slot = slots_.try_emplace(Key(modelFilePath, weightsPath)).first;
            record = slot->second.lock();
            if (record) {
                entry = std::get_deleter<PoolEntry::Deleter>(record)->entry;
            } else {
                entry = new PoolEntry(shared_from_this());
                try {
                    // Unregistered, the deleter leaves the slots alone: the lock is ours.
                    record = std::shared_ptr<NetModelInfo>(&entry->record, PoolEntry::Deleter{entry});
                } catch (...) {
                    if (slot->second.expired())
                        slots_.erase(slot);
                    throw;
                }
                entry->slot = slot;
                entry->registered = true;
                slot->second = record;
            }
        }
        std::lock_guard<std::mutex> guard(entry->lock);
        // Callers that shared the entry during a read wait above and leave here. If that read
        // failed, marker is still 0 and the next one through reads for itself.
        if (entry->marker == PoolEntry::LOADED)
            return record;
        // On a failure the last holder's deleter unregisters the slot, so the
        // next call reads again.
        NetModelInfo loaded;
        ReadModelDescription(loaded, entry->slot->first.first, entry->slot->first.second, entry->weights);
        entry->record = std::move(loaded);
        entry->marker = PoolEntry::LOADED;
        return record;
    }

    static std::string ConsumeWeights(const std::shared_ptr<NetModelInfo>& record) {
        const auto* deleter = record ? std::get_deleter<PoolEntry::Deleter>(record) : nullptr;
        if (!deleter)
            throw std::logic_error("Record was not made by GetNetModelInfo");
        PoolEntry* entry = deleter->entry;
        std::lock_guard<std::mutex> guard(entry->lock);
        if (entry->marker != PoolEntry::LOADED)
            throw std::logic_error("Record was not made by GetNetModelInfo");
        if (entry->weights.empty()) {
            // Weights are handed out once per read, so a later call reads the model again. The
            // fresh description is dropped, since other holders may be reading the shared one
            // without a lock.
            NetModelInfo discarded;
            ReadModelDescription(discarded, entry->slot->first.first, entry->slot->first.second, entry->weights);
        }
        std::string weights = std::move(entry->weights);
        // A moved-from string has no promised content; clearing it makes the empty() test above
        // reliable.
        entry->weights.clear();
        return weights;
    }

    void EraseIfExpired(Slots::iterator slot) {
        std::lock_guard<std::mutex> guard(lock_);
        if (slot->second.expired())
            slots_.erase(slot);
    }

private:
    std::mutex lock_;
    Slots slots_;
};

void NetModelInfoPool::PoolEntry::Deleter::operator()(NetModelInfo*) const {
    std::shared_ptr<NetModelInfoPool> pool = std::move(entry->pool);
    if (entry->registered)
        pool->EraseIfExpired(entry->slot);
    delete entry;
}

} // namespace

// error is written without a check, so it must not be null. The kind returned on failure is the
// one GoogleNet gets, so the kind alone cannot show a failure.
qrncvAnalyzerType GetAnalyzerType(ArchitectureType architecture, qrncvError* error) {
    *error = QRNCV_FAILURE;
    for (const auto& [kind, architectures] : ARCHITECTURES) {
        for (ArchitectureType served : architectures) {
            if (served == architecture) {
                *error = QRNCV_OK;
                return kind;
            }
        }
    }
    return QRNCV_CLASSIFICATION;
}

std::shared_ptr<NetModelInfo> GetNetModelInfo(const char* modelFilePath, const char* weightsPath) {
    // Checked here because Get takes std::string, and building one from a null pointer is
    // undefined.
    if (!modelFilePath || !weightsPath)
        throw std::invalid_argument("GetNetModelInfo needs both paths");
    return NetModelInfoPool::GetPool()->Get(modelFilePath, weightsPath);
}

std::string ConsumeWeightsData(const std::shared_ptr<NetModelInfo>& record) {
    return NetModelInfoPool::ConsumeWeights(record);
}

} // namespace QrnCv
