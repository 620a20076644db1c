// The one entry point that reads a driver repository file into a DriverInfo.
#pragma once

#include <mutex>
#include <string>

#include <boost/noncopyable.hpp>
#include <xercesc/util/XercesDefs.hpp>

#include "DriverInfo.h"
#include "ILogger.h"
#include "LanbaseExport.h"

XERCES_CPP_NAMESPACE_BEGIN
class SAX2XMLReader;
XERCES_CPP_NAMESPACE_END

namespace QRN8 {
namespace GDRV {

// Joins the process-wide count of Xerces-C users: the first one initialises the
// platform, the last one terminates it.
class LANBASE_API XercesCUser {
public:
    XercesCUser();
    XercesCUser(const XercesCUser&);
    XercesCUser& operator=(const XercesCUser&) { return *this; }
    ~XercesCUser();

protected:
    // Guards the count, the platform's initialisation and termination, and
    // the creation of parsers, so no parser is made while the platform goes.
    static std::mutex& userLock();
};

class LANBASE_API RepoLoader : private boost::noncopyable, public XercesCUser {
public:
    explicit RepoLoader(ILogger* logger);
    ~RepoLoader();

    // 0 when the file was read and every reference resolves; 1 otherwise,
    // after one ERROR line "Failed to load repository '<path>': <reason>".
    // info is filled in place and not cleared first.
    int load(const char* path, DriverInfo& info);

    // A non-empty schema file validates every later load against it; an
    // empty one switches validation off again.
    void setValidateBySchema(const std::string& schemaNamespace, const std::string& schemaFile);

    // The post-load checks; errorText receives the first failure.
    static bool validateReferences(const DriverInfo& info, std::string& errorText);
    static bool checkDetectorsGroup(const DriverInfo& info, std::string& errorText);

protected:
    virtual void parse(xercesc::SAX2XMLReader* parser, const char* path);

private:
    static void configureValidation(xercesc::SAX2XMLReader* parser, const std::string& schemaNamespace,
                                    const std::string& schemaFile);

    ILogger* logger_;
    std::string schemaNamespace_;
    std::string schemaFile_;
};

} // namespace GDRV
} // namespace QRN8
