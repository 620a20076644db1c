// Value records of recordings and their tracks, compiled into every module that
// builds or copies one. Each answers its contract and IContract.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "SearchResults.h"
#include "StorageContracts.h"

namespace QRN8 {
namespace Utility {

namespace RecordDetail {
// Constructing std::string from a null pointer is undefined, so a null text is stored as an empty
// one. The result is an owned copy, so a record no longer depends on its source, but null and
// empty can't be told apart afterwards.
inline std::string text(const char* value) {
    return value ? std::string(value) : std::string();
}

// The conversion to Interface has to happen here, while the type of self is still known: the
// result is untyped, and whoever asked casts it straight back to the interface it named. The
// IContract key gets the same pointer as the interface key, and any other key gives null.
template <class Interface, class Self> const void* answer(const Self* self, const char* typeName) {
    if (isContractKey<Interface>(typeName) || isContractKey<IContract>(typeName))
        return static_cast<const Interface*>(self);
    return nullptr;
}
} // namespace RecordDetail

// Owns plain values and no enumerator, so the default copy is complete and a track can lie by
// value in the vectors of a recording.
class TrackInfo : public GDRV::Storage::ITrackInfo {
public:
    TrackInfo() = default;
    TrackInfo(std::string id, std::string description, GDRV::Storage::TTrackMediaType mediaType)
        : id_(std::move(id)), description_(std::move(description)), mediaType_(mediaType) {}
    // Reads through the getters alone, so any implementation of the interface can be the source.
    // This is the constructor that emplace_back(*track) picks when a recording copies its tracks.
    explicit TrackInfo(const GDRV::Storage::ITrackInfo& other)
        : id_(RecordDetail::text(other.GetId())), description_(RecordDetail::text(other.GetDescription())),
          mediaType_(other.GetMediaType()) {}
    TrackInfo(const TrackInfo&) = default;
    TrackInfo& operator=(const TrackInfo&) = default;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return RecordDetail::answer<GDRV::Storage::ITrackInfo>(this, typeName);
    }

    const char* GetId() const override { return id_.c_str(); }
    const char* GetDescription() const override { return description_.c_str(); }
    GDRV::Storage::TTrackMediaType GetMediaType() const override { return mediaType_; }

private:
    std::string id_;
    std::string description_;
    GDRV::Storage::TTrackMediaType mediaType_ = GDRV::Storage::TRACK_MEDIA_OTHER;
};

// Held through shared pointers in lists; its enumerator walks its own tracks.
class RecordingInfo : public GDRV::Storage::IRecordingInfo {
public:
    RecordingInfo() = default;
    // Takes a deep copy through the interface. Walking the tracks moves the source's own cursor
    // and leaves it at the end, so the source must not be in the middle of another walk.
    explicit RecordingInfo(const GDRV::Storage::IRecordingInfo& other)
        : id_(RecordDetail::text(other.GetId())), name_(RecordDetail::text(other.GetName())) {
        if (GDRV::Storage::ITrackInfoEnumerator* tracks = other.GetTracks()) {
            // The source hands out an enumerator that may already have been walked; without the
            // reset, the tracks it has passed would be missing from the copy.
            tracks->Reset();
            while (tracks->MoveNext())
                if (const GDRV::Storage::ITrackInfo* track = tracks->GetCurrent())
                    tracks_.emplace_back(*track);
        }
        // A source without a range leaves range_ at its initial {0, 0}, so GetTimeRange here still
        // returns a valid pointer.
        if (const GDRV::DateTimeRange* range = other.GetTimeRange())
            range_ = *range;
    }
    RecordingInfo(const RecordingInfo&) = delete;
    RecordingInfo& operator=(const RecordingInfo&) = delete;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return RecordDetail::answer<GDRV::Storage::IRecordingInfo>(this, typeName);
    }

    const char* GetId() const override { return id_.c_str(); }
    const char* GetName() const override { return name_.c_str(); }
    const GDRV::DateTimeRange* GetTimeRange() const override { return &range_; }
    // Returns the same enumerator on every call, with one cursor for all readers. A reader resets
    // it before walking, and two overlapping walks would advance each other. The pointer is valid
    // only while this record lives.
    GDRV::Storage::ITrackInfoEnumerator* GetTracks() const override { return &enumerator_; }

    void setId(const std::string& id) { id_ = id; }
    void setName(const std::string& name) { name_ = name; }
    void setTimeRange(const GDRV::DateTimeRange& range) { range_ = range; }
    // The enumerator reads the vector afresh on each call and keeps an index, so a walk in
    // progress also reaches a track added here. Element pointers obtained earlier may dangle,
    // because push_back can move the elements.
    void addTrack(const TrackInfo& track) { tracks_.push_back(track); }
    const std::vector<TrackInfo>& tracks() const { return tracks_; }

private:
    std::string id_;
    std::string name_;
    std::vector<TrackInfo> tracks_;
    mutable BasicEnumeratorImpl<GDRV::Storage::ITrackInfoEnumerator, std::vector<TrackInfo>> enumerator_{&tracks_};
    GDRV::DateTimeRange range_{0, 0};
};

// Like TrackInfo, it holds only values, so default copies are enough and RecordingRange can keep
// its tracks by value.
class TrackRange : public GDRV::Storage::ITrackRange {
public:
    TrackRange() = default;
    TrackRange(std::string trackId, const GDRV::DateTimeRange& range) : trackId_(std::move(trackId)), range_(range) {}
    explicit TrackRange(const GDRV::Storage::ITrackRange& other) : trackId_(RecordDetail::text(other.GetTrackId())) {
        if (const GDRV::DateTimeRange* range = other.GetTimeRange())
            range_ = *range;
    }
    TrackRange(const TrackRange&) = default;
    TrackRange& operator=(const TrackRange&) = default;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return RecordDetail::answer<GDRV::Storage::ITrackRange>(this, typeName);
    }

    const char* GetTrackId() const override { return trackId_.c_str(); }
    const GDRV::DateTimeRange* GetTimeRange() const override { return &range_; }

private:
    std::string trackId_;
    GDRV::DateTimeRange range_{0, 0};
};

// A copy gets an enumerator over its own list.
class RecordingRange : public GDRV::Storage::IRecordingRange {
public:
    RecordingRange() = default;
    RecordingRange(std::string recordingId, std::int32_t value, std::vector<TrackRange> tracks)
        : recordingId_(std::move(recordingId)), value_(value), tracks_(std::move(tracks)) {}
    // Copies the identifier, the value and each non-null track range, and leaves the source's
    // cursor at its end.
    explicit RecordingRange(const GDRV::Storage::IRecordingRange& other)
        : recordingId_(RecordDetail::text(other.GetRecordingId())), value_(other.GetValue()) {
        if (GDRV::Storage::ITracksRangeEnumerator* tracks = other.GetTracks()) {
            tracks->Reset();
            while (tracks->MoveNext())
                if (const GDRV::Storage::ITrackRange* track = tracks->GetCurrent())
                    tracks_.emplace_back(*track);
        }
    }
    // enumerator_ is left out of the list on purpose: its own initializer then binds it to this
    // object's tracks_. It could not be copied anyway, since BasicEnumeratorImpl deletes its copy
    // constructor.
    RecordingRange(const RecordingRange& other)
        : recordingId_(other.recordingId_), value_(other.value_), tracks_(other.tracks_) {}
    RecordingRange& operator=(const RecordingRange& other) {
        recordingId_ = other.recordingId_;
        value_ = other.value_;
        tracks_ = other.tracks_;
        // The enumerator still points at the same vector object, whose contents have just changed.
        // Without the reset, a cursor that had passed two old tracks would go on with the third
        // new one.
        enumerator_.Reset();
        return *this;
    }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return RecordDetail::answer<GDRV::Storage::IRecordingRange>(this, typeName);
    }

    const char* GetRecordingId() const override { return recordingId_.c_str(); }
    std::int32_t GetValue() const override { return value_; }
    GDRV::Storage::ITracksRangeEnumerator* GetTracks() const override { return &enumerator_; }

    const std::vector<TrackRange>& tracks() const { return tracks_; }

private:
    std::string recordingId_;
    std::int32_t value_ = 0;
    std::vector<TrackRange> tracks_;
    // Mutable because GetTracks is const yet hands out an enumerator whose cursor moves. Walking
    // the tracks therefore changes state even in a const record.
    mutable BasicEnumeratorImpl<GDRV::Storage::ITracksRangeEnumerator, std::vector<TrackRange>> enumerator_{&tracks_};
};

// Has no list and so no cursor: copies are independent, and reading one through its getters leaves
// it unchanged.
class RecordingJobInfo : public GDRV::Storage::IRecordingJobInfo {
public:
    RecordingJobInfo() = default;
    explicit RecordingJobInfo(const GDRV::Storage::IRecordingJobInfo& other)
        : id_(RecordDetail::text(other.GetId())), description_(RecordDetail::text(other.GetDescription())),
          value_(other.GetValue()) {}

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return RecordDetail::answer<GDRV::Storage::IRecordingJobInfo>(this, typeName);
    }

    const char* GetId() const override { return id_.c_str(); }
    const char* GetDescription() const override { return description_.c_str(); }
    std::int32_t GetValue() const override { return value_; }

private:
    std::string id_;
    std::string description_;
    std::int32_t value_ = 0;
};

} // namespace Utility
} // namespace QRN8
