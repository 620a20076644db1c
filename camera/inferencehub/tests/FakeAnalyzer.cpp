#include "inferencehub/tests/FakeAnalyzer.h"

#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "AnalyzerContract.h"

namespace FakeBackEnd {
namespace {

struct Shared {
    std::mutex lock;
    Script script;
    int creates = 0;
    int kind = -1;
    int live = 0;
    std::vector<std::function<void(bool)>> held;
};

Shared& shared() {
    static Shared instance;
    return instance;
}

template <int T> class Analyzer final : public InferenceHub::IAnalyzer<T> {
public:
    Analyzer() {
        std::lock_guard<std::mutex> guard(shared().lock);
        ++shared().live;
    }
    ~Analyzer() override {
        std::lock_guard<std::mutex> guard(shared().lock);
        --shared().live;
    }
    cv::Size GetInputGeometry() const override { return {300, 200}; }
    std::shared_ptr<InferenceHub::IChannelState> CreateChannelState(unsigned maxQueueLength,
                                                                    QRN8::Statistics::ISink* sink,
                                                                    std::chrono::milliseconds period,
                                                                    InferenceHub::StatTags tags) override {
        return std::make_shared<InferenceHub::GenericChannelState>(maxQueueLength, sink, period, tags);
    }
    InferenceHub::AnalyzerFuture<T> AsyncInfer(QrnCv::IVideoFrame*, InferenceHub::InferenceCounter counter) override {
        auto promise = std::make_shared<boost::promise<InferenceHub::AnalyzerResult<T>>>();
        auto future = promise->get_future();
        auto token = std::make_shared<InferenceHub::InferenceCounter>(std::move(counter));
        auto finish = [promise, token](bool ok) {
            if (ok) {
                token->template OnInferenceSucceeded<InferenceHub::GenericChannelState>();
                promise->set_value({QRNCV_OK, typename InferenceHub::AnalyzerTraits<T>::ResultType{}});
            } else {
                *token = InferenceHub::InferenceCounter();
                promise->set_value({QRNCV_FAILURE, typename InferenceHub::AnalyzerTraits<T>::ResultType{}});
            }
        };
        std::unique_lock<std::mutex> guard(shared().lock);
        if (shared().script.inferThrows)
            throw std::runtime_error("boom");
        if (shared().script.holdCompletions) {
            shared().held.push_back(finish);
            return future;
        }
        guard.unlock();
        finish(true);
        return future;
    }
};

} // namespace

void reset(const Script& script) {
    std::lock_guard<std::mutex> guard(shared().lock);
    shared().script = script;
    shared().creates = 0;
    shared().kind = -1;
}
int createCount() {
    std::lock_guard<std::mutex> guard(shared().lock);
    return shared().creates;
}
int lastKind() {
    std::lock_guard<std::mutex> guard(shared().lock);
    return shared().kind;
}
int liveAnalyzers() {
    std::lock_guard<std::mutex> guard(shared().lock);
    return shared().live;
}
std::size_t heldRequests() {
    std::lock_guard<std::mutex> guard(shared().lock);
    return shared().held.size();
}
void completeHeld(bool ok) {
    std::vector<std::function<void(bool)>> held;
    {
        std::lock_guard<std::mutex> guard(shared().lock);
        held.swap(shared().held);
    }
    for (auto& finish : held)
        finish(ok);
}

} // namespace FakeBackEnd

extern "C" QRNCV_API InferenceHub::IAnalyzerBase*
CreateAnalyzer(qrncvAnalyzerType type, qrncvError* error, QRN8::ILogger*,
               std::shared_ptr<InferenceHub::SSampleAnalyzerParameters>, InferenceHub::ResizeFunction,
               const std::shared_ptr<QrnCv::NetModelInfo>&) {
    using namespace FakeBackEnd;
    *error = QRNCV_OK;
    {
        std::lock_guard<std::mutex> guard(shared().lock);
        ++shared().creates;
        shared().kind = type;
        if (shared().script.createThrows)
            throw std::runtime_error("no network");
        *error = shared().script.createError;
    }
    switch (type) {
    case 0:
        return new Analyzer<0>();
    case 1:
        return new Analyzer<1>();
    case 2:
        return new Analyzer<2>();
    case 3:
        return new Analyzer<3>();
    case 4:
        return new Analyzer<4>();
    }
    return nullptr;
}
