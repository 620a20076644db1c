// The inference engine calls the camera analytics make, on this platform run by
// OpenCV's DNN module on the CPU. Every failure is an InferenceEngine::Exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#define IE_API __attribute__((visibility("default")))

namespace InferenceEngine {

class IE_API Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum StatusCode : int { OK = 0, GENERAL_ERROR = -1 };

enum class Precision { UNSPECIFIED, U8, FP32 };
enum class Layout { ANY, C, NCHW };
using SizeVector = std::vector<std::size_t>;

class IE_API TensorDesc {
public:
    TensorDesc() = default;
    TensorDesc(Precision precision, SizeVector dims, Layout layout)
        : precision_(precision), dims_(std::move(dims)), layout_(layout) {}
    const SizeVector& getDims() const { return dims_; }
    Precision getPrecision() const { return precision_; }
    Layout getLayout() const { return layout_; }
    void setPrecision(Precision precision) { precision_ = precision; }
    void setLayout(Layout layout) { layout_ = layout; }

private:
    Precision precision_ = Precision::UNSPECIFIED;
    SizeVector dims_;
    Layout layout_ = Layout::ANY;
};

// Elements are bytes for U8 and floats for FP32.
class IE_API Blob {
public:
    using Ptr = std::shared_ptr<Blob>;
    using CPtr = std::shared_ptr<const Blob>;
    explicit Blob(TensorDesc desc) : desc_(std::move(desc)) {}
    virtual ~Blob() = default;
    const TensorDesc& getTensorDesc() const { return desc_; }
    std::size_t size() const;
    std::size_t byteSize() const;
    void allocate() { storage_.assign(byteSize(), 0); }
    void* buffer() { return storage_.data(); }
    const void* cbuffer() const { return storage_.data(); }

private:
    TensorDesc desc_;
    std::vector<std::uint8_t> storage_;
};

template <class T> Blob::Ptr make_shared_blob(const TensorDesc& desc) {
    return std::make_shared<Blob>(desc);
}

class IE_API Data {
public:
    using Ptr = std::shared_ptr<Data>;
    Data(std::string name, TensorDesc desc) : name_(std::move(name)), desc_(std::move(desc)) {}
    const std::string& getName() const { return name_; }
    const TensorDesc& getTensorDesc() const { return desc_; }
    Precision getPrecision() const { return desc_.getPrecision(); }
    void setPrecision(Precision precision) { desc_.setPrecision(precision); }
    void setLayout(Layout layout) { desc_.setLayout(layout); }

private:
    std::string name_;
    TensorDesc desc_;
};
using DataPtr = std::shared_ptr<Data>;
using CDataPtr = std::shared_ptr<const Data>;

class IE_API InputInfo {
public:
    using Ptr = std::shared_ptr<InputInfo>;
    using CPtr = std::shared_ptr<const InputInfo>;
    explicit InputInfo(DataPtr data) : data_(std::move(data)) {}
    const std::string& name() const { return data_->getName(); }
    const TensorDesc& getTensorDesc() const { return data_->getTensorDesc(); }
    Precision getPrecision() const { return data_->getPrecision(); }
    void setPrecision(Precision precision) { data_->setPrecision(precision); }
    void setLayout(Layout layout) { data_->setLayout(layout); }

private:
    DataPtr data_;
};

using InputsDataMap = std::map<std::string, InputInfo::Ptr>;
using OutputsDataMap = std::map<std::string, DataPtr>;
using ConstInputsDataMap = std::map<std::string, InputInfo::CPtr>;
using ConstOutputsDataMap = std::map<std::string, CDataPtr>;

namespace detail {
struct NetworkImpl;
struct ExecutableImpl;
struct RequestImpl;
struct Executor;
struct EngineImpl;
} // namespace detail

class IE_API CNNNetwork {
public:
    using InputShapes = std::map<std::string, SizeVector>;
    CNNNetwork() = default;
    void setBatchSize(std::size_t size);
    InputsDataMap getInputsInfo() const;
    OutputsDataMap getOutputsInfo() const;
    InputShapes getInputShapes() const;
    void reshape(const InputShapes& shapes);

private:
    friend class Core;
    std::shared_ptr<detail::NetworkImpl> impl_;
};

// The platform's start record: the input pixels by address.
struct AbCustomInferenceData {
    void* data;
    std::int32_t size;
};

class IE_API InferRequest {
public:
    using Ptr = std::shared_ptr<InferRequest>;
    using Callback = std::function<void(InferRequest, StatusCode)>;
    InferRequest() = default;
    // Called once, on an engine worker, possibly before StartAsyncEx returns.
    void SetCompletionCallback(Callback callback);
    // Copies size bytes before returning; a size other than C x H x W of the
    // input gives the callback GENERAL_ERROR.
    void StartAsyncEx(const std::string& inputName, AbCustomInferenceData* input);
    Blob::Ptr GetBlob(const std::string& name);

private:
    friend class ExecutableNetwork;
    friend struct detail::Executor;
    std::shared_ptr<detail::RequestImpl> impl_;
};

class IE_API ExecutableNetwork {
public:
    ExecutableNetwork() = default;
    ConstInputsDataMap GetInputsInfo() const;
    ConstOutputsDataMap GetOutputsInfo() const;
    InferRequest CreateInferRequest();
    InferRequest::Ptr CreateInferRequestPtr();

private:
    friend class Core;
    std::shared_ptr<detail::ExecutableImpl> impl_;
};

class IE_API IExtension {
public:
    virtual ~IExtension() = default;
    virtual const std::string& description() const = 0;
};
using IExtensionPtr = std::shared_ptr<IExtension>;

// A CPU extension library, opened by the given name through the engine
// library's search path; it must export CreateExtension.
class IE_API Extension : public IExtension {
public:
    explicit Extension(const std::string& path);
    ~Extension() override;
    const std::string& description() const override { return description_; }

private:
    void* handle_ = nullptr;
    std::string description_;
};

class IE_API Core {
public:
    explicit Core(const std::string& xmlConfigFile = {});
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    // Running requests end, queued ones are called back with GENERAL_ERROR.
    ~Core();

    void SetConfig(const std::map<std::string, std::string>& config, const std::string& deviceName = {});
    CNNNetwork ReadNetwork(const std::string& model, const Blob::CPtr& weights) const;
    ExecutableNetwork LoadNetwork(const CNNNetwork& network, const std::string& deviceName,
                                  const std::map<std::string, std::string>& config = {});
    ExecutableNetwork ImportNetwork(std::istream& model, const std::string& deviceName,
                                    const std::map<std::string, std::string>& config = {});
    void AddExtension(const IExtensionPtr& extension, const std::string& deviceName = {});
    // Checks a compiled container and keeps a copy of it.
    void SetABGraphMethodConfig(const void* data, std::size_t size);

private:
    std::shared_ptr<detail::EngineImpl> impl_;
};

} // namespace InferenceEngine
