#include "GenericPropertiesHolder.h"

#include <json/value.h>

#include "JsonHelpers.h"

namespace QRN8 {
namespace Utility {

GenericPropertiesHolder::GenericPropertiesHolder(ParametersContainer& container)
    : propertiesInRep_(nullptr), container_(&container), properties_(&container.addArtificalPropertiesSet()) {}

GenericPropertiesHolder::GenericPropertiesHolder(const PropertyMap& propertiesInRep, ParametersContainer& container)
    : propertiesInRep_(&propertiesInRep), container_(&container), properties_(&container.addArtificalPropertiesSet()) {
    initProperties();
}

void GenericPropertiesHolder::acquireParametersFromDevice(std::function<void()> done) {
    done();
}

void GenericPropertiesHolder::updateSettings(Json::Value& document) {
    container_->UpdatePropertiesFromCurrent(*properties_);
    Json::Value& settings = document[JSON_SETTINGS];
    propertiesToJson(*properties_, settings, [this](const std::string& name) { return isKeepProperty(name); });
}

bool GenericPropertiesHolder::isKeepProperty(const std::string&) {
    return false;
}

void GenericPropertiesHolder::setPropertiesInRep(const PropertyMap& propertiesInRep) {
    propertiesInRep_ = &propertiesInRep;
    initProperties();
}

void GenericPropertiesHolder::initProperties() {
    properties_->clear();
    if (propertiesInRep_)
        *properties_ = *propertiesInRep_; // boost::any copies clone their records
    container_->UpdatePropertiesFromCurrent(*properties_);
}

void GenericPropertiesHolder::acquireParameters(IDynamicParametersHandler* handler, IContract* source) {
    initProperties();
    acquireParametersFromDevice([this, handler, source] {
        Json::Value document(Json::objectValue);
        document[JSON_SCHEMA_VERSION] = JSON_SCHEMA_VERSION_VALUE;
        updateSettings(document);
        reportAcquiredParameters(handler, source, document);
    });
}

void GenericPropertiesHolder::removeProperties(const std::string& names, PropertyMap& properties) {
    std::string::size_type start = 0;
    while (true) {
        const std::string::size_type end = names.find(';', start);
        properties.erase(names.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

DynamicValueBuffer::DynamicValueBuffer(const DynamicValueBuffer& other) : std::list<boost::any>(other) {}

DynamicValueBuffer::DynamicValueBuffer(DynamicValueBuffer&& other) noexcept : std::list<boost::any>(std::move(other)) {
    other.clear();
}

DynamicValueBuffer& DynamicValueBuffer::operator=(const DynamicValueBuffer& other) {
    std::list<boost::any>::operator=(other);
    return *this;
}

DynamicValueBuffer& DynamicValueBuffer::operator=(DynamicValueBuffer&& other) noexcept {
    clear();
    std::list<boost::any>::operator=(std::move(other));
    other.clear();
    return *this;
}

DynamicValueBuffer::~DynamicValueBuffer() = default;

} // namespace Utility
} // namespace QRN8
