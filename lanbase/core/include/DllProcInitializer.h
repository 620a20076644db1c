// A library loaded at run time and the functions resolved from it by name:
// DllInitializerBase<Derived> loads the library (its own dependencies looked
// up in its folder), and each DllProcInitialize member of the derived class
// resolves one function as it is constructed, in declaration order. A failed
// step throws std::runtime_error; the library is unloaded again as the half-made
// object goes. Every call of a resolved function is logged at DEBUG first.
#pragma once

#include <sstream>
#include <stdexcept>
#include <string>

#include "ILogger.h"
#include "Library.h"
#include "LoggerHelper.h"

namespace QRN8 {

template <class Derived> class DllInitializerBase {
public:
    DllInitializerBase(const DllInitializerBase&) = delete;
    DllInitializerBase& operator=(const DllInitializerBase&) = delete;

    template <class Signature> class DllProcInitialize;

    template <class Result, class... Args> class DllProcInitialize<Result(Args...)> {
    public:
        // Throws "Cannot get dll procedure <name>" when the library lacks it.
        DllProcInitialize(DllInitializerBase& owner, const std::string& name)
            : owner_(owner), address_(reinterpret_cast<Result (*)(Args...)>(owner.resolve(name))), name_(name) {}

        Result operator()(Args... args) const {
            if (LoggerDetail::admit(owner_.logger_, LOG_LEVEL_DEBUG)) {
                std::ostringstream text;
                const char* separator = "";
                ((text << separator << args, separator = ","), ...);
                (void)separator; // unused for functions without arguments
                QRN8_LOG_DEBUG(owner_.logger_) << " SDK method '" << name_ << "(" << text.str() << ")' is calling";
            }
            return address_(args...);
        }

    private:
        DllInitializerBase& owner_;
        Result (*address_)(Args...);
        std::string name_;
    };

    // The library stays in the process when this object goes, so code that
    // still runs from it (objects it made, released late) has its text.
    void keepLoaded() { library_.setPersistent(true); }

protected:
    // Throws "Can`t load <path>, error = <loader's error>" when the load fails.
    DllInitializerBase(const std::string& path, ILogger* logger) : logger_(logger) {
        if (!library_.load(path, true))
            throw std::runtime_error("Can`t load " + path + ", error = " + library_.getLastErrorMessage());
    }
    ~DllInitializerBase() = default;

private:
    void* resolve(const std::string& name) const {
        void* address = library_.getProcAddress(name);
        if (!address)
            throw std::runtime_error("Cannot get dll procedure " + name);
        return address;
    }

    Library library_;
    ILogger* logger_;
};

} // namespace QRN8
