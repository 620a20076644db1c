// The brand camera's video channel: the ONVIF Media2 channel that also reports its dynamic parameters. An
// acquisition asks the camera (Media2 and Imaging ver20) for the current stream and image settings and what each
// may take, and hands the host one JSON catalogue; the descriptions it records give the parameter container its
// defaults (the current "codec" among them). Values set under those names go through the ONVIF settings path.
//
// Threading: AcquireDynamicParameters may come from any thread; the work runs on the channel's own thread, one
// acquisition after another, and only there is the property set written or read.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

#include "ParametersContainer.h"
#include "onvif/onvif2x/VideoSource.h"

class Media2Binding;

namespace QRN8 {
struct ILogger;
} // namespace QRN8

namespace Norvane {

// True when min does not exceed max (within single-precision rounding); otherwise logs the range at ERROR.
bool checkRange(float min, float max, const std::string& name, QRN8::ILogger* logger);
// A camera number as an int: its floor, saturated at the int range (NaN gives 0).
int saturatedInt(double value);
// The leading integer part of a number text ("12.5" gives 12), saturated; no digits throws std::invalid_argument.
int leadingInt(const std::string& token);

// document[...] = {"name", "type" = "integer", "keep", "current", "enum"}; the enumeration is recorded when the
// list is not empty and the name is new.
void setIntEnumProperty(Json::Value& setting, QRN8::Utility::PropertySet& properties, const std::string& name,
                        int current, const std::vector<int>& values, bool keep);

class VideoSource : public OnvifUtil::Spec2x::VideoSource, public QRN8::IDynamicParametersProvider {
public:
    VideoSource(QRN8::GDRV::IVideoSourceHandler* handler, unsigned int stream, unsigned int videoSource,
                QRN8::MFF::IMultimediaFrameFactory* factory, OnvifUtil::CommonDevice* device);
    ~VideoSource() override;

    QRN8_QUERY_CONTRACT_FORWARD
    // The adjuster and the provider here, everything else as the ONVIF channel answers.
    const void* QueryConstContract(const char* typeName) const override;

    // The stored "codec" text, else the default the property sets give (after an acquisition the current
    // encoding), else empty; a stored value of another type throws boost::bad_any_cast.
    std::string getCodecName() override;

    // Runs on the channel's thread while it is started; a stopped channel answers Failed 9 at once, and an
    // acquisition still queued at Stop or Destroy is answered 9 there, so each is answered exactly once.
    void AcquireDynamicParameters(QRN8::IDynamicParametersHandler* handler) override;
    void Start() override;
    void Stop() override;
    void Destroy() override;
    void doAcquireDynamicParameters(QRN8::IDynamicParametersHandler* handler);

    Json::Value videoStreamingParameters(Media2Binding& binding);
    Json::Value dynamicVideoSourceParameters();

private:
    QRN8::IContract* source();
    // The handler's acquisition, taken from the queued ones: false when Stop or Destroy answered it already.
    bool claim(QRN8::IDynamicParametersHandler* handler);
    // Accepts no more acquisitions and answers the queued ones 9.
    void refuseQueued();

    QRN8::Utility::PropertySet properties_;
    std::mutex acquisitionsLock_;
    bool acceptingAcquisitions_ = false; // between Start and Stop
    std::vector<QRN8::IDynamicParametersHandler*> queuedAcquisitions_;
};

} // namespace Norvane
