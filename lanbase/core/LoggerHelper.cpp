#include "LoggerHelper.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace QRN8 {
namespace LoggerDetail {

namespace {
const char* const HEADER_FILE = "lanbase/core/include/LoggerHelper.h";
const char* const DESTRUCTOR_NAME = "QRN8::LoggerOwner::~LoggerOwner";

LoggerDecoratorMarker* asDecorator(ILogger* logger) { return dynamic_cast<LoggerDecoratorMarker*>(logger); }
} // namespace

std::string TraitsConnectionInfo::prefix() {
    std::ostringstream out;
    out << "[" << owner_ << "]";
    std::lock_guard<std::mutex> lock(textLock_);
    if (!connectionText_.empty())
        out << "[addr " << connectionText_ << "]";
    return out.str();
}

TraitsConnectionInfo::TraitsConnectionInfo(const TraitsConnectionInfo& other) : owner_(other.owner_) {
    std::lock_guard<std::mutex> lock(other.textLock_);
    connectionText_ = other.connectionText_;
}

void TraitsConnectionInfo::setConnectionText(const std::string& text) {
    std::lock_guard<std::mutex> lock(textLock_);
    connectionText_ = text;
}

std::string TraitsConnectionInfo::connectionText() const {
    std::lock_guard<std::mutex> lock(textLock_);
    return connectionText_;
}

ILogger* unwrapDecoratedLogger(ILogger* logger, std::string& prefix) {
    while (LoggerDecoratorMarker* decorator = asDecorator(logger)) {
        if (prefix.empty())
            prefix = decorator->prefix();
        logger = decorator->logger();
    }
    return logger;
}

std::string qualifiedFunctionName(const char* prettyFunction) {
    std::string text(prettyFunction ? prettyFunction : "");
    std::string::size_type with = text.find(" [with ");
    if (with != std::string::npos)
        text.erase(with);
    // Drop the trailing qualifiers and the parameter list: the last ')' and its '('.
    std::string::size_type close = text.rfind(')');
    if (close != std::string::npos) {
        int depth = 0;
        for (std::string::size_type i = close + 1; i-- > 0;) {
            if (text[i] == ')')
                ++depth;
            else if (text[i] == '(' && --depth == 0) {
                text.erase(i);
                break;
            }
        }
    }
    // The return type ends at the last blank outside template brackets.
    int angle = 0;
    for (std::string::size_type i = text.size(); i-- > 0;) {
        char c = text[i];
        if (c == '>')
            ++angle;
        else if (c == '<')
            --angle;
        else if (c == ' ' && angle == 0 && text.compare(i + 1, 8, "operator") != 0 &&
                 (i < 8 || text.compare(i - 8, 8, "operator") != 0))
            return text.substr(i + 1);
    }
    return text;
}

// Sources reach the compiler by their path from the build folder when the
// compiler cache is in use; a cached object may predate the prefix map that
// shortens it, so the leading "./" and "../" steps are dropped here as well.
static const char* checkoutRelative(const char* file) {
    for (;;) {
        if (std::strncmp(file, "../", 3) == 0)
            file += 3;
        else if (std::strncmp(file, "./", 2) == 0)
            file += 2;
        else
            return file;
    }
}

LogLine::~LogLine() {
    std::string text = text_.str();
    const char* file = checkoutRelative(file_);
    if (pretty_) {
        std::string function = qualifiedFunctionName(function_);
        logger_->Log(level_, file, line_, function.c_str(), text.c_str());
    } else {
        logger_->Log(level_, file, line_, function_, text.c_str());
    }
}

} // namespace LoggerDetail

using Decorator = LoggerDecorator<LoggerDetail::TraitsConnectionInfo>;

Decorator::LoggerDecorator(void* owner, ILogger* wrapped, bool detachable)
    : LoggerDetail::TraitsConnectionInfo(owner), wrapped_(wrapped),
      prefixFlag_(wrapped == nullptr || dynamic_cast<LoggerDetail::LoggerDecoratorMarker*>(wrapped) == nullptr),
      detachable_(detachable) {}

Decorator::LoggerDecorator(const LoggerDecorator& other)
    : ILogger(other), LoggerDetail::TraitsConnectionInfo(other), wrapped_(other.copyLink()),
      prefixFlag_(other.prefixFlag_), detachable_(other.detachable_) {}

ILogger* Decorator::copyLink() const {
    std::shared_lock<std::shared_mutex> lock(linkLock_);
    return wrapped_;
}

std::shared_lock<std::shared_mutex> Decorator::useLink() {
    return detachable_ ? std::shared_lock<std::shared_mutex>(linkLock_) : std::shared_lock<std::shared_mutex>();
}

void Decorator::detach() {
    std::unique_lock<std::shared_mutex> lock(linkLock_);
    wrapped_ = nullptr;
}

ILogger* Decorator::logger() {
    const auto link = useLink();
    return wrapped_;
}

const void* Decorator::QueryConstContract(const char* typeName) const {
    return answerContracts<IContract>(this, typeName);
}

int Decorator::GetLogLevel() {
    const auto link = useLink();
    return wrapped_ ? wrapped_->GetLogLevel() : 0;
}

std::string Decorator::decorate(const char* text) {
    if (!prefixFlag_)
        return text ? text : "";
    return prefix() + (text ? text : "");
}

void Decorator::Log(int level, const char* text) {
    const auto link = useLink();
    if (wrapped_)
        wrapped_->Log(level, decorate(text).c_str());
}

void Decorator::Log(int level, const char* file, unsigned int line, const char* function, const char* text) {
    const auto link = useLink();
    if (wrapped_)
        wrapped_->Log(level, file, line, function, decorate(text).c_str());
}

LoggerOwner::LoggerOwner(ILogger* logger, const std::string& name) : parent_(nullptr) {
    ILogger* inner = LoggerDetail::unwrapDecoratedLogger(logger, ownPrefix_);
    if (!name.empty())
        ownPrefix_ += "[" + name + "]";
    logger_.reset(new Decorator(this, inner));
    updatePrefix();
}

LoggerOwner::LoggerOwner(LoggerOwner* parent, const std::string& name) : ownPrefix_(name), parent_(parent) {
    if (parent == this)
        throw std::runtime_error("To LoggerOwner as parameter parent provided the same object");
    if (parent == nullptr)
        throw std::invalid_argument("LoggerOwner: a child owner needs a parent");
    logger_.reset(new Decorator(this, parent->logger_->logger()));
    updatePrefix();
    std::lock_guard<std::mutex> lock(parent->childrenLock_);
    parent->children_.insert(this);
}

LoggerOwner::~LoggerOwner() {
    if (parent_) {
        std::lock_guard<std::mutex> lock(parent_->childrenLock_);
        parent_->children_.erase(this);
    }
    std::vector<LoggerOwner*> orphans;
    {
        std::lock_guard<std::mutex> lock(childrenLock_);
        orphans.assign(children_.begin(), children_.end());
        // Detach them so no child reaches this object after it is gone.
        for (LoggerOwner* child : orphans)
            child->parent_ = nullptr;
        children_.clear();
    }
    if (!orphans.empty()) {
        if (ILogger* log = LoggerDetail::admit(logger(), LOG_LEVEL_ERROR))
            LoggerDetail::LogLine(log, LOG_LEVEL_ERROR, LoggerDetail::HEADER_FILE, __LINE__,
                                  LoggerDetail::DESTRUCTOR_NAME, false)
                    .stream()
                << " Destroying parent before children:";
        for (LoggerOwner* child : orphans)
            if (ILogger* log = LoggerDetail::admit(child->logger(), LOG_LEVEL_ERROR))
                LoggerDetail::LogLine(log, LOG_LEVEL_ERROR, LoggerDetail::HEADER_FILE, __LINE__,
                                      LoggerDetail::DESTRUCTOR_NAME, false)
                        .stream()
                    << " Child of detroying parent";
    }
}

void LoggerOwner::updatePrefix() {
    if (parent_)
        setLogPrefix(parent_->logger_->connectionText() + "][" + ownPrefix_);
    else if (!ownPrefix_.empty())
        setLogPrefix(ownPrefix_);
}

void LoggerOwner::setLogPrefix(const std::string& text) {
    logger_->setConnectionText(text);
    std::lock_guard<std::mutex> lock(childrenLock_);
    for (LoggerOwner* child : children_)
        child->updatePrefix();
}

} // namespace QRN8
