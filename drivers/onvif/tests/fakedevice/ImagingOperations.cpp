// Imaging ver20 and ver10 operations of the fake device: the options, settings and changes of each video source's
// imaging entry in the world. The ver10 operations carry the same records under their own namespace.
#include "FakeDeviceImpl.h"
#include "WorldRecords.h"

namespace OnvifFake {

namespace {

tt__FloatRange* floatRange(soap* s, const std::pair<float, float>& r) {
    auto* range = soap_new_tt__FloatRange(s);
    range->Min = r.first;
    range->Max = r.second;
    return range;
}

float* real(soap* s, float value) {
    float* p = soap_new_float(s);
    *p = value;
    return p;
}

const Imaging* imagingOf(soap* s, const std::string& source) {
    const World& w = deviceOf(s)->world;
    const auto found = w.imaging.find(source);
    return found == w.imaging.end() ? nullptr : &found->second;
}

tt__ImagingOptions20* options(soap* s, const Imaging& m) {
    auto* r = soap_new_tt__ImagingOptions20(s);
    r->Brightness = floatRange(s, m.brightnessRange);
    r->ColorSaturation = floatRange(s, m.colorSaturationRange);
    r->Contrast = floatRange(s, m.contrastRange);
    r->Sharpness = floatRange(s, m.sharpnessRange);
    r->IrCutFilterModes = {tt__IrCutFilterMode__ON, tt__IrCutFilterMode__OFF, tt__IrCutFilterMode__AUTO};
    if (!m.wideDynamicRange.empty()) {
        r->WideDynamicRange = soap_new_tt__WideDynamicRangeOptions20(s);
        r->WideDynamicRange->Mode = {tt__WideDynamicMode__OFF, tt__WideDynamicMode__ON};
    }
    if (!m.exposureMode.empty()) {
        r->Exposure = soap_new_tt__ExposureOptions20(s);
        r->Exposure->Mode = {tt__ExposureMode__AUTO, tt__ExposureMode__MANUAL};
        r->Exposure->MinExposureTime = floatRange(s, m.minExposureTimeRange);
    }
    return r;
}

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
    }
    if (!m.exposureMode.empty()) {
        r->Exposure = soap_new_tt__Exposure20(s);
        soap_s2tt__ExposureMode(s, m.exposureMode.c_str(), &r->Exposure->Mode);
        r->Exposure->MinExposureTime = real(s, m.minExposureTime);
    }
    return r;
}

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
        m.exposureMode = soap_tt__ExposureMode2s(s, in.Exposure->Mode);
        if (in.Exposure->MinExposureTime)
            m.minExposureTime = *in.Exposure->MinExposureTime;
    }
}

int noSource(soap* s) {
    return invalidArg(s, "ter:NoSource", "No imaging for this video source");
}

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
    if (!q || !imagingOf(s, q->VideoSourceToken))
        return noSource(s);
    connectionOf(s)->current.forcePersistence = !q->ForcePersistence ? "" : *q->ForcePersistence ? "true" : "false";
    if (!q->ImagingSettings)
        return invalidArg(s, "ter:InvalidArgs", "No settings");
    d->change([&](World& w) { take(s, *q->ImagingSettings, w.imaging[q->VideoSourceToken]); });
    return SOAP_OK;
}

} // namespace

} // namespace OnvifFake

using namespace OnvifFake;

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
