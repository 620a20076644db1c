// The cloud layer: protocols that hand out sessions to devices, the built-in
// protocol for devices reached directly ("base"), and the process-wide holder
// that shares protocols by word and loads protocol libraries by name.
#pragma once

#include <map>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "CloudSession.h"
#include "ILogger.h"
#include "LanbaseExport.h"

namespace CloudServices {

LANBASE_API extern char const* const BASIC_PROTOCOL;
LANBASE_API extern char const* const KLD_PROTOCOL;
LANBASE_API extern char const* const EZVIZ_PROTOCOL;

// "GET", "POST", "PUT", "DELETE" for 1 to 4; empty for any other value.
LANBASE_API std::string GetRequestName(RequestType type);
// The value whose name equals the text exactly; 0 when none does.
LANBASE_API RequestType GetRequestType(const std::string& name);

// One way of reaching devices. Released through Destroy, never deleted by
// another module.
class LANBASE_API ICloudProtocol {
public:
    virtual void Initialize(QRN8::ILogger* logger, const char* parameter) = 0;
    virtual void Finalize() = 0;
    virtual std::string GetName() = 0;
    virtual boost::shared_ptr<ISession> GetSessionInfo(const char* sessionInfo) = 0;
    virtual void Destroy() = 0;
    virtual ~ICloudProtocol();
};

// Devices reached directly: the session information is a connection string.
class LANBASE_API DefaultProtocol : public ICloudProtocol {
public:
    DefaultProtocol();
    ~DefaultProtocol() override;

    void Initialize(QRN8::ILogger* logger, const char* parameter) override;
    void Finalize() override;
    std::string GetName() override;
    // One session per text while the protocol lives; any thread.
    boost::shared_ptr<ISession> GetSessionInfo(const char* sessionInfo) override;
    void Destroy() override;

protected:
    virtual boost::shared_ptr<ISession> initSessionInfo(const char* sessionInfo);

private:
    QRN8::ILogger* logger_;
    boost::mutex lock_;
    std::map<std::string, boost::shared_ptr<ISession>> sessions_;
};

// The process-wide keeper of the protocols in use: every caller of one word
// shares one protocol while any of them holds it. "kld" and "ezviz" come from
// KLD.dll and EZVIZ.dll in the holder's folder, loaded on first use and kept
// until the process ends; any other word, and a library that fails, gives the
// built-in protocol, registered as "base".
class LANBASE_API ProtocolHolder {
public:
    typedef boost::function<ICloudProtocol*(QRN8::ILogger*, const char*)> Factory;

    // Built by the first call; later calls ignore their arguments.
    static ProtocolHolder& GetProtocolHolder(QRN8::ILogger* logger, const char* folder);
    ~ProtocolHolder();
    ProtocolHolder(const ProtocolHolder&) = delete;
    ProtocolHolder& operator=(const ProtocolHolder&) = delete;

    // The word compares without regard to case. The default factory makes a
    // DefaultProtocol initialised with the holder's logger and folder.
    boost::shared_ptr<ICloudProtocol> AcquireProtocol(const char* word);

private:
    ProtocolHolder(QRN8::ILogger* logger, const char* folder);
    boost::shared_ptr<ICloudProtocol> doAcquire(const char* word, Factory defaultFactory);

    QRN8::ILogger* logger_;
    std::string folder_;
    boost::recursive_mutex lock_;
};

} // namespace CloudServices
