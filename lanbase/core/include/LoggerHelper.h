// Logger owners, their decorating loggers and the logging convention every
// framework class follows: test the level first, then compose, then log with
// file, line and qualified function name.
#pragma once

#include <mutex>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <string>

#include <boost/shared_ptr.hpp>

#include "ILogger.h"

namespace QRN8 {
namespace LoggerDetail {

// Marks loggers that only decorate another one, so owners never stack them.
class LANBASE_API LoggerDecoratorMarker {
public:
    virtual ILogger* logger() = 0;
    virtual std::string prefix() = 0;

protected:
    ~LoggerDecoratorMarker() = default;
};

class LANBASE_API TraitsConnectionInfo : public LoggerDecoratorMarker {
public:
    std::string prefix() override;
    void setConnectionText(const std::string& text);
    std::string connectionText() const;

protected:
    explicit TraitsConnectionInfo(void* owner) : owner_(owner) {}
    // Copies carry the owner and the connection text; the SOAP layer keeps a
    // copy per context with the device address of its own.
    TraitsConnectionInfo(const TraitsConnectionInfo& other);
    TraitsConnectionInfo& operator=(const TraitsConnectionInfo&) = delete;
    ~TraitsConnectionInfo() = default;

private:
    // Read by logging threads while the owner may rename itself.
    mutable std::mutex textLock_;
    std::string connectionText_;
    void* owner_;
};

// The innermost logger behind a chain of decorators; prefix receives the
// outermost decorator's prefix when it is still empty.
LANBASE_API ILogger* unwrapDecoratedLogger(ILogger* logger, std::string& prefix);

// The level test of every call site: the logger exists and admits the level.
inline ILogger* admit(ILogger* logger, int level) {
    if (logger == nullptr)
        return nullptr;
    unsigned int own = static_cast<unsigned int>(logger->GetLogLevel());
    return (own == 0 || own <= static_cast<unsigned int>(level)) ? logger : nullptr;
}

// "QRN8::LoggerOwner::~LoggerOwner" out of the compiler's pretty function text.
LANBASE_API std::string qualifiedFunctionName(const char* prettyFunction);

// One line under composition; it is logged when the object goes.
class LANBASE_API LogLine {
public:
    LogLine(ILogger* logger, int level, const char* file, unsigned int line, const char* function, bool pretty)
        : logger_(logger), level_(level), file_(file), line_(line), function_(function), pretty_(pretty) {}
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;
    ~LogLine();
    std::ostream& stream() { return text_; }

private:
    ILogger* logger_;
    int level_;
    const char* file_;
    unsigned int line_;
    const char* function_;
    bool pretty_;
    std::ostringstream text_;
};

} // namespace LoggerDetail

template <class Traits> class LoggerDecorator;

template <> class LANBASE_API LoggerDecorator<LoggerDetail::TraitsConnectionInfo> final
    : public ILogger,
      public LoggerDetail::TraitsConnectionInfo {
public:
    // A detachable decorator may outlive what it wraps: detach cuts the link,
    // after the calls in progress, and later lines go nowhere.
    LoggerDecorator(void* owner, ILogger* wrapped, bool detachable = false);
    LoggerDecorator(const LoggerDecorator& other);
    ~LoggerDecorator() override = default;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    int GetLogLevel() override;
    void Log(int level, const char* text) override;
    void Log(int level, const char* file, unsigned int line, const char* function, const char* text) override;

    ILogger* logger() override;
    std::string decorate(const char* text);
    void detach();

private:
    // Held while the wrapped logger is used, by a detachable decorator only.
    std::shared_lock<std::shared_mutex> useLink();
    ILogger* copyLink() const;

    ILogger* wrapped_;
    bool prefixFlag_;
    const bool detachable_;
    mutable std::shared_mutex linkLock_;
};

class LANBASE_API LoggerOwner {
public:
    LoggerOwner(ILogger* logger, const std::string& name);
    LoggerOwner(LoggerOwner* parent, const std::string& name);
    LoggerOwner(const LoggerOwner&) = delete;
    LoggerOwner& operator=(const LoggerOwner&) = delete;
    virtual ~LoggerOwner();

    void setLogPrefix(const std::string& text);
    // The display form of a connection string: credentials never reach a line.
    void setConnectionPrefix(const std::string& connectionString);
    void updatePrefix();

    // The decorating logger every line of this owner goes through; never null.
    ILogger* logger() const { return logger_.get(); }

protected:
    // The part of the name chain this owner contributes; a derived class may
    // replace it and call updatePrefix to rename its lines.
    std::string ownPrefix_;

private:
    boost::shared_ptr<LoggerDecorator<LoggerDetail::TraitsConnectionInfo>> logger_;
    LoggerOwner* parent_;
    std::set<LoggerOwner*> children_;
    std::mutex childrenLock_;
};

namespace LoggerDetail {

// The process-wide file logger writing to the file named by ORLAN_LOG_PATH, or
// null when that variable is unset or empty. The variable is read on the first
// call only; the logger lives until the process ends and is never released.
LANBASE_API ILogger* initFileLogger();

// A tidy copy of a multi-line text for a log line: every line starts with
// indent, runs of blanks and blank lines collapse, tabs become blanks, and
// leading and trailing whitespace goes.
LANBASE_API std::string prepareBuffer(const char* begin, const char* end, const char* indent);
LANBASE_API std::string prepareBuffer(const std::string& text, const char* indent);

} // namespace LoggerDetail

} // namespace QRN8

// QRN8_LOG(logger, level) << " text " << value;
// Nothing right of the macro is evaluated when the level test fails. A loop
// that runs once, not an if with an else: under a caller's unbraced if, the
// line leaves no else to bind and draws no dangling-else warning.
#define QRN8_LOG(logger, level)                                                                                        \
    for (::QRN8::ILogger* qrn8LogTarget_ = ::QRN8::LoggerDetail::admit((logger), (level)); qrn8LogTarget_;             \
         qrn8LogTarget_ = nullptr)                                                                                     \
    ::QRN8::LoggerDetail::LogLine(qrn8LogTarget_, (level), __FILE__, __LINE__, __PRETTY_FUNCTION__, true).stream()

// The same with a function name that a message must carry verbatim.
#define QRN8_LOG_AS(logger, level, function)                                                                           \
    for (::QRN8::ILogger* qrn8LogTarget_ = ::QRN8::LoggerDetail::admit((logger), (level)); qrn8LogTarget_;             \
         qrn8LogTarget_ = nullptr)                                                                                     \
    ::QRN8::LoggerDetail::LogLine(qrn8LogTarget_, (level), __FILE__, __LINE__, (function), false).stream()

#define QRN8_LOG_DEBUG(logger) QRN8_LOG(logger, ::QRN8::LOG_LEVEL_DEBUG)
#define QRN8_LOG_INFO(logger) QRN8_LOG(logger, ::QRN8::LOG_LEVEL_INFO)
#define QRN8_LOG_WARNING(logger) QRN8_LOG(logger, ::QRN8::LOG_LEVEL_WARNING)
#define QRN8_LOG_ERROR(logger) QRN8_LOG(logger, ::QRN8::LOG_LEVEL_ERROR)
