#include "CloudServices.h"

#include <locale>
#include <memory>
#include <mutex>
#include <utility>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include "Contract.h"
#include "DllProcInitializer.h"
#include "HttpConstants.h"
#include "LoggerHelper.h"

namespace CloudServices {

char const* const BASIC_PROTOCOL = "base";
char const* const KLD_PROTOCOL = "kld";
char const* const EZVIZ_PROTOCOL = "ezviz";

namespace {

struct RequestNames {
    std::map<RequestType, std::string> names;
    std::map<std::string, RequestType> types;
};

const RequestNames& requestNames() {
    static const RequestNames table = [] {
        RequestNames made;
        const std::pair<RequestType, std::string> rows[] = {{Get, QRN8::http::HTTP_METHOD_GET},
                                                            {Post, QRN8::http::HTTP_METHOD_POST},
                                                            {Put, QRN8::http::HTTP_METHOD_PUT},
                                                            {Delete, QRN8::http::HTTP_METHOD_DELETE}};
        for (const auto& row : rows) {
            made.names.insert(row);
            made.types.emplace(row.second, row.first);
        }
        return made;
    }();
    return table;
}

} // namespace

std::string GetRequestName(RequestType type) {
    const auto& names = requestNames().names;
    const auto found = names.find(type);
    return found == names.end() ? std::string() : found->second;
}

RequestType GetRequestType(const std::string& name) {
    const auto& types = requestNames().types;
    const auto found = types.find(name);
    return found == types.end() ? RequestType(0) : found->second;
}

ICloudProtocol::~ICloudProtocol() = default;

DefaultProtocol::DefaultProtocol() : logger_(nullptr) {}

DefaultProtocol::~DefaultProtocol() = default;

void DefaultProtocol::Initialize(QRN8::ILogger* logger, const char*) {
    logger_ = logger;
}

void DefaultProtocol::Finalize() {}

std::string DefaultProtocol::GetName() {
    return BASIC_PROTOCOL;
}

boost::shared_ptr<ISession> DefaultProtocol::GetSessionInfo(const char* sessionInfo) {
    const std::string key = sessionInfo ? sessionInfo : "";
    boost::mutex::scoped_lock guard(lock_);
    auto inserted = sessions_.emplace(key, boost::shared_ptr<ISession>());
    if (inserted.second)
        inserted.first->second = initSessionInfo(key.c_str());
    return inserted.first->second;
}

void DefaultProtocol::Destroy() {
    delete this;
}

boost::shared_ptr<ISession> DefaultProtocol::initSessionInfo(const char* sessionInfo) {
    return boost::make_shared<BaseSession>(sessionInfo, logger_);
}

} // namespace CloudServices

namespace KLD {

// KLD.dll: "initialize", "finalize" (present, never called) and "getProtocol".
class KLD_DLL : public QRN8::DllInitializerBase<KLD_DLL> {
public:
    KLD_DLL(const std::string& path, QRN8::ILogger* logger)
        : DllInitializerBase(path, logger), initialize(*this, "initialize"), finalize(*this, "finalize"),
          getProtocol(*this, "getProtocol") {}

    DllProcInitialize<void(QRN8::ILogger*, const char*)> initialize;
    DllProcInitialize<void()> finalize;
    DllProcInitialize<CloudServices::ICloudProtocol*()> getProtocol;
};

} // namespace KLD

namespace EZVIZ {

// EZVIZ.dll: "initialize" and "getProtocol".
class EZVIZ_DLL : public QRN8::DllInitializerBase<EZVIZ_DLL> {
public:
    EZVIZ_DLL(const std::string& path, QRN8::ILogger* logger)
        : DllInitializerBase(path, logger), initialize(*this, "initialize"), getProtocol(*this, "getProtocol") {}

    DllProcInitialize<void(QRN8::ILogger*, const char*)> initialize;
    DllProcInitialize<CloudServices::ICloudProtocol*()> getProtocol;
};

} // namespace EZVIZ

namespace CloudServices {

namespace {

// One library's entry: loaded by the first successful call and kept until the
// process ends. Called only under the holder's lock.
template <class Dll>
ICloudProtocol* createProtocol(std::unique_ptr<Dll>& owner, const char* file, QRN8::ILogger* logger,
                               const char* folder) {
    const std::string folderText = folder ? folder : "";
    if (!owner) {
        try {
            std::string path = folderText;
            if (path.empty() || path.back() != '/')
                path += '/';
            path += file;
            std::unique_ptr<Dll> loaded(new Dll(path, logger));
            loaded->initialize(logger, folderText.c_str());
            // A protocol released during static destruction still finds its code.
            loaded->keepLoaded();
            owner = std::move(loaded);
        } catch (const std::exception& failure) {
            QRN8_LOG_AS(logger, QRN8::LOG_LEVEL_ERROR, "CreateProtocol")
                << "Failed to load potocol: " << failure.what();
            return nullptr;
        }
    }
    ICloudProtocol* protocol = owner->getProtocol();
    if (!protocol) {
        owner->initialize(logger, folderText.c_str());
        protocol = owner->getProtocol();
    }
    return protocol;
}

} // namespace

} // namespace CloudServices

namespace KLD {

CloudServices::ICloudProtocol* CreateProtocol(QRN8::ILogger* logger, const char* folder) {
    static std::unique_ptr<KLD_DLL> owner;
    return CloudServices::createProtocol(owner, "KLD.dll", logger, folder);
}

} // namespace KLD

namespace EZVIZ {

CloudServices::ICloudProtocol* CreateProtocol(QRN8::ILogger* logger, const char* folder) {
    static std::unique_ptr<EZVIZ_DLL> owner;
    return CloudServices::createProtocol(owner, "EZVIZ.dll", logger, folder);
}

} // namespace EZVIZ

namespace CloudServices {

namespace {

typedef std::map<std::string, boost::weak_ptr<ICloudProtocol>> Registry;

Registry& registry() {
    static Registry table;
    return table;
}

const std::map<std::string, ProtocolHolder::Factory>& factories() {
    static const std::map<std::string, ProtocolHolder::Factory> table = {{KLD_PROTOCOL, &KLD::CreateProtocol},
                                                                         {EZVIZ_PROTOCOL, &EZVIZ::CreateProtocol}};
    return table;
}

bool sameWord(const std::string& key, const std::string& word) {
    if (key.size() != word.size())
        return false;
    const std::locale locale;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (std::toupper(key[i], locale) != std::toupper(word[i], locale))
            return false;
    return true;
}

boost::shared_ptr<ICloudProtocol> share(ICloudProtocol* protocol) {
    return boost::shared_ptr<ICloudProtocol>(protocol, QRN8::CheckedDestroy<ICloudProtocol>());
}

} // namespace

ProtocolHolder& ProtocolHolder::GetProtocolHolder(QRN8::ILogger* logger, const char* folder) {
    static ProtocolHolder holder(logger, folder);
    return holder;
}

ProtocolHolder::ProtocolHolder(QRN8::ILogger* logger, const char* folder)
    : logger_(logger), folder_(folder ? folder : "") {}

ProtocolHolder::~ProtocolHolder() = default;

boost::shared_ptr<ICloudProtocol> ProtocolHolder::AcquireProtocol(const char* word) {
    return doAcquire(word, [](QRN8::ILogger* logger, const char* folder) -> ICloudProtocol* {
        std::unique_ptr<DefaultProtocol> protocol(new DefaultProtocol());
        protocol->Initialize(logger, folder);
        return protocol.release();
    });
}

boost::shared_ptr<ICloudProtocol> ProtocolHolder::doAcquire(const char* word, Factory defaultFactory) {
    const std::string wanted = word ? word : "";
    boost::recursive_mutex::scoped_lock guard(lock_);
    Registry& known = registry();
    for (auto entry = known.begin(); entry != known.end(); ++entry) {
        if (!sameWord(entry->first, wanted))
            continue;
        if (boost::shared_ptr<ICloudProtocol> alive = entry->second.lock())
            return alive;
        known.erase(entry);
        break;
    }
    for (const auto& row : factories()) {
        if (!sameWord(row.first, wanted))
            continue;
        if (ICloudProtocol* made = row.second(logger_, folder_.c_str())) {
            // A library may hand out one object on every call: a second owner
            // would destroy it twice.
            for (const auto& entry : known)
                if (boost::shared_ptr<ICloudProtocol> alive = entry.second.lock())
                    if (alive.get() == made)
                        return alive;
            boost::shared_ptr<ICloudProtocol> protocol = share(made);
            known.emplace(protocol->GetName(), protocol);
            return protocol;
        }
        break;
    }
    boost::shared_ptr<ICloudProtocol> protocol = share(defaultFactory(logger_, folder_.c_str()));
    known.emplace(BASIC_PROTOCOL, protocol);
    return protocol;
}

} // namespace CloudServices
