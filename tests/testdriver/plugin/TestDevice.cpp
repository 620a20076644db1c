// The test driver's device: it connects with the default connection policy and
// applies its parameters through the simple adjuster on its device thread.
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

#include "ConnectionPolicyDefault.h"
#include "DeviceTemplate.h"
#include "ErrorCodes.h"
#include "RaysPoller.h"
#include "RepositoryHolder.h"
#include "Scenario.h"
#include "SimpleAdjuster.h"
#include "TestDriver.h"

namespace TestDriver {

using namespace QRN8;

namespace {

// The device's inputs: "/inputs" answers one character per input, '1' active.
class Inputs : public Utility::RaysPoller {
public:
    using RaysPoller::RaysPoller;

    std::string getRaysUrl() override { return "/inputs"; }
    void parseRays(const std::vector<char>& reply, std::vector<boost::tribool>& rays) override {
        // The shorter of the reply and the input list bounds the loop, and any character other
        // than '0' or '1' leaves its input as it was. A reply of "1x0" for four inputs sets the
        // first to true and the third to false; the second and fourth keep their state.
        for (size_t i = 0; i < reply.size() && i < rays.size(); ++i)
            if (reply[i] == '0' || reply[i] == '1')
                rays[i] = reply[i] == '1';
    }
    // Relays are refused at once, on the caller's thread, so the handler may be called before this
    // method returns.
    void SetRelayStatus(IAsyncActionHandler* handler, unsigned int, bool) override {
        if (handler)
            handler->Finished(this, ERR_UNSUPPORTED);
    }
};

struct InputsFactory {
    template <class Device, class Traits>
    static GDRV::IIODevice* create(const std::string&, GDRV::IIODeviceHandler* handler, unsigned int index,
                                   Device& device, Traits&) {
        return new Inputs(handler, index, &device, *device.driverInfo(), *device.deviceType(), g_logger);
    }
};

// Only the inputs have a factory here; the other three device parts are declared as not
// implemented.
typedef Utility::Device<
    Utility::DeviceTraits<Utility::notImplemented, Utility::notImplemented, Utility::notImplemented, InputsFactory>,
    Utility::ConnectionPolicyDefault>
    DeviceBase;

class Device : public DeviceBase, public Utility::SimpleAdjuster {
public:
    Device(GDRV::IDeviceHandler* handler, const GDRV::DeviceInfo* type, const char* model, const char* firmware,
           const GDRV::DriverInfo* driver)
        : DeviceBase(handler, type, model, firmware, driver, g_logger) {
        params().addPropertySet(type->properties);
    }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* name) const override {
        // The adjuster contract is looked up here because DeviceBase and SimpleAdjuster are
        // separate bases. A name not answered here goes on to the base, which must stay the last
        // step.
        if (const void* contract = answerContracts<IAsyncAdjuster>(this, name))
            return contract;
        return DeviceBase::QueryConstContract(name);
    }

    void ApplySettings(IAsyncActionHandler* handler) override {
        // The handler is handed to the adjuster first, on the caller's thread; the batch is then
        // applied in a job on service(). Posting before this call could let the job run without
        // the handler.
        SimpleAdjuster::ApplySettings(handler);
        boost::asio::post(service(), [this] {
            applyNextBatch(
                [this](const Utility::ParameterMap& changes) {
                    // The changes are only counted in the log. The callback returns 0 for every
                    // batch, whatever it contains.
                    QRN8_LOG_DEBUG(logger()) << " Applying " << changes.size() << " parameter(s)";
                    return 0L;
                },
                static_cast<GDRV::IDevice*>(this));
        });
    }
};

} // namespace

GDRV::IDevice* createDevice(GDRV::IDeviceHandler* handler, const char* brand, const char* model, const char* firmware,
                            const Utility::DriverInfoPtr& driver) {
    // Null texts are recorded as empty, so the detail keeps its two separators: a null brand,
    // model "M1" and a null firmware give "|M1|". The leading std::string makes the additions
    // string concatenation.
    probe("device.Create",
          std::string(brand ? brand : "") + "|" + (model ? model : "") + "|" + (firmware ? firmware : ""));
    // The first type that matches model and firmware wins, so the order of the types matters. The
    // brand is recorded above but takes no part in the match. The loop must go by reference, since
    // the address of the element is passed on to the device or camera.
    for (const GDRV::DeviceInfo& type : driver->devices) {
        if (Utility::findDeviceInfo(type.models.begin(), type.models.end(), model, firmware, false) !=
            type.models.end())
            return type.videoSources.empty()
                       ? static_cast<GDRV::IDevice*>(new Device(handler, &type, model, firmware, driver.get()))
                       : createCamera(handler, &type, driver.get());
    }
    return nullptr;
}

} // namespace TestDriver
