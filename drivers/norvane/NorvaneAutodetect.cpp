#include "norvane/NorvaneAutodetect.h"

#include <stdexcept>

#include <boost/system/system_error.hpp>

#include "ConnectionString.h"
#include "ErrorCodes.h"
#include "JsonHelpers.h"
#include "LoggerHelper.h"
#include "onvif/ModuleLog.h"
#include "onvif/Requests.h"
#include "onvif/ServiceAddresses.h"
#include "onvif/gSoap/Bindings.h"
#include "soapH.h"

namespace Norvane {

const char* const MANUFACTURER = "ABILITY";
const char* const AUTODETECT_BRAND = "Norvane LuMora";

namespace {

const char* const FUNCTION = "Norvane::Autodetect::doAutodetect";
constexpr long ADDRESS_REFUSED = 2816;

// The answer arrived (HTTP 200, no socket error, no fault) but held no response.
bool unreadableAnswer(::soap* context) {
    return context->error != SOAP_OK && context->error != SOAP_FAULT && context->errnum == 0 && context->status == 200;
}

// Transport, HTTP and credential failures; other faults leave an empty list.
bool transportFailure(::soap* context) {
    const int error = context->error;
    return error == SOAP_EOF || error == SOAP_TCP_ERROR || error == SOAP_HTTP_ERROR ||
           (error >= SOAP_GET_METHOD && error <= SOAP_HTTP_METHOD) || (error >= 100 && error <= 599) ||
           OnvifUtil::isNotAuthorizedFault(context);
}

Json::Value detector(const char* id, const char* event, const char* group) {
    Json::Value item;
    item[QRN8::Utility::JSON_ID] = id;
    item["maxCount"] = 1;
    Json::Value periodical;
    periodical[QRN8::Utility::JSON_ID] = event;
    periodical[QRN8::Utility::JSON_TYPE] = "periodical";
    item["events"].append(periodical);
    Json::Value region;
    region[QRN8::Utility::JSON_ID] = "regionOfInterest";
    region[QRN8::Utility::JSON_TYPE] = "polyline";
    item[QRN8::Utility::JSON_VISUAL_ELEMENTS].append(region);
    Json::Value setting;
    QRN8::Utility::fillStringSetting(setting, "detectorsGroup", group, "detectorsGroup");
    item[QRN8::Utility::JSON_SETTINGS].append(setting);
    return item;
}

} // namespace

Autodetect::Autodetect(QRN8::GDRV::IAutodetectHandler* handler, QRN8::Utility::DriverInfoPtr driverInfo)
    : DriverAutodetect(handler, std::move(driverInfo), OnvifUtil::moduleLogger()) {}

Autodetect::~Autodetect() {
    // The worker may still use this class's part: it ends before the members go.
    Stop();
    mediaBinding_.reset();
    deviceBinding_.reset();
    connection_.reset();
}

QRN8::MMD::IpDeviceDescription Autodetect::doAutodetect(const std::string& address) {
    connection_ = QRN8::asio::parseConnectionInfo(address.c_str());
    if (!connection_) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, FUNCTION) << " Can't parse address string!";
        throw QRN8::Utility::AutodetectException(ADDRESS_REFUSED, std::string());
    }
    // Plain http whatever the connection says: the brand's cameras answer ONVIF there.
    std::string url = "http://" + connection_->host();
    if (connection_->endpoint.port() != 0)
        url += ":" + std::to_string(connection_->endpoint.port());
    url += "/onvif/device_service";
    // Stop cuts the call in progress; a probe so ended is not reported.
    const auto calls = std::make_shared<OnvifUtil::CallGroup>();
    const QRN8::Utility::ProbeCalls::Call stoppable(probeCalls(), [calls] { calls->abort(); });
    const OnvifUtil::CallGroup::Scope scope(calls);
    QRN8::MMD::IpDeviceDescription result;
    try {
        deviceBinding_ = std::make_unique<DeviceBinding>(url, connection_,
                                                         SoapWrapper::Logger(this, OnvifUtil::moduleLogger()), nullptr);

        _tds__GetDeviceInformation request;
        _tds__GetDeviceInformationResponse response;
        if (deviceBinding_->GetDeviceInformation(&request, response) != SOAP_OK) {
            ::soap* context = deviceBinding_->soap();
            if (unreadableAnswer(context))
                throw boost::system::system_error(QRN8::Utility::makeErrorCode(OnvifUtil::ERR_UNUSABLE_ANSWER),
                                                  "Failed to get device capabilities. SOAP parse error");
            OnvifUtil::throwSoapError(context, "Failed to get device capabilities");
        }
        if (response.Manufacturer != MANUFACTURER) {
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, FUNCTION) << " Wrong device brand!";
            throw QRN8::Utility::AutodetectException(QRN8::Utility::AUTODETECT_NETWORK_ERROR, std::string());
        }

        result.brand = AUTODETECT_BRAND;
        result.model = "generic";
        result.firmware = "auto";
        createMedia2Binding();
        Json::Value document;
        document[QRN8::Utility::JSON_SCHEMA_VERSION] = QRN8::Utility::JSON_SCHEMA_VERSION_VALUE;
        document["videoSources"]["items"] = makeVideoSourcesDescription();
        result.description = QRN8::Utility::writeJson(document);
    } catch (const std::exception&) {
        stoppable.endIfCut();
        throw;
    }
    return result;
}

void Autodetect::createMedia2Binding() {
    const OnvifUtil::ServiceAddresses services(OnvifUtil::requestServices(*deviceBinding_), true, true,
                                               connection_->host(), connection_->endpoint.port());
    if (services.media2.address.empty())
        throw std::runtime_error("Unexpected error. Media2 service url is empty");
    mediaBinding_ = std::make_unique<Media2Binding>(services.media2.address, connection_,
                                                    SoapWrapper::Logger(this, OnvifUtil::moduleLogger()), nullptr);
}

Json::Value Autodetect::makeVideoSourcesDescription() {
    ns2__GetConfiguration sourcesRequest;
    _ns2__GetVideoSourceConfigurationsResponse sources;
    if (mediaBinding_->GetVideoSourceConfigurations(&sourcesRequest, sources) != SOAP_OK &&
        transportFailure(mediaBinding_->soap()))
        OnvifUtil::throwSoapError(mediaBinding_->soap(), "Can't get videosource configurations");

    _ns2__GetProfiles profilesRequest;
    profilesRequest.Type = {OnvifUtil::configurationTypeName(OnvifUtil::CONFIGURATION_VIDEO_SOURCE),
                            OnvifUtil::configurationTypeName(OnvifUtil::CONFIGURATION_VIDEO_ENCODER)};
    _ns2__GetProfilesResponse profiles;
    if (mediaBinding_->GetProfiles(&profilesRequest, profiles) != SOAP_OK)
        OnvifUtil::throwSoapError(mediaBinding_->soap(), "Can't get media profiles");

    Json::Value items;
    Json::ArrayIndex index = 0;
    for (const tt__VideoSourceConfiguration* configuration : sources.Configurations) {
        if (!configuration)
            continue;
        std::vector<ns2__MediaProfile*> own;
        for (ns2__MediaProfile* profile : profiles.Profiles)
            if (profile && profile->Configurations && profile->Configurations->VideoSource &&
                profile->Configurations->VideoSource->SourceToken == configuration->SourceToken)
                own.push_back(profile);
        Json::Value& item = items[index++];
        Json::Value& streamings = item["videoStreamings"];
        streamings["items"] = makeCodecDescription(own);
        streamings["count"] = streamings["items"].size();
        item["detectors"] = makeDetectorsDescription();
    }
    return items;
}

Json::Value Autodetect::makeCodecDescription(const std::vector<ns2__MediaProfile*>& profiles) {
    Json::Value items;
    Json::ArrayIndex index = 0;
    for (const ns2__MediaProfile* profile : profiles) {
        if (!profile)
            continue;
        Json::Value& item = items[index++];
        item[QRN8::Utility::JSON_NAME] = profile->Name;
        if (!profile->Configurations || !profile->Configurations->VideoEncoder)
            continue;
        const std::string& encoding = profile->Configurations->VideoEncoder->Encoding;
        Json::Value& codec = item[QRN8::Utility::JSON_SETTINGS][0];
        codec[QRN8::Utility::JSON_NAME] = "codec";
        codec[QRN8::Utility::JSON_TYPE] = "string";
        codec[QRN8::Utility::JSON_KEEP] = false;
        codec[QRN8::Utility::JSON_CURRENT] = encoding;
        codec[QRN8::Utility::JSON_ENUM].append(encoding);
    }
    return items;
}

Json::Value Autodetect::makeDetectorsDescription() {
    Json::Value detectors;
    detectors["items"].append(detector("EmbeddedTracker", "TargetList", "Tracker"));
    detectors["items"].append(detector("HumanBoneDetector", "HumanBoneTargetList", "PoseEstimation,AIDetector"));
    return detectors;
}

} // namespace Norvane
