#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <opencv2/dnn.hpp>

#include "InferenceEngineApi.h"
#include "InferenceEngineTesting.h"

namespace InferenceEngine {
namespace {

const char kContainerMagic[4] = {'O', 'I', 'E', 'C'};
const char* const kOptimizeKey = "VPU_AB_LOAD_MODEL_OPTIMIZE";

struct TestingState {
    std::mutex lock;
    bool held = false;
    // Requests submitted whose callback has not returned yet, for waitSettled.
    std::size_t outstanding = 0;
    std::condition_variable settled;
    bool failNextStart = false;
    Testing::RequestCreation creation = Testing::RequestCreation::Normal;
    int extensions = 0;
    int reads = 0;
    std::map<std::string, std::string> config;
    std::string configDevice;
    std::string abGraph;
    std::vector<std::weak_ptr<detail::EngineImpl>> engines;
};

TestingState& testing() {
    static TestingState state;
    return state;
}

std::size_t product(const SizeVector& dims) {
    std::size_t n = 1;
    for (auto d : dims)
        n *= d;
    return n;
}

} // namespace

namespace detail {

// Names and dims from the IR-shaped description; the network is the ONNX bytes. Of the engine's types, which hold
// it, not of the source's anonymous namespace.
struct IrShape {
    std::string inputName;
    SizeVector inputDims;
    std::vector<std::string> outputNames;
};

} // namespace detail

namespace {

using detail::IrShape;

IrShape parseDescription(const std::string& text) {
    namespace pt = boost::property_tree;
    pt::ptree tree;
    try {
        std::istringstream in(text);
        pt::read_xml(in, tree);
    } catch (const pt::ptree_error& e) {
        throw Exception(std::string("Cannot parse the network description: ") + e.what());
    }
    const auto layers = tree.get_child_optional("net.layers");
    if (!layers)
        throw Exception("The network description has no layers");
    IrShape shape;
    for (const auto& entry : *layers) {
        if (entry.first != "layer")
            continue;
        const auto type = entry.second.get<std::string>("<xmlattr>.type", "");
        const auto name = entry.second.get<std::string>("<xmlattr>.name", "");
        if (type == "Input" && shape.inputName.empty()) {
            shape.inputName = name;
            if (const auto port = entry.second.get_child_optional("output.port"))
                for (const auto& dim : *port)
                    if (dim.first == "dim")
                        shape.inputDims.push_back(std::stoul(dim.second.data()));
        } else if (type == "Result") {
            shape.outputNames.push_back(name);
        }
    }
    if (shape.inputName.empty() || shape.inputDims.size() != 4)
        throw Exception("The network description has no NCHW input layer");
    if (shape.outputNames.empty())
        throw Exception("The network description has no result layer");
    std::sort(shape.outputNames.begin(), shape.outputNames.end());
    return shape;
}

Exception dnnFailure(const cv::Exception& e) {
    return Exception(std::string("OpenCV DNN: ") + e.what());
}

std::vector<std::string> registeredDevices() {
    std::vector<std::string> devices{"CPU"};
    const char* extra = std::getenv("ORLAN_IE_DEVICES");
    std::string list = extra ? extra : "MYRIAD,GPU,HETERO,HDDL,MULTI,Balanced";
    std::vector<std::string> names;
    boost::split(names, list, boost::is_any_of(","));
    for (auto& name : names)
        if (!name.empty())
            devices.push_back(name);
    return devices;
}

} // namespace

namespace detail {

struct NetworkImpl {
    std::shared_ptr<const std::string> onnx;
    IrShape shape;
    InputsDataMap inputs;
    OutputsDataMap outputs;

    void rebuildMaps() {
        inputs.clear();
        outputs.clear();
        inputs[shape.inputName] = std::make_shared<InputInfo>(
            std::make_shared<Data>(shape.inputName, TensorDesc(Precision::FP32, shape.inputDims, Layout::NCHW)));
        for (const auto& name : shape.outputNames)
            outputs[name] = std::make_shared<Data>(name, TensorDesc(Precision::FP32, {}, Layout::ANY));
    }
};

struct Executor;

struct ExecutableImpl {
    ~ExecutableImpl();
    std::shared_ptr<const std::string> onnx;
    IrShape shape;
    std::map<std::string, SizeVector> outputDims;
    std::weak_ptr<EngineImpl> engine;
    std::shared_ptr<Executor> executor;
    ConstInputsDataMap inputs;
    ConstOutputsDataMap outputs;
};

struct RequestImpl {
    std::shared_ptr<ExecutableImpl> network;
    std::mutex lock;
    InferRequest::Callback callback;
    std::vector<std::uint8_t> input;
    std::map<std::string, Blob::Ptr> outputs;
};

cv::dnn::Net readNet(const std::string& onnx) {
    cv::dnn::Net net = cv::dnn::readNetFromONNX(onnx.data(), onnx.size());
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    return net;
}

// Runs the network on U8 NCHW bytes; the outputs by name, in name order.
std::vector<cv::Mat> forward(cv::dnn::Net& net, const IrShape& shape, const std::uint8_t* data) {
    std::vector<int> dims(shape.inputDims.begin(), shape.inputDims.end());
    cv::Mat bytes(static_cast<int>(dims.size()), dims.data(), CV_8U, const_cast<std::uint8_t*>(data));
    cv::Mat blob;
    bytes.convertTo(blob, CV_32F);
    net.setInput(blob, shape.inputName);
    std::vector<cv::Mat> outs;
    net.forward(outs, shape.outputNames);
    return outs;
}

struct Job {
    std::shared_ptr<RequestImpl> request;
    StatusCode preset;
};

bool held() {
    std::lock_guard<std::mutex> guard(testing().lock);
    return testing().held;
}

// The queue and workers of one loaded network, as a real engine gives each
// executable network its own: its requests never wait behind another's.
struct Executor {
    explicit Executor(std::size_t count) : nets(count) {}

    std::mutex lock;
    std::deque<Job> queue;
    // The engine ends or the network is gone.
    bool stopping = false;
    // The worker that went idle last takes the next job: its Net is the one
    // still warm in the caches.
    std::vector<std::size_t> idle;
    std::vector<std::unique_ptr<std::condition_variable>> wakes;
    std::vector<char> signalled;
    std::vector<std::thread> workers;
    // One Net per worker: a Net runs one forward at a time.
    std::vector<std::unique_ptr<cv::dnn::Net>> nets;

    void submit(Job job) {
        std::lock_guard<std::mutex> guard(lock);
        if (stopping)
            throw Exception("The inference engine is shutting down");
        // Workers start with the first request: a network only loaded costs no threads.
        if (workers.empty()) {
            signalled.assign(nets.size(), 0);
            for (std::size_t i = 0; i < nets.size(); ++i)
                wakes.push_back(std::make_unique<std::condition_variable>());
            for (std::size_t i = 0; i < nets.size(); ++i)
                workers.emplace_back([this, i] { run(i); });
        }
        queue.push_back(std::move(job));
        {
            std::lock_guard<std::mutex> count(testing().lock);
            ++testing().outstanding;
        }
        if (!idle.empty()) {
            const std::size_t next = idle.back();
            idle.pop_back();
            signalled[next] = 1;
            wakes[next]->notify_one();
        }
    }

    void wakeAll() {
        std::lock_guard<std::mutex> guard(lock);
        for (std::size_t i = 0; i < wakes.size(); ++i) {
            signalled[i] = 1;
            wakes[i]->notify_one();
        }
    }

    // Workers end after the job they run; callable from one of them, as the
    // last request of a network may be dropped there.
    void retire() {
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        wakeAll();
    }

    bool retired() {
        std::lock_guard<std::mutex> guard(lock);
        return stopping;
    }

    // After retire: joins the workers, then calls the queued jobs back with GENERAL_ERROR.
    void join() {
        for (auto& worker : workers)
            worker.join();
        std::deque<Job> left;
        {
            std::lock_guard<std::mutex> guard(lock);
            workers.clear();
            left.swap(queue);
        }
        for (auto& job : left)
            complete(job, GENERAL_ERROR);
    }

    void run(std::size_t index) {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> guard(lock);
                for (;;) {
                    if (stopping)
                        return;
                    if (!queue.empty() && !held())
                        break;
                    if (std::find(idle.begin(), idle.end(), index) == idle.end())
                        idle.push_back(index);
                    wakes[index]->wait(guard, [this, index] { return stopping || signalled[index]; });
                    signalled[index] = 0;
                }
                idle.erase(std::remove(idle.begin(), idle.end(), index), idle.end());
                signalled[index] = 0;
                job = std::move(queue.front());
                queue.pop_front();
            }
            const StatusCode status = job.preset == OK ? execute(*job.request, index) : job.preset;
            {
                // First in line before the callback runs: a caller that starts
                // its next request from the result gets this worker again.
                std::lock_guard<std::mutex> guard(lock);
                idle.erase(std::remove(idle.begin(), idle.end(), index), idle.end());
                idle.push_back(index);
            }
            complete(job, status);
        }
    }

    StatusCode execute(RequestImpl& request, std::size_t index) {
        auto& network = *request.network;
        try {
            auto& net = nets.at(index);
            if (!net)
                net = std::make_unique<cv::dnn::Net>(readNet(*network.onnx));
            auto outs = forward(*net, network.shape, request.input.data());
            for (std::size_t i = 0; i < outs.size(); ++i) {
                auto& blob = request.outputs.at(network.shape.outputNames[i]);
                const std::size_t count = std::min(blob->size(), outs[i].total());
                std::memcpy(blob->buffer(), outs[i].ptr<float>(), count * sizeof(float));
            }
            return OK;
        } catch (const cv::Exception&) {
            return GENERAL_ERROR;
        } catch (const std::exception&) {
            return GENERAL_ERROR;
        }
    }

    static void complete(Job& job, StatusCode status) {
        InferRequest::Callback callback;
        {
            std::lock_guard<std::mutex> guard(job.request->lock);
            // Once only; dropping it also breaks any cycle through its captures.
            callback = std::move(job.request->callback);
            job.request->callback = nullptr;
        }
        if (callback) {
            InferRequest handle;
            handle.impl_ = job.request;
            callback(handle, status);
        }
        std::lock_guard<std::mutex> count(testing().lock);
        if (--testing().outstanding == 0)
            testing().settled.notify_all();
    }
};

// Queued jobs hold their request and so its network: none is left here.
ExecutableImpl::~ExecutableImpl() {
    if (executor)
        executor->retire();
}

struct EngineImpl : std::enable_shared_from_this<EngineImpl> {
    std::mutex lock;
    bool stopping = false;
    std::size_t workersPerNetwork = 2;
    std::vector<std::shared_ptr<Executor>> executors;
    std::vector<std::string> devices = registeredDevices();
    std::string abGraph;

    // Joins the workers of networks that are gone first, so reloads do not pile up threads.
    std::shared_ptr<Executor> addExecutor() {
        std::vector<std::shared_ptr<Executor>> gone;
        auto executor = std::make_shared<Executor>(workersPerNetwork);
        {
            std::lock_guard<std::mutex> guard(lock);
            if (stopping)
                throw Exception("The inference engine is shutting down");
            auto kept = std::stable_partition(executors.begin(), executors.end(),
                                              [](const std::shared_ptr<Executor>& e) { return !e->retired(); });
            gone.assign(kept, executors.end());
            executors.erase(kept, executors.end());
            executors.push_back(executor);
        }
        for (auto& old : gone)
            old->join();
        return executor;
    }

    void wakeAll() {
        std::vector<std::shared_ptr<Executor>> current;
        {
            std::lock_guard<std::mutex> guard(lock);
            current = executors;
        }
        for (auto& executor : current)
            executor->wakeAll();
    }

    void checkDevice(const std::string& name) const {
        if (std::find(devices.begin(), devices.end(), name) == devices.end())
            throw Exception("Device with \"" + name + "\" name is not registered");
    }

    void stop() {
        std::vector<std::shared_ptr<Executor>> all;
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
            all.swap(executors);
        }
        for (auto& executor : all)
            executor->retire();
        for (auto& executor : all)
            executor->join();
    }
};

} // namespace detail

std::size_t Blob::size() const {
    return product(desc_.getDims());
}

std::size_t Blob::byteSize() const {
    return size() * (desc_.getPrecision() == Precision::U8 ? 1 : sizeof(float));
}

void CNNNetwork::setBatchSize(std::size_t size) {
    if (!impl_)
        throw Exception("The network is empty");
    impl_->shape.inputDims[0] = size;
    impl_->rebuildMaps();
}

InputsDataMap CNNNetwork::getInputsInfo() const {
    return impl_ ? impl_->inputs : InputsDataMap{};
}

OutputsDataMap CNNNetwork::getOutputsInfo() const {
    return impl_ ? impl_->outputs : OutputsDataMap{};
}

CNNNetwork::InputShapes CNNNetwork::getInputShapes() const {
    if (!impl_)
        return {};
    return {{impl_->shape.inputName, impl_->shape.inputDims}};
}

void CNNNetwork::reshape(const InputShapes& shapes) {
    if (!impl_)
        throw Exception("The network is empty");
    for (const auto& entry : shapes) {
        if (entry.first != impl_->shape.inputName)
            throw Exception("No input named " + entry.first);
        if (entry.second.size() != 4)
            throw Exception("Input shapes must have four dimensions");
        impl_->shape.inputDims = entry.second;
    }
    impl_->rebuildMaps();
}

void InferRequest::SetCompletionCallback(Callback callback) {
    if (!impl_)
        throw Exception("The request is empty");
    std::lock_guard<std::mutex> guard(impl_->lock);
    impl_->callback = std::move(callback);
}

void InferRequest::StartAsyncEx(const std::string& inputName, AbCustomInferenceData* input) {
    if (!impl_)
        throw Exception("The request is empty");
    {
        std::lock_guard<std::mutex> guard(testing().lock);
        if (testing().failNextStart) {
            testing().failNextStart = false;
            throw Exception("Start refused");
        }
    }
    const auto& shape = impl_->network->shape;
    if (inputName != shape.inputName)
        throw Exception("Failed to find input with name " + inputName);
    auto engine = impl_->network->engine.lock();
    if (!engine)
        throw Exception("The inference engine is gone");
    const std::size_t expected = product(shape.inputDims) / std::max<std::size_t>(shape.inputDims[0], 1);
    detail::Job job{impl_, OK};
    if (!input || !input->data || input->size < 0 || static_cast<std::size_t>(input->size) != expected)
        job.preset = GENERAL_ERROR;
    else
        impl_->input.assign(static_cast<const std::uint8_t*>(input->data),
                            static_cast<const std::uint8_t*>(input->data) + input->size);
    impl_->network->executor->submit(std::move(job));
}

Blob::Ptr InferRequest::GetBlob(const std::string& name) {
    if (!impl_)
        throw Exception("The request is empty");
    auto found = impl_->outputs.find(name);
    if (found == impl_->outputs.end())
        throw Exception("Failed to find blob with name " + name);
    return found->second;
}

ConstInputsDataMap ExecutableNetwork::GetInputsInfo() const {
    return impl_ ? impl_->inputs : ConstInputsDataMap{};
}

ConstOutputsDataMap ExecutableNetwork::GetOutputsInfo() const {
    return impl_ ? impl_->outputs : ConstOutputsDataMap{};
}

InferRequest ExecutableNetwork::CreateInferRequest() {
    if (!impl_)
        throw Exception("ExecutableNetwork was not initialized");
    InferRequest request;
    request.impl_ = std::make_shared<detail::RequestImpl>();
    request.impl_->network = impl_;
    for (const auto& output : impl_->outputDims) {
        auto blob = std::make_shared<Blob>(TensorDesc(Precision::FP32, output.second, Layout::ANY));
        blob->allocate();
        request.impl_->outputs[output.first] = blob;
    }
    return request;
}

InferRequest::Ptr ExecutableNetwork::CreateInferRequestPtr() {
    {
        std::lock_guard<std::mutex> guard(testing().lock);
        if (testing().creation == Testing::RequestCreation::ReturnNull)
            return nullptr;
        if (testing().creation == Testing::RequestCreation::Throw)
            throw Exception("No request available");
    }
    return std::make_shared<InferRequest>(CreateInferRequest());
}

namespace {

// A bare name is looked up beside the engine library first, as its $ORIGIN
// run path would; sanitizer interceptors hide the caller's run path from dlopen.
std::string besideEngine(const std::string& name) {
    Dl_info info{};
    if (name.find('/') != std::string::npos || !::dladdr(reinterpret_cast<void*>(&besideEngine), &info) ||
        !info.dli_fname)
        return name;
    std::string candidate(info.dli_fname);
    candidate = candidate.substr(0, candidate.rfind('/') + 1) + name;
    return ::access(candidate.c_str(), F_OK) == 0 ? candidate : name;
}

} // namespace

Extension::Extension(const std::string& path) {
    handle_ = ::dlopen(besideEngine(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw Exception("Cannot load library '" + path + "': " + ::dlerror());
    using CreateFunction = const char*();
    auto* create = reinterpret_cast<CreateFunction*>(::dlsym(handle_, "CreateExtension"));
    if (!create) {
        ::dlclose(handle_);
        throw Exception("Library '" + path + "' has no CreateExtension");
    }
    description_ = create();
}

Extension::~Extension() {
    ::dlclose(handle_);
}

Core::Core(const std::string&) : impl_(std::make_shared<detail::EngineImpl>()) {
    // Requests run in parallel on the workers; OpenCV's own pool on top would
    // only oversubscribe the cores.
    cv::setNumThreads(0);
    // OpenCV builds its layer registry at first use and destroys it at exit in
    // the reverse order: built now, it outlives a process-wide engine, whose
    // workers may still be reading a network when the process ends.
    cv::dnn::LayerParams none;
    cv::dnn::LayerFactory::createLayerInstance("Identity", none);
    std::size_t count = 2;
    if (const char* text = std::getenv("ORLAN_IE_WORKERS"))
        count = std::max(1, std::atoi(text));
    impl_->workersPerNetwork = count;
    std::lock_guard<std::mutex> guard(testing().lock);
    testing().engines.push_back(impl_);
}

Core::~Core() {
    impl_->stop();
}

void Core::SetConfig(const std::map<std::string, std::string>& config, const std::string& deviceName) {
    if (!deviceName.empty())
        impl_->checkDevice(deviceName);
    for (const auto& entry : config) {
        if (entry.first != kOptimizeKey)
            throw Exception("Unsupported configuration key: " + entry.first);
        if (entry.second != "YES" && entry.second != "NO")
            throw Exception("Unsupported value of " + entry.first + ": " + entry.second);
    }
    std::lock_guard<std::mutex> guard(testing().lock);
    testing().config = config;
    testing().configDevice = deviceName;
}

CNNNetwork Core::ReadNetwork(const std::string& model, const Blob::CPtr& weights) const {
    {
        std::lock_guard<std::mutex> guard(testing().lock);
        ++testing().reads;
    }
    if (model.empty())
        throw Exception("Unknown model format");
    if (!weights)
        throw Exception("The network has no weights");
    CNNNetwork network;
    network.impl_ = std::make_shared<detail::NetworkImpl>();
    network.impl_->shape = parseDescription(model);
    network.impl_->onnx =
        std::make_shared<const std::string>(static_cast<const char*>(weights->cbuffer()), weights->byteSize());
    network.impl_->rebuildMaps();
    return network;
}

ExecutableNetwork Core::LoadNetwork(const CNNNetwork& network, const std::string& deviceName,
                                    const std::map<std::string, std::string>&) {
    impl_->checkDevice(deviceName);
    if (!network.impl_)
        throw Exception("The network is empty");
    auto exec = std::make_shared<detail::ExecutableImpl>();
    exec->onnx = network.impl_->onnx;
    exec->shape = network.impl_->shape;
    exec->engine = impl_;
    try {
        // One forward on zeros gives the outputs' dimensions.
        cv::dnn::Net net = detail::readNet(*exec->onnx);
        std::vector<std::uint8_t> zeros(product(exec->shape.inputDims), 0);
        auto outs = detail::forward(net, exec->shape, zeros.data());
        for (std::size_t i = 0; i < outs.size(); ++i) {
            SizeVector dims(outs[i].size.p, outs[i].size.p + outs[i].dims);
            exec->outputDims[exec->shape.outputNames[i]] = dims;
            exec->outputs[exec->shape.outputNames[i]] = std::make_shared<const Data>(
                exec->shape.outputNames[i], TensorDesc(Precision::FP32, dims, Layout::ANY));
        }
    } catch (const cv::Exception& e) {
        throw dnnFailure(e);
    }
    exec->executor = impl_->addExecutor();
    const auto& input = network.impl_->inputs.begin()->second;
    exec->inputs[exec->shape.inputName] = std::make_shared<const InputInfo>(std::make_shared<Data>(
        exec->shape.inputName, TensorDesc(input->getPrecision(), exec->shape.inputDims, Layout::NCHW)));
    ExecutableNetwork result;
    result.impl_ = exec;
    return result;
}

namespace {

// "OIEC", a little-endian uint32 length, the description, then the ONNX bytes.
std::pair<std::string, std::string> splitContainer(const std::string& bytes) {
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kContainerMagic, 4) != 0)
        throw Exception("Not a compiled network");
    std::uint32_t length = 0;
    for (int i = 3; i >= 0; --i)
        length = length << 8 | static_cast<unsigned char>(bytes[4 + i]);
    if (length > bytes.size() - 8)
        throw Exception("The compiled network is truncated");
    return {bytes.substr(8, length), bytes.substr(8 + length)};
}

} // namespace

ExecutableNetwork Core::ImportNetwork(std::istream& model, const std::string& deviceName,
                                      const std::map<std::string, std::string>& config) {
    impl_->checkDevice(deviceName);
    const std::string bytes((std::istreambuf_iterator<char>(model)), std::istreambuf_iterator<char>());
    const auto parts = splitContainer(bytes);
    CNNNetwork network;
    network.impl_ = std::make_shared<detail::NetworkImpl>();
    network.impl_->shape = parseDescription(parts.first);
    network.impl_->onnx = std::make_shared<const std::string>(parts.second);
    network.impl_->rebuildMaps();
    return LoadNetwork(network, deviceName, config);
}

void Core::AddExtension(const IExtensionPtr& extension, const std::string&) {
    if (!extension)
        throw Exception("The extension is empty");
    std::lock_guard<std::mutex> guard(testing().lock);
    ++testing().extensions;
}

void Core::SetABGraphMethodConfig(const void* data, std::size_t size) {
    if (!data)
        throw Exception("The graph is empty");
    std::string copy(static_cast<const char*>(data), size);
    splitContainer(copy);
    std::lock_guard<std::mutex> guard(testing().lock);
    impl_->abGraph = copy;
    testing().abGraph = std::move(copy);
}

namespace Testing {

void holdCompletions() {
    std::lock_guard<std::mutex> guard(testing().lock);
    testing().held = true;
}

void releaseCompletions() {
    std::vector<std::shared_ptr<detail::EngineImpl>> engines;
    {
        std::lock_guard<std::mutex> guard(testing().lock);
        testing().held = false;
        for (auto& weak : testing().engines)
            if (auto engine = weak.lock())
                engines.push_back(engine);
    }
    for (auto& engine : engines)
        engine->wakeAll();
}

bool waitSettled(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> guard(testing().lock);
    return testing().settled.wait_for(guard, limit, [] { return testing().outstanding == 0; });
}

void failNextStart() {
    std::lock_guard<std::mutex> guard(testing().lock);
    testing().failNextStart = true;
}

void setRequestCreation(RequestCreation mode) {
    std::lock_guard<std::mutex> guard(testing().lock);
    testing().creation = mode;
}

int addExtensionCount() {
    std::lock_guard<std::mutex> guard(testing().lock);
    return testing().extensions;
}

std::map<std::string, std::string> lastConfig() {
    std::lock_guard<std::mutex> guard(testing().lock);
    return testing().config;
}

std::string lastConfigDevice() {
    std::lock_guard<std::mutex> guard(testing().lock);
    return testing().configDevice;
}

std::string lastABGraphConfig() {
    std::lock_guard<std::mutex> guard(testing().lock);
    return testing().abGraph;
}

int readNetworkCount() {
    std::lock_guard<std::mutex> guard(testing().lock);
    return testing().reads;
}

void reset() {
    releaseCompletions();
    std::lock_guard<std::mutex> guard(testing().lock);
    testing().failNextStart = false;
    testing().creation = RequestCreation::Normal;
    testing().extensions = 0;
    testing().reads = 0;
    testing().config.clear();
    testing().configDevice.clear();
    testing().abGraph.clear();
}

} // namespace Testing
} // namespace InferenceEngine
