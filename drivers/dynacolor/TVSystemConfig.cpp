/*
 * Fills the exposure fields of an update request from a video channel's parameters and answers the
 * numeric code of a TV standard. makeTVSystemConfig picks one of two variants by whether the
 * description is empty. The full one parses the description once at construction, then checks the
 * stored exposure mode against the stored standard and writes the mode with its dependents from
 * the store. The legacy one has no list to check against and writes values taken from the changed
 * parameters. Both pass values through getSubStringFromTVStandard when a standard's name is known,
 * and neither sends the request.
 */
#include "dynacolor/TVSystemConfig.h"

#include <boost/any.hpp>

#include "LoggerHelper.h"
#include "dynacolor/CgiRequest.h"

namespace Dynacolor {

namespace {

// The persistent text of a parameter; none when it is not set. A value of another type throws bad_any_cast.
boost::optional<std::string> persistentText(const QRN8::Utility::ParametersContainer& parameters, const char* name) {
    const boost::any value = parameters.getPersistentParam(name);
    if (value.empty())
        return boost::none;
    return boost::any_cast<std::string>(value);
}

// Source 0 gives "ImageSource.I0". There is no trailing dot, so callers put one before the item
// name.
std::string prefixOf(unsigned videoSource) {
    return "ImageSource.I" + std::to_string(videoSource);
}

} // namespace

const std::map<std::string, std::vector<std::pair<std::string, std::string>>>& exposureModeTable() {
    // Four modes lead to the same device item, Sensor.Exposure.MinShutterSpeed, each from a
    // parameter of its own. The current mode therefore has to decide which parameter is written;
    // writing all rows would let them overwrite each other.
    static const std::map<std::string, std::vector<std::pair<std::string, std::string>>> table = {
        {"manual",
         {{"exposureManualGain", "Sensor.Exposure.Manual.Gain"},
          {"exposureManualShutter", "Sensor.Exposure.Manual.Shutter"}}},
        {"autoiris",
         {{"exposureAutoIrisShutter", "Sensor.Exposure.AutoIris.ShutterSpeed"},
          {"minShutterSpeedAutoIris", "Sensor.Exposure.MinShutterSpeed"}}},
        {"auto", {{"minShutterSpeedAuto", "Sensor.Exposure.MinShutterSpeed"}}},
        {"flickerless", {{"minShutterSpeedFlickerless", "Sensor.Exposure.MinShutterSpeed"}}},
        {"multipleshutter",
         {{"minShutterSpeedMultipleShutter", "Sensor.Exposure.MinShutterSpeed"},
          {"multipleShutterMode", "Sensor.Exposure.Multipleshutter.Mode"}}},
    };
    return table;
}

// The parameters are kept by reference and the logger by pointer, so both must outlive this
// object. The description is only needed here: later calls work on the parsed entries.
TVSystemConfigImpl::TVSystemConfigImpl(const std::string& description, QRN8::Utility::ParametersContainer& parameters,
                                       unsigned videoSource, QRN8::ILogger* logger)
    : parameters_(parameters), videoSource_(videoSource), logger_(logger),
      entries_(parseTVSystemConfig(description, logger)) {}

std::vector<TVSystemEntry> TVSystemConfigImpl::parseTVSystemConfig(const std::string& description,
                                                                   QRN8::ILogger* logger) {
    // An empty description is a warning, while a text that yields no entry is an error. Both
    // return an empty list, which valid() later reports as not initialized.
    if (description.empty()) {
        QRN8_LOG_WARNING(logger) << " Dynacolor: tvSystemConfig is empty";
        return {};
    }
    std::vector<TVSystemEntry> entries = readTVSystemDescription(description);
    if (entries.empty())
        QRN8_LOG_ERROR(logger) << " Dynacolor: can't parse tv systems: " << description;
    return entries;
}

// The first entry in description order that lists the standard gives the code. -1 means that no
// entry lists it, which includes the case of an empty list.
int TVSystemConfigImpl::getTvSystemValue(const std::string& standard) const {
    for (const TVSystemEntry& entry : entries_)
        for (const auto& pair : entry.standards)
            if (pair.first == standard)
                return pair.second;
    return -1;
}

// The first entry listing the standard decides alone: if none of its exposures match, the answer
// is false even when a later entry lists the same standard.
bool TVSystemConfigImpl::validateConfiguration(const std::string& standard, const std::string& exposure) const {
    for (const TVSystemEntry& entry : entries_) {
        bool listed = false;
        for (const auto& pair : entry.standards)
            listed = listed || pair.first == standard;
        if (!listed)
            continue;
        for (const TVSystemExposure& candidate : entry.exposures) {
            // With the flag set, the candidate's name may appear anywhere in the exposure; without
            // it, the two must be equal. A flagged "auto" thus accepts "autoiris", an unflagged
            // one accepts only "auto".
            const bool matches =
                candidate.flag ? exposure.find(candidate.name) != std::string::npos : exposure == candidate.name;
            if (matches)
                return true;
        }
        QRN8_LOG_DEBUG(logger_) << " Dynacolor: exposure: \"" << exposure << "\" isn't compatible with tv standard: \""
                                << standard << "\"";
        return false;
    }
    // Reached only when no entry lists the standard, since a listing entry returns from inside the
    // loop.
    QRN8_LOG_ERROR(logger_) << " Dynacolor: can't find any exposure mode compatible with tv standard: \"" << standard
                            << "\"";
    return false;
}

// The changed map only decides whether something is written. The values come from the persistent
// parameters, so new ones must be stored before this call to reach the request.
void TVSystemConfigImpl::applyExposureParams(const QRN8::Utility::ParameterMap& changed, UpdateRequest& request,
                                             bool allStreams) {
    // An application that sets nothing of the exposure has nothing to write and nothing to fail on.
    bool touched = changed.count("exposure") != 0;
    for (const auto& row : exposureModeTable())
        for (const auto& dependent : row.second)
            touched = touched || changed.count(dependent.first) != 0;
    // This early exit comes before the checks below, so an application unrelated to exposure logs
    // no errors about a missing description, exposure or standard.
    if (!touched && !allStreams)
        return;
    if (!valid()) {
        QRN8_LOG_ERROR(logger_) << " Dynacolor: tvSystem configuration not initialized, couldn't apply exposure params";
        return;
    }
    const boost::optional<std::string> exposure = persistentText(parameters_, "exposure");
    if (!exposure) {
        // After a TV-standard switch without an exposure of the host's there is none to write again.
        if (touched)
            QRN8_LOG_ERROR(logger_) << " Dynacolor: can't find exposure. Can't apply exposure params";
        return;
    }
    const boost::optional<std::string> standard = persistentText(parameters_, "tvStandard");
    if (!standard) {
        QRN8_LOG_ERROR(logger_) << " Dynacolor: currentTVSystemAny is empty";
        return;
    }
    if (!validateConfiguration(*standard, *exposure)) {
        QRN8_LOG_ERROR(logger_) << " Dynacolor: can't apply exposure params";
        return;
    }
    // A mode without a row has no dependents and gets only the mode item. The static empty list
    // lets the reference below bind to either case without a copy.
    static const std::vector<std::pair<std::string, std::string>> none;
    const auto row = exposureModeTable().find(*exposure);
    const auto& dependents = row == exposureModeTable().end() ? none : row->second;
    // Narrower than touched: only dependents of the current mode count. With "auto" stored and
    // only exposureManualGain changed, touched is true but nothing is written.
    bool write = allStreams || changed.count("exposure") != 0;
    for (const auto& dependent : dependents)
        write = write || changed.count(dependent.first) != 0;
    if (!write)
        return;
    const std::string name = getTVSystemName(*standard);
    auto value = [&](const std::string& x) { return name.empty() ? x : getSubStringFromTVStandard(x, name, logger_); };
    const std::string prefix = prefixOf(videoSource_);
    request.add(prefix + ".Sensor.Exposure", value(*exposure));
    // Dependents that are not set are skipped. For source 0 in mode "auto" with
    // minShutterSpeedAuto set, the request gets ImageSource.I0.Sensor.Exposure and then
    // ImageSource.I0.Sensor.Exposure.MinShutterSpeed.
    for (const auto& dependent : dependents)
        if (const boost::optional<std::string> text = persistentText(parameters_, dependent.first.c_str()))
            request.add(prefix + "." + dependent.second, value(*text));
}

TVSystemConfigIncompleteImpl::TVSystemConfigIncompleteImpl(QRN8::Utility::ParametersContainer& parameters,
                                                           unsigned videoSource, QRN8::ILogger* logger)
    : parameters_(parameters), videoSource_(videoSource), logger_(logger) {}

int TVSystemConfigIncompleteImpl::getTvSystemValue(const std::string& standard) const {
    return standard == "pal" ? 1 : 0;
}

void TVSystemConfigIncompleteImpl::applyExposureParams(const QRN8::Utility::ParameterMap& changed,
                                                       UpdateRequest& request, bool allStreams) {
    static const char* const TRIGGERS[] = {"exposure",
                                           "exposureManualGain",
                                           "exposureManualShutter",
                                           "exposureAutoIrisShutter",
                                           "minShutterSpeedAutoIris",
                                           "minShutterSpeedAuto"};
    bool write = allStreams;
    for (const char* trigger : TRIGGERS)
        write = write || changed.count(trigger) != 0;
    if (!write)
        return;
    // Without a stored standard the text stays empty, and sub then passes values on unchanged.
    const std::string standard = persistentText(parameters_, "tvStandard").value_or(std::string());
    auto sub = [&](const std::string& x) {
        return standard.empty() ? x : getSubStringFromTVStandard(x, standard, logger_);
    };
    // Throws when the name is not in the map or its value is not a string, so each use comes after
    // a count check.
    auto text = [&](const char* name) { return boost::any_cast<std::string>(changed.at(name)); };
    const std::string p = prefixOf(videoSource_);
    if (changed.count("multipleShutterMode"))
        request.add(p + ".Sensor.Exposure.Multipleshutter.Mode", text("multipleShutterMode"));
    struct Row {
        const char* parameter;
        const char* mode; // null: the value itself is the mode
        const char* item;
        bool tvDependent;
    };
    // The order is the precedence: the loop below returns after the first row whose parameter
    // changed. If exposure and exposureManualGain change together, only the exposure row is
    // written.
    static const Row ROWS[] = {
        {"exposure", nullptr, nullptr, true},
        {"exposureManualGain", "manual", ".Sensor.Exposure.Manual.Gain", false},
        {"exposureManualShutter", "manual", ".Sensor.Exposure.Manual.Shutter", true},
        {"exposureAutoIrisShutter", "autoiris", ".Sensor.Exposure.AutoIris.ShutterSpeed", false},
        {"minShutterSpeedAutoIris", "autoiris", ".Sensor.Exposure.MinShutterSpeed", true},
        {"minShutterSpeedAuto", "auto", ".Sensor.Exposure.MinShutterSpeed", true},
    };
    for (const Row& row : ROWS) {
        if (!changed.count(row.parameter))
            continue;
        const std::string v = text(row.parameter);
        if (!row.mode) {
            request.add(p + ".Sensor.Exposure", sub(v));
        } else {
            // A dependent also writes its own mode, so that the camera is in the mode the value
            // belongs to. A changed minShutterSpeedAuto sends "auto" first and the shutter speed
            // after it.
            request.add(p + ".Sensor.Exposure", row.mode);
            request.add(p + row.item, row.tvDependent ? sub(v) : v);
        }
        return;
    }
}

// Only emptiness is tested. A description that is present but unreadable still gives the full
// variant, whose valid() is then false, and not the legacy mapping.
std::unique_ptr<TVSystemConfigImplBase> makeTVSystemConfig(const std::string& description,
                                                           QRN8::Utility::ParametersContainer& parameters,
                                                           unsigned videoSource, QRN8::ILogger* logger) {
    if (description.empty())
        return std::make_unique<TVSystemConfigIncompleteImpl>(parameters, videoSource, logger);
    return std::make_unique<TVSystemConfigImpl>(description, parameters, videoSource, logger);
}

} // namespace Dynacolor
