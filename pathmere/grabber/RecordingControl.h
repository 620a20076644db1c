// The host-side wrapper of a device's recording control: six asynchronous
// requests, each answered once through a receiver of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "GrabberSupport.h"
#include "RecordingRecords.h"
#include "StorageContracts.h"

namespace QRN8 {
namespace Grabber_3_0 {

class RecordingControl : public IContract {
public:
    typedef std::function<void(long, std::uint32_t)> ValueCallback;
    typedef std::function<void(long, const std::vector<boost::shared_ptr<Utility::RecordingJobInfo>>&)> JobsCallback;
    typedef std::function<void(const boost::system::error_code&)> ActionCallback;

    explicit RecordingControl(GDRV::IRecordingControl* control);
    ~RecordingControl() override;
    RecordingControl(const RecordingControl&) = delete;
    RecordingControl& operator=(const RecordingControl&) = delete;

    const boost::shared_ptr<GDRV::IRecordingControl>& control() const { return control_; }

    // Each does nothing without a driver control or with an empty callback.
    void createTrack(std::uint32_t value, const ValueCallback& callback);
    void controlAction1(std::uint32_t value, const ActionCallback& callback);
    void getRecordingJobs(const JobsCallback& callback);
    void createRecordingJob(std::uint32_t first, std::uint32_t second, const ValueCallback& callback);
    void controlAction2(std::uint32_t value, const ActionCallback& callback);
    void controlAction3(std::uint32_t first, std::uint32_t second, const ActionCallback& callback);

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;

private:
    boost::shared_ptr<GDRV::IRecordingControl> control_;
};

} // namespace Grabber_3_0
} // namespace QRN8
