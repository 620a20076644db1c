// The time-stamp drift logger, the track constants and the recording records.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RecordingLogger.h"
#include "RecordingRecords.h"
#include "StorageTSLogger.h"
#include "StorageTracks.h"

using namespace QRN8::Utility;
using QRN8::GDRV::Storage::TRACK_MEDIA_AUDIO;
using QRN8::GDRV::Storage::TRACK_MEDIA_VIDEO;
using ::testing::EndsWith;

TEST(StorageTSLogger, CountsOnlyOnceBothKindsWereSeen) {
    OrlanTest::RecordingLogger log(0);
    {
        StorageTSLogger logger(&log);
        for (std::uint64_t t = 1; t < 3000; ++t)
            logger.setTimestamp(t * 10, TRACK_MEDIA_VIDEO);
        // Audio before any video would have been stored, not counted.
        EXPECT_EQ(logger.getVideoTs(), 29990u);
        EXPECT_EQ(logger.getMaxTimestamp(), 29990u);
    }
    EXPECT_TRUE(log.texts().empty());
}

TEST(StorageTSLogger, ReportsEachWindowAndThePartialOne) {
    OrlanTest::RecordingLogger log(0);
    {
        StorageTSLogger logger(&log, StorageTSLogger::DEFAULT_ALLOABLE_OFFSET);
        std::uint64_t audio = 9000;
        logger.setTimestamp(audio, TRACK_MEDIA_AUDIO);
        EXPECT_EQ(logger.getAudioTs(), 9000u);
        const std::uint64_t video = 10000;
        logger.setTimestamp(video, TRACK_MEDIA_VIDEO);
        // 1000 counted frames, three out of sync: 600, 900 and 700 ms.
        const std::vector<std::uint64_t> gaps = {600, 900, 700};
        for (int i = 0; i < 1000; ++i) {
            audio = i < 3 ? video - gaps[i] : (i % 2 ? 9500 : 10500);
            logger.setTimestamp(audio, TRACK_MEDIA_AUDIO);
        }
        ASSERT_EQ(log.texts().size(), 1u);
        EXPECT_THAT(log.texts()[0],
                    EndsWith("] Received 1000 audio frames,3 of them out of sync. Avegare gap is 733.333 ms. "
                             "Maximal (absolute) gap is 900 ms."));
        EXPECT_EQ(log.entries()[0].function, "QRN8::Utility::StorageTSLogger::checkSynchronization");
        // A clean window logs nothing; 9499 is one past the offset.
        for (int i = 0; i < 1000; ++i)
            logger.setTimestamp(audio = 9500, TRACK_MEDIA_AUDIO);
        EXPECT_EQ(log.texts().size(), 1u);
        for (int i = 0; i < 55; ++i)
            logger.setTimestamp(audio = 9600, TRACK_MEDIA_AUDIO);
        logger.setTimestamp(audio = 9490, TRACK_MEDIA_AUDIO);
        logger.setTimestamp(audio = 9470, TRACK_MEDIA_AUDIO);
        logger.setTimestamp(audio = 3, QRN8::GDRV::Storage::TRACK_MEDIA_METADATA);
        EXPECT_EQ(logger.getAudioTs(), 9470u);
        EXPECT_EQ(logger.getMaxTimestamp(), 10000u);
    }
    const std::vector<std::string> texts = log.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_THAT(texts[1], EndsWith("] Unknown track type"));
    EXPECT_THAT(texts[2], EndsWith("] Received 57audio frames,2 of them out of sync. Avegare gap is 520 ms. "
                                   "Maximal (absolute) gap is 530 ms."));
    EXPECT_EQ(log.entries()[2].function, "QRN8::Utility::StorageTSLogger::~StorageTSLogger");
}

TEST(StorageTracks, DescribeTheDefaultArchiveTracks) {
    EXPECT_STREQ(AUDIO_TRACK_INFO.GetId(), "audio");
    EXPECT_STREQ(AUDIO_TRACK_INFO.GetDescription(), "Audio track");
    EXPECT_EQ(AUDIO_TRACK_INFO.GetMediaType(), TRACK_MEDIA_AUDIO);
    EXPECT_STREQ(VIDEO_TRACK_INFO.GetId(), "video");
    EXPECT_STREQ(VIDEO_TRACK_INFO.GetDescription(), "Video track");
    EXPECT_EQ(VIDEO_TRACK_INFO.GetMediaType(), TRACK_MEDIA_VIDEO);
    EXPECT_EQ(StorageTSLogger::DEFAULT_ALLOABLE_OFFSET, 500);
}

namespace {
// A recording whose track list holds a null element.
struct PointerTracks : QRN8::GDRV::Storage::ITrackInfoEnumerator {
    std::vector<TrackInfo*> tracks;
    std::size_t passed = 0;
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    bool MoveNext() override { return passed < tracks.size() ? (++passed, true) : false; }
    void Reset() override { passed = 0; }
    QRN8::GDRV::Storage::ITrackInfo* GetCurrent() const override { return passed ? tracks[passed - 1] : nullptr; }
};

struct HoleyRecording : QRN8::GDRV::Storage::IRecordingInfo {
    mutable PointerTracks enumerator;
    QRN8::GDRV::DateTimeRange range{5, 9};
    void* QueryContract(const char*) override { return nullptr; }
    const void* QueryConstContract(const char*) const override { return nullptr; }
    const char* GetId() const override { return "r1"; }
    const char* GetName() const override { return nullptr; }
    const QRN8::GDRV::DateTimeRange* GetTimeRange() const override { return &range; }
    QRN8::GDRV::Storage::ITrackInfoEnumerator* GetTracks() const override { return &enumerator; }
};
} // namespace

TEST(RecordingRecords, EnumeratorCursorAndCopies) {
    RecordingInfo recording;
    recording.addTrack(VIDEO_TRACK_INFO);
    recording.addTrack(AUDIO_TRACK_INFO);
    QRN8::GDRV::Storage::ITrackInfoEnumerator* tracks = recording.GetTracks();
    EXPECT_EQ(tracks->GetCurrent(), nullptr);
    ASSERT_TRUE(tracks->MoveNext());
    EXPECT_STREQ(tracks->GetCurrent()->GetId(), "video");
    ASSERT_TRUE(tracks->MoveNext());
    EXPECT_FALSE(tracks->MoveNext());
    EXPECT_STREQ(tracks->GetCurrent()->GetId(), "audio");
    tracks->Reset();
    EXPECT_EQ(tracks->GetCurrent(), nullptr);
    EXPECT_EQ(tracks->QueryConstContract(QRN8::contractKey<QRN8::GDRV::IBasicEnumerator>()), nullptr);
    EXPECT_EQ(tracks->QueryConstContract(QRN8::contractKey<QRN8::IContract>()), static_cast<QRN8::IContract*>(tracks));

    TrackInfo audio(AUDIO_TRACK_INFO);
    HoleyRecording holey;
    holey.enumerator.tracks = {nullptr, &audio};
    RecordingInfo copy(holey);
    EXPECT_STREQ(copy.GetId(), "r1");
    EXPECT_STREQ(copy.GetName(), "");
    EXPECT_EQ(copy.GetTimeRange()->end, 9u);
    QRN8::GDRV::Storage::ITrackInfoEnumerator* copied = copy.GetTracks();
    ASSERT_TRUE(copied->MoveNext());
    EXPECT_STREQ(copied->GetCurrent()->GetId(), "audio");
    EXPECT_FALSE(copied->MoveNext());
}
