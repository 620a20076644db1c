#include "VideoSourceCollection.h"

namespace QRN8 {
namespace Utility {

VideoSourceCollectionBase::VideoSourceCollectionBase() = default;
VideoSourceCollectionBase::~VideoSourceCollectionBase() = default;

void VideoSourceCollectionBase::setVS(unsigned int source, unsigned int stream, GDRV::IVideoSource* videoSource) {
    boost::lock_guard<boost::recursive_mutex> guard(lock_);
    sources_[source][stream] = videoSource;
}

GDRV::IVideoSource* VideoSourceCollectionBase::getVS(unsigned int source, unsigned int stream, Lock& lock) const {
    Lock local(lock_);
    auto found = sources_.find(source);
    if (found == sources_.end())
        return nullptr;
    auto entry = found->second.find(stream);
    if (entry == found->second.end())
        return nullptr;
    lock = std::move(local);
    return entry->second;
}

GDRV::IVideoSource* VideoSourceCollectionBase::getAnyVS(unsigned int source, unsigned int& stream, Lock& lock) const {
    Lock local(lock_);
    auto found = sources_.find(source);
    if (found == sources_.end())
        return nullptr;
    for (const auto& entry : found->second) {
        if (entry.second != nullptr) {
            lock = std::move(local);
            stream = entry.first;
            return entry.second;
        }
    }
    return nullptr;
}

} // namespace Utility
} // namespace QRN8
