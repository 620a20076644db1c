#include "hikvisionnvr/AutodetectTool.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "ConnectionString.h"
#include "ErrorCodes.h"
#include "HttpSession.h"
#include "hikvisionnvr/ConnectionPolicySDK.h"
#include "hikvisionnvr/ModuleLog.h"
#include "hikvisionnvr/ModuleState.h"

namespace HikvisionNvr {

namespace {

const int DOCUMENT_TIMEOUT_SECONDS = 20;
const std::size_t SERIAL_BYTES = 48;

bool inHttpOrFramework(const boost::system::error_code& error) {
    return error.category() == QRN8::http::get_http_category() ||
           error.category() == QRN8::Utility::get_qrn8_category();
}

// The text after the first opening tag up to the next "<"; false when there is none.
bool tagText(const std::string& body, const std::string& tag, std::string& text) {
    const std::size_t start = body.find("<" + tag + ">");
    if (start == std::string::npos)
        return false;
    const std::size_t from = start + tag.size() + 2;
    const std::size_t end = body.find('<', from);
    if (end == std::string::npos)
        return false;
    text = body.substr(from, end - from);
    return true;
}

} // namespace

AutodetectTool::AutodetectTool(QRN8::GDRV::IAutodetectHandler* handler, QRN8::Utility::DriverInfoPtr driver)
    : DriverAutodetect(handler, std::move(driver), moduleLogger(),
                       {"Hikvision", "LTV", "Visiocom", "TBK", "CERTIS", "BestDVR"}) {}

AutodetectTool::~AutodetectTool() {
    Stop();
}

QRN8::MMD::IpDeviceSearchResult AutodetectTool::doAutodetect(const std::string& address) {
    QRN8::asio::ConnectionInfoPtr connection = QRN8::asio::parseConnectionInfo(address.c_str());
    if (!connection)
        throw std::runtime_error("cannot parse connection information");
    if (isCameraDriverDevice(connection, probeCalls()))
        throw QRN8::Utility::AutodetectException(QRN8::Utility::AUTODETECT_NETWORK_ERROR,
                                                 "Device detected in Hikvision driver");
    SdkLogin login(address);
    QRN8::MMD::IpDeviceSearchResult result;
    const bool found = anyModelEntry(
        &driverInfo(), [&](const QRN8::GDRV::ModelInfo& entry) { return matchModelEntry(entry, result, login); });
    login.logout();
    if (!found)
        throw QRN8::Utility::AutodetectException(QRN8::Utility::AUTODETECT_MODEL_UNKNOWN,
                                                 "cannot determine model name");
    return result;
}

bool AutodetectTool::matchModelEntry(const QRN8::GDRV::ModelInfo& entry, QRN8::MMD::IpDeviceSearchResult& result,
                                     const SdkLogin& login) {
    const unsigned char* serial = login.deviceRecord().serialNumber;
    // Entries without a name say nothing about a recorder.
    const bool serialMatch = !entry.name.empty() && entry.name.size() <= SERIAL_BYTES &&
                             std::memcmp(entry.name.data(), serial, entry.name.size()) == 0;
    if (!serialMatch && entry.name != login.model())
        return false;
    result.brand = entry.brand;
    result.model = entry.name;
    result.firmware = entry.firmwares.empty() ? std::string() : entry.firmwares.front();
    return true;
}

// Blocking: the probe is a job of the autodetect's worker, whose loop must not be nested with one of the plug-in's own.
boost::system::error_code AutodetectTool::getDocument(const QRN8::asio::ConnectionInfoPtr& connection,
                                                      const std::string& path, std::vector<char>& body,
                                                      QRN8::Utility::ProbeCalls& calls) {
    std::vector<char> reply;
    boost::shared_ptr<QRN8::http::HttpResponse> response;
    QRN8::http::HttpSession session(connection);
    const QRN8::Utility::ProbeCalls::Call stoppable(calls, [&session] { session.cancel(); });
    try {
        session.timeout(boost::posix_time::seconds(DOCUMENT_TIMEOUT_SECONDS));
        response = session.get(path, &reply);
    } catch (const boost::system::system_error& e) {
        stoppable.endIfCut();
        return e.code();
    }
    const int status = response->code();
    if ((status >= 200 && status <= 299) || status == 302) {
        body = reply;
        return reply.empty() ? QRN8::Utility::makeErrorCode(QRN8::ERR_GENERAL) : boost::system::error_code();
    }
    return boost::system::error_code(status, QRN8::http::get_http_category());
}

bool AutodetectTool::isCameraDriverDevice(const QRN8::asio::ConnectionInfoPtr& connection,
                                          QRN8::Utility::ProbeCalls& calls) {
    std::vector<char> body;
    boost::system::error_code error = getDocument(connection, "/ISAPI/System/deviceInfo", body, calls);
    if (error && !inHttpOrFramework(error))
        return false;
    if (body.empty() || error.category() == QRN8::http::get_http_category()) {
        body.clear();
        // A device that answers neither path is no camera of the other driver: the login decides.
        if (getDocument(connection, "/System/deviceInfo", body, calls))
            return false;
    }
    const std::string text(body.begin(), body.end());
    std::string model;
    if (!tagText(text, "model", model))
        return false;
    std::string firmware;
    tagText(text, "firmwareVersion", firmware);
    for (const auto& type : cameraDriverInfo().devices)
        for (const QRN8::GDRV::ModelInfo& entry : type.models)
            if (entry.name == model &&
                std::find(entry.firmwares.begin(), entry.firmwares.end(), firmware) != entry.firmwares.end())
                return true;
    return false;
}

} // namespace HikvisionNvr
