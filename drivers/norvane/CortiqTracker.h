// The channel of the camera's neural object tracker ("EmbeddedTracker"): its entry "CortiqTracker" of the
// configuration document, its catalogue, and its metadata objects (an id and a rectangle each) turned into the
// periodical event "TargetList".
#pragma once

#include <string>

#include "TargetsList.h"
#include "norvane/DetectorBase.h"

namespace Norvane {

extern const char* const TRACKER_KEY;

class CortiqTracker : public DetectorBase, public QRN8::Utility::Detector::TargetsListHolder {
public:
    // Throws std::runtime_error without the host's target enumerator factory.
    CortiqTracker(QRN8::GDRV::IVideoAnalyticsHandler* handler, unsigned int channel, const char* detectorId,
                  Device* device, QRN8::PLUGIN::IServiceProvider* provider);

    std::string getId() override { return TRACKER_KEY; }
    void postRecord(boost::optional<const boost::property_tree::ptree&> objects, std::uint64_t timeStamp) override;

protected:
    void configureFromParams(Json::Value& document) override;
    const std::string& pluginName() const override;
    void doApplySettings(const std::shared_ptr<QRN8::Utility::BatchAnswer>& batch,
                         const std::shared_ptr<VideoAnalyticSettingsAdapter>& adapter) override;
    void doAcquireDynamicParameters(QRN8::IDynamicParametersHandler* handler) override;
};

} // namespace Norvane
