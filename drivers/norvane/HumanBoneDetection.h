// The channel of the camera's human-pose detector ("HumanBoneDetector"): its entry "PoseDetector" of the
// configuration document, its catalogue, and its metadata objects (a frame size and up to 18 body key points
// each) turned into the periodical event "HumanBoneTargetList".
#pragma once

#include <string>
#include <vector>

#include "TargetsList.h"
#include "norvane/DetectorBase.h"

namespace Norvane {

extern const char* const POSE_KEY;
// The key points in the order a pose record is read and stored.
extern const std::vector<std::string> bodyPartNames;

class HumanBoneDetection : public DetectorBase, public QRN8::Utility::Detector::TargetsListHolder {
public:
    // Throws std::runtime_error without the host's target enumerator factory.
    HumanBoneDetection(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned int channel, const char* detectorId,
                       Device* device, QRN8::PLUGIN::IServiceProvider* provider);

    std::string getId() override { return POSE_KEY; }
    void postRecord(boost::optional<const boost::property_tree::ptree&> objects, std::uint64_t timeStamp) override;

protected:
    void configureFromParams(Json::Value& document) override;
    const std::string& pluginName() const override;
    void doApplySettings(const std::shared_ptr<QRN8::Utility::BatchAnswer>& batch,
                         const std::shared_ptr<VideoAnalyticSettingsAdapter>& adapter) override;
    void doAcquireDynamicParameters(QRN8::IDynamicParametersHandler* handler) override;
};

} // namespace Norvane
