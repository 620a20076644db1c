// The video channel the ONVIF device creates: the base channel with the Media ver10 step that puts an encoder
// configuration of the requested encoding into the channel's profile.
#pragma once

#include <string>

#include "onvif/VideoSourceBase.h"

namespace OnvifUtil {
namespace Spec2x {

class VideoSource : public VideoSourceBase {
public:
    // The stream index comes before the video source index here.
    VideoSource(QRN8::GDRV::IVideoSourceHandler* handler, unsigned int stream, unsigned int videoSource,
                QRN8::MFF::IMultimediaFrameFactory* factory, CommonDevice* device);

    // A profile that carries a configuration whose encoding fits (or whose options carry the encoding's block)
    // keeps it, and nothing is added. Otherwise the candidates are the compatible configurations at the stream
    // index, every second one after it (or the first when there is none); the first that fits is added. A refused
    // addition counts as done when the profile already carries that configuration.
    tt__VideoEncoderConfiguration* addVideoEncoderConfigurationToProfile(MediaBinding& binding,
                                                                         const std::string& profileToken,
                                                                         int encoding) override;
};

} // namespace Spec2x
} // namespace OnvifUtil
