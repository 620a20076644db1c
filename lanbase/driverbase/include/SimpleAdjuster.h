// The IAsyncAdjuster of every driver object that takes settings: values set by
// name land in a ParametersContainer and are applied together later.
#pragma once

#include <map>
#include <string>

#include <boost/function.hpp>

#include "AsyncHandlers.h"
#include "ParametersContainer.h"

namespace QRN8 {
namespace Utility {

// Answer to a batch sent while "blockConfiguration" is true.
const long ERR_CONFIGURATION_BLOCKED = 2817;

class LANBASE_API SimpleAdjuster : public IAsyncAdjuster {
public:
    SimpleAdjuster();
    ~SimpleAdjuster() override;

    // 0 accepted into the pending set, 5 unknown name, 6 rejected value. The
    // text must not be null.
    long SetValue(const char* name, const char* value) override;
    long SetValue(const char* name, double value) override;
    long SetValue(const char* name, int value) override;
    long SetValue(const char* name, bool value) override;
    // Seals the pending values with the handler. A driver overrides it, calls
    // this body and posts its apply step to its own thread.
    void ApplySettings(IAsyncActionHandler* handler) override = 0;

    ParametersContainer& params() { return params_; }
    const ParametersContainer& params() const { return params_; }

protected:
    bool isBlockingConfiguration() const;
    // Answers the batch's handler with 2817 when configuration is blocked.
    bool processBlockingConfiguration(ParameterBatch batch);
    bool processBlockingConfiguration(BatchAnswer& batch);

    // One apply step: pops the oldest batch and, unless configuration is
    // blocked, hands the values that differ from the current ones to apply.
    // They become current only when apply returns 0; the handler then gets
    // apply's code with source (the adjuster when null). False when no batch
    // was queued.
    typedef boost::function<long(const ParameterMap& changes)> ApplyFunction;
    bool applyNextBatch(const ApplyFunction& apply, IContract* source = nullptr);

    // Sets parameters from texts, converted to the types their descriptors
    // declare; writes a report and returns how many were accepted. A batch
    // without handler is sealed when any was.
    unsigned int processAdditionalOptions(const std::map<std::string, std::string>& options, std::string& report);

private:
    ParametersContainer params_;
};

} // namespace Utility
} // namespace QRN8
