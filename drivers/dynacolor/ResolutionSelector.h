// Two small policies of the video channel that the repository describes per
// device type: which resolution each stream slot of the device gets for the
// codecs and resolutions its started channels use, and how a frame rate
// becomes the device's frame-skip value. Read-only once made.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/optional.hpp>

namespace Dynacolor {

extern const char* const DISABLE; // "disable": the resolution of a stream that is off
// An entry of a stream that is on: neither empty nor DISABLE.
bool isOn(const std::string& entry);

class ResolutionSelector {
public:
    ResolutionSelector() = default;
    ResolutionSelector(const std::string& codecDescription, std::string defaultResolution);

    // Clears both lists and reads them; a text that does not match leaves them empty.
    void parse(const std::string& codecDescription);
    // One entry per slot for the streams (codec, resolution): the other streaming channels' in registration order,
    // the changed one last (an empty resolution: the camera's at its place where on, else the default). None when no
    // codec set streams them together, or a restriction of the video source's streams forbids the result beside a
    // streaming one (the camera cannot). A slot the selection keeps on for another stream than the last takes the
    // camera's entry there where the camera has it on; a restricted place nobody streams takes the rule's value.
    boost::optional<std::vector<std::string>> select(std::vector<std::pair<std::string, std::string>> streams,
                                                     const std::vector<std::string>& restrictions,
                                                     const std::vector<std::string>& camera = {}) const;

    const std::vector<std::string>& codecs() const { return codecs_; }
    const std::vector<std::vector<std::string>>& codecSets() const { return codecSets_; }

private:
    // The slot of the codec; codecs().size() when it has none.
    std::size_t slotOf(const std::string& codec) const;

    std::vector<std::string> codecs_;
    std::vector<std::vector<std::string>> codecSets_;
    std::string defaultResolution_;
};

std::string joinEntries(const std::vector<std::string>& entries);

class DefaultSettingsStrategy {
public:
    virtual ~DefaultSettingsStrategy() = default;
    // The fixed table's frame skip of fps; -1 when it has none.
    virtual int getFrameSkip(int fps) const;
};

class CustomSettingsStrategy : public DefaultSettingsStrategy {
public:
    explicit CustomSettingsStrategy(const std::string& frameSkipTable);
    // The repository's value for fps, else the fixed table's.
    int getFrameSkip(int fps) const override;

private:
    std::shared_ptr<const std::map<int, int>> table_;
};

} // namespace Dynacolor
