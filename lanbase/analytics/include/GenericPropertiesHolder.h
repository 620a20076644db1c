// The base with which a detector or unit offers the properties of its
// repository definition as settings: a working copy of the records, registered
// with the channel's parameters container and refreshed from its current
// values, answered to the host as the settings document. A derived class may
// read the device first, choose the keep flag, or write its own document.
#pragma once

#include <functional>
#include <list>
#include <string>

#include <boost/any.hpp>
#include <json/forwards.h>

#include "AsyncHandlers.h"
#include "DriverInfo.h"
#include "ParametersContainer.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API GenericPropertiesHolder {
public:
    typedef GDRV::PropertyMap PropertyMap;

protected:
    explicit GenericPropertiesHolder(ParametersContainer& container);
    GenericPropertiesHolder(const PropertyMap& propertiesInRep, ParametersContainer& container);
    // Copies share the repository map, the container and the working set.
    GenericPropertiesHolder(const GenericPropertiesHolder&) = default;
    GenericPropertiesHolder(GenericPropertiesHolder&&) = default;
    ~GenericPropertiesHolder() = default;

    // Reads the device, then calls done (once per report); the base calls it at once.
    virtual void acquireParametersFromDevice(std::function<void()> done);
    // Fills the document's settings; the base writes the working set.
    virtual void updateSettings(Json::Value& document);
    virtual bool isKeepProperty(const std::string& name);

    ParametersContainer& getParams() { return *container_; }
    const PropertyMap* getPropertiesInRep() const { return propertiesInRep_; }
    PropertyMap& properties() { return *properties_; }
    void setPropertiesInRep(const PropertyMap& propertiesInRep);
    void initProperties();
    void acquireParameters(IDynamicParametersHandler* handler, IContract* source);
    // Erases each ";"-separated name (empty parts included) from the map.
    static void removeProperties(const std::string& names, PropertyMap& properties);

private:
    const PropertyMap* propertiesInRep_;
    ParametersContainer* container_;
    PropertyMap* properties_;
};

// A list of values of any type; copies clone every value.
class LANBASE_API DynamicValueBuffer : public std::list<boost::any> {
public:
    DynamicValueBuffer() = default;
    DynamicValueBuffer(const DynamicValueBuffer& other);
    DynamicValueBuffer(DynamicValueBuffer&& other) noexcept;
    DynamicValueBuffer& operator=(const DynamicValueBuffer& other);
    DynamicValueBuffer& operator=(DynamicValueBuffer&& other) noexcept;
    ~DynamicValueBuffer();
};

} // namespace Utility
} // namespace QRN8
