// Video channels of a device by source and stream index, found from any thread
// while the channel stays registered: the finder hands the caller the lock.
#pragma once

#include <map>

#include <boost/thread/locks.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "DeviceChannels.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API VideoSourceCollectionBase {
public:
    typedef boost::unique_lock<boost::recursive_mutex> Lock;

    VideoSourceCollectionBase();
    ~VideoSourceCollectionBase();
    VideoSourceCollectionBase(const VideoSourceCollectionBase&) = delete;
    VideoSourceCollectionBase& operator=(const VideoSourceCollectionBase&) = delete;

    // Stores (or replaces) the pointer; a channel unregisters by storing null.
    void setVS(unsigned int source, unsigned int stream, GDRV::IVideoSource* videoSource);
    // When the pair is known, lock receives the collection's lock (even for a
    // stored null); otherwise null and lock is left alone.
    GDRV::IVideoSource* getVS(unsigned int source, unsigned int stream, Lock& lock) const;
    // The first non-null stream of the source in ascending order; stream and
    // lock are written only when one is found.
    GDRV::IVideoSource* getAnyVS(unsigned int source, unsigned int& stream, Lock& lock) const;

private:
    std::map<unsigned int, std::map<unsigned int, GDRV::IVideoSource*>> sources_;
    mutable boost::recursive_mutex lock_;
};

} // namespace Utility
} // namespace QRN8
