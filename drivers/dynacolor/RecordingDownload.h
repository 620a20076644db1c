// The download of a Dynacolor camera's card recordings over a time range: the
// camera's time zone, its file list, then every file that overlaps the range,
// one after another, written under its own name into the host's folder. One
// result for the whole work. Everything runs on the download's own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/shared_ptr.hpp>

#include "StorageContracts.h"
#include "Worker.h"
#include "dynacolor/StorageReaders.h"

namespace QRN8 {
namespace http {
class ICancellation;
} // namespace http
namespace Utility {
class AsyncConnectionPolicyBase;
} // namespace Utility
} // namespace QRN8

namespace Dynacolor {

struct DownloadTiming {
    std::chrono::milliseconds listStep{35000};
    std::chrono::milliseconds fileStep{10000};
};

class RecordingDownload : public QRN8::GDRV::IRecordingDownload {
public:
    RecordingDownload(std::int32_t number, QRN8::Utility::AsyncConnectionPolicyBase* policy,
                      DownloadTiming timing = DownloadTiming());
    ~RecordingDownload() override;

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    void Destroy() override;
    void StartDownloading(const QRN8::GDRV::DateTimeRange* range, const char* targetPath,
                          QRN8::IAsyncActionHandler* handler) override;
    void StopDownloading() override;

    std::int32_t number() const { return number_; }
    std::int32_t timeZone() const { return timeZone_; }

    struct ListOperation;
    struct FileOperation;

private:
    void readTimeZoneThenList();
    void listRead(const boost::system::error_code& status);
    void nextFile();
    void fileRead(const boost::system::error_code& status);
    void report(long code);
    void endRequests();

    const std::int32_t number_;
    QRN8::Utility::AsyncConnectionPolicyBase* const policy_;
    const DownloadTiming timing_;
    QRN8::Utility::Worker worker_;
    boost::asio::io_context& io_;
    std::int32_t timeZone_ = 0;
    std::vector<Record> records_;
    boost::shared_ptr<FileOperation> file_;
    boost::shared_ptr<ListOperation> list_;
    boost::shared_ptr<QRN8::http::ICancellation> timeZoneRequest_;
    std::deque<std::string> queue_;
    std::string folder_;
    QRN8::IAsyncActionHandler* handler_ = nullptr;
    long result_ = 0;
    std::atomic<bool> stop_{false};
    QRN8::GDRV::DateTimeRange range_{0, 0};
    bool anyFailed_ = false;
};

} // namespace Dynacolor
