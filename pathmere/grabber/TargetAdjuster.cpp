#include "TargetAdjuster.h"

#include <cstring>

namespace QRN8 {
namespace Grabber_3_0 {

const void* TargetAdjuster::QueryConstContract(const char* typeName) const {
    return answerContracts<Analytics::ITargetAdjuster, ISyncAdjuster,
                           ContractsAs<Analytics::ITargetAdjuster, Analytics::ITarget, IPropertiesGetter, IContract>>(
        this, typeName);
}

template <class T> long TargetAdjuster::read(const char* name, T* value) const {
    if (value == nullptr || name == nullptr)
        return 1;
    auto found = properties_.find(name);
    if (found == properties_.end())
        return 1;
    const T* stored = boost::get<T>(&found->second);
    if (stored == nullptr)
        return 1;
    *value = *stored;
    return 0;
}

long TargetAdjuster::GetValue(const char* name, char* buffer, unsigned int* size) const {
    if (size == nullptr || name == nullptr)
        return 1;
    auto found = properties_.find(name);
    if (found == properties_.end())
        return 1;
    const std::string* text = boost::get<std::string>(&found->second);
    if (text == nullptr) {
        // Properties of other types read as the empty text.
        if (buffer != nullptr && *size != 0)
            buffer[0] = '\0';
        *size = 1;
        return 0;
    }
    const unsigned int needed = static_cast<unsigned int>(text->size() + 1);
    const bool fits = buffer != nullptr && *size >= needed;
    if (fits)
        std::memcpy(buffer, text->c_str(), needed);
    *size = needed;
    return fits ? 0 : 1;
}

long TargetAdjuster::GetValue(const char* name, int* value) const {
    return read(name, value);
}
long TargetAdjuster::GetValue(const char* name, bool* value) const {
    return read(name, value);
}
long TargetAdjuster::GetValue(const char* name, double* value) const {
    return read(name, value);
}

long TargetAdjuster::GetState(Analytics::ETargetState* state) const {
    if (state == nullptr)
        return 1;
    *state = state_;
    return 0;
}

long TargetAdjuster::GetRectangle(RectangleF* rectangle) const {
    if (rectangle == nullptr || !rectangle_)
        return 1;
    *rectangle = *rectangle_;
    return 0;
}

long TargetAdjuster::SetState(Analytics::ETargetState state) {
    state_ = state;
    return 0;
}

long TargetAdjuster::SetRectangle(const RectangleF& rectangle) {
    rectangle_ = rectangle;
    return 0;
}

long TargetAdjuster::add(const char* name, const Value& value) {
    if (name == nullptr)
        return 1;
    return properties_.emplace(name, value).second ? 0 : 1;
}

long TargetAdjuster::SetValue(const char* name, const char* value) {
    return add(name, std::string(value ? value : ""));
}
long TargetAdjuster::SetValue(const char* name, double value) {
    return add(name, value);
}
long TargetAdjuster::SetValue(const char* name, int value) {
    return add(name, value);
}
long TargetAdjuster::SetValue(const char* name, bool value) {
    return add(name, value);
}

const void* TargetEnumeratorAdjuster::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<Analytics::ITargetEnumeratorAdjuster, Analytics::ITargetEnumeratorAdjuster,
                                       Analytics::ITargetEnumerator, MFF::IMultimediaBuffer, IContract>>(this,
                                                                                                         typeName);
}

bool TargetEnumeratorAdjuster::MoveNext() {
    if (passed_ >= targets_.size())
        return false;
    ++passed_;
    return true;
}

Analytics::ITarget* TargetEnumeratorAdjuster::GetCurrent() {
    if (passed_ == 0 || passed_ > targets_.size())
        return nullptr;
    return &targets_[passed_ - 1];
}

Analytics::ITargetAdjuster* TargetEnumeratorAdjuster::AddTarget(unsigned int id) {
    targets_.emplace_back(id);
    passed_ = 0;
    return &targets_.back();
}

} // namespace Grabber_3_0
} // namespace QRN8
