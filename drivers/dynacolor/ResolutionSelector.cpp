/*
 * Works out the resolution entry for each codec place when one stream changes, and the frame skip
 * for a frame rate. The codec description supplies the places and the codec sets that may stream
 * together. select() picks the first suitable set, fills its places, restores what the camera
 * already streams and then applies the restrictions. No value means that the combination is not
 * possible. Custom frame skips come before the built-in ones.
 */
#include "dynacolor/ResolutionSelector.h"

#include <algorithm>

#include "dynacolor/DescriptionTexts.h"

namespace Dynacolor {

const char* const DISABLE = "disable";

namespace {

bool contains(const std::vector<std::string>& set, const std::string& codec) {
    return std::find(set.begin(), set.end(), codec) != set.end();
}

const std::vector<std::pair<int, int>>& defaultFrameSkips() {
    static const std::vector<std::pair<int, int>> table = {{30, 0}, {25, 0}, {15, 1}, {5, 1},  {6, 2}, {2, 2},
                                                           {1, 3},  {13, 4}, {12, 1}, {10, 5}, {8, 6}, {3, 2}};
    return table;
}

} // namespace

// An empty entry counts as off, just like "disable".
bool isOn(const std::string& entry) {
    return !entry.empty() && entry != DISABLE;
}

ResolutionSelector::ResolutionSelector(const std::string& codecDescription, std::string defaultResolution)
    : defaultResolution_(std::move(defaultResolution)) {
    parse(codecDescription);
}

void ResolutionSelector::parse(const std::string& codecDescription) {
    CodecDescription description = readCodecDescription(codecDescription);
    codecs_ = std::move(description.codecs);
    codecSets_ = std::move(description.codecSets);
}

// An unknown codec gives codecs_.size(), one past the last place; callers must test for it before
// indexing.
std::size_t ResolutionSelector::slotOf(const std::string& codec) const {
    return static_cast<std::size_t>(std::find(codecs_.begin(), codecs_.end(), codec) - codecs_.begin());
}

// The last stream is the changed one, so the caller's order matters. The result has one entry per
// codec, in the order of codecs_.
boost::optional<std::vector<std::string>>
ResolutionSelector::select(std::vector<std::pair<std::string, std::string>> streams,
                           const std::vector<std::string>& restrictions, const std::vector<std::string>& camera) const {
    const std::size_t k = codecs_.size();
    if (streams.empty())
        return boost::none;
    // The changed stream without a resolution of its own keeps the camera's at its place, else its default.
    std::pair<std::string, std::string>& changed = streams.back();
    const bool ownResolution = !changed.second.empty();
    if (!ownResolution) {
        const std::size_t slot = slotOf(changed.first);
        changed.second = slot < camera.size() && isOn(camera[slot]) ? camera[slot] : defaultResolution_;
    }
    std::vector<std::string> result(k, DISABLE);
    // Stays false for three or more streams, as only one and two are handled; the result is then
    // none.
    bool done = false;
    if (streams.size() == 1) {
        const std::string& c0 = streams[0].first;
        const std::string& r0 = streams[0].second;
        // First choice for a single stream: a set that begins with its codec followed by
        // "disable", which leaves the other places off.
        for (const auto& set : codecSets_) {
            if (set.size() < 2 || set[0] != c0 || set[1] != DISABLE)
                continue;
            const std::size_t slot = slotOf(c0);
            if (slot == k)
                continue;
            result[slot] = r0;
            done = true;
            break;
        }
        if (!done) {
            // Otherwise the first set holding the codec is used, and its other codecs are switched
            // on at the default resolution.
            for (const auto& set : codecSets_) {
                if (!contains(set, c0))
                    continue;
                for (std::size_t i = 0; i < k; ++i)
                    if (contains(set, codecs_[i]))
                        result[i] = codecs_[i] == c0 ? r0 : defaultResolution_;
                done = true;
                break;
            }
        }
    } else if (streams.size() == 2) {
        const auto& s0 = streams[0];
        const auto& s1 = streams[1];
        for (const auto& set : codecSets_) {
            if (!contains(set, s0.first) || !contains(set, s1.first))
                continue;
            // A further codec in the set that neither stream uses stays "disable".
            for (std::size_t i = 0; i < k; ++i) {
                if (!contains(set, codecs_[i]))
                    continue;
                if (codecs_[i] == s0.first)
                    result[i] = s0.second;
                else if (codecs_[i] == s1.first)
                    result[i] = s1.second;
            }
            done = true;
            break;
        }
    }
    // No set streams them together: writing "disable" everywhere would switch the streaming ones off.
    if (!done)
        return boost::none;
    // Streams that did not change keep the camera's resolution. With codecs A and B in one set, A
    // changed to r1 and the camera at "disable,r2", the result goes from "r1,default" to "r1,r2".
    // The changed codec is skipped, or its new value would be lost.
    for (std::size_t i = 0; i < k && i < camera.size(); ++i)
        if (result[i] != DISABLE && codecs_[i] != changed.first && isOn(camera[i]))
            result[i] = camera[i];
    // Over the resulting streams, whichever stream changed: the other streams stream, so a restricted place one of
    // them holds cannot be moved (nor a changed place break the rule beside it); a place nobody streams, or the
    // changed stream's own without a resolution of its own, takes the rule's value.
    const auto streamedBy = [&streams](const std::string& codec, std::size_t count) {
        return std::any_of(streams.begin(), streams.begin() + static_cast<std::ptrdiff_t>(count),
                           [&codec](const std::pair<std::string, std::string>& s) { return s.first == codec; });
    };
    for (const std::string& text : restrictions) {
        const boost::optional<Restriction> rule = findRestriction(text);
        if (!rule)
            continue;
        const std::size_t first = slotOf(rule->firstCodec);
        const std::size_t second = slotOf(rule->secondCodec);
        // A rule matters only if both codecs have a place, a requested stream holds the first at
        // the restricted resolution and the second does not comply yet.
        if (first == k || second == k || result[first] != rule->firstResolution ||
            !streamedBy(rule->firstCodec, streams.size()) || result[second] == rule->secondResolution)
            continue;
        // Counting one stream less leaves out the changed one, which is last and blocks the rule
        // only when it brought its own resolution.
        if (streamedBy(rule->secondCodec, streams.size() - 1) || (changed.first == rule->secondCodec && ownResolution))
            return boost::none;
        // Written into the result, so the rules that follow are checked against the new value.
        result[second] = rule->secondResolution;
    }
    return result;
}

// Empty entries keep their comma, so places do not shift: "a", "" and "b" give "a,,b".
std::string joinEntries(const std::vector<std::string>& entries) {
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i)
        text += (i ? "," : "") + entries[i];
    return text;
}

// Only listed rates match: 15 gives 1, while 20 is not in the table and gives -1.
int DefaultSettingsStrategy::getFrameSkip(int fps) const {
    for (const auto& row : defaultFrameSkips())
        if (row.first == fps)
            return row.second;
    return -1;
}

// The parsed table is constant and held by a shared pointer, so copies of the strategy share it.
CustomSettingsStrategy::CustomSettingsStrategy(const std::string& frameSkipTable)
    : table_(std::make_shared<const std::map<int, int>>(readFrameSkipTable(frameSkipTable))) {}

// A custom row wins over the built-in one; a rate it lacks, such as 10, falls back to the built-in
// 5.
int CustomSettingsStrategy::getFrameSkip(int fps) const {
    auto found = table_->find(fps);
    return found != table_->end() ? found->second : DefaultSettingsStrategy::getFrameSkip(fps);
}

} // namespace Dynacolor
