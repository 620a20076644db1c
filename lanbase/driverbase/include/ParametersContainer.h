// Named parameters of one driver object: what exists and what it accepts (the
// property sets of the driver description), what the host asked to change
// (the pending set), the sealed change batches waiting to be applied, and the
// current (persistent) values.
#pragma once

#include <atomic>
#include <deque>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include "AsyncHandlers.h"

namespace QRN8 {
namespace Utility {

// Parameter name to property descriptor (a description record in a boost::any).
typedef std::map<std::string, boost::any> PropertySet;
// Parameter name to value (int, double, std::string or bool).
typedef std::map<std::string, boost::any> ParameterMap;
// One sealed change set and the handler given when it was sealed (may be null).
typedef boost::shared_ptr<std::pair<ParameterMap, IAsyncActionHandler*>> ParameterBatch;

LANBASE_API extern const char* const BLOCK_CONFIGURATION;

// A batch taken for its answer: its handler hears Finished exactly once, by finish() or, when the handle goes
// unanswered, 9 ("stopped") at its end. Move-only: whoever holds it owes the answer; pass it on, never copy it.
class LANBASE_API BatchAnswer {
public:
    BatchAnswer() = default;
    BatchAnswer(ParameterBatch batch, IContract* sender);
    BatchAnswer(BatchAnswer&& other) noexcept;
    BatchAnswer& operator=(BatchAnswer&& other) noexcept;
    BatchAnswer(const BatchAnswer&) = delete;
    BatchAnswer& operator=(const BatchAnswer&) = delete;
    ~BatchAnswer();

    explicit operator bool() const { return static_cast<bool>(batch_); }
    const ParameterBatch& batch() const { return batch_; }
    ParameterMap& values() const { return batch_->first; }
    bool answered() const { return !batch_ || answered_; }
    // Finished(sender, code) to the batch's handler unless answered already; the values stay readable.
    void finish(long code);

private:
    ParameterBatch batch_;
    IContract* sender_ = nullptr;
    bool answered_ = false;
};

class LANBASE_API ParametersContainer {
public:
    ParametersContainer();
    ~ParametersContainer();
    ParametersContainer(const ParametersContainer&) = delete;
    ParametersContainer& operator=(const ParametersContainer&) = delete;

    // Registers a set owned by the caller; it must outlive the container. Sets
    // are registered while the owner is built, before other threads use it.
    void addPropertySet(const PropertySet& set);
    // A new empty set owned by the container, registered last.
    PropertySet& addArtificalPropertiesSet();
    void enableParamValidation(bool enable);

    // 0, 5 (no set declares the name) or 6 (no declaring set accepts it).
    long validateValue(const char* name, const boost::any& value) const;
    // 0, 6, 7 (type mismatch) or 10 (no descriptor).
    long validateValue(const boost::any& value, const boost::any* descriptor) const;

    // Into the pending set; 0, 5 or 6.
    long setValue(const char* name, const boost::any& value);
    void setPersistentParam(const char* name, const boost::any& value);
    boost::any getPersistentParam(const char* name) const;
    // The descriptor of the first set that declares the name; empty if none.
    boost::any getConstantParam(const char* name) const;

    bool getDefaultValue(const char* name, int& out) const;
    bool getDefaultValue(const char* name, double& out) const;
    bool getDefaultValue(const char* name, std::string& out) const;
    bool getDefaultValue(const char* name, bool& out) const;
    void initAllToDefault();

    // Seals the pending set with the handler into the queue.
    void pushParameters(IAsyncActionHandler* handler);
    // The oldest batch, null when none is queued.
    ParameterBatch popParameters();
    bool empty() const { return noBatches_.load(); }
    // The oldest batch with its answer owed by the caller, as sender; empty when none is queued.
    BatchAnswer takeBatch(IContract* sender);
    // Every queued batch, oldest first.
    std::vector<BatchAnswer> takeAll(IContract* sender);

    // Merges changes into the persistent values and drops the entries that
    // equal them; true when changes are left.
    bool updateParams(ParameterMap& changes);
    bool isChanging(const ParameterBatch& batch, const char* name) const;
    // Copies persistent values into the defaults of matching descriptors.
    void UpdatePropertiesFromCurrent(PropertySet& descriptors);

private:
    const boost::any* findDescriptor(const std::string& name) const;

    std::vector<const PropertySet*> propertySets_;
    bool validationEnabled_;
    mutable boost::mutex lock_;
    std::deque<ParameterBatch> batches_;
    ParameterBatch pending_;
    ParameterMap persistent_;
    std::atomic<bool> noBatches_;
    std::list<PropertySet> artificialSets_;
};

LANBASE_API bool equals(const boost::any& a, const boost::any& b);
// name='value',... in name order; the batch must not be null.
LANBASE_API std::string settingsToString(const ParameterBatch& batch);
// int, std::string, bool ("true"/"false"), double ("%f"); anything else "<?>".
LANBASE_API std::string valueToString(const boost::any& value);
// True for "" and "-".
LANBASE_API bool isStringParameterEmpty(const std::string& text);

} // namespace Utility
} // namespace QRN8
