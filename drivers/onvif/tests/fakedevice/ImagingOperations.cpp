// Imaging ver20 and ver10 operations of the fake device: the options, settings and changes of each video source's
// imaging entry in the world, and the focus moves. The ver10 operations carry the same records under their own
// namespace. Set requests and moves go to the command log.
#include "onvif/tests/fakedevice/FakeDeviceImpl.h"
#include "onvif/tests/fakedevice/WorldRecords.h"

namespace OnvifFake {

namespace {

// The pair is read as first = minimum, second = maximum, so {0, 100} becomes Min 0, Max 100. The
// record is allocated on the soap context, which owns it until the context is cleaned up, so
// callers hand the pointer to the response and never delete it.
tt__FloatRange* floatRange(soap* s, const std::pair<float, float>& r) {
    auto* range = soap_new_tt__FloatRange(s);
    range->Min = r.first;
    range->Max = r.second;
    return range;
}

// Optional schema elements are pointers, and a null one is left out of the answer. This gives a
// plain world value an address that outlives the call, again owned by the soap context.
float* real(soap* s, float value) {
    float* p = soap_new_float(s);
    *p = value;
    return p;
}

// A level of the world into a settings member, its range into an options member; each only when given.
void level(soap* s, const Imaging& m, const char* key, float*& setting) {
    // When the key is missing the setting pointer is left as it was, so a source without that
    // level shows no such element rather than a zero.
    const auto found = m.levels.find(key);
    if (found != m.levels.end())
        setting = real(s, found->second);
}
void levelRange(soap* s, const Imaging& m, const char* key, tt__FloatRange*& option) {
    // Ranges are looked up apart from the values: a key may be in levels but not in levelRanges,
    // or the other way round, and each answer then shows just what its own map holds.
    const auto found = m.levelRanges.find(key);
    if (found != m.levelRanges.end())
        option = floatRange(s, found->second);
}
// Only levels the source already has are written, so a set request can't add one. With levels
// {gain: 10}, a request for Gain 20 and MinGain 5 leaves {gain: 20}. A null input keeps the old
// value.
void takeLevel(const Imaging& current, const char* key, const float* in, std::map<std::string, float>& levels) {
    if (in && current.levels.count(key))
        levels[key] = *in;
}

// Exposure, focus, WDR, white balance and backlight levels by world key.
struct ExposureLevel {
    // The same key is used in Imaging::levels and Imaging::levelRanges. The two member pointers
    // tie it to the field of the settings record and of the options record.
    const char* key;
    float* tt__Exposure20::*setting;
    tt__FloatRange* tt__ExposureOptions20::*option;
};
// One row serves options(), settings() and take() alike, so a level added here is offered,
// reported and accepted together. MinExposureTime and Iris are not in the table because Imaging
// keeps them in fields of their own.
const ExposureLevel EXPOSURE_LEVELS[] = {
    {"maxExposureTime", &tt__Exposure20::MaxExposureTime, &tt__ExposureOptions20::MaxExposureTime},
    {"minGain", &tt__Exposure20::MinGain, &tt__ExposureOptions20::MinGain},
    {"maxGain", &tt__Exposure20::MaxGain, &tt__ExposureOptions20::MaxGain},
    {"minIris", &tt__Exposure20::MinIris, &tt__ExposureOptions20::MinIris},
    {"maxIris", &tt__Exposure20::MaxIris, &tt__ExposureOptions20::MaxIris},
    {"exposureTime", &tt__Exposure20::ExposureTime, &tt__ExposureOptions20::ExposureTime},
    {"gain", &tt__Exposure20::Gain, &tt__ExposureOptions20::Gain},
};
// Same scheme as ExposureLevel, for the focus records.
struct FocusLevel {
    const char* key;
    float* tt__FocusConfiguration20::*setting;
    tt__FloatRange* tt__FocusOptions20::*option;
};
const FocusLevel FOCUS_LEVELS[] = {
    {"defaultSpeed", &tt__FocusConfiguration20::DefaultSpeed, &tt__FocusOptions20::DefaultSpeed},
    {"nearLimit", &tt__FocusConfiguration20::NearLimit, &tt__FocusOptions20::NearLimit},
    {"farLimit", &tt__FocusConfiguration20::FarLimit, &tt__FocusOptions20::FarLimit},
};

// Returns null for an unknown source. The pointer goes straight into the world without taking
// worldMutex; this relies on the rule in FakeDeviceImpl.h that requests run one at a time under
// serveMutex, which writers of the world hold too.
const Imaging* imagingOf(soap* s, const std::string& source) {
    const World& w = deviceOf(s)->world;
    const auto found = w.imaging.find(source);
    return found == w.imaging.end() ? nullptr : &found->second;
}

// Four ranges are given for each source; the other blocks depend on the current mode text. An
// empty mode means the source lacks that block, and settings() and take() test the same text, so
// all three agree. With focusMode empty, Focus is neither offered nor reported, and a Focus sent
// in a set request changes nothing.
tt__ImagingOptions20* options(soap* s, const Imaging& m) {
    auto* r = soap_new_tt__ImagingOptions20(s);
    r->Brightness = floatRange(s, m.brightnessRange);
    r->ColorSaturation = floatRange(s, m.colorSaturationRange);
    r->Contrast = floatRange(s, m.contrastRange);
    r->Sharpness = floatRange(s, m.sharpnessRange);
    for (const std::string& mode : m.irCutFilterModes) {
        tt__IrCutFilterMode value;
        // The world holds mode names as text. A name the generated parser rejects is dropped from
        // the list instead of adding an unset enum value.
        if (soap_s2tt__IrCutFilterMode(s, mode.c_str(), &value) == SOAP_OK)
            r->IrCutFilterModes.push_back(value);
    }
    if (!m.wideDynamicRange.empty()) {
        r->WideDynamicRange = soap_new_tt__WideDynamicRangeOptions20(s);
        r->WideDynamicRange->Mode = {tt__WideDynamicMode__OFF, tt__WideDynamicMode__ON};
        levelRange(s, m, "wdrLevel", r->WideDynamicRange->Level);
    }
    if (!m.exposureMode.empty()) {
        r->Exposure = soap_new_tt__ExposureOptions20(s);
        r->Exposure->Mode = {tt__ExposureMode__AUTO, tt__ExposureMode__MANUAL};
        // The text of the current priority doubles as the sign that the source has priorities at
        // all; both choices are then offered, whichever one is current.
        if (!m.exposurePriority.empty())
            r->Exposure->Priority = {tt__ExposurePriority__LowNoise, tt__ExposurePriority__FrameRate};
        r->Exposure->MinExposureTime = floatRange(s, m.minExposureTimeRange);
        // Walks the table and applies each row's member pointer to the new Exposure record. Rows
        // whose key has no range leave their member alone.
        for (const ExposureLevel& l : EXPOSURE_LEVELS)
            levelRange(s, m, l.key, (*r->Exposure).*l.option);
        if (m.iris)
            r->Exposure->Iris = floatRange(s, m.irisRange);
    }
    if (!m.focusMode.empty()) {
        r->Focus = soap_new_tt__FocusOptions20(s);
        // A source may have focus without naming its modes: the Focus block is then present with
        // an empty mode list.
        if (m.focusModesListed)
            r->Focus->AutoFocusModes = {tt__AutoFocusMode__AUTO, tt__AutoFocusMode__MANUAL};
        for (const FocusLevel& l : FOCUS_LEVELS)
            levelRange(s, m, l.key, (*r->Focus).*l.option);
    }
    if (!m.whiteBalance.empty()) {
        r->WhiteBalance = soap_new_tt__WhiteBalanceOptions20(s);
        r->WhiteBalance->Mode = {tt__WhiteBalanceMode__AUTO, tt__WhiteBalanceMode__MANUAL};
        // The world's crGain and cbGain keys fill members named YrGain and YbGain here, but CrGain
        // and CbGain in the settings record. The key, not the member name, links a range to its
        // value.
        levelRange(s, m, "crGain", r->WhiteBalance->YrGain);
        levelRange(s, m, "cbGain", r->WhiteBalance->YbGain);
    }
    if (!m.backlightCompensation.empty()) {
        r->BacklightCompensation = soap_new_tt__BacklightCompensationOptions20(s);
        r->BacklightCompensation->Mode = {tt__BacklightCompensationMode__OFF, tt__BacklightCompensationMode__ON};
        levelRange(s, m, "blcLevel", r->BacklightCompensation->Level);
    }
    return r;
}

// Mirrors options() block by block with current values instead of ranges. The texts in the world
// are turned back into enums here, the reverse of what take() does when it stores them.
tt__ImagingSettings20* settings(soap* s, const Imaging& m) {
    auto* r = soap_new_tt__ImagingSettings20(s);
    r->Brightness = real(s, m.brightness);
    r->ColorSaturation = real(s, m.colorSaturation);
    r->Contrast = real(s, m.contrast);
    r->Sharpness = real(s, m.sharpness);
    r->IrCutFilter = soap_new_tt__IrCutFilterMode(s);
    soap_s2tt__IrCutFilterMode(s, m.irCutFilter.c_str(), r->IrCutFilter);
    if (!m.wideDynamicRange.empty()) {
        r->WideDynamicRange = soap_new_tt__WideDynamicRange20(s);
        soap_s2tt__WideDynamicMode(s, m.wideDynamicRange.c_str(), &r->WideDynamicRange->Mode);
        level(s, m, "wdrLevel", r->WideDynamicRange->Level);
    }
    if (!m.exposureMode.empty()) {
        r->Exposure = soap_new_tt__Exposure20(s);
        soap_s2tt__ExposureMode(s, m.exposureMode.c_str(), &r->Exposure->Mode);
        if (!m.exposurePriority.empty()) {
            r->Exposure->Priority = soap_new_tt__ExposurePriority(s);
            soap_s2tt__ExposurePriority(s, m.exposurePriority.c_str(), r->Exposure->Priority);
        }
        r->Exposure->MinExposureTime = real(s, m.minExposureTime);
        for (const ExposureLevel& l : EXPOSURE_LEVELS)
            level(s, m, l.key, (*r->Exposure).*l.setting);
        // An iris source can offer its range while reporting no value: iris true and irisValue
        // false gives Iris in the options but not in the settings. The first set request that
        // carries an Iris makes take() set irisValue, and from then on the value is reported.
        if (m.iris && m.irisValue)
            r->Exposure->Iris = real(s, m.irisLevel);
    }
    if (!m.focusMode.empty()) {
        r->Focus = soap_new_tt__FocusConfiguration20(s);
        soap_s2tt__AutoFocusMode(s, m.focusMode.c_str(), &r->Focus->AutoFocusMode);
        for (const FocusLevel& l : FOCUS_LEVELS)
            level(s, m, l.key, (*r->Focus).*l.setting);
    }
    if (!m.whiteBalance.empty()) {
        r->WhiteBalance = soap_new_tt__WhiteBalance20(s);
        soap_s2tt__WhiteBalanceMode(s, m.whiteBalance.c_str(), &r->WhiteBalance->Mode);
        level(s, m, "crGain", r->WhiteBalance->CrGain);
        level(s, m, "cbGain", r->WhiteBalance->CbGain);
    }
    if (!m.backlightCompensation.empty()) {
        r->BacklightCompensation = soap_new_tt__BacklightCompensation20(s);
        soap_s2tt__BacklightCompensationMode(s, m.backlightCompensation.c_str(), &r->BacklightCompensation->Mode);
        level(s, m, "blcLevel", r->BacklightCompensation->Level);
    }
    return r;
}

// Merges a set request into the source's entry: members that are null keep their present value.
// Modes of exposure and focus are taken first, then the levels. A block whose mode text is empty
// in the world is skipped, so a request can't give a source a block it didn't have.
void take(soap* s, const tt__ImagingSettings20& in, Imaging& m) {
    if (in.Brightness)
        m.brightness = *in.Brightness;
    if (in.ColorSaturation)
        m.colorSaturation = *in.ColorSaturation;
    if (in.Contrast)
        m.contrast = *in.Contrast;
    if (in.Sharpness)
        m.sharpness = *in.Sharpness;
    if (in.IrCutFilter)
        m.irCutFilter = soap_tt__IrCutFilterMode2s(s, *in.IrCutFilter);
    if (in.WideDynamicRange && !m.wideDynamicRange.empty())
        m.wideDynamicRange = soap_tt__WideDynamicMode2s(s, in.WideDynamicRange->Mode);
    if (in.Exposure && !m.exposureMode.empty()) {
        // Mode is not a pointer, so a given Exposure always replaces the mode, even when the
        // request was meant to change just the gain. The same holds for the other blocks with a
        // Mode.
        m.exposureMode = soap_tt__ExposureMode2s(s, in.Exposure->Mode);
        if (in.Exposure->MinExposureTime)
            m.minExposureTime = *in.Exposure->MinExposureTime;
        if (in.Exposure->Iris && m.iris) {
            m.irisLevel = *in.Exposure->Iris;
            m.irisValue = true;
        }
    }
    if (in.Focus && !m.focusMode.empty())
        m.focusMode = soap_tt__AutoFocusMode2s(s, in.Focus->AutoFocusMode);
    // takeLevel() checks which levels exist in this copy while it writes into m.levels, so its two
    // arguments are never the same map.
    const Imaging before = m;
    // The test is repeated because this is a second pass. A mode that was empty before the first
    // pass was skipped there and is still empty, so its levels are skipped as well.
    if (in.Exposure && !m.exposureMode.empty())
        for (const ExposureLevel& l : EXPOSURE_LEVELS)
            takeLevel(before, l.key, (*in.Exposure).*l.setting, m.levels);
    if (in.Focus && !m.focusMode.empty())
        for (const FocusLevel& l : FOCUS_LEVELS)
            takeLevel(before, l.key, (*in.Focus).*l.setting, m.levels);
    if (in.WideDynamicRange && !m.wideDynamicRange.empty())
        takeLevel(before, "wdrLevel", in.WideDynamicRange->Level, m.levels);
    if (in.WhiteBalance && !m.whiteBalance.empty()) {
        m.whiteBalance = soap_tt__WhiteBalanceMode2s(s, in.WhiteBalance->Mode);
        takeLevel(before, "crGain", in.WhiteBalance->CrGain, m.levels);
        takeLevel(before, "cbGain", in.WhiteBalance->CbGain, m.levels);
    }
    if (in.BacklightCompensation && !m.backlightCompensation.empty()) {
        m.backlightCompensation = soap_tt__BacklightCompensationMode2s(s, in.BacklightCompensation->Mode);
        takeLevel(before, "blcLevel", in.BacklightCompensation->Level, m.levels);
    }
}

// Declared ahead because move() below calls it. The argument's type does not depend on Request, so
// the name must be known where the template is written.
int noSource(soap* s);

// The values a set request writes, for the command log.
Command settingsCommand(soap* s, const char* name, const std::string& source, const tt__ImagingSettings20& in) {
    // Reads the request alone, not the world. The log thus shows what the client asked for even
    // where take() ignores it: an Iris sent to a source without iris is logged as a number though
    // nothing changes. Values not copied here, such as contrast, don't appear in the command.
    Command c;
    c.operation = name;
    c.token = source;
    if (in.Focus)
        c.texts["focusMode"] = soap_tt__AutoFocusMode2s(s, in.Focus->AutoFocusMode);
    if (in.Exposure && in.Exposure->Iris)
        c.numbers["iris"] = *in.Exposure->Iris;
    if (in.Brightness)
        c.numbers["brightness"] = *in.Brightness;
    return c;
}

template <class Request> int move(soap* s, const char* name, Request* q) {
    // Any result but SOAP_OK is already the answer, a fault or an injected one, so it is returned
    // before the source is looked up or a command is logged. The other operations start the same
    // way.
    if (int rc = authorize(s, "imaging", name))
        return rc;
    const Imaging* m = q ? imagingOf(s, q->VideoSourceToken) : nullptr;
    if (!m)
        return noSource(s);
    // A request without a focus move moves nothing and is answered, recorded without numbers.
    Command c;
    c.operation = name;
    c.token = q->VideoSourceToken;
    if (!q->Focus) {
        recordCommand(s, std::move(c));
        return SOAP_OK;
    }
    // Numbers are added just for what the request holds. A relative move of 0.5 without a speed
    // logs {distance: 0.5}; with speed 2 it logs {distance: 0.5, speed: 2}. The world is not
    // changed by a move, so the command log is its trace.
    if (q->Focus->Continuous)
        c.numbers["continuousSpeed"] = q->Focus->Continuous->Speed;
    if (q->Focus->Relative) {
        c.numbers["distance"] = q->Focus->Relative->Distance;
        if (q->Focus->Relative->Speed)
            c.numbers["speed"] = *q->Focus->Relative->Speed;
    }
    recordCommand(s, std::move(c));
    return SOAP_OK;
}

// The shared answer for a null request and for a token with no imaging entry. Its result is
// returned as the operation's own.
int noSource(soap* s) {
    return invalidArg(s, "ter:NoSource", "No imaging for this video source");
}

// Request is a template parameter because the ver20 and ver10 request types differ but both have
// VideoSourceToken. The output refers to the response's own pointer and is set only after the
// checks pass.
template <class Request> int getOptions(soap* s, const char* name, Request* q, tt__ImagingOptions20*& out) {
    if (int rc = authorize(s, "imaging", name))
        return rc;
    const Imaging* m = q ? imagingOf(s, q->VideoSourceToken) : nullptr;
    if (!m)
        return noSource(s);
    out = options(s, *m);
    return SOAP_OK;
}

template <class Request> int getSettings(soap* s, const char* name, Request* q, tt__ImagingSettings20*& out) {
    if (int rc = authorize(s, "imaging", name))
        return rc;
    const Imaging* m = q ? imagingOf(s, q->VideoSourceToken) : nullptr;
    if (!m)
        return noSource(s);
    out = settings(s, *m);
    return SOAP_OK;
}

template <class Request> int setSettings(soap* s, const char* name, Request* q) {
    if (int rc = authorize(s, "imaging", name))
        return rc;
    FakeDevice::Impl* d = deviceOf(s);
    // This check also protects the write below: indexing w.imaging with an unknown token would
    // create a new entry.
    if (!q || !imagingOf(s, q->VideoSourceToken))
        return noSource(s);
    // Keeps three cases apart in the request's record: an absent flag gives an empty text, a given
    // one "true" or "false". It is set before the settings are checked, so a request refused for
    // having none has it recorded too.
    connectionOf(s)->current.forcePersistence = !q->ForcePersistence ? "" : *q->ForcePersistence ? "true" : "false";
    if (!q->ImagingSettings)
        return invalidArg(s, "ter:InvalidArgs", "No settings");
    recordCommand(s, settingsCommand(s, name, q->VideoSourceToken, *q->ImagingSettings));
    // The change goes through change() so that it happens under worldMutex, and a world() call on
    // another thread can't see half of the settings applied.
    d->change([&](World& w) { take(s, *q->ImagingSettings, w.imaging[q->VideoSourceToken]); });
    return SOAP_OK;
}

template <class Request> int moveOptions(soap* s, const char* name, Request* q, tt__MoveOptions20*& out) {
    if (int rc = authorize(s, "imaging", name))
        return rc;
    const Imaging* m = q ? imagingOf(s, q->VideoSourceToken) : nullptr;
    if (!m)
        return noSource(s);
    // The record exists even when the source can do neither kind of move; the client then gets
    // move options with nothing in them, not a fault.
    out = soap_new_tt__MoveOptions20(s);
    if (m->continuousFocus) {
        out->Continuous = soap_new_tt__ContinuousFocusOptions(s);
        out->Continuous->Speed = floatRange(s, m->continuousSpeedRange);
    }
    if (m->relativeFocus) {
        out->Relative = soap_new_tt__RelativeFocusOptions20(s);
        out->Relative->Distance = floatRange(s, m->relativeDistanceRange);
        // The speed range sits inside the relative options, so relativeFocusSpeed has an effect
        // only when relativeFocus is set as well.
        if (m->relativeFocusSpeed)
            out->Relative->Speed = floatRange(s, m->relativeSpeedRange);
    }
    return SOAP_OK;
}

template <class Request> int stop(soap* s, const char* name, Request* q) {
    if (int rc = authorize(s, "imaging", name))
        return rc;
    if (!q || !imagingOf(s, q->VideoSourceToken))
        return noSource(s);
    // Filled by position: operation, token, then two empty containers. Changing the order of
    // Command's members would change what this line stores.
    recordCommand(s, Command{name, q->VideoSourceToken, {}, {}});
    return SOAP_OK;
}

} // namespace

} // namespace OnvifFake

using namespace OnvifFake;

// The gSOAP dispatcher calls these functions by their generated global names, so they stand
// outside the namespace and just pass on the operation name, the request and the response member
// to fill.
SOAP_FMAC5 int SOAP_FMAC6 __timg2__GetOptions(struct soap* s, _timg2__GetOptions* q, _timg2__GetOptionsResponse& r) {
    return getOptions(s, "imaging/GetOptions", q, r.ImagingOptions);
}

SOAP_FMAC5 int SOAP_FMAC6 __timg2__GetImagingSettings(struct soap* s, _timg2__GetImagingSettings* q,
                                                      _timg2__GetImagingSettingsResponse& r) {
    return getSettings(s, "imaging/GetImagingSettings", q, r.ImagingSettings);
}

SOAP_FMAC5 int SOAP_FMAC6 __timg2__SetImagingSettings(struct soap* s, _timg2__SetImagingSettings* q,
                                                      _timg2__SetImagingSettingsResponse&) {
    return setSettings(s, "imaging/SetImagingSettings", q);
}

// The ver10 entry points differ in the name they record, "imaging10/" instead of "imaging/", so a
// test can tell which version a client used. Authorization uses the service "imaging" for both.
SOAP_FMAC5 int SOAP_FMAC6 __timg__GetOptions(struct soap* s, _timg__GetOptions* q, _timg__GetOptionsResponse& r) {
    return getOptions(s, "imaging10/GetOptions", q, r.ImagingOptions);
}

SOAP_FMAC5 int SOAP_FMAC6 __timg__GetImagingSettings(struct soap* s, _timg__GetImagingSettings* q,
                                                     _timg__GetImagingSettingsResponse& r) {
    return getSettings(s, "imaging10/GetImagingSettings", q, r.ImagingSettings);
}

SOAP_FMAC5 int SOAP_FMAC6 __timg__SetImagingSettings(struct soap* s, _timg__SetImagingSettings* q,
                                                     _timg__SetImagingSettingsResponse&) {
    return setSettings(s, "imaging10/SetImagingSettings", q);
}

SOAP_FMAC5 int SOAP_FMAC6 __timg2__GetMoveOptions(struct soap* s, _timg2__GetMoveOptions* q,
                                                  _timg2__GetMoveOptionsResponse& r) {
    return moveOptions(s, "imaging/GetMoveOptions", q, r.MoveOptions);
}

SOAP_FMAC5 int SOAP_FMAC6 __timg__GetMoveOptions(struct soap* s, _timg__GetMoveOptions* q,
                                                 _timg__GetMoveOptionsResponse& r) {
    return moveOptions(s, "imaging10/GetMoveOptions", q, r.MoveOptions);
}

// Move, Stop and the set requests have nothing to put in their answer, so the response parameter
// is left unnamed; the effect shows in the command log.
SOAP_FMAC5 int SOAP_FMAC6 __timg2__Move(struct soap* s, _timg2__Move* q, _timg2__MoveResponse&) {
    return move(s, "imaging/Move", q);
}

SOAP_FMAC5 int SOAP_FMAC6 __timg__Move(struct soap* s, _timg__Move* q, _timg__MoveResponse&) {
    return move(s, "imaging10/Move", q);
}

SOAP_FMAC5 int SOAP_FMAC6 __timg2__Stop(struct soap* s, _timg2__Stop* q, _timg2__StopResponse&) {
    return stop(s, "imaging/Stop", q);
}

SOAP_FMAC5 int SOAP_FMAC6 __timg__Stop(struct soap* s, _timg__Stop* q, _timg__StopResponse&) {
    return stop(s, "imaging10/Stop", q);
}
