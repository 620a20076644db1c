// The framework's autodetect: asks one driver whether the device at one
// address is one of its devices. A driver derives from Autodetect (plain
// records) or GenericAutodetect (records with a description) and implements the
// probe, which runs on a thread of its own and reports failure by throwing:
//
//   class MyAutodetect : public QRN8::Utility::Autodetect {
//       using Autodetect::Autodetect;
//       QRN8::MMD::IpDeviceSearchResult doAutodetect(const std::string& address) override;
//   };
//
// A driver plug-in's autodetect derives from DriverAutodetect over either, which
// keeps the shared description and may name the brands it accepts.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>
// A probe's interruption points, which Stop relies on.
#include <boost/thread/thread.hpp>

#include "DriverInfo.h"
#include "DriverModule.h"
#include "ErrorCodes.h"
#include "LoggerHelper.h"
#include "SearchResults.h"
#include "Worker.h"

namespace QRN8 {
namespace Utility {

// What a probe throws to fail with a code of its own.
class LANBASE_API AutodetectException : public std::runtime_error {
public:
    AutodetectException(long code, const std::string& message);
    // The code is looked up by the error's value: 257, 261, 262, 263, else 769.
    explicit AutodetectException(const boost::system::error_code& error);

    long getCode() const { return code_; }

private:
    long code_;
};

// The blocking calls of one probe, which Stop cuts: a probe runs each call that is no interruption point inside a
// Call, which tells how to end it from another thread (shut its socket down, cancel its session). Once cut, the
// call in progress ends, no later one begins, and the probe ends unreported.
//
// Threading: the probe's thread makes the calls; cut comes from the stopping thread, reset from the starting one.
class LANBASE_API ProbeCalls {
public:
    class LANBASE_API Call {
    public:
        // Throws boost::thread_interrupted when the probe is cut already.
        Call(ProbeCalls& calls, std::function<void()> cancel);
        // Throws boost::thread_interrupted when the call was cut: for the call's failure path.
        void endIfCut() const;
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        ProbeCalls& calls_;
    };

    // Ends the call in progress and every later one, until reset.
    void cut();
    void reset();
    bool isCut() const;

private:
    mutable std::mutex lock_;
    bool cut_ = false;
    std::function<void()> cancel_;
};

enum AutodetectCode : long {
    AUTODETECT_MODEL_UNKNOWN = 768,
    AUTODETECT_NETWORK_ERROR = 769,
    AUTODETECT_BRAND_UNSUPPORTED = 770,
};

template <class T> class CommonAutodetect : public GDRV::IAutodetect, public LoggerOwner {
public:
    CommonAutodetect(GDRV::IAutodetectHandler* handler, const GDRV::DriverInfo& driverInfo, ILogger* logger)
        : LoggerOwner(logger, ", autodetect"), driverInfo_(&driverInfo), handler_(handler) {}
    CommonAutodetect(const CommonAutodetect&) = delete;
    CommonAutodetect& operator=(const CommonAutodetect&) = delete;
    ~CommonAutodetect() override { Stop(); }

    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<ContractsAs<GDRV::IAutodetect, IContract, GDRV::IAutodetect>>(this, typeName);
    }
    QRN8_QUERY_CONTRACT_FORWARD

    void Start(const char* address, const char* brand) override {
        if (worker_.running()) {
            fail(ERR_IN_PROGRESS);
            return;
        }
        if (!checkBrand(brand)) {
            fail(AUTODETECT_BRAND_UNSUPPORTED);
            return;
        }
        const std::string target = address ? address : "";
        setConnectionPrefix(target + ", autodetect");
        probeCalls_.reset();
        // One job: the worker stays running, idle, until Stop joins it.
        worker_.start();
        worker_.post([this, target] { autodetectProc(target); });
    }

    // Interrupts the probe at its next interruption point, cuts its blocking call and waits for it.
    void Stop() override {
        worker_.interrupt();
        probeCalls_.cut();
        worker_.stop();
    }

    // The probe is stopped before the derived parts it may use are gone.
    void Destroy() override {
        Stop();
        delete this;
    }

    virtual T doAutodetect(const std::string& address) = 0;

protected:
    virtual bool checkBrand(const char* brand) {
        if (brand == nullptr)
            return true;
        for (const GDRV::DeviceInfo& device : driverInfo_->devices)
            for (const GDRV::ModelInfo& model : device.models)
                if (model.brand == brand)
                    return true;
        return false;
    }

    static bool compareBrands(const char* first, const char* second) {
        if (first == nullptr)
            return true;
        return second != nullptr && std::string(first) == second;
    }

    const GDRV::DriverInfo& driverInfo() const { return *driverInfo_; }
    GDRV::IAutodetectHandler* handler() const { return handler_; }
    // The probe's blocking calls run in Calls of these.
    ProbeCalls& probeCalls() { return probeCalls_; }

private:
    IContract* source() { return static_cast<IContract*>(static_cast<GDRV::IAutodetect*>(this)); }

    void fail(long code) {
        if (handler_)
            handler_->Failed(source(), code);
    }

    void autodetectProc(const std::string& address) {
        try {
            T result = doAutodetect(address);
            result.driverName = driverInfo_->name;
            result.driverVersion = static_cast<int>(driverInfo_->version.value);
            logUnknownModelDetected(result);
            if (handler_)
                handler_->Autodetected(source(), &result);
        } catch (const AutodetectException& e) {
            QRN8_LOG_ERROR(logger()) << " Autodetect exception: " << e.getCode() << "." << e.what();
            fail(e.getCode());
        } catch (const boost::system::system_error& e) {
            const long code = translateSystemError(e.code());
            QRN8_LOG_DEBUG(logger()) << " System_error exception. Result: " << code << " . Error: " << e.what();
            fail(code);
        } catch (const std::exception& e) {
            QRN8_LOG_ERROR(logger()) << " Unexpected exception. Error: " << e.what();
            fail(ERR_GENERAL);
        }
        // An interruption after Stop is not caught here: the probe ends unreported.
    }

    void logUnknownModelDetected(const T& result) {
        if (!LoggerDetail::admit(logger(), LOG_LEVEL_WARNING))
            return;
        for (const GDRV::DeviceInfo& device : driverInfo_->devices)
            for (const GDRV::ModelInfo& model : device.models)
                if (model.name == result.model)
                    return;
        QRN8_LOG_WARNING(logger()) << "  Autodetect returns unknown model. Driver '" << driverInfo_->name
                                   << "' detected device with brand '" << result.brand << "' and model '"
                                   << result.model << "', but such device is not described in repository.";
    }

    const GDRV::DriverInfo* driverInfo_;
    GDRV::IAutodetectHandler* handler_;
    ProbeCalls probeCalls_;
    Worker worker_;
};

class LANBASE_API Autodetect : public CommonAutodetect<MMD::IpDeviceSearchResult> {
public:
    Autodetect(GDRV::IAutodetectHandler* handler, const GDRV::DriverInfo& driverInfo, ILogger* logger);
    ~Autodetect() override;
};

class LANBASE_API GenericAutodetect : public CommonAutodetect<MMD::IpDeviceDescription> {
public:
    GenericAutodetect(GDRV::IAutodetectHandler* handler, const GDRV::DriverInfo& driverInfo, ILogger* logger);
    ~GenericAutodetect() override;
};

// The shell a plug-in's autodetect shares over Base (Autodetect or GenericAutodetect): the description kept for as long
// as the autodetect lives, as the host may keep it longer than the module, the logger the driver names, and the brands
// it accepts in place of the description's when it names them (a null brand is accepted either way). The most-derived
// class still stops the probe in its own destructor, before any of its parts or its type go.
template <class Base> class DriverAutodetect : public Base {
public:
    using Description = boost::shared_ptr<const GDRV::DriverInfo>;

    bool checkBrand(const char* brand) override {
        if (brands_.empty())
            return Base::checkBrand(brand);
        return !brand || std::find(brands_.begin(), brands_.end(), brand) != brands_.end();
    }

protected:
    DriverAutodetect(GDRV::IAutodetectHandler* handler, Description description, ILogger* logger,
                     std::vector<std::string> brands = {})
        : Base(handler, *description, logger), description_(std::move(description)), brands_(std::move(brands)) {}

private:
    // Kept, not read: the base refers to the description.
    Description description_;
    std::vector<std::string> brands_;
};

} // namespace Utility
} // namespace QRN8
