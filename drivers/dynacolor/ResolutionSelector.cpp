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

ResolutionSelector::ResolutionSelector(const std::string& codecDescription, std::string defaultResolution)
    : defaultResolution_(std::move(defaultResolution)) {
    parse(codecDescription);
}

void ResolutionSelector::parse(const std::string& codecDescription) {
    CodecDescription description = readCodecDescription(codecDescription);
    codecs_ = std::move(description.codecs);
    codecSets_ = std::move(description.codecSets);
}

boost::optional<std::vector<std::string>>
ResolutionSelector::select(const std::vector<std::pair<std::string, std::string>>& streams,
                           const std::string& restriction, const std::vector<std::string>& camera) const {
    const std::size_t k = codecs_.size();
    std::vector<std::string> result(k, DISABLE);
    bool done = false;
    if (streams.size() == 1) {
        const std::string& c0 = streams[0].first;
        const std::string& r0 = streams[0].second;
        for (const auto& set : codecSets_) {
            if (set.size() < 2 || set[0] != c0 || set[1] != DISABLE)
                continue;
            auto slot = std::find(codecs_.begin(), codecs_.end(), c0);
            if (slot == codecs_.end())
                continue;
            result[static_cast<std::size_t>(slot - codecs_.begin())] = r0;
            done = true;
            break;
        }
        if (!done) {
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
    const std::string& changedCodec = streams.back().first;
    for (std::size_t i = 0; i < k && i < camera.size(); ++i)
        if (result[i] != DISABLE && codecs_[i] != changedCodec && !camera[i].empty() && camera[i] != DISABLE)
            result[i] = camera[i];
    if (!restriction.empty()) {
        if (boost::optional<Restriction> rule = findRestriction(restriction)) {
            const auto& last = streams.back();
            if (last.first == rule->firstCodec && last.second == rule->firstResolution) {
                auto slot = std::find(codecs_.begin(), codecs_.end(), rule->secondCodec);
                if (slot != codecs_.end())
                    result[static_cast<std::size_t>(slot - codecs_.begin())] = rule->secondResolution;
            }
        }
    }
    return result;
}

std::string joinEntries(const std::vector<std::string>& entries) {
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i)
        text += (i ? "," : "") + entries[i];
    return text;
}

int DefaultSettingsStrategy::getFrameSkip(int fps) const {
    for (const auto& row : defaultFrameSkips())
        if (row.first == fps)
            return row.second;
    return -1;
}

CustomSettingsStrategy::CustomSettingsStrategy(const std::string& frameSkipTable)
    : table_(std::make_shared<const std::map<int, int>>(readFrameSkipTable(frameSkipTable))) {}

int CustomSettingsStrategy::getFrameSkip(int fps) const {
    auto found = table_->find(fps);
    return found != table_->end() ? found->second : DefaultSettingsStrategy::getFrameSkip(fps);
}

} // namespace Dynacolor
