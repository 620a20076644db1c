#include "host/Targets.h"

#include <cmath>

namespace QRN8 {

bool inUnitRange(double value) {
    return std::isfinite(value) && value >= 0.0 && value <= 1.0;
}

namespace Framework {

const void* TargetAdjuster::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<Analytics::ITargetAdjuster, IContract, IPropertiesGetter, Analytics::ITarget,
                                       Analytics::ITargetAdjuster>,
                           ISyncAdjuster>(this, typeName);
}

std::int32_t TargetAdjuster::GetState(Analytics::ETargetState* out) {
    if (!out)
        return RESULT_INVALID_PARAMETERS;
    if (!hasState)
        return RESULT_NOT_SET;
    *out = state;
    return RESULT_OK;
}

std::int32_t TargetAdjuster::GetGeometry(RectangleF* out) {
    if (!out)
        return RESULT_INVALID_PARAMETERS;
    if (!hasRectangle)
        return RESULT_NOT_SET;
    *out = rectangle;
    return RESULT_OK;
}

std::int32_t TargetAdjuster::SetState(Analytics::ETargetState value) {
    if (static_cast<std::uint32_t>(value) > 3)
        return RESULT_OUT_OF_RANGE;
    state = value;
    hasState = true;
    return RESULT_OK;
}

std::int32_t TargetAdjuster::SetRectangle(const RectangleF* value) {
    if (!value)
        return RESULT_INVALID_PARAMETERS;
    if (!inUnitRange(value->x) || !inUnitRange(value->y) || !inUnitRange(value->width) || !inUnitRange(value->height))
        return RESULT_OUT_OF_RANGE;
    rectangle = *value;
    hasRectangle = true;
    return RESULT_OK;
}

std::int32_t TargetAdjuster::store(const char* name, VisualPrimitives::PropertyValue value) {
    if (!name)
        return RESULT_INVALID_PARAMETERS;
    properties[name] = std::move(value);
    return RESULT_OK;
}

const void* TargetEnumeratorAdjuster::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<Analytics::ITargetEnumeratorAdjuster, IContract, MFF::IMultimediaBuffer,
                                       Analytics::ITargetEnumerator, Analytics::ITargetEnumeratorAdjuster>>(this,
                                                                                                            typeName);
}

Analytics::ITargetAdjuster* TargetEnumeratorAdjuster::AddTarget(std::uint32_t id) {
    auto target = std::make_shared<TargetAdjuster>(id);
    add(target);
    return target.get();
}

} // namespace Framework
} // namespace QRN8
