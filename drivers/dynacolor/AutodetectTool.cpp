/*
 * Identifies the camera at one address by reading its identity parameters over HTTP and turning
 * them into a brand, a model and a firmware version. doAutodetect drives the work: requestIdentity
 * fetches the list under one CGI prefix, evaluateIdentity applies the brand rules to the body, and
 * a false from either moves on to the next prefix. Alias brands go through the repository's model
 * normalization only after an answer was accepted. The steps share one result record, which is
 * filled field by field.
 */
#include "dynacolor/AutodetectTool.h"

#include <algorithm>
#include <cctype>
#include <locale>
#include <vector>

#include "HttpSession.h"
#include "RepositoryHolder.h"
#include "dynacolor/CgiRequest.h"
#include "dynacolor/ModelNames.h"
#include "dynacolor/ModuleLog.h"

namespace Dynacolor {

const char* const IDENTITY_PATH = "/admin/param.cgi?action=list&group=Brand&group=Properties.Firmware";

namespace {

const char* const PREFIXES[] = {"/siqura-cgi", "/cgi-bin"};

// The length test comes first because the loop indexes b with a's positions. The two-argument
// toupper takes a plain char, so bytes above 0x7F need no cast here.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    const std::locale locale;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(a[i], locale) != std::toupper(b[i], locale))
            return false;
    return true;
}

const std::vector<std::string>& makeBrandAliases() {
    static const std::vector<std::string> aliases = {
        "FLIR", "MOBOTIX MOVE", "BEWARD Co., Ltd", "Brickcom", "Sentry 360", "NORVANE",
        "eneo", "Everfocus",    "eVidence",        "evidence", "e-vidence"};
    return aliases;
}

// A value counts only when its line end arrived: "Brand.Brand=Acme" followed by CR or LF gives
// "Acme", while the same text at the very end of the body gives none, so a cut-off answer isn't
// read as a shorter value.
boost::optional<std::string> lineValue(const std::string& body, const char* key) {
    return findValue(body, key, ValueClass::LineEnd);
}

} // namespace

AutodetectTool::AutodetectTool(QRN8::GDRV::IAutodetectHandler* handler, QRN8::Utility::DriverInfoPtr driver)
    : DriverAutodetect(handler, std::move(driver), moduleLogger(),
                       {"Dynacolor", "Optelecom", "InMotion", "eVidence", "Norvane", "Sentry360", "Novus", "CERTIS",
                        "EverFocus", "Videosec", "Eneo", "Brickcom", "Beward", "Mobotix", "Flir"}) {}

// Stops the worker while this class's doAutodetect still exists; by the time the base destructor
// runs, the override is gone.
AutodetectTool::~AutodetectTool() {
    Stop();
}

QRN8::MMD::IpDeviceSearchResult AutodetectTool::doAutodetect(const std::string& address) {
    QRN8::asio::ConnectionInfoPtr connection = QRN8::asio::parseConnectionInfo(address.c_str());
    if (!connection)
        throw QRN8::Utility::AutodetectException(2816, std::string());
    QRN8::MMD::IpDeviceSearchResult result;
    bool identified = false;
    // The order of the prefixes is the order of the requests. A false answer leads to the next
    // prefix, but an exception from requestIdentity leaves the loop and ends the autodetect.
    for (const char* prefix : PREFIXES)
        if (!identified)
            identified =
                requestIdentity(connection, std::string(prefix) + IDENTITY_PATH, result, driverInfo(), probeCalls());
    if (!identified)
        throw QRN8::Utility::AutodetectException(QRN8::Utility::AUTODETECT_NETWORK_ERROR, std::string());
    const auto& aliases = makeBrandAliases();
    // The match is exact and case-sensitive, and it looks at the brand as evaluateIdentity left
    // it, after its replacements.
    if (std::find(aliases.begin(), aliases.end(), result.brand) != aliases.end())
        normalizeRepositoryModel(result, driverInfo());
    result.driverName = driverInfo().name;
    result.driverVersion = static_cast<int>(driverInfo().version.value);
    return result;
}

bool AutodetectTool::requestIdentity(const QRN8::asio::ConnectionInfoPtr& connection, const std::string& path,
                                     QRN8::MMD::IpDeviceSearchResult& result, const QRN8::GDRV::DriverInfo& driver,
                                     QRN8::Utility::ProbeCalls& calls) {
    std::vector<char> body;
    QRN8::http::HttpSession session(connection);
    // Declared after the session so that it is destroyed first: its callback holds a reference to
    // the session.
    const QRN8::Utility::ProbeCalls::Call stoppable(calls, [&session] { session.cancel(); });
    boost::shared_ptr<QRN8::http::HttpResponse> response;
    try {
        response = session.get(path, &body);
    } catch (const boost::system::system_error&) {
        // A request cut by Stop also surfaces as a system error, so endIfCut sees it before it is
        // passed on as a network failure.
        stoppable.endIfCut();
        throw;
    }
    if (!response || body.empty() || !QRN8::http::isSuccessStatus(response->code()))
        return false;
    return evaluateIdentity(std::string(body.begin(), body.end()), result, driver);
}

// Fields are written as they are read, so a false return can leave the result partly filled. Short
// name and firmware version are required for each brand, even where a later rule replaces the
// model.
bool AutodetectTool::evaluateIdentity(const std::string& body, QRN8::MMD::IpDeviceSearchResult& result,
                                      const QRN8::GDRV::DriverInfo& driver) {
    boost::optional<std::string> model = lineValue(body, "Brand.ProdShortName=");
    if (!model)
        return false;
    result.model = *model;
    normalizeModel(result.model);
    // Compared after normalizeModel, so the test has to name the normalized form.
    if (result.model == "Nxx")
        result.model = "BC24";
    boost::optional<std::string> firmware = lineValue(body, "Properties.Firmware.Version=");
    if (!firmware)
        return false;
    result.firmware = *firmware;
    // A brand line takes precedence; the model is tried as a clue to the brand only when that line
    // is absent. If neither helps, the brand stays as it was passed in.
    if (boost::optional<std::string> brand = lineValue(body, "Brand.Brand="))
        result.brand = *brand;
    else if (normalizeInMotionModel(result.model))
        result.brand = "InMotion";
    if (result.brand == "non brand") {
        // The blank is added before both lookups and remains in the returned model. The brand then
        // comes from the repository entry that fits the model, or is the family's default when no
        // device type fits.
        result.model += " ";
        const QRN8::GDRV::DeviceInfo* type =
            QRN8::Utility::findDeviceType(driver, result.model.c_str(), nullptr, false);
        result.brand = type ? QRN8::Utility::findDeviceInfo(type->models.begin(), type->models.end(),
                                                            result.model.c_str(), nullptr, false)
                                  ->brand
                            : "Dynacolor";
        return true;
    }
    if (result.brand == "Siqura") {
        result.brand = "Optelecom";
        return true;
    }
    if (equalsIgnoringCase(result.brand, "Norvane")) {
        boost::optional<std::string> number = lineValue(body, "Brand.ProdNbr=");
        if (!number)
            return false;
        result.model = *number;
    }
    // Here the full product name is the model; without it the answer is refused rather than
    // falling back to the short name.
    if (result.brand == "Sentry360") {
        boost::optional<std::string> fullName = lineValue(body, "Brand.ProdFullName=");
        if (fullName)
            result.model = *fullName;
        return fullName.is_initialized();
    }
    return true;
}

} // namespace Dynacolor
