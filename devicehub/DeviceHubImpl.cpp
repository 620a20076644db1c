#include "DeviceHubImpl.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <future>
#include <random>
#include <sstream>

#include <boost/asio/post.hpp>
#include <boost/filesystem.hpp>
#include <boost/thread/exceptions.hpp>

#include "ConnectionString.h"
#include "ErrorCodes.h"
#include "LoggerHelper.h"
#include "Registry.h"
#include "SignatureCheck.h"
#include "TlsClient.h"

namespace QRN8 {
namespace MMD {

namespace {

const char* const DRIVER_SUBFOLDER = "Orlan.Corvale/v3.0.0.0";
const char* const SCHEMA_FILE = "DeviceInfo.xsd";
const char* const REPOSITORY_EXTENSION = ".rep";
const char* const EXCLUDED_REPOSITORY = "Orlan.OrLan12.rep";
const char* const UNLOAD_TIMEOUT_VALUE = "UnloadUnusedDriverTimeout";
const int DEFAULT_UNLOAD_SECONDS = 60;
const int REQUEST_NUMBER_DRAWS = 1000;

std::string videoKeyPath() {
    std::string path = std::string("SOFTWARE\\") + "Norvane" + "\\" + "Quorline" + "\\Video";
    Utility::addWow6432Node(path);
    return path;
}

ILogger* loggerOf(IDeviceHubSettings* settings) {
    return settings ? settings->GetLogger() : nullptr;
}

// A signed 32-bit number and nothing else: optional sign, then digits.
bool parseWholeInt(const std::string& text, long long& value) {
    std::string::size_type i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return false;
    long long result = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        result = result * 10 + (text[i] - '0');
        if (result > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    value = negative ? -result : result;
    return value >= INT_MIN && value <= INT_MAX;
}

std::mt19937& requestNumberGenerator() {
    static std::mt19937 generator; // default seed 5489
    return generator;
}
std::mutex& requestNumberMutex() {
    static std::mutex instance;
    return instance;
}

unsigned int defaultRequestNumber() {
    std::lock_guard<std::mutex> guard(requestNumberMutex());
    std::uniform_int_distribution<unsigned int> range(1, 65535);
    return range(requestNumberGenerator());
}

std::string libraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&libraryFolder), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    return boost::filesystem::absolute(info.dli_fname).parent_path().string();
}

std::string pointerText(const void* pointer) {
    std::ostringstream out;
    out << pointer;
    return out.str();
}

const char* orEmpty(const char* text) {
    return text ? text : "";
}

} // namespace

std::shared_ptr<const std::chrono::seconds> readUnloadDriverTimeout(IDeviceHubSettings* settings) {
    static const char* const FUNCTION = "QRN8::MMD::readUnloadDriverTimeout";
    Utility::Registry registry(videoKeyPath().c_str(), HKEY_LOCAL_MACHINE);
    // A missing value is the default without a line; a zero byte cannot be stored in a value's text.
    const std::string missing(1, '\0');
    const std::string text = registry.readStringKey(UNLOAD_TIMEOUT_VALUE, missing);
    if (text == missing)
        return std::make_shared<const std::chrono::seconds>(DEFAULT_UNLOAD_SECONDS);
    long long value = 0;
    // A negative time-out is no time-out either.
    if (!parseWholeInt(text, value) || value < 0) {
        QRN8_LOG_AS(loggerOf(settings), LOG_LEVEL_WARNING, FUNCTION)
            << "Cannot obtain unload unused driver timeout information from registry. Used by default 60 seconds.";
        return std::make_shared<const std::chrono::seconds>(DEFAULT_UNLOAD_SECONDS);
    }
    if (value == 0) {
        QRN8_LOG_AS(loggerOf(settings), LOG_LEVEL_WARNING, FUNCTION) << "UnloadUnusedDriverTimeout is disabled.";
        return nullptr;
    }
    QRN8_LOG_AS(loggerOf(settings), LOG_LEVEL_DEBUG, FUNCTION)
        << "UnloadUnusedDriverTimeout is " << value << " seconds.";
    return std::make_shared<const std::chrono::seconds>(value);
}

DeviceHub::DeviceHub(IDeviceHubSettings* settings, DeviceHubOptions options)
    : m_settings(settings), m_unloadTimer(m_worker.context()), m_options(std::move(options)) {
    if (!m_options.drawRequestNumber)
        m_options.drawRequestNumber = defaultRequestNumber;
    if (auto seconds = readUnloadDriverTimeout(settings)) {
        m_unloadTimeout = std::make_shared<const std::chrono::milliseconds>(
            m_options.unloadPeriod ? *m_options.unloadPeriod : std::chrono::milliseconds(*seconds));
    }
    Utility::Registry registry(videoKeyPath().c_str(), HKEY_LOCAL_MACHINE);
    m_signatureKey = registry.readStringKey(SIGNATURE_KEY_VALUE, defaultSignatureKey());
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, "QRN8::MMD::DeviceHub::DeviceHub") << "DH create";
}

ILogger* DeviceHub::logger() const {
    return loggerOf(m_settings);
}

bool DeviceHub::initialize() {
    static const char* const FUNCTION = "QRN8::MMD::DeviceHub::initialize";
    if (m_settings == nullptr || m_settings->GetLogger() == nullptr)
        return false;
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, FUNCTION) << "DH initialize";
    // A certificate pinned on first use or refused is logged for the user even when the driver's request has no
    // logger of its own.
    if (!tls::fallbackLogger()) {
        m_tlsLog = logger();
        tls::setFallbackLogger(m_tlsLog);
    }
    try {
        m_worker.start();
    } catch (const boost::thread_resource_error& e) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, FUNCTION) << e.what();
        return false;
    }
    try {
        GDRV::RepoLoader reader(m_settings->GetLogger());
        namespace fs = boost::filesystem;
        const char* given = m_settings->GetDriverPath();
        fs::path folder;
        if (given != nullptr && fs::exists(given))
            folder = given;
        else
            folder = fs::path(libraryFolder()) / DRIVER_SUBFOLDER;
        if (!fs::exists(folder))
            return false;
        m_folder = folder.string();
        const fs::path schema = folder / SCHEMA_FILE;
        if (fs::exists(schema))
            reader.setValidateBySchema(GDRV::TYPES_NAMESPACE_URI, schema.string());
        // Sorted by name: the first file of a (name, version) never depends on the file system.
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (fs::is_regular_file(entry.status()) && entry.path().extension().string() == REPOSITORY_EXTENSION)
                files.push_back(entry.path());
        std::sort(files.begin(), files.end(),
                  [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
        for (const fs::path& file : files)
            registerRepository(file.string(), reader);
    } catch (const boost::filesystem::filesystem_error& e) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, FUNCTION) << e.what();
        return false;
    } catch (const std::exception& e) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, FUNCTION) << e.what();
        return false;
    }
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, FUNCTION) << [this] {
        std::string names;
        for (const DriverInfoPtr& driver : m_drivers)
            names += (names.empty() ? "" : ", ") + driver->name;
        return " Loaded " + std::to_string(m_drivers.size()) + " drivers:\n\t\t" + names;
    }();
    return true;
}

void DeviceHub::registerRepository(const std::string& path, GDRV::RepoLoader& reader) {
    const std::string fileName = boost::filesystem::path(path).filename().string();
    if (equalsIgnoringAsciiCase(fileName, EXCLUDED_REPOSITORY))
        return;
    // Unsigned drivers still register: refusing them would lock out every one.
    if (!verifyRepositorySignature(path, m_signatureKey)) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_WARNING, "QRN8::MMD::DeviceHub::registerRepository")
            << "The signature of " << path << " does not verify.";
    }
    auto record = std::make_shared<DriverInfo>();
    record->repositoryPath = path;
    GDRV::DriverInfo description;
    if (reader.load(path.c_str(), description) != 0)
        return;
    record->name = description.name;
    record->version = description.version;
    record->library.setPersistent(isPersistentDriver(record->name));
    auto position = std::lower_bound(m_drivers.begin(), m_drivers.end(), record,
                                     [](const DriverInfoPtr& a, const DriverInfoPtr& b) {
                                         if (a->name != b->name)
                                             return a->name < b->name;
                                         return a->version.value < b->version.value;
                                     });
    if (position != m_drivers.end() && (*position)->name == record->name && (*position)->version == record->version)
        return;
    const std::string modulePath = modulePathFor(path);
    IDeviceHubSettings* settings = m_settings;
    const std::chrono::milliseconds drain = m_options.drainWait;
    const std::string name = record->name;
    ILogger* log = logger();
    record->moduleLoader = [modulePath, settings, drain, name, log](Library& library) {
        return loadModule(library, modulePath, settings, drain, name, log);
    };
    for (const GDRV::DeviceInfo& type : description.devices)
        record->models.insert(record->models.begin(), type.models.begin(), type.models.end());
    m_drivers.insert(position, record);
}

const void* DeviceHub::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<IDeviceHub4, IContract, IDeviceHub, IDeviceHub2, IDeviceHub3, IDeviceHub4>,
                           IPureCppDriverInfo>(this, typeName);
}

// The searches and tools a driver made hold its module: no plug-in goes while
// one of them, or a job still to stop or release it, exists.
template <class Interface> std::shared_ptr<Interface> DeviceHub::hold(Interface* object, const ModulePtr& module) {
    if (object == nullptr)
        return nullptr;
    return std::shared_ptr<Interface>(object, [module](Interface* held) { CheckedDestroy<Interface>()(held); });
}

DeviceHub::~DeviceHub() {
    static const char* const FUNCTION = "QRN8::MMD::DeviceHub::~DeviceHub";
    {
        std::unique_lock<std::mutex> guard(m_autodetectMutex);
        if (!m_autodetectsChanged.wait_for(guard, m_options.finalizeWait, [this] { return m_autodetects.empty(); })) {
            QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, FUNCTION) << [this] {
                std::string jobs;
                for (const AutodetectJob& job : m_autodetects)
                    jobs += "\n\t" + jobTail(job);
                return std::to_string(m_autodetects.size()) + " autodetects did not end:" + jobs;
            }();
        }
    }
    releaseLeftJobs();
    std::vector<Utility::Worker*> lanes;
    {
        // Searches a host never stopped stop on their lanes before their drivers go, with no
        // report to the host; requests still waiting for a search hear that there is none.
        std::vector<RequestPtr> parked;
        {
            std::lock_guard<std::recursive_mutex> guard(m_mutex);
            m_closing = true;
            m_searchHandler = nullptr;
            for (SearchEntry& entry : m_searches)
                postStopAndRelease(std::move(entry.search), entry.driverName);
            m_searches.clear();
            parked.swap(m_parked);
            for (auto& lane : m_lanes)
                lanes.push_back(lane.second.get());
        }
        for (const RequestPtr& request : parked) {
            boost::asio::post(m_worker.context(), [timer = request->timer] { timer->cancel(); });
            report(*request, ERR_GENERAL);
        }
    }
    // Each lane runs out its stops and starts before the drivers go.
    for (Utility::Worker* lane : lanes)
        lane->stop();
    boost::asio::post(m_worker.context(), [this] { m_unloadTimer.cancel(); });
    m_worker.stop();
    m_autodetectDrivers.clear();
    m_deviceDrivers.clear();
    if (m_tlsLog && tls::fallbackLogger() == m_tlsLog)
        tls::setFallbackLogger(nullptr);
}

// Tools that never answered are stopped and released on the worker while the
// hub is whole; their reports from now on find no job.
void DeviceHub::releaseLeftJobs() {
    std::list<AutodetectJob> left;
    {
        std::lock_guard<std::mutex> guard(m_autodetectMutex);
        left.swap(m_autodetects);
    }
    for (AutodetectJob& job : left) {
        std::shared_ptr<GDRV::IAutodetect> tool = std::move(job.tool);
        ModulePtr module = std::move(job.module);
        boost::asio::post(m_worker.context(), [tool, module]() mutable {
            tool->Stop();
            tool.reset();
        });
    }
}

bool DeviceHub::onWorkerThread() {
    if (m_worker.isCurrent())
        return true;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    return std::any_of(m_lanes.begin(), m_lanes.end(), [](const auto& lane) { return lane.second->isCurrent(); });
}

void DeviceHub::flushWorker() {
    std::vector<boost::asio::io_context*> contexts;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        for (auto& lane : m_lanes)
            contexts.push_back(&lane.second->context());
    }
    contexts.push_back(&m_worker.context());
    for (boost::asio::io_context* context : contexts) {
        std::promise<void> reached;
        boost::asio::post(*context, [&reached] { reached.set_value(); });
        reached.get_future().wait();
    }
}

std::size_t DeviceHub::knownResults() const {
    std::lock_guard<std::recursive_mutex> guard(m_resultsMutex);
    return m_searchResults.size();
}

std::size_t DeviceHub::autodetectJobs() const {
    std::lock_guard<std::mutex> guard(m_autodetectMutex);
    return m_autodetects.size();
}

// ---- Search ----

void DeviceHub::StartSearch(MMD::IDeviceSearchHandler* handler, bool continuous) {
    if (handler == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (!m_searches.empty())
        return;
    m_continuous = continuous;
    m_searchHandler = handler;
    m_restartAwaited = false;
    {
        std::lock_guard<std::recursive_mutex> results(m_resultsMutex);
        m_searchResults.clear();
    }
    for (const DriverInfoPtr& driver : m_drivers) {
        try {
            ModulePtr module = driver->getModule();
            std::shared_ptr<GDRV::IDeviceSearch> search =
                hold(module->CreateDeviceSearch(static_cast<GDRV::IDeviceSearchHandler*>(this)), module);
            if (!search)
                continue;
            const bool taken = std::any_of(m_searches.begin(), m_searches.end(), [&](const SearchEntry& entry) {
                return entry.search == search || entry.driverName == driver->name;
            });
            if (taken)
                continue; // released unstarted
            // A driver may keep one search per process (SADP): its old search's stop must run first.
            const auto stops = m_stopsPending.find(driver->name);
            const bool now = stops == m_stopsPending.end() || stops->second == 0;
            m_searches.push_back({search, driver->name, now});
            if (now)
                search->Start();
            else
                postStart(search, driver->name);
        } catch (const std::exception& e) {
            QRN8_LOG_AS(logger(), LOG_LEVEL_WARNING, "QRN8::MMD::DeviceHub::StartSearch") << e.what();
        }
    }
    routeParkedLocked();
    if (m_searches.empty() && !continuous)
        StopSearch();
}

Utility::Worker& DeviceHub::laneLocked(const std::string& driverName) {
    std::unique_ptr<Utility::Worker>& lane = m_lanes[driverName];
    if (!lane)
        lane = std::make_unique<Utility::Worker>();
    if (!lane->running()) {
        try {
            lane->start();
        } catch (const boost::thread_resource_error& e) {
            QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, "QRN8::MMD::DeviceHub::laneLocked") << e.what();
            return m_worker;
        }
    }
    return *lane;
}

// Runs behind the stops of its driver posted before it; the requests it had to wait for follow it on the lane.
void DeviceHub::postStart(std::shared_ptr<GDRV::IDeviceSearch> search, const std::string& driverName) {
    boost::asio::post(laneLocked(driverName).context(), [this, search = std::move(search)]() mutable {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        try {
            search->Start();
        } catch (const std::exception& e) {
            QRN8_LOG_AS(logger(), LOG_LEVEL_WARNING, "QRN8::MMD::DeviceHub::StartSearch") << e.what();
        }
        for (SearchEntry& entry : m_searches)
            if (entry.search == search)
                entry.started = true;
        search.reset();
    });
}

// The search moves into the job: its last holder must go on its lane, never
// on the driver's thread that reported.
void DeviceHub::postStopAndRelease(std::shared_ptr<GDRV::IDeviceSearch> search, const std::string& driverName) {
    ++m_stopsPending[driverName];
    boost::asio::post(laneLocked(driverName).context(), [this, driverName, search = std::move(search)]() mutable {
        search->Stop();
        search.reset();
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        --m_stopsPending[driverName];
    });
}

void DeviceHub::StopSearch() {
    MMD::IDeviceSearchHandler* handler = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        handler = m_searchHandler;
        m_searchHandler = nullptr;
        if (!m_searches.empty())
            m_restartAwaited = true;
        for (SearchEntry& entry : m_searches)
            postStopAndRelease(std::move(entry.search), entry.driverName);
        m_searches.clear();
    }
    if (handler)
        handler->SearchFinished(source());
}

void DeviceHub::DeviceFound(IContract*, GDRV::IDeviceSearchResult* result) {
    if (result == nullptr)
        return;
    auto ip =
        static_cast<GDRV::IIpDeviceSearchResult*>(result->QueryContract(contractKey<GDRV::IIpDeviceSearchResult>()));
    if (ip == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (addSearchResult(*ip) && m_searchHandler)
        m_searchHandler->DeviceFound(source(), result);
}

bool DeviceHub::addSearchResult(const GDRV::IIpDeviceSearchResult& result) {
    std::lock_guard<std::recursive_mutex> results(m_resultsMutex);
    return m_searchResults.add(result);
}

void DeviceHub::SearchFinished(IContract* searchSource) {
    MMD::IDeviceSearchHandler* handler = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        if (m_continuous)
            return;
        auto entry = std::find_if(m_searches.begin(), m_searches.end(), [&](const SearchEntry& e) {
            return static_cast<IContract*>(e.search.get()) == searchSource;
        });
        if (entry == m_searches.end())
            return;
        postStopAndRelease(std::move(entry->search), entry->driverName);
        m_searches.erase(entry);
        if (!m_searches.empty())
            return;
        handler = m_searchHandler;
        m_searchHandler = nullptr;
    }
    if (handler)
        handler->SearchFinished(source());
}

void DeviceHub::Failed(IContract* failedSource, long code) {
    if (failedSource == nullptr)
        return;
    if (auto tool = static_cast<GDRV::IAutodetect*>(failedSource->QueryContract(contractKey<GDRV::IAutodetect>())))
        autodetectFailed(tool, code);
    else if (auto search =
                 static_cast<GDRV::IDeviceSearch*>(failedSource->QueryContract(contractKey<GDRV::IDeviceSearch>())))
        searchFailed(search, code);
}

void DeviceHub::searchFailed(GDRV::IDeviceSearch* search, long code) {
    MMD::IDeviceSearchHandler* handler = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_mutex);
        auto entry = std::find_if(m_searches.begin(), m_searches.end(),
                                  [&](const SearchEntry& e) { return e.search.get() == search; });
        if (entry == m_searches.end())
            return;
        postStopAndRelease(std::move(entry->search), entry->driverName);
        m_searches.erase(entry);
        handler = m_searchHandler;
    }
    if (handler)
        handler->Failed(source(), code);
}

// ---- Devices and routing ----

void DeviceHub::EnumerateDeviceInfo(IDeviceInfoWriter* writer, bool latestOnly) {
    if (writer == nullptr)
        return;
    for (std::size_t i = 0; i < m_drivers.size(); ++i) {
        const DriverInfo& driver = *m_drivers[i];
        if (latestOnly && i + 1 < m_drivers.size() && m_drivers[i + 1]->name == driver.name)
            continue;
        for (const GDRV::ModelInfo& model : driver.models)
            for (const std::string& firmware : model.firmwares)
                writer->Write(driver.repositoryPath.c_str(), driver.name.c_str(), driver.version, model.brand.c_str(),
                              model.name.c_str(), firmware.c_str());
    }
}

GDRV::IDevice* DeviceHub::CreateDevice(GDRV::IDeviceHandler* handler, const char* brand, const char* model,
                                       const char* firmware, const char* driverName, GDRV::Version driverVersion) {
    static const char* const FUNCTION = "QRN8::MMD::DeviceHub::CreateDevice";
    if (!brand || !model || !firmware || !driverName || driverVersion.value == 0)
        return nullptr;
    auto record = std::find_if(m_drivers.begin(), m_drivers.end(), [&](const DriverInfoPtr& d) {
        return d->name == driverName && d->version == driverVersion;
    });
    if (record == m_drivers.end())
        return nullptr;
    const DriverInfoPtr driver = *record;
    const bool listed = std::any_of(driver->models.begin(), driver->models.end(), [&](const GDRV::ModelInfo& m) {
        return m.brand == brand && m.name == model &&
               (*firmware == '\0' || std::find(m.firmwares.begin(), m.firmwares.end(), firmware) != m.firmwares.end());
    });
    if (!listed)
        return nullptr;
    try {
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, FUNCTION) << "Remeber success driver = " << driver->name;
        {
            std::lock_guard<std::mutex> guard(m_autodetectMutex);
            m_deviceDrivers.insert(driver->name);
        }
        ModulePtr module = driver->getModule();
        return module->CreateDevice(handler, brand, model, firmware);
    } catch (const std::exception& e) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_WARNING, FUNCTION) << e.what();
        return nullptr;
    }
}

void DeviceHub::route(const RequestPtr& request) {
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    if (request->device == nullptr) {
        report(*request, ERR_INVALID_PARAMETERS);
        return;
    }
    request->driverName = orEmpty(request->device->GetDriverName());
    routeLocked(request);
}

void DeviceHub::routeLocked(const RequestPtr& request) {
    auto entry = std::find_if(m_searches.begin(), m_searches.end(),
                              [&](const SearchEntry& e) { return e.driverName == request->driverName; });
    if (entry == m_searches.end()) {
        // Between a stop and the restart (a Refresh) the request waits for the new search.
        if (m_restartAwaited && !m_closing)
            parkLocked(request);
        else
            report(*request, ERR_GENERAL);
        return;
    }
    if (!entry->started) {
        keepCopy(*request);
        boost::asio::post(laneLocked(entry->driverName).context(), [this, request] {
            std::lock_guard<std::recursive_mutex> guard(m_mutex);
            routeLocked(request);
        });
        return;
    }
    GDRV::IDeviceSearchEx* ex =
        entry->search
            ? static_cast<GDRV::IDeviceSearchEx*>(entry->search->QueryContract(contractKey<GDRV::IDeviceSearchEx>()))
            : nullptr;
    if (ex == nullptr) {
        report(*request, ERR_UNSUPPORTED);
        return;
    }
    sendLocked(*ex, *request);
}

void DeviceHub::sendLocked(GDRV::IDeviceSearchEx& search, const RoutedRequest& request) {
    const char* user = request.user.c_str();
    const char* password = request.password.c_str();
    switch (request.kind) {
    case RoutedRequest::Kind::UpdateParams:
        search.UpdateDeviceParams(user, password, request.device, request.action);
        break;
    case RoutedRequest::Kind::Activate:
        search.ActivateDevice(user, password, request.device, request.action);
        break;
    case RoutedRequest::Kind::ResetPassword:
        search.ResetPassword(user, password, request.keyFilePath.c_str(), request.device, request.action);
        break;
    case RoutedRequest::Kind::GetConfig:
        search.GetDeviceConfig(user, password, request.configKind, request.device, request.config);
        break;
    }
}

void DeviceHub::report(const RoutedRequest& request, long code) {
    if (request.kind == RoutedRequest::Kind::GetConfig) {
        if (request.config)
            request.config->Failed(source(), code);
    } else if (request.action) {
        request.action->Finished(source(), code);
    }
}

// The caller's result is valid only during its call.
void DeviceHub::keepCopy(RoutedRequest& request) {
    if (request.copy)
        return;
    request.copy = std::make_shared<IpDeviceSearchResultEx>();
    request.copy->assign(*request.device);
    if (auto params = static_cast<const GDRV::INetworkParamsInfo*>(
            request.device->QueryConstContract(contractKey<GDRV::INetworkParamsInfo>())))
        static_cast<NetworkParamsInfo&>(*request.copy) = NetworkParamsInfo(*params);
    request.device = request.copy.get();
}

// The wait's timer lives on the worker, as every timer of the hub.
void DeviceHub::parkLocked(const RequestPtr& request) {
    keepCopy(*request);
    request->timer = std::make_shared<boost::asio::steady_timer>(m_worker.context());
    m_parked.push_back(request);
    std::weak_ptr<RoutedRequest> parked = request;
    boost::asio::post(m_worker.context(), [this, parked, timer = request->timer] {
        timer->expires_after(m_options.routeWait);
        timer->async_wait([this, parked](const boost::system::error_code& error) { onRouteWaitEnded(parked, error); });
    });
}

void DeviceHub::onRouteWaitEnded(const std::weak_ptr<RoutedRequest>& parked, const boost::system::error_code& error) {
    if (error == boost::asio::error::operation_aborted)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_mutex);
    const RequestPtr request = parked.lock();
    auto position = std::find(m_parked.begin(), m_parked.end(), request);
    if (!request || position == m_parked.end())
        return;
    m_parked.erase(position);
    report(*request, ERR_GENERAL);
}

// A search has just been started: the waiting requests go to it, or hear that their driver has none.
void DeviceHub::routeParkedLocked() {
    std::vector<RequestPtr> parked;
    parked.swap(m_parked);
    for (const RequestPtr& request : parked) {
        boost::asio::post(m_worker.context(), [timer = request->timer] { timer->cancel(); });
        routeLocked(request);
    }
}

DeviceHub::RequestPtr DeviceHub::makeRequest(RoutedRequest::Kind kind, const char* user, const char* password,
                                             GDRV::IIpDeviceSearchResult* device) {
    auto request = std::make_shared<RoutedRequest>();
    request->kind = kind;
    request->user = orEmpty(user);
    request->password = orEmpty(password);
    request->device = device;
    return request;
}

void DeviceHub::UpdateDeviceParams(const char* user, const char* password, GDRV::IIpDeviceSearchResult* device,
                                   IAsyncActionHandler* handler) {
    RequestPtr request = makeRequest(RoutedRequest::Kind::UpdateParams, user, password, device);
    request->action = handler;
    route(request);
}

void DeviceHub::ActivateDevice(const char* user, const char* password, GDRV::IIpDeviceSearchResult* device,
                               IAsyncActionHandler* handler) {
    RequestPtr request = makeRequest(RoutedRequest::Kind::Activate, user, password, device);
    request->action = handler;
    route(request);
}

void DeviceHub::ResetPassword(const char* user, const char* newPassword, const char* keyFilePath,
                              GDRV::IIpDeviceSearchResult* device, IAsyncActionHandler* handler) {
    RequestPtr request = makeRequest(RoutedRequest::Kind::ResetPassword, user, newPassword, device);
    request->keyFilePath = orEmpty(keyFilePath);
    request->action = handler;
    route(request);
}

void DeviceHub::GetDeviceConfig(const char* user, const char* password, int kind, GDRV::IIpDeviceSearchResult* device,
                                GDRV::IGetDeviceConfigHandler* handler) {
    RequestPtr request = makeRequest(RoutedRequest::Kind::GetConfig, user, password, device);
    request->configKind = kind;
    request->config = handler;
    route(request);
}

// ---- Autodetect ----

void DeviceHub::StartAutodetect(MMD::IAutodetectHandler* handler, const char* address, const char* brandName) {
    startAutodetect(handler, address, brandName, nullptr);
}

void DeviceHub::StartAutodetect(MMD::IAutodetectHandler* handler, const char* address) {
    startAutodetect(handler, address, nullptr, nullptr);
}

void DeviceHub::StartAutodetect(MMD::IAutodetectHandler* handler, const char* address, const char* brandName,
                                const char* model) {
    startAutodetect(handler, address, brandName, model);
}

unsigned int DeviceHub::drawRequestNumberLocked() {
    for (int draw = 0; draw < REQUEST_NUMBER_DRAWS; ++draw) {
        const unsigned int id = m_options.drawRequestNumber();
        if (std::none_of(m_autodetects.begin(), m_autodetects.end(),
                         [id](const AutodetectJob& job) { return job.id == id; }))
            return id;
    }
    QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, "QRN8::MMD::DeviceHub::startAutodetect")
        << "Unexpected situation, camera can be unavalaible";
    return 0;
}

std::string DeviceHub::jobTail(const AutodetectJob& job) const {
    return " tool = " + pointerText(job.tool.get()) + " address '" + job.address + "'" +
           " id = " + std::to_string(job.id) + " handler = " + pointerText(job.handler);
}

void DeviceHub::startAutodetect(MMD::IAutodetectHandler* handler, const char* address, const char* brand,
                                const char* model) {
    static const char* const FUNCTION = "QRN8::MMD::DeviceHub::startAutodetect";
    if (address == nullptr)
        return;
    const std::string display = asio::addressStringToDisplay(address);
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, FUNCTION)
        << "Starting autodetect for" << (brand ? std::string(" brandName=") + brand : std::string())
        << (model ? std::string(" model=") + model : std::string()) << " address='" << display << "'";
    const bool anyBrand = brand == nullptr || *brand == '\0';
    const bool anyModel = model == nullptr || *model == '\0';
    const std::string addressText = address;
    const std::string brandText = anyBrand ? std::string() : std::string(brand);
    bool inserted = false;
    {
        std::lock_guard<std::mutex> guard(m_autodetectMutex);
        const unsigned int id = drawRequestNumberLocked();
        for (const DriverInfoPtr& driver : m_drivers) {
            if (!anyBrand && std::none_of(driver->models.begin(), driver->models.end(), [&](const GDRV::ModelInfo& m) {
                    return m.brand == brand && (anyModel || m.name == model);
                }))
                continue;
            std::shared_ptr<GDRV::IAutodetect> tool;
            ModulePtr module;
            try {
                module = driver->getModule();
                tool = hold(module->CreateAutodetect(static_cast<GDRV::IAutodetectHandler*>(this)), module);
                m_autodetectDrivers.insert(driver->name);
            } catch (const std::exception& e) {
                QRN8_LOG_AS(logger(), LOG_LEVEL_WARNING, FUNCTION) << e.what();
                continue;
            }
            if (!tool)
                continue;
            m_autodetects.push_back({id, display, tool, handler, driver->name, module});
            inserted = true;
            QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, FUNCTION)
                << "Start autodetect "
                << "(*drvIt)->name = '" << driver->name << "'" << jobTail(m_autodetects.back());
            boost::asio::post(m_worker.context(), [tool, addressText, brandText, anyBrand] {
                tool->Start(addressText.c_str(), anyBrand ? nullptr : brandText.c_str());
            });
        }
    }
    if (!inserted && handler)
        handler->AutodetectFinished(source());
}

DeviceHub::JobPosition DeviceHub::findJob(const IContract* tool) {
    return std::find_if(m_autodetects.begin(), m_autodetects.end(), [tool](const AutodetectJob& job) {
        return static_cast<const IContract*>(job.tool.get()) == tool;
    });
}

// Takes the job's tool and module: their last holder must go on the worker,
// never on the tool's own reporting thread.
void DeviceHub::postClearTool(AutodetectJob& job, const char* function) {
    const std::string tail = jobTail(job);
    boost::asio::post(m_worker.context(),
                      [this, tool = std::move(job.tool), module = std::move(job.module), tail, function]() mutable {
                          QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, function) << "Clear autodetect tool," << tail;
                          tool->Stop();
                          tool.reset();
                          module.reset();
                      });
}

// The last job of an address ended: its handler hears that the autodetect is over.
void DeviceHub::postAutodetectFinished(const AutodetectJob& job, const char* function, const char* message) {
    MMD::IAutodetectHandler* handler = job.handler;
    const std::string address = job.address;
    const unsigned int id = job.id;
    boost::asio::post(m_worker.context(), [this, handler, address, id, function, message] {
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, function) << message << " address '" << address << "'"
                                                         << " id = " << id << " handler = " << pointerText(handler);
        if (handler)
            handler->AutodetectFinished(source());
    });
}

void DeviceHub::Autodetected(IContract* tool, GDRV::IDeviceSearchResult* result) {
    static const char* const FUNCTION = "QRN8::MMD::DeviceHub::Autodetected";
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, FUNCTION) << "Device autodetect finished successfuly, "
                                                     << " tool = " << pointerText(tool);
    std::lock_guard<std::mutex> guard(m_autodetectMutex);
    JobPosition job = findJob(tool);
    if (job == m_autodetects.end()) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, FUNCTION) << "No autodetect was found, tool = " << pointerText(tool);
        return;
    }
    m_autodetectDrivers.insert(job->driverName);
    const std::size_t count = std::count_if(m_autodetects.begin(), m_autodetects.end(),
                                            [&](const AutodetectJob& other) { return other.id == job->id; });
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, FUNCTION)
        << "Autodetect finished successfuly, "
        << " tool=" << pointerText(job->tool.get()) << " address '" << job->address << "'"
        << " id=" << job->id << " handler=" << pointerText(job->handler) << " count=" << count << " found='"
        << (result ? orEmpty(result->GetBrand()) : "") << "/" << (result ? orEmpty(result->GetModel()) : "") << "/"
        << (result ? orEmpty(result->GetFirmware()) : "") << "'";
    auto copy = std::make_shared<IpDeviceDescription>();
    if (result) {
        copy->brand = orEmpty(result->GetBrand());
        copy->model = orEmpty(result->GetModel());
        copy->firmware = orEmpty(result->GetFirmware());
        copy->driverName = orEmpty(result->GetDriverName());
        copy->driverVersion = result->GetDriverVersion();
        if (auto provider = static_cast<const GDRV::IDeviceDescriptionProvider*>(
                result->QueryConstContract(contractKey<GDRV::IDeviceDescriptionProvider>())))
            copy->description = orEmpty(provider->GetDescription());
    }
    AutodetectJob ended = std::move(*job);
    m_autodetects.erase(job);
    postClearTool(ended, FUNCTION);
    MMD::IAutodetectHandler* handler = ended.handler;
    boost::asio::post(m_worker.context(), [this, handler, copy] {
        if (handler)
            handler->Autodetected(source(), copy.get());
    });
    if (count == 1)
        postAutodetectFinished(ended, FUNCTION, "Autodetected fully stopped for ");
    m_autodetectsChanged.notify_all();
}

void DeviceHub::autodetectFailed(GDRV::IAutodetect* tool, long code) {
    static const char* const FUNCTION = "QRN8::MMD::DeviceHub::Failed";
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, FUNCTION) << "Driver autodetect failed, tool = " << pointerText(tool);
    std::lock_guard<std::mutex> guard(m_autodetectMutex);
    JobPosition job = findJob(tool);
    if (job == m_autodetects.end()) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, FUNCTION) << "No autodetect was found, tool = " << pointerText(tool);
        return;
    }
    AutodetectJob ended = std::move(*job);
    const std::string tail = jobTail(ended);
    MMD::IAutodetectHandler* handler = ended.handler;
    boost::asio::post(m_worker.context(), [this, handler, code, tail] {
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, FUNCTION) << "Call 'Failed' for" << tail;
        if (handler)
            handler->Failed(source(), code);
    });
    m_autodetects.erase(job);
    const std::size_t left = std::count_if(m_autodetects.begin(), m_autodetects.end(),
                                           [&](const AutodetectJob& other) { return other.id == ended.id; });
    const std::size_t handlerCount =
        std::count_if(m_autodetects.begin(), m_autodetects.end(),
                      [&](const AutodetectJob& other) { return other.handler == handler; });
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, FUNCTION)
        << "Autodetect failed "
        << " tool = " << pointerText(ended.tool.get()) << " address '" << ended.address << "'"
        << " id = " << ended.id << " handler = " << pointerText(handler) << " leftAutodetets = " << left
        << " handlerCount = " << handlerCount << " error = " << code;
    endJobLocked(ended, left, FUNCTION, "Autodetect fully stopped(after last failed) for ");
}

// A job that found no device: its tool goes, the unload timer is armed, and the request's last job ends it.
void DeviceHub::endJobLocked(AutodetectJob& ended, std::size_t left, const char* function, const char* finished) {
    postClearTool(ended, function);
    if (m_unloadTimeout)
        armUnloadTimer();
    if (left == 0)
        postAutodetectFinished(ended, function, finished);
    m_autodetectsChanged.notify_all();
}

void DeviceHub::StopAutodetect(const char* address) {
    static const char* const FUNCTION = "QRN8::MMD::DeviceHub::StopAutodetect";
    if (address == nullptr)
        return;
    // Jobs hold the display form; so is the address compared.
    const std::string display = asio::addressStringToDisplay(address);
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, FUNCTION) << "Stop autodetects for address '" << display << "'";
    stopAutodetects(FUNCTION, "Autodetect stopping", [&](const AutodetectJob& job) { return job.address == display; });
}

void DeviceHub::StopAutodetectByHandle(MMD::IAutodetectHandler* handler) {
    static const char* const FUNCTION = "QRN8::MMD::DeviceHub::StopAutodetectByHandle";
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, FUNCTION) << "Stop autodetects for handler " << pointerText(handler);
    stopAutodetects(FUNCTION, "Autodetect stopping,", [&](const AutodetectJob& job) { return job.handler == handler; });
}

void DeviceHub::stopAutodetects(const char* function, const char* stopping,
                                const std::function<bool(const AutodetectJob&)>& matches) {
    std::lock_guard<std::mutex> guard(m_autodetectMutex);
    bool any = false;
    for (const AutodetectJob& job : m_autodetects) {
        if (!matches(job))
            continue;
        any = true;
        const std::string tail = jobTail(job);
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, function) << stopping << tail;
        std::shared_ptr<GDRV::IAutodetect> tool = job.tool;
        boost::asio::post(m_worker.context(), [this, tool, tail, function] {
            QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, function) << "Autodetect stopping call" << tail;
            tool->Stop();
            endStoppedJob(tool.get(), function);
        });
    }
    if (!any) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, function) << "No autodetect was found";
    }
}

// A stopped probe reports nothing, and once its Stop has returned it is over: a job it left ends here, so its
// request still ends with one AutodetectFinished and no Finalize waits for it.
void DeviceHub::endStoppedJob(const GDRV::IAutodetect* tool, const char* function) {
    std::lock_guard<std::mutex> guard(m_autodetectMutex);
    JobPosition job = findJob(tool);
    if (job == m_autodetects.end())
        return;
    AutodetectJob ended = std::move(*job);
    m_autodetects.erase(job);
    const std::size_t left = std::count_if(m_autodetects.begin(), m_autodetects.end(),
                                           [&](const AutodetectJob& other) { return other.id == ended.id; });
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, function)
        << "Autodetect stopped without a report," << jobTail(ended) << " leftAutodetets = " << left;
    endJobLocked(ended, left, function, "Autodetect fully stopped(after stop) for ");
}

// ---- Unloading ----

// The timer is touched on the worker only; a later failure re-arms it there.
void DeviceHub::armUnloadTimer() {
    boost::asio::post(m_worker.context(), [this] {
        m_unloadTimer.expires_after(*m_unloadTimeout);
        m_unloadTimer.async_wait([this](const boost::system::error_code& status) { unloadUnusedDrivers(status); });
    });
}

void DeviceHub::unloadUnusedDrivers(const boost::system::error_code& status) {
    if (status == boost::asio::error::operation_aborted)
        return;
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, "QRN8::MMD::DeviceHub::Failed") << "Looking for unused drivers";
    std::vector<std::string> unused;
    {
        std::lock_guard<std::mutex> guard(m_autodetectMutex);
        for (const std::string& name : m_autodetectDrivers)
            if (m_deviceDrivers.count(name) == 0 &&
                std::none_of(m_autodetects.begin(), m_autodetects.end(),
                             [&](const AutodetectJob& job) { return job.driverName == name; }))
                unused.push_back(name);
    }
    for (const std::string& name : unused)
        unloadDriverIfUnused(name);
}

void DeviceHub::unloadDriverIfUnused(const std::string& name) {
    static const char* const FUNCTION = "QRN8::MMD::DeviceHub::Failed";
    auto record = std::find_if(m_drivers.begin(), m_drivers.end(),
                               [&](const DriverInfoPtr& driver) { return driver->name == name; });
    if (record == m_drivers.end())
        return;
    DriverInfo& driver = **record;
    if (driver.library.isPersistent()) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, FUNCTION) << " Unused driver " << name << " is marked as persistent";
        return;
    }
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, FUNCTION) << " Unloading unused driver " << name << "...";
    ModulePtr leaving;
    {
        std::lock_guard<std::mutex> guard(driver.moduleMutex);
        if (!driver.module) {
            QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, FUNCTION) << " Unused driver " << name << " not unloaded";
            return;
        }
        // A search, a tool or a job still to release one holds the module too.
        if (driver.module.use_count() > 1) {
            QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, FUNCTION) << " Unused driver " << name << " is still in use";
            return;
        }
        leaving = std::move(driver.module);
        driver.finalising = true;
    }
    // finiModule, then the global service's queue, with the record free: a use meanwhile is refused at once
    // instead of waiting for the drain.
    leaving.reset();
    std::lock_guard<std::mutex> guard(driver.moduleMutex);
    // Its drain timed out: the finalizer kept the library and logged it, and the driver stays refused.
    if (driver.library.isPersistent())
        return;
    driver.library.unload();
    driver.finalising = false;
    QRN8_LOG_AS(logger(), LOG_LEVEL_DEBUG, FUNCTION) << " Unused driver " << name << " unloaded successfully.";
}

IPureCppDriverInfo::IDriverInfo* DeviceHub::LoadDriverInfo(const char* repositoryPath) {
    return QRN8::createDriverInfo(repositoryPath, logger());
}

} // namespace MMD
} // namespace QRN8
