#include "ParametersContainer.h"

#include <cstdio>

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include "ErrorCodes.h"
#include "PropertyAccess.h"

namespace QRN8 {
namespace Utility {

using namespace detail;

const char* const BLOCK_CONFIGURATION = "blockConfiguration";

namespace {

ParameterBatch newBatch() {
    return boost::make_shared<std::pair<ParameterMap, IAsyncActionHandler*>>();
}

const std::string* textOf(const boost::any& value) {
    if (const std::string* text = as<std::string>(value))
        return text;
    return nullptr;
}

bool isText(const boost::any& value) {
    return as<std::string>(value) || as<const char*>(value);
}

boost::any defaultFromDescriptor(const boost::any& d) {
    if (auto* p = as<GDRV::PropertyIntRange>(d))
        return rangeDefault(*p);
    if (auto* p = as<GDRV::PropertyIntEnum>(d))
        return enumDefault(*p);
    if (auto* p = as<GDRV::PropertyInt>(d))
        return plainValue(*p);
    if (auto* p = as<GDRV::PropertyStringEnum>(d))
        return enumDefault(*p);
    if (auto* p = as<GDRV::PropertyString>(d))
        return plainValue(*p);
    if (auto* p = as<GDRV::PropertyDirectoryPathType>(d))
        return optionalValue(*p) ? *optionalValue(*p) : std::string();
    if (auto* p = as<GDRV::PropertyDoubleRange>(d))
        return rangeDefault(*p);
    if (auto* p = as<GDRV::PropertyDoubleEnum>(d))
        return enumDefault(*p);
    if (auto* p = as<GDRV::PropertyDouble>(d))
        return plainValue(*p);
    if (auto* p = as<GDRV::PropertyBool>(d))
        return plainValue(*p);
    return boost::any();
}

void setDescriptorDefault(boost::any& d, const boost::any& value) {
    if (const int* i = as<int>(value)) {
        if (auto* p = as<GDRV::PropertyIntRange>(d))
            rangeDefault(*p) = *i;
        else if (auto* p = as<GDRV::PropertyIntEnum>(d))
            enumDefault(*p) = *i;
        else if (auto* p = as<GDRV::PropertyInt>(d))
            plainValue(*p) = *i;
    } else if (const std::string* s = as<std::string>(value)) {
        if (auto* p = as<GDRV::PropertyStringEnum>(d))
            enumDefault(*p) = *s;
        else if (auto* p = as<GDRV::PropertyString>(d))
            plainValue(*p) = *s;
        else if (auto* p = as<GDRV::PropertyEditableString>(d))
            optionalValue(*p) = *s;
        else if (auto* p = as<GDRV::PropertyDirectoryPathType>(d))
            optionalValue(*p) = *s;
    } else if (const double* v = as<double>(value)) {
        if (auto* p = as<GDRV::PropertyDoubleRange>(d))
            rangeDefault(*p) = *v;
        else if (auto* p = as<GDRV::PropertyDoubleEnum>(d))
            enumDefault(*p) = *v;
        else if (auto* p = as<GDRV::PropertyDouble>(d))
            plainValue(*p) = *v;
    } else if (const bool* b = as<bool>(value)) {
        if (auto* p = as<GDRV::PropertyBool>(d))
            plainValue(*p) = *b;
    }
}

} // namespace

ParametersContainer::ParametersContainer() : validationEnabled_(true), pending_(newBatch()), noBatches_(true) {}

ParametersContainer::~ParametersContainer() = default;

void ParametersContainer::addPropertySet(const PropertySet& set) {
    propertySets_.push_back(&set);
}

PropertySet& ParametersContainer::addArtificalPropertiesSet() {
    artificialSets_.emplace_back();
    propertySets_.push_back(&artificialSets_.back());
    return artificialSets_.back();
}

void ParametersContainer::enableParamValidation(bool enable) {
    validationEnabled_ = enable;
}

const boost::any* ParametersContainer::findDescriptor(const std::string& name) const {
    for (const PropertySet* set : propertySets_) {
        auto found = set->find(name);
        if (found != set->end())
            return &found->second;
    }
    return nullptr;
}

long ParametersContainer::validateValue(const boost::any& value, const boost::any* descriptor) const {
    if (descriptor == nullptr)
        return ERR_INVALID_PARAMETERS;
    const boost::any& d = *descriptor;
    if (auto* p = as<GDRV::PropertyDoubleRange>(d)) {
        const double* v = as<double>(value);
        return v && rangeMinimum(*p) <= *v && *v <= rangeMaximum(*p) ? ERR_OK : ERR_OUT_OF_RANGE;
    }
    if (auto* p = as<GDRV::PropertyIntRange>(d)) {
        const int* v = as<int>(value);
        return v && rangeMinimum(*p) <= *v && *v <= rangeMaximum(*p) ? ERR_OK : ERR_OUT_OF_RANGE;
    }
    if (auto* p = as<GDRV::PropertyIntEnum>(d)) {
        const int* v = as<int>(value);
        if (v)
            for (int allowed : enumValues(*p))
                if (allowed == *v)
                    return ERR_OK;
        return ERR_OUT_OF_RANGE;
    }
    if (auto* p = as<GDRV::PropertyStringEnum>(d)) {
        std::string text;
        if (const std::string* s = as<std::string>(value))
            text = *s;
        else if (const char* const* c = as<const char*>(value); c && *c)
            text = *c;
        else
            return ERR_OUT_OF_RANGE;
        for (const std::string& allowed : enumValues(*p))
            if (allowed == text)
                return ERR_OK;
        return ERR_OUT_OF_RANGE;
    }
    if (as<GDRV::PropertyStringAny>(d) || as<GDRV::PropertyStringList>(d) || as<GDRV::PropertyEditableString>(d) ||
        as<GDRV::PropertyDirectoryPathType>(d))
        return isText(value) ? ERR_OK : ERR_INVALID_PROPERTY_TYPE;
    if (as<GDRV::PropertyBool>(d))
        return as<bool>(value) ? ERR_OK : ERR_INVALID_PROPERTY_TYPE;
    return ERR_INVALID_PROPERTY_TYPE;
}

long ParametersContainer::validateValue(const char* name, const boost::any& value) const {
    bool declared = false;
    const std::string key(name ? name : "");
    for (const PropertySet* set : propertySets_) {
        auto found = set->find(key);
        if (found == set->end())
            continue;
        declared = true;
        if (validateValue(value, &found->second) == ERR_OK)
            return ERR_OK;
    }
    return declared ? ERR_OUT_OF_RANGE : ERR_NO_SUCH_PROPERTY;
}

long ParametersContainer::setValue(const char* name, const boost::any& value) {
    const std::string key(name ? name : "");
    if (validationEnabled_) {
        long result = validateValue(key.c_str(), value);
        if (result != ERR_OK) {
            if (key != BLOCK_CONFIGURATION)
                return result;
            // A channel that does not declare it can still be blocked, at once.
            if (!as<bool>(value))
                return ERR_OUT_OF_RANGE;
            setPersistentParam(BLOCK_CONFIGURATION, value);
            return ERR_OK;
        }
    }
    boost::lock_guard<boost::mutex> guard(lock_);
    pending_->first[key] = value;
    return ERR_OK;
}

void ParametersContainer::setPersistentParam(const char* name, const boost::any& value) {
    boost::lock_guard<boost::mutex> guard(lock_);
    persistent_[name ? name : ""] = value;
}

boost::any ParametersContainer::getPersistentParam(const char* name) const {
    boost::lock_guard<boost::mutex> guard(lock_);
    auto found = persistent_.find(name ? name : "");
    return found == persistent_.end() ? boost::any() : found->second;
}

boost::any ParametersContainer::getConstantParam(const char* name) const {
    const boost::any* d = findDescriptor(name ? name : "");
    return d ? *d : boost::any();
}

bool ParametersContainer::getDefaultValue(const char* name, int& out) const {
    const boost::any* d = findDescriptor(name ? name : "");
    if (!d)
        return false;
    if (auto* p = as<GDRV::PropertyIntRange>(*d))
        out = rangeDefault(*p);
    else if (auto* p = as<GDRV::PropertyIntEnum>(*d))
        out = enumDefault(*p);
    else if (auto* p = as<GDRV::PropertyInt>(*d))
        out = plainValue(*p);
    else
        return false;
    return true;
}

bool ParametersContainer::getDefaultValue(const char* name, double& out) const {
    const boost::any* d = findDescriptor(name ? name : "");
    if (!d)
        return false;
    if (auto* p = as<GDRV::PropertyDoubleRange>(*d))
        out = rangeDefault(*p);
    else if (auto* p = as<GDRV::PropertyDoubleEnum>(*d))
        out = enumDefault(*p);
    else if (auto* p = as<GDRV::PropertyDouble>(*d))
        out = plainValue(*p);
    else
        return false;
    return true;
}

bool ParametersContainer::getDefaultValue(const char* name, std::string& out) const {
    const boost::any* d = findDescriptor(name ? name : "");
    if (!d)
        return false;
    if (auto* p = as<GDRV::PropertyStringEnum>(*d)) {
        out = enumDefault(*p);
        return true;
    }
    if (auto* p = as<GDRV::PropertyString>(*d)) {
        out = plainValue(*p);
        return true;
    }
    if (auto* p = as<GDRV::PropertyDirectoryPathType>(*d)) {
        if (optionalValue(*p))
            out = *optionalValue(*p);
        return true;
    }
    return false;
}

bool ParametersContainer::getDefaultValue(const char* name, bool& out) const {
    const boost::any* d = findDescriptor(name ? name : "");
    if (!d)
        return false;
    if (auto* p = as<GDRV::PropertyBool>(*d)) {
        out = plainValue(*p);
        return true;
    }
    return false;
}

void ParametersContainer::initAllToDefault() {
    boost::lock_guard<boost::mutex> guard(lock_);
    for (const PropertySet* set : propertySets_)
        for (const auto& entry : *set)
            persistent_[entry.first] = defaultFromDescriptor(entry.second);
}

void ParametersContainer::pushParameters(IAsyncActionHandler* handler) {
    boost::lock_guard<boost::mutex> guard(lock_);
    pending_->second = handler;
    batches_.push_back(pending_);
    pending_ = newBatch();
    noBatches_ = false;
}

ParameterBatch ParametersContainer::popParameters() {
    boost::lock_guard<boost::mutex> guard(lock_);
    if (batches_.empty())
        return ParameterBatch();
    ParameterBatch batch = batches_.front();
    batches_.pop_front();
    noBatches_ = batches_.empty();
    return batch;
}

BatchAnswer ParametersContainer::takeBatch(IContract* sender) {
    return BatchAnswer(popParameters(), sender);
}

std::vector<BatchAnswer> ParametersContainer::takeAll(IContract* sender) {
    std::vector<BatchAnswer> all;
    while (BatchAnswer batch = takeBatch(sender))
        all.push_back(std::move(batch));
    return all;
}

BatchAnswer::BatchAnswer(ParameterBatch batch, IContract* sender) : batch_(std::move(batch)), sender_(sender) {}

BatchAnswer::BatchAnswer(BatchAnswer&& other) noexcept
    : batch_(std::move(other.batch_)), sender_(other.sender_), answered_(other.answered_) {
    other.batch_.reset();
}

BatchAnswer& BatchAnswer::operator=(BatchAnswer&& other) noexcept {
    if (this != &other) {
        finish(ERR_INVALID_STATE);
        batch_ = std::move(other.batch_);
        other.batch_.reset();
        sender_ = other.sender_;
        answered_ = other.answered_;
    }
    return *this;
}

BatchAnswer::~BatchAnswer() {
    finish(ERR_INVALID_STATE);
}

void BatchAnswer::finish(long code) {
    if (!batch_ || answered_)
        return;
    answered_ = true;
    if (batch_->second)
        batch_->second->Finished(sender_, code);
}

bool ParametersContainer::updateParams(ParameterMap& changes) {
    boost::lock_guard<boost::mutex> guard(lock_);
    for (auto entry = changes.begin(); entry != changes.end();) {
        auto current = persistent_.find(entry->first);
        if (current == persistent_.end()) {
            persistent_.emplace(entry->first, entry->second);
        } else if (equals(entry->second, current->second)) {
            entry = changes.erase(entry);
            continue;
        } else {
            current->second = entry->second;
        }
        ++entry;
    }
    return !changes.empty();
}

bool ParametersContainer::isChanging(const ParameterBatch& batch, const char* name) const {
    if (!batch)
        return false;
    auto found = batch->first.find(name ? name : "");
    if (found == batch->first.end())
        return false;
    boost::any current = getPersistentParam(name);
    return !current.empty() && !equals(found->second, current);
}

void ParametersContainer::UpdatePropertiesFromCurrent(PropertySet& descriptors) {
    boost::lock_guard<boost::mutex> guard(lock_);
    for (auto& entry : descriptors) {
        auto current = persistent_.find(entry.first);
        if (current != persistent_.end())
            setDescriptorDefault(entry.second, current->second);
    }
}

bool equals(const boost::any& a, const boost::any& b) {
    if (a.empty() || b.empty() || a.type() != b.type())
        return false;
    if (const int* x = as<int>(a))
        return *x == *as<int>(b);
    if (const std::string* x = textOf(a))
        return *x == *textOf(b);
    if (const bool* x = as<bool>(a))
        return *x == *as<bool>(b);
    if (const double* x = as<double>(a))
        return *x == *as<double>(b);
    return false;
}

std::string valueToString(const boost::any& value) {
    if (const int* i = as<int>(value))
        return std::to_string(*i);
    if (const std::string* s = as<std::string>(value))
        return *s;
    if (const bool* b = as<bool>(value))
        return *b ? "true" : "false";
    if (const double* d = as<double>(value)) {
        char text[512];
        std::snprintf(text, sizeof text, "%f", *d);
        return text;
    }
    return "<?>";
}

std::string settingsToString(const ParameterBatch& batch) {
    std::string text;
    for (const auto& entry : batch->first) {
        if (!text.empty())
            text += ",";
        text += entry.first + "='" + valueToString(entry.second) + "'";
    }
    return text;
}

bool isStringParameterEmpty(const std::string& text) {
    return text.empty() || text == "-";
}

} // namespace Utility
} // namespace QRN8
