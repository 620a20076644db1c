// The module object of a driver plug-in: IModule over the driver's own
// description, handing each creation to the factories the traits name.
//
// The settings class supplies the default factories as static functions:
//   static IAutodetect* createAutodetect(IAutodetectHandler*, const DriverInfoPtr&);
//   static IDeviceSearch* createDeviceSearch(IDeviceSearchHandler*, const DriverInfoPtr&);
//   static IDevice* createDevice(IDeviceHandler*, const char* brand, const char* model, const char* firmware,
//                                const DriverInfoPtr&);
// A factory type in place of notImplemented replaces the settings' function,
// with the same arguments, as its static create; DefaultFactories holds the
// plain ones a driver's top file names.
#pragma once

#include <exception>

#include <boost/shared_ptr.hpp>

#include "DeviceTemplate.h"
#include "DriverInfo.h"
#include "DriverModule.h"

namespace QRN8 {
namespace Utility {

typedef boost::shared_ptr<const GDRV::DriverInfo> DriverInfoPtr;

template <class Settings, class Autodetect = notImplemented, class Search = notImplemented,
          class DeviceFactory = notImplemented>
struct ModuleDriverTraits {
    typedef Settings settings_type;
    typedef Autodetect autodetect_factory;
    typedef Search search_factory;
    typedef DeviceFactory device_factory;
};

// The factories of the plain shape: an autodetect over the description (none without one) and a search over it, each
// made with the handler and the description. A driver whose search takes more names only the autodetect.
template <class Autodetect, class Search = notImplemented> struct DefaultFactories {
    struct autodetect {
        static GDRV::IAutodetect* create(GDRV::IAutodetectHandler* handler, const DriverInfoPtr& driver) {
            return driver ? new Autodetect(handler, driver) : nullptr;
        }
    };
    struct search {
        static GDRV::IDeviceSearch* create(GDRV::IDeviceSearchHandler* handler, const DriverInfoPtr& driver) {
            return new Search(handler, driver);
        }
    };
};

namespace detail {

template <class Factory, class Settings> struct ModuleFactory {
    template <class... Args> static GDRV::IAutodetect* autodetect(Args&&... args) {
        return Factory::create(std::forward<Args>(args)...);
    }
    template <class... Args> static GDRV::IDeviceSearch* search(Args&&... args) {
        return Factory::create(std::forward<Args>(args)...);
    }
    template <class... Args> static GDRV::IDevice* device(Args&&... args) {
        return Factory::create(std::forward<Args>(args)...);
    }
};
template <class Settings> struct ModuleFactory<notImplemented, Settings> {
    template <class... Args> static GDRV::IAutodetect* autodetect(Args&&... args) {
        return Settings::createAutodetect(std::forward<Args>(args)...);
    }
    template <class... Args> static GDRV::IDeviceSearch* search(Args&&... args) {
        return Settings::createDeviceSearch(std::forward<Args>(args)...);
    }
    template <class... Args> static GDRV::IDevice* device(Args&&... args) {
        return Settings::createDevice(std::forward<Args>(args)...);
    }
};

} // namespace detail

template <class Traits> class ModuleDriver : public GDRV::IModule {
public:
    typedef typename Traits::settings_type Settings;

    explicit ModuleDriver(DriverInfoPtr driver) : driver_(std::move(driver)) {}
    ~ModuleDriver() override = default;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<ContractsAs<GDRV::IModule, IContract, GDRV::IModule>>(this, typeName);
    }

    // Nothing a factory throws may cross into the host: a failed creation is null.
    GDRV::IAutodetect* CreateAutodetect(GDRV::IAutodetectHandler* handler) override {
        try {
            return detail::ModuleFactory<typename Traits::autodetect_factory, Settings>::autodetect(handler, driver_);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    GDRV::IDeviceSearch* CreateDeviceSearch(GDRV::IDeviceSearchHandler* handler) override {
        try {
            return detail::ModuleFactory<typename Traits::search_factory, Settings>::search(handler, driver_);
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    GDRV::IDevice* CreateDevice(GDRV::IDeviceHandler* handler, const char* brand, const char* model,
                                const char* firmware) override {
        try {
            return detail::ModuleFactory<typename Traits::device_factory, Settings>::device(handler, brand, model,
                                                                                            firmware, driver_);
        } catch (const std::exception&) {
            return nullptr;
        }
    }

    const DriverInfoPtr& driverInfo() const { return driver_; }

private:
    DriverInfoPtr driver_;
};

} // namespace Utility
} // namespace QRN8
