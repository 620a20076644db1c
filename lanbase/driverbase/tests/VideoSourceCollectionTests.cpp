/*
 * Checks how VideoSourceCollectionBase maps a pair of numbers to a source pointer and hands its
 * own mutex to the caller through a Lock. The tests store made-up pointers with setVS, read them
 * back with getVS or getAnyVS, and then look at the lock itself: which mutex it refers to and
 * whether it is held.
 */
#include "VideoSourceCollection.h"

#include <cstdint>
#include <future>

#include <gtest/gtest.h>

namespace {

using QRN8::GDRV::IVideoSource;
using QRN8::Utility::VideoSourceCollectionBase;

// Only the address matters here.
IVideoSource* fake(std::uintptr_t n) {
    // Multiples of 16 give distinct non-null values for n above 0: fake(1) is 0x10 and fake(2) is
    // 0x20.
    return reinterpret_cast<IVideoSource*>(n * 16);
}

class VideoSourceCollection : public ::testing::Test {
protected:
    VideoSourceCollectionBase collection;
    boost::recursive_mutex other;
};

TEST_F(VideoSourceCollection, GetVSHandsOverTheLockOnlyForKnownPairs) {
    collection.setVS(1, 0, nullptr);
    VideoSourceCollectionBase::Lock lock(other);
    // Stream 5 was never registered under 1. The result is null here and for the stored null of
    // (1, 0) alike; only the lock tells the two cases apart.
    EXPECT_EQ(collection.getVS(1, 5, lock), nullptr);
    EXPECT_EQ(lock.mutex(), &other);
    EXPECT_EQ(collection.getVS(1, 0, lock), nullptr);
    EXPECT_TRUE(lock.owns_lock());
    EXPECT_NE(lock.mutex(), &other);
    // The caller's former mutex was released.
    EXPECT_TRUE(other.try_lock());
    other.unlock();
}

TEST_F(VideoSourceCollection, GetAnyVSPicksTheFirstNonNullStream) {
    collection.setVS(3, 2, fake(1));
    collection.setVS(3, 0, nullptr);
    unsigned int stream = 99;
    VideoSourceCollectionBase::Lock lock;
    EXPECT_EQ(collection.getAnyVS(3, stream, lock), fake(1));
    EXPECT_EQ(stream, 2u);
    EXPECT_TRUE(lock.owns_lock());

    VideoSourceCollectionBase::Lock none;
    stream = 99;
    EXPECT_EQ(collection.getAnyVS(4, stream, none), nullptr);
    EXPECT_EQ(stream, 99u);
    EXPECT_FALSE(none.owns_lock());
}

TEST_F(VideoSourceCollection, SetVSReplacesAndWaitsForHolders) {
    collection.setVS(0, 0, fake(1));
    collection.setVS(0, 0, fake(2));
    VideoSourceCollectionBase::Lock lock;
    ASSERT_EQ(collection.getVS(0, 0, lock), fake(2));
    // The holding thread may re-enter.
    VideoSourceCollectionBase::Lock again;
    EXPECT_EQ(collection.getVS(0, 0, again), fake(2));
    again.unlock();

    // A second thread is needed, since the recursive mutex would let this one through. After again
    // is released, lock still holds one level.
    auto unregister = std::async(std::launch::async, [&] { collection.setVS(0, 0, nullptr); });
    EXPECT_EQ(unregister.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    lock.unlock();
    unregister.get();
    VideoSourceCollectionBase::Lock after;
    EXPECT_EQ(collection.getVS(0, 0, after), nullptr);
    EXPECT_TRUE(after.owns_lock());
}

} // namespace
