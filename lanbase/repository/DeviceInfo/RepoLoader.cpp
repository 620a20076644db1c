#include "RepoLoader.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>

#include <boost/format.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/sax2/DeclHandler.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "DataReader.h"
#include "DriverReader.h"

namespace QRN8 {
namespace GDRV {

using namespace xercesc;

namespace {

int userCount = 0;

// A path as UTF-16 for the parser's texts (system ids, messages).
std::u16string toUtf16(const std::string& text) {
    if (text.empty())
        return std::u16string();
    TranscodeFromStr utf16(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "UTF-8");
    return std::u16string(utf16.str(), utf16.length());
}

// Reads a file through the C library with the caller's bytes as the path, so
// a path outside ASCII opens whatever the process's locale is.
class FileStream : public BinInputStream {
public:
    explicit FileStream(std::FILE* file) : file_(file) {}
    ~FileStream() override { std::fclose(file_); }
    XMLFilePos curPos() const override { return position_; }
    XMLSize_t readBytes(XMLByte* const buffer, const XMLSize_t size) override {
        XMLSize_t count = std::fread(buffer, 1, size, file_);
        position_ += count;
        return count;
    }
    const XMLCh* getContentType() const override { return nullptr; }

private:
    std::FILE* file_;
    XMLFilePos position_ = 0;
};

class FileInputSource : public InputSource {
public:
    explicit FileInputSource(const std::string& path) : path_(path) { setSystemId(toUtf16(path).c_str()); }
    BinInputStream* makeStream() const override {
        std::FILE* file = std::fopen(path_.c_str(), "rb");
        return file != nullptr ? new FileStream(file) : nullptr;
    }

private:
    std::string path_;
};

// Schema locations are a list separated by blanks; a blank inside the path
// is escaped so the location stays one token. The resolver maps the token
// back to the file itself.
std::string schemaLocationToken(const std::string& schemaFile) {
    std::string token;
    for (char c : schemaFile) {
        if (c == ' ')
            token += "%20";
        else if (c == '%')
            token += "%25";
        else if (c == '\t' || c == '\n' || c == '\r')
            token += (boost::format("%%%02X") % static_cast<int>(c)).str();
        else
            token += c;
    }
    return token;
}

[[noreturn]] void refuseResource(const XMLCh* systemId, const Locator* locator) {
    std::u16string message = u"External resource '";
    if (systemId != nullptr)
        message += systemId;
    message += u"' is not allowed";
    throwSchemaError(message.c_str(), locator);
}

// A repository file comes from a folder a user setting may point at: nothing
// it names is fetched. The configured schema is the only resource that
// resolves; any other entity, DTD or schema request fails the load.
class ConfiguredSchemaResolver : public EntityResolver {
public:
    ConfiguredSchemaResolver(const std::string& schemaFile, const DriverReader& reader)
        : schemaFile_(schemaFile), location_(toUtf16(schemaLocationToken(schemaFile))), reader_(reader) {}

    InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override {
        if (!schemaFile_.empty() && XMLString::equals(systemId, location_.c_str()))
            return new FileInputSource(schemaFile_);
        refuseResource(systemId, reader_.documentLocator());
    }

private:
    std::string schemaFile_;
    std::u16string location_;
    const DriverReader& reader_;
};

// The well-formedness scanner skips a DOCTYPE unread, so the prolog is read
// once more by the full scanner, which names an external subset and every
// external entity declaration: each of them fails the load, whether it is
// referenced or not. Internal declarations stay allowed. Other faults of the
// document are left to the parse that follows, which reports them as ever.
class PrologGuard : public DefaultHandler {
public:
    void setDocumentLocator(const Locator* const locator) override { locator_ = locator; }
    void startDTD(const XMLCh* const, const XMLCh* const, const XMLCh* const systemId) override {
        if (systemId != nullptr && *systemId != 0)
            refuse(systemId);
    }
    void externalEntityDecl(const XMLCh* const, const XMLCh* const, const XMLCh* const systemId) override {
        refuse(systemId);
    }
    InputSource* resolveEntity(const XMLCh* const, const XMLCh* const systemId) override { refuse(systemId); }
    void warning(const SAXParseException&) override {}
    void error(const SAXParseException& e) override { throw e; }
    void fatalError(const SAXParseException& e) override { throw e; }
    bool refused() const { return refused_; }

private:
    [[noreturn]] void refuse(const XMLCh* systemId) {
        refused_ = true;
        refuseResource(systemId, locator_);
    }

    const Locator* locator_ = nullptr;
    bool refused_ = false;
};

// Internal entities may expand this often in one document.
const XMLSize_t MAX_ENTITY_EXPANSIONS = 10000;

// Reads the prolog of the document at path, up to its root element; the lock
// is the one parsers are created under.
void checkProlog(const char* path, std::mutex& userLock) {
    SecurityManager limits;
    limits.setEntityExpansionLimit(MAX_ENTITY_EXPANSIONS);
    PrologGuard guard;
    std::unique_ptr<SAX2XMLReader> parser;
    {
        std::lock_guard<std::mutex> lock(userLock);
        parser.reset(XMLReaderFactory::createXMLReader());
    }
    parser->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
    parser->setFeature(XMLUni::fgSAX2CoreValidation, false);
    parser->setProperty(XMLUni::fgXercesScannerName, const_cast<XMLCh*>(XMLUni::fgIGXMLScanner));
    parser->setFeature(XMLUni::fgXercesSchema, false);
    parser->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    parser->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    parser->setProperty(XMLUni::fgXercesSecurityManager, &limits);
    parser->setContentHandler(&guard);
    parser->setErrorHandler(&guard);
    parser->setLexicalHandler(&guard);
    parser->setDeclarationHandler(&guard);
    parser->setEntityResolver(&guard);
    FileInputSource source(path);
    XMLPScanToken token;
    try {
        parser->parseFirst(source, token);
        parser->parseReset(token);
    } catch (const SAXParseException&) {
        if (guard.refused())
            throw;
    } catch (const XMLException&) {
    } catch (const SAXException&) {
    }
}

template <class Map> bool checkReferences(const std::vector<std::string>& ids, const Map& map, std::string& errorText) {
    for (const std::string& id : ids) {
        if (map.find(id) == map.end()) {
            errorText = (boost::format("Referenced element with id '%1%' is not defined.") % id).str();
            return false;
        }
    }
    return true;
}

template <class Map> bool checkReferences(const std::string& id, const Map& map, std::string& errorText) {
    if (id.empty())
        return true;
    return checkReferences(std::vector<std::string>{id}, map, errorText);
}

const char* const DETECTORS_GROUP = "detectorsGroup";

const std::vector<std::string> DETECTOR_GROUPS = {
    "MotionDetector",
    "Tracker",
    "FaceDetector",
    "SituationDetector",
    "LprDetector",
    "VehicleDetector",
    "AudioDetector",
    "FireDetector",
    "VideoQualityDetector",
    "Counter",
    "SceneChangeDetector",
    "TemperatureDetector",
    "GeoPosition",
    "Mask",
    "AIDetector",
    "Segmentation",
    "FeatureExtractor",
    "PoseEstimation",
    "System",
    "FaceEvasionDetector",
    "NoDetector",
    "PrivacyDetector",
};

} // namespace

std::mutex& XercesCUser::userLock() {
    static std::mutex lock;
    return lock;
}

XercesCUser::XercesCUser() {
    std::lock_guard<std::mutex> guard(userLock());
    if (userCount == 0)
        XMLPlatformUtils::Initialize("en_US");
    ++userCount;
}

XercesCUser::XercesCUser(const XercesCUser&) : XercesCUser() {}

XercesCUser::~XercesCUser() {
    std::lock_guard<std::mutex> guard(userLock());
    if (--userCount == 0) {
        try {
            XMLPlatformUtils::Terminate();
        } catch (...) {
        }
    }
}

RepoLoader::RepoLoader(ILogger* logger) : logger_(logger) {}

RepoLoader::~RepoLoader() = default;

void RepoLoader::setValidateBySchema(const std::string& schemaNamespace, const std::string& schemaFile) {
    schemaNamespace_ = schemaNamespace;
    schemaFile_ = schemaFile;
}

void RepoLoader::parse(SAX2XMLReader* parser, const char* path) {
    FileInputSource source(path);
    parser->parse(source);
}

void RepoLoader::configureValidation(SAX2XMLReader* parser, const std::string& schemaNamespace,
                                     const std::string& schemaFile) {
    const bool validate = !schemaFile.empty();
    parser->setFeature(XMLUni::fgSAX2CoreValidation, validate);
    parser->setProperty(XMLUni::fgXercesScannerName,
                        const_cast<XMLCh*>(validate ? XMLUni::fgIGXMLScanner : XMLUni::fgWFXMLScanner));
    parser->setFeature(XMLUni::fgXercesSchema, validate);
    parser->setFeature(XMLUni::fgXercesSchemaFullChecking, validate);
    parser->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    parser->setFeature(XMLUni::fgXercesIdentityConstraintChecking, validate);
    if (!validate)
        return;
    std::string location = schemaLocationToken(schemaFile);
    if (!schemaNamespace.empty()) {
        std::u16string text = toUtf16(schemaNamespace + " " + location);
        parser->setProperty(XMLUni::fgXercesSchemaExternalSchemaLocation, const_cast<XMLCh*>(text.c_str()));
    } else {
        std::u16string text = toUtf16(location);
        parser->setProperty(XMLUni::fgXercesSchemaExternalNoNameSpaceSchemaLocation, const_cast<XMLCh*>(text.c_str()));
    }
}

int RepoLoader::load(const char* path, DriverInfo& info) {
    std::ostringstream message;
    message << "Failed to load repository '" << (path != nullptr ? path : "") << "': ";
    try {
        if (path == nullptr)
            throw std::invalid_argument("no repository path given");
        std::unique_ptr<SAX2XMLReader> parser;
        {
            std::lock_guard<std::mutex> guard(userLock());
            parser.reset(XMLReaderFactory::createXMLReader());
        }
        parser->setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
        configureValidation(parser.get(), schemaNamespace_, schemaFile_);
        parser->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
        // The full scanner expands internal entities, so their expansions are
        // capped. The well-formedness scanner declares no entity (it skips the
        // DOCTYPE) and would count each "&amp;" against the cap.
        SecurityManager limits;
        limits.setEntityExpansionLimit(MAX_ENTITY_EXPANSIONS);
        if (!schemaFile_.empty())
            parser->setProperty(XMLUni::fgXercesSecurityManager, &limits);

        LoadScope scope;
        DriverReader reader(parser.get(), &info);
        ConfiguredSchemaResolver resolver(schemaFile_, reader);
        parser->setContentHandler(&reader);
        parser->setErrorHandler(&reader);
        parser->setEntityResolver(&resolver);

        checkProlog(path, userLock());

        parse(parser.get(), path);

        std::string errorText;
        bool valid = validateReferences(info, errorText);
        // The parser keeps pointers to the reader and the resolver: it goes first.
        parser.reset();
        if (valid)
            return 0;
        message << errorText;
    } catch (const XMLException& e) {
        message << "XMLException: " << transcodeToString(e.getMessage());
    } catch (const SAXParseException& e) {
        message << "SAXParseException: " << transcodeToString(e.getMessage()) << ";";
        if (e.getSystemId() != nullptr && *e.getSystemId() != 0)
            message << " At file: " << transcodeToString(e.getSystemId()) << ";";
        message << " Line number: " << static_cast<unsigned long long>(e.getLineNumber()) << ";"
                << " Column number: " << static_cast<unsigned long long>(e.getColumnNumber());
    } catch (const SAXException& e) {
        message << "SAXException: " << transcodeToString(e.getMessage());
    } catch (const std::exception& e) {
        message << "std::exception: " << e.what();
    }
    if (logger_ != nullptr)
        logger_->Log(LOG_LEVEL_ERROR, __FILE__, __LINE__, "QRN8::GDRV::RepoLoader::load", message.str().c_str());
    return 1;
}

bool RepoLoader::validateReferences(const DriverInfo& info, std::string& errorText) {
    // Each kind of reference against the definitions of its kind, in a fixed
    // order, so that a file with several faults always reports the same one.
    auto codecsOf = [&](const auto& streams, const auto& codecs) {
        for (const auto& stream : streams)
            if (!checkReferences(stream.second.codecs, codecs, errorText))
                return false;
        return true;
    };
    auto ofDevices = [&](auto list, const auto& definitions) {
        for (const DeviceInfo& device : info.devices)
            if (!checkReferences(device.*list, definitions, errorText))
                return false;
        return true;
    };
    auto ofVideoSources = [&](auto list, const auto& definitions) {
        for (const DeviceInfo& device : info.devices)
            for (const VideoSourceRef& source : device.videoSources)
                if (!checkReferences(source.*list, definitions, errorText))
                    return false;
        return true;
    };
    if (!codecsOf(info.videoStreamings, info.videoCodecs) || !codecsOf(info.audioSources, info.audioCodecs) ||
        !codecsOf(info.audioDestinations, info.audioCodecs) ||
        !ofDevices(&DeviceInfo::audioDestinations, info.audioDestinations))
        return false;
    for (const DeviceInfo& device : info.devices) {
        std::vector<std::string> ids;
        for (const VideoSourceRef& source : device.videoSources)
            ids.push_back(source.id);
        if (!checkReferences(ids, info.videoSources, errorText))
            return false;
    }
    return ofVideoSources(&VideoSourceRef::streamings, info.videoStreamings) &&
           ofVideoSources(&VideoSourceRef::detectors, info.detectors) &&
           ofDevices(&DeviceInfo::audioSources, info.audioSources) &&
           ofDevices(&DeviceInfo::ioDevices, info.ioDevices) && ofDevices(&DeviceInfo::serialPorts, info.serialPorts) &&
           ofDevices(&DeviceInfo::telemetries, info.telemetries) &&
           ofDevices(&DeviceInfo::credentials, info.credentials) &&
           ofDevices(&DeviceInfo::embeddedStorage, info.embeddedStorages) &&
           ofDevices(&DeviceInfo::textEventSources, info.textEventSources) && checkDetectorsGroup(info, errorText);
}

bool RepoLoader::checkDetectorsGroup(const DriverInfo& info, std::string& errorText) {
    for (const auto& entry : info.detectors) {
        const std::string& id = entry.first;
        const PropertyMap& properties = entry.second.properties;
        auto group = properties.find(DETECTORS_GROUP);
        if (group == properties.end()) {
            errorText = (boost::format("Detector with id '%1%' has no '%2%' property") % id % DETECTORS_GROUP).str();
            return false;
        }
        const PropertyString* text = boost::any_cast<PropertyString>(&group->second);
        if (text == nullptr) {
            errorText = (boost::format("Detector with id '%1%' has '%2%' property with wrong type, "
                                       "PropertyStringType expected") %
                         id % DETECTORS_GROUP)
                            .str();
            return false;
        }
        std::string::size_type start = 0;
        while (true) {
            std::string::size_type comma = text->value.find(',', start);
            std::string token =
                text->value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            bool known = false;
            for (const std::string& word : DETECTOR_GROUPS)
                known = known || word == token;
            if (!known) {
                errorText = (boost::format("Detector with id '%1%' has '%2%' property with unknown value '%3%'") % id %
                             DETECTORS_GROUP % token)
                                .str();
                return false;
            }
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    return true;
}

} // namespace GDRV
} // namespace QRN8
