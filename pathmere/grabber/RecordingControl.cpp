#include "RecordingControl.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>

#include "HandlerAdapter.h"

namespace QRN8 {
namespace Grabber_3_0 {

namespace {

// Callback plus a self reference held while the driver keeps the raw pointer.
template <class Interface, class Callback, class Self>
class Receiver : public Interface, public boost::enable_shared_from_this<Self> {
public:
    explicit Receiver(Callback callback) : callback_(std::move(callback)) {}

    Interface* keepAlive() {
        self_ = this->shared_from_this();
        return this;
    }

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<ContractsAs<Interface, Interface, IEventHandler, IContract>>(this, typeName);
    }

protected:
    template <class... Args> void deliver(const char* where, Args&&... args) {
        boost::shared_ptr<Self> self;
        self.swap(self_);
        guarded(where, [&] { callback_(std::forward<Args>(args)...); });
    }

private:
    Callback callback_;
    boost::shared_ptr<Self> self_;
};

class CreateTrackHandler
    : public Receiver<GDRV::ICreateTrackHandler, RecordingControl::ValueCallback, CreateTrackHandler> {
public:
    using Receiver::Receiver;
    void Failed(IContract*, long code) override { deliver("CreateTrackHandler", code, 0u); }
    void TrackCreated(IContract*, std::uint32_t value) override { deliver("CreateTrackHandler", 0L, value); }
};

class CreateRecordingJobHandler
    : public Receiver<GDRV::ICreateRecordingJobHandler, RecordingControl::ValueCallback, CreateRecordingJobHandler> {
public:
    using Receiver::Receiver;
    void Failed(IContract*, long code) override { deliver("CreateRecordingJobHandler", code, 0u); }
    void RecordingJobCreated(IContract*, std::uint32_t value) override {
        deliver("CreateRecordingJobHandler", 0L, value);
    }
};

class GetRecordingJobsHandler
    : public Receiver<GDRV::IGetRecordingJobsHandler, RecordingControl::JobsCallback, GetRecordingJobsHandler> {
public:
    typedef std::vector<boost::shared_ptr<Utility::RecordingJobInfo>> Jobs;

    using Receiver::Receiver;
    void Failed(IContract*, long code) override { deliver("GetRecordingJobsHandler", code, Jobs()); }
    void RecordingJobsReceived(IContract*, GDRV::Storage::IRecordingJobInfoEnumerator* jobs) override {
        Jobs copies;
        if (jobs) {
            jobs->Reset();
            while (jobs->MoveNext())
                if (const GDRV::Storage::IRecordingJobInfo* job = jobs->GetCurrent())
                    copies.push_back(boost::make_shared<Utility::RecordingJobInfo>(*job));
        }
        deliver("GetRecordingJobsHandler", 0L, copies);
    }
};

template <class Handler, class Callback> Handler* receiver(const Callback& callback) {
    return static_cast<Handler*>(boost::make_shared<Handler>(callback)->keepAlive());
}

} // namespace

RecordingControl::RecordingControl(GDRV::IRecordingControl* control) : control_(driverOwner(control)) {}

RecordingControl::~RecordingControl() {
    control_.reset();
}

void RecordingControl::createTrack(std::uint32_t value, const ValueCallback& callback) {
    if (control_ && callback)
        control_->CreateTrack(value, receiver<CreateTrackHandler>(callback));
}

void RecordingControl::controlAction1(std::uint32_t value, const ActionCallback& callback) {
    if (control_ && callback)
        control_->ControlAction1(value, detail::HandlerAdapter::create(callback));
}

void RecordingControl::getRecordingJobs(const JobsCallback& callback) {
    if (control_ && callback)
        control_->GetRecordingJobs(receiver<GetRecordingJobsHandler>(callback));
}

void RecordingControl::createRecordingJob(std::uint32_t first, std::uint32_t second, const ValueCallback& callback) {
    if (control_ && callback)
        control_->CreateRecordingJob(first, second, receiver<CreateRecordingJobHandler>(callback));
}

void RecordingControl::controlAction2(std::uint32_t value, const ActionCallback& callback) {
    if (control_ && callback)
        control_->ControlAction2(value, detail::HandlerAdapter::create(callback));
}

void RecordingControl::controlAction3(std::uint32_t first, std::uint32_t second, const ActionCallback& callback) {
    if (control_ && callback)
        control_->ControlAction3(first, second, detail::HandlerAdapter::create(callback));
}

const void* RecordingControl::QueryConstContract(const char* typeName) const {
    return isContractKey<IContract>(typeName) ? static_cast<const IContract*>(this) : nullptr;
}

} // namespace Grabber_3_0
} // namespace QRN8
