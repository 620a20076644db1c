#include "dynacolor/DeviceSearch.h"

#include <exception>

#include "RepositoryHolder.h"
#include "dynacolor/ModelNames.h"
#include "dynacolor/ModuleLog.h"
#include "dynacolor/SearchConstants.h"
#include "dynacolor/SearchReply.h"

namespace Dynacolor {

namespace {

const char* const HANDLE_PACKET = "Dynacolor::DeviceSearch::handlePacket";

enum Field { MODEL = 1, ADDRESS = 4, PORT = 5, MAC = 9 };

} // namespace

DeviceSearch::DeviceSearch(QRN8::GDRV::IDeviceSearchHandler* handler, QRN8::Utility::DriverInfoPtr driver)
    : AsyncDeviceSearchBroadcast(handler, moduleLogger(), "Dynacolor"), handler_(handler), driver_(std::move(driver)),
      values_(moduleSearchValues()) {}

DeviceSearch::~DeviceSearch() {
    stopWorker();
}

boost::asio::const_buffer DeviceSearch::requestData() const {
    return boost::asio::buffer(values_.probe);
}

unsigned short DeviceSearch::broadcastPort() const {
    return SEARCH_BROADCAST_PORT;
}

unsigned short DeviceSearch::bindPort() const {
    return SEARCH_BIND_PORT;
}

void DeviceSearch::handlePacket(const char* first, const char* end) {
    try {
        boost::optional<SearchReply> reply = decodeSearchReply(first, end, values_);
        if (!reply || !driver_)
            return;
        const std::vector<std::string>& fields = reply->fields;
        QRN8::MMD::IpDeviceSearchResult result;
        result.driverName = driver_->name;
        result.driverVersion = static_cast<int>(driver_->version.value);
        result.model = fields[MODEL];
        normalizeModel(result.model);
        normalizeRepositoryModel(result, *driver_);
        normalizeInMotionModel(result.model);
        if (!isDeviceAddress(fields[ADDRESS])) {
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_DEBUG, HANDLE_PACKET)
                << ": reply without a device address: " << displayText(fields[ADDRESS]);
            return;
        }
        result.ipAddress = fields[ADDRESS];
        result.port = readPort(fields[PORT]);
        result.macAddress = fields[MAC];
        const QRN8::GDRV::DeviceInfo* type =
            QRN8::Utility::findDeviceType(*driver_, result.model.c_str(), nullptr, false);
        if (type) {
            result.brand = QRN8::Utility::findDeviceInfo(type->models.begin(), type->models.end(), result.model.c_str(),
                                                         nullptr, false)
                               ->brand;
        } else {
            QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_INFO, HANDLE_PACKET)
                << ": device not found in repository: " << displayText(result.model);
            if (reply->signature != 2)
                return;
            result.brand = "Norvane";
        }
        if (handler_)
            handler_->DeviceFound(source(), &result);
    } catch (const std::exception& error) {
        QRN8_LOG_AS(logger(), QRN8::LOG_LEVEL_ERROR, HANDLE_PACKET)
            << ": Exception while searching: " << displayText(error.what());
    }
}

} // namespace Dynacolor
