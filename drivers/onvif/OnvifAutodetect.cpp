#include "onvif/OnvifAutodetect.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/system_error.hpp>

#include "ConnectionString.h"
#include "onvif/DiscoveryTexts.h"
#include "onvif/ModelAlias.h"
#include "onvif/ModelMatch.h"
#include "onvif/ModuleLog.h"
#include "onvif/Requests.h"
#include "onvif/ServiceAddresses.h"
#include "onvif/gSoap/Bindings.h"

namespace OnvifUtil {

namespace {

// Firmware texts that name the model better than the model text of their devices.
const std::string FIRMWARE_R2020 = "V4.02.R11.00002532.10010.240100..ONVIF 2.4";
const std::string FIRMWARE_53H20L = "V4.02.R11.24102532.10010.240100..ONVIF 2.4";

// The answer arrived (HTTP 200, no socket error, no fault) but is no GetDeviceInformation response.
bool unreadableAnswer(::soap* context) {
    return context->error != SOAP_OK && context->error != SOAP_FAULT && context->errnum == 0 && context->status == 200;
}

} // namespace

Autodetect::Autodetect(QRN8::GDRV::IAutodetectHandler* handler, QRN8::Utility::DriverInfoPtr driverInfo)
    : DriverAutodetect(handler, std::move(driverInfo), moduleLogger()) {}

Autodetect::~Autodetect() {
    // The worker may still use this class's part: it ends before the members go.
    Stop();
}

bool Autodetect::matchDeviceModel(const QRN8::GDRV::DriverInfo& driver, QRN8::MMD::IpDeviceSearchResult& result) {
    return OnvifUtil::matchDeviceModel(driver, result);
}

QRN8::MMD::IpDeviceSearchResult Autodetect::doAutodetect(const std::string& address) {
    const QRN8::asio::ConnectionInfoPtr connection = QRN8::asio::parseConnectionInfo(address.c_str());
    if (!connection)
        throw QRN8::Utility::AutodetectException(AUTODETECT_REFUSED, std::string());

    QRN8::ILogger* moduleLogger = OnvifUtil::moduleLogger();
    DeviceBinding binding(deviceServiceUrl(*connection), connection, SoapWrapper::Logger(this, moduleLogger), nullptr);
    _tds__GetDeviceInformation request;
    _tds__GetDeviceInformationResponse response;
    const auto calls = std::make_shared<CallGroup>();
    const QRN8::Utility::ProbeCalls::Call stoppable(probeCalls(), [calls] { calls->abort(); });
    const CallGroup::Scope scope(calls);
    if (binding.GetDeviceInformation(&request, response) != SOAP_OK) {
        stoppable.endIfCut();
        ::soap* context = binding.soap();
        if (unreadableAnswer(context))
            throw boost::system::system_error(QRN8::Utility::makeErrorCode(AUTODETECT_UNREADABLE),
                                              "Failed to get device capabilities. SOAP parse error");
        throwSoapError(context, "Failed to get device capabilities", FaultShown::Escaped);
    }

    QRN8::MMD::IpDeviceSearchResult result;
    result.model = response.Model;
    result.firmware = response.FirmwareVersion;
    if (result.firmware == FIRMWARE_R2020)
        result.model = "R-2020";
    else if (result.firmware == FIRMWARE_53H20L)
        result.model = "53H20L_S39";
    else
        applyModelAlias(result.model);
    if (!matchDeviceModel(driverInfo(), result))
        throw QRN8::Utility::AutodetectException(AUTODETECT_REFUSED, std::string());

    QRN8_LOG_AS(moduleLogger, QRN8::LOG_LEVEL_DEBUG, "OnvifUtil::Autodetect::doAutodetect")
        << "Detected device - brand: " << deviceText(result.brand) << "; model: " << deviceText(result.model)
        << "; firmware: " << deviceText(response.FirmwareVersion)
        << "; IP&port: " << QRN8::asio::addressStringToDisplay(address) << "; ";
    return result;
}

} // namespace OnvifUtil
