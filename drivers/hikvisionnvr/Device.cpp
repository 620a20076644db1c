#include "hikvisionnvr/Device.h"

#include <cctype>
#include <stdexcept>
#include <vector>

#include <boost/asio/post.hpp>
#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/make_shared.hpp>

#include "ErrorCodes.h"
#include "LoggerHelper.h"
#include "RecordingRecords.h"
#include "RepositoryHolder.h"
#include "hikvisionnvr/ModuleLog.h"
#include "hikvisionnvr/RecordingPlayback.h"
#include "hikvisionnvr/RecordingSearch.h"

namespace HikvisionNvr {

const char* const VIDEO_TRACK_ID = "video_track";

namespace {

const char* const RECORDING_PREFIX = "channel";

using RecordingList = std::vector<boost::shared_ptr<QRN8::Utility::RecordingInfo>>;
using RecordingEnumerator =
    QRN8::Utility::BasicEnumeratorImpl<QRN8::GDRV::Storage::IRecordingInfoEnumerator, RecordingList>;

boost::shared_ptr<QRN8::Utility::RecordingInfo> recording(std::size_t index) {
    auto info = boost::make_shared<QRN8::Utility::RecordingInfo>();
    info->setId(RECORDING_PREFIX + std::to_string(index));
    info->setName("Recording for channel #" + std::to_string(index));
    info->setTimeRange(QRN8::GDRV::DateTimeRange{0, 0});
    info->addTrack(QRN8::Utility::TrackInfo("video_track", "Video track", QRN8::GDRV::Storage::TRACK_MEDIA_VIDEO));
    return info;
}

} // namespace

// The handler of one upgrade, answered once: the last holder to let go of an
// unanswered report (a cancelled or dropped poll) answers 12.
struct Device::UpgradeReport {
    QRN8::IAsyncActionHandler* handler;
    QRN8::IContract* source;
    bool done = false;

    UpgradeReport(QRN8::IAsyncActionHandler* handler_, QRN8::IContract* source_) : handler(handler_), source(source_) {}
    ~UpgradeReport() {
        if (!done)
            finish(12);
    }
    void finish(long code) {
        done = true;
        if (handler)
            handler->Finished(source, code);
    }
};

Device* Device::create(QRN8::GDRV::IDeviceHandler* handler, const char* model, const char* firmware,
                       const QRN8::GDRV::DriverInfo* driver, QRN8::ILogger* logger) {
    if (!driver || !model)
        return nullptr;
    const QRN8::GDRV::DeviceInfo* type = QRN8::Utility::findDeviceType(*driver, model, firmware, false);
    if (!type)
        type = QRN8::Utility::findDeviceType(*driver, model, nullptr, false);
    if (!type)
        return nullptr;
    return new Device(handler, type, model, firmware, driver, logger);
}

Device::Device(QRN8::GDRV::IDeviceHandler* handler, const QRN8::GDRV::DeviceInfo* type, const char* model,
               const char* firmware, const QRN8::GDRV::DriverInfo* driver, QRN8::ILogger* logger)
    : Base(handler, type, model, firmware, driver, logger), upgradeTimer_(service()),
      pollPeriod_(boost::posix_time::milliseconds(500)), media_(*this) {}

Device::~Device() {
    // The media sources' threads use the login; they end first.
    media_.clear();
    // Nothing queued on the device thread may run on a half-destroyed device.
    stopDeviceThread();
}

const void* Device::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<QRN8::ContractsAs<QRN8::GDRV::IDevice, QRN8::IContract, QRN8::GDRV::IDevice>,
                                 QRN8::GDRV::IStorageDevice, QRN8::GDRV::IDeviceControl>(this, typeName);
}

std::size_t Device::recordingCount() const {
    return deviceType() ? deviceType()->videoSources.size() : 0;
}

void Device::RequestRecordings(QRN8::GDRV::IRecordingsInfoHandler* handler) {
    if (!handler)
        return;
    RecordingList list;
    for (std::size_t i = 0; i < recordingCount(); ++i)
        list.push_back(recording(i));
    RecordingEnumerator enumerator(&list);
    handler->DataReady(static_cast<QRN8::GDRV::IStorageDevice*>(this), &enumerator);
}

void Device::RequestRecordingInfo(const char* recordingId, QRN8::GDRV::ISingleRecordingInfoHandler* handler) {
    if (!handler)
        return;
    const int channel = parseChannelNumberFromId(recordingId ? recordingId : "");
    if (channel < 0 || static_cast<std::size_t>(channel) >= recordingCount()) {
        handler->Failed(static_cast<QRN8::GDRV::IStorageDevice*>(this), QRN8::ERR_INVALID_PARAMETERS);
        return;
    }
    boost::shared_ptr<QRN8::Utility::RecordingInfo> info = recording(static_cast<std::size_t>(channel));
    handler->DataReady(static_cast<QRN8::GDRV::IStorageDevice*>(this), info.get());
}

QRN8::GDRV::IRecordingSearch* Device::CreateRecordingSearch(const char* recordingId) {
    return new RecordingSearch(recordingId ? recordingId : "", this);
}

QRN8::GDRV::IRecordingSource* Device::CreateRecordingSource(const char*, QRN8::MFF::IMultimediaFrameFactory*) {
    return nullptr;
}

QRN8::GDRV::IRecordingPlayback* Device::CreateRecordingPlayback(const char* recordingId,
                                                                QRN8::MFF::IMultimediaFrameFactory* factory,
                                                                QRN8::GDRV::Storage::ITrackIdEnumerator* tracks,
                                                                QRN8::GDRV::IRecordingPlaybackHandler* handler) {
    return new RecordingPlayback(recordingId ? recordingId : "", this, factory, tracks, handler);
}

void Device::FirmwareUpgrade(const char* firmwareFile, QRN8::IAsyncActionHandler* handler) {
    const long loginId = getLoginId();
    const std::string path(firmwareFile ? firmwareFile : "");
    auto report = std::make_shared<UpgradeReport>(handler, controlSource());
    boost::asio::post(service(), [this, loginId, path, report] { doFirmwareUpgrade(loginId, path, report); });
}

void Device::doFirmwareUpgrade(long loginId, const std::string& path, std::shared_ptr<UpgradeReport> report) {
    const int handle = NET_DVR_Upgrade(static_cast<int>(loginId), path.c_str());
    if (handle < 0) {
        QRN8_LOG_ERROR(logger()) << " Error : Upgrading failed - " << -1;
        report->finish(1);
        return;
    }
    scheduleUpgradeTimer(handle, std::move(report));
}

void Device::scheduleUpgradeTimer(int handle, std::shared_ptr<UpgradeReport> report) {
    // Re-arming ends the wait of an earlier upgrade, whose report then answers 12.
    upgradeTimer_.expires_from_now(pollPeriod_);
    upgradeTimer_.async_wait([this, handle, report](const boost::system::error_code& error) {
        if (error == boost::asio::error::operation_aborted)
            return;
        if (error) {
            QRN8_LOG_ERROR(logger()) << " Unexpected error: " << error.message();
            report->finish(1);
            return;
        }
        const int state = NET_DVR_GetUpgradeState(handle);
        switch (state) {
        case 1:
            QRN8_LOG_DEBUG(logger()) << " Upgrading complete";
            report->finish(0);
            break;
        case 2:
            scheduleUpgradeTimer(handle, report);
            break;
        case -1:
            QRN8_LOG_ERROR(logger()) << " Error : Upgrading failed - " << -1;
            report->finish(1);
            break;
        default:
            // The recorder's failure states are no framework codes: 3 would
            // read as an operation in progress. The state goes to the log.
            QRN8_LOG_ERROR(logger()) << " Error: Upgrading firmware process failed: - " << state;
            report->finish(1);
            break;
        }
    });
}

void Device::cancel() {
    boost::system::error_code ignored;
    upgradeTimer_.cancel(ignored);
}

int parseChannelNumberFromId(const std::string& recordingId) {
    const std::string prefix(RECORDING_PREFIX);
    std::size_t position = prefix.size();
    std::uint64_t value = 0;
    bool valid = recordingId.compare(0, prefix.size(), prefix) == 0 && position < recordingId.size() &&
                 std::isdigit(static_cast<unsigned char>(recordingId[position]));
    while (valid && position < recordingId.size() && std::isdigit(static_cast<unsigned char>(recordingId[position]))) {
        value = value * 10 + static_cast<std::uint64_t>(recordingId[position] - '0');
        // Numbers past the int range are refused like a non-number.
        if (value > 2147483647u)
            valid = false;
        ++position;
    }
    if (!valid) {
        QRN8_LOG_ERROR(moduleLogger())
            << "Hikvision Fatal error : Could not parse recording id for obtain channel number. Passed string = "
            << recordingId;
        return -1;
    }
    return static_cast<int>(value);
}

NetTime toNetTime(std::uint64_t milliseconds) {
    const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    const std::uint64_t seconds = milliseconds / 1000;
    // 10000-01-01 00:00:00 UTC.
    if (seconds >= 253402300800ull)
        throw std::out_of_range("time after the year 9999");
    const boost::posix_time::ptime time = epoch + boost::posix_time::hours(static_cast<long>(seconds / 3600)) +
                                          boost::posix_time::seconds(static_cast<long>(seconds % 3600));
    const boost::gregorian::date day = time.date();
    const boost::posix_time::time_duration clock = time.time_of_day();
    return NetTime{static_cast<std::uint32_t>(day.year()),      static_cast<std::uint32_t>(day.month()),
                   static_cast<std::uint32_t>(day.day()),       static_cast<std::uint32_t>(clock.hours()),
                   static_cast<std::uint32_t>(clock.minutes()), static_cast<std::uint32_t>(clock.seconds())};
}

std::uint64_t fromNetTime(const NetTime& time) {
    const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    const boost::posix_time::ptime value(boost::gregorian::date(static_cast<unsigned short>(time.year),
                                                                static_cast<unsigned short>(time.month),
                                                                static_cast<unsigned short>(time.day)),
                                         boost::posix_time::hours(time.hour) + boost::posix_time::minutes(time.minute) +
                                             boost::posix_time::seconds(time.second));
    return static_cast<std::uint64_t>((value - epoch).total_seconds()) * 1000;
}

} // namespace HikvisionNvr
