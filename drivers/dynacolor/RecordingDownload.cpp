/*
 * Fetches recordings as a chain of asynchronous steps on the worker's I/O context: time zone, file
 * list, then one file at a time. Each completion starts the next step or ends the chain through
 * report(). StopDownloading sets an atomic flag and posts the ending of the pending request, whose
 * completion then sees the flag and reports the stop. The remaining state is handed from step to
 * step without a lock, so the steps must stay on that one thread.
 */
#include "dynacolor/RecordingDownload.h"

#include <algorithm>

#include <boost/asio/post.hpp>
#include <boost/make_shared.hpp>

#include "AsyncConnectionPolicyBase.h"
#include "AsyncHttpSteps.h"
#include "ErrorCodes.h"
#include "StreamFilter.h"
#include "Utility.h"
#include "dynacolor/CgiRequest.h"
#include "dynacolor/ModuleLog.h"

namespace Dynacolor {

namespace {

const char* const TIME_ZONE_PATH = "/cgi-bin/admin/param.cgi?action=list";
const char* const LIST_PATH = "/cgi-bin/admin/storagemanagement.cgi?action=list";
// The result of a stopped download.
constexpr long STOPPED = 12;

const char* const FILE_PATH = "/cgi-bin/admin/storagemanagement.cgi?action=download&filename=";

} // namespace

// The operations' parts: RecordingDownload's member classes derive from them, so they are not of the source's
// anonymous namespace.
namespace recordingDownload {

// A request context whose body goes through a chain of one reader.
template <class Reader> struct BodyContext : QRN8::http::SocketHolderContext {
    explicit BodyContext(boost::asio::io_context& io) : SocketHolderContext(io) {}
    void resetResponse() { response = QRN8::http::HttpResponse(); }

    QRN8::http::HttpResponse response;
    QRN8::Utility::StreamFilter<Reader> filter;
};

// The order is the protocol's: connect, send, read the response, read the body. Code below picks
// steps by position, 1 for the request and 3 for the body reader, so moving a step means changing
// those indexes too.
template <class Reader> struct BodySteps {
    typedef BodyContext<Reader> Context;
    typedef QRN8::http::FilterReader<Context, QRN8::Utility::StreamFilter<Reader>, &Context::filter> Read;
    typedef std::tuple<QRN8::http::Connect, QRN8::http::SendRequest, QRN8::http::ReadResponse, Read> Tuple;
};

// A named type derived from the tuple, so std::get still reaches the steps through it.
template <class Reader> struct BodyStepList : BodySteps<Reader>::Tuple {
    typedef typename BodySteps<Reader>::Tuple Tuple;
};

struct BodyCodes {
    typedef std::tuple<QRN8::http::Translate<2, 1, 0>, QRN8::http::Translate<3, 1, 3>> Tuple;
};

template <class Reader>
using BodyOperation = QRN8::http::AsyncComplexOperation<BodyStepList<Reader>, BodyContext<Reader>, BodyCodes>;

} // namespace recordingDownload

namespace {

using recordingDownload::BodyOperation;

// Serves both operations because they share the step order and the filter member; only the path
// and the step time-out differ. It must run before start().
template <class Operation>
void prepare(Operation& operation, const boost::shared_ptr<QRN8::asio::ConnectionInfo>& connection,
             const std::string& path, std::chrono::milliseconds step) {
    operation.logger = moduleLogger();
    operation.setConnectionInfo(connection);
    operation.stepTimeout = boost::posix_time::milliseconds(step.count());
    std::get<1>(operation.steps).request = QRN8::http::HttpRequest(QRN8::http::HTTP_METHOD_GET, path);
    operation.filter.setLogger(moduleLogger());
}

} // namespace

struct RecordingDownload::ListOperation : recordingDownload::BodyOperation<RecordsReader> {
    explicit ListOperation(boost::asio::io_context& io) : BodyOperation<RecordsReader>(io) {}
};

struct RecordingDownload::FileOperation : recordingDownload::BodyOperation<StreamReader> {
    explicit FileOperation(boost::asio::io_context& io) : BodyOperation<StreamReader>(io) {
        // Reads of at least 256 KiB: one open, write and close of the file per read.
        std::get<3>(steps).readSize = 256 * 1024;
    }
};

// worker_ is declared before io_, which refers to its context, and before the request pointers, so
// the requests are destroyed ahead of the context they were built on.
RecordingDownload::RecordingDownload(std::int32_t number, QRN8::Utility::AsyncConnectionPolicyBase* policy,
                                     DownloadTiming timing)
    : number_(number), policy_(policy), timing_(timing), io_(worker_.context()) {
    worker_.start();
}

RecordingDownload::~RecordingDownload() {
    // A download still running ends first: the thread returns once no request is left.
    StopDownloading();
    worker_.stop();
}

const void* RecordingDownload::QueryConstContract(const char* typeName) const {
    return QRN8::answerContracts<QRN8::ContractsAs<QRN8::GDRV::IRecordingDownload, QRN8::IContract, QRN8::IDestroyable,
                                                   QRN8::GDRV::IRecordingDownload>>(this, typeName);
}

void RecordingDownload::Destroy() {
    delete this;
}

// A missing range, or one whose start is not before its end, is refused at once: the handler is
// then called on the caller's thread, before this method returns. Otherwise the work is only
// queued and the result comes later from the worker.
void RecordingDownload::StartDownloading(const QRN8::GDRV::DateTimeRange* range, const char* targetPath,
                                         QRN8::IAsyncActionHandler* handler) {
    // Clears the flag an earlier StopDownloading left; with it still set, the first completion
    // would report STOPPED.
    stop_ = false;
    if (!range || range->start >= range->end) {
        QRN8_LOG_ERROR(moduleLogger()) << "Dynacolor"
                                       << ": Invalid time range passed.";
        result_ = QRN8::ERR_INVALID_PARAMETERS;
        if (handler)
            handler->Finished(this, QRN8::ERR_INVALID_PARAMETERS);
        return;
    }
    // Range and path are copied because the posted job runs after this call may have returned,
    // when the caller's pointers may no longer be valid.
    const QRN8::GDRV::DateTimeRange requested = *range;
    std::string folder = targetPath ? targetPath : "";
#ifdef _WIN32
    std::replace(folder.begin(), folder.end(), '/', '\\');
#endif
    // The members are assigned inside the job, so that the worker alone touches them while a
    // download runs.
    boost::asio::post(io_, [this, requested, folder, handler] {
        handler_ = handler;
        range_ = requested;
        folder_ = folder;
        anyFailed_ = false;
        readTimeZoneThenList();
    });
}

// The flag is set before the post, so a completion already queued sees it too. If the start job is
// still waiting, it runs first and sends its request, and endRequests then cancels that request.
void RecordingDownload::StopDownloading() {
    stop_ = true;
    boost::asio::post(io_, [this] { endRequests(); });
}

// Runs on the worker. The pointers are reset as each step completes, so only a step still pending
// is ended here; its own completion does the reporting.
void RecordingDownload::endRequests() {
    if (timeZoneRequest_)
        timeZoneRequest_->cancel();
    if (list_)
        QRN8::http::handleTimeout(*list_);
    if (file_)
        QRN8::http::handleTimeout(*file_);
}

void RecordingDownload::report(long code) {
    result_ = code;
    // The handler is taken out before the call, so one start gives at most one Finished; a later
    // report only stores its code.
    QRN8::IAsyncActionHandler* handler = handler_;
    handler_ = nullptr;
    if (handler)
        handler->Finished(this, code);
}

void RecordingDownload::readTimeZoneThenList() {
    boost::shared_ptr<QRN8::asio::ConnectionInfo> connection = policy_->getConnectionInfo();
    if (!connection) {
        report(QRN8::ERR_INVALID_PARAMETERS);
        return;
    }
    timeZoneRequest_ = QRN8::http::asyncGetEx(
        connection, TIME_ZONE_PATH, io_, 0,
        [this, connection](const boost::system::error_code& error, const std::vector<char>& body,
                           const QRN8::http::HttpResponse& response) {
            timeZoneRequest_.reset();
            // Checked before the error, since a cancelled request also ends here and would
            // otherwise go on to the file list.
            if (stop_) {
                report(STOPPED);
                return;
            }
            // A failed time zone request does not end the download: the list is read with the
            // value already held, 0 at first or the one an earlier download read.
            if (error || body.empty() || !QRN8::http::isSuccessStatus(response.code())) {
                QRN8_LOG_WARNING(moduleLogger())
                    << "Dynacolor"
                    << ": couldn't cast time zone." << (error ? error.message() : std::string());
            } else {
                // The conversion may throw on an unexpected body; the exception is caught here so
                // that it does not leave the completion and the list is still requested.
                try {
                    if (boost::optional<std::int32_t> hours = readTimeZone(std::string(body.begin(), body.end())))
                        timeZone_ = *hours;
                } catch (const std::exception& e) {
                    QRN8_LOG_ERROR(moduleLogger()) << "Dynacolor"
                                                   << ": couldn't cast time zone." << e.what();
                }
            }
            list_ = boost::make_shared<ListOperation>(io_);
            prepare(*list_, connection, LIST_PATH, timing_.listStep);
            list_->start([this](const boost::system::error_code& status) { listRead(status); }, 0);
        },
        nullptr);
}

void RecordingDownload::listRead(const boost::system::error_code& status) {
    // The local pointer keeps the operation and its parsed entries alive, while the empty member
    // tells endRequests that nothing is pending.
    boost::shared_ptr<ListOperation> list = list_;
    list_.reset();
    if (stop_) {
        report(STOPPED);
        return;
    }
    // The end of the stream is accepted because a body may be closed by the connection; whether
    // anything usable arrived is decided by the entries below.
    if (status && !QRN8::http::detail::isEndOfStream(status)) {
        QRN8_LOG_WARNING(moduleLogger()) << "Dynacolor"
                                         << ": Unexpected error: " << status.message();
        report(QRN8::Utility::translateSystemError(status));
        return;
    }
    records_.clear();
    const std::map<std::string, std::string>& entries = list->filter.entries();
    if (entries.empty()) {
        report(QRN8::ERR_INVALID_PARAMETERS);
        return;
    }
    // The map yields entries in key order, which becomes the download order. One entry that gives
    // no record fails the whole download before any file is fetched.
    for (const auto& entry : entries) {
        boost::optional<Record> record = makeRecord(entry.first, entry.second, timeZone_);
        if (!record) {
            report(QRN8::ERR_INVALID_PARAMETERS);
            return;
        }
        records_.push_back(*record);
    }
    queue_.clear();
    // Starts as success and is replaced only by failures. A refused name leaves its code here
    // while the other files are still fetched.
    result_ = QRN8::ERR_OK;
    for (const Record& record : records_) {
        if (!overlaps(record, range_.start, range_.end))
            continue;
        // The name goes into a path of the host's folder and into the request: an unsafe one is a file not fetched.
        if (!isPlainFileName(record.fileName)) {
            QRN8_LOG_WARNING(moduleLogger()) << "Dynacolor"
                                             << ": refused file name in the storage list";
            result_ = QRN8::ERR_INVALID_PARAMETERS;
            continue;
        }
        queue_.push_back(record.fileName);
    }
    // Nothing to fetch counts as a failure, whether no record overlaps the range or each
    // overlapping name was refused.
    if (queue_.empty()) {
        report(QRN8::ERR_INVALID_PARAMETERS);
        return;
    }
    nextFile();
}

// Takes one name per call and is called again by fileRead, so files are fetched one after another.
// The empty queue ends the work with the collected result.
void RecordingDownload::nextFile() {
    if (stop_) {
        report(STOPPED);
        return;
    }
    if (queue_.empty()) {
        report(result_);
        return;
    }
    // Asked anew for each file; without a connection the download ends here and the names still
    // queued are not fetched.
    boost::shared_ptr<QRN8::asio::ConnectionInfo> connection = policy_->getConnectionInfo();
    if (!connection) {
        report(QRN8::ERR_INVALID_PARAMETERS);
        return;
    }
    const std::string name = queue_.front();
    queue_.pop_front();
    file_ = boost::make_shared<FileOperation>(io_);
    prepare(*file_, connection, FILE_PATH + escapeValue(name), timing_.fileStep);
    // No separator is added, so the host's folder must end with one: "rec/" and "a.avi" give
    // "rec/a.avi", but "rec" gives "reca.avi".
    file_->filter.setPath(folder_ + name);
    file_->start([this](const boost::system::error_code& status) { fileRead(status); }, 0);
}

void RecordingDownload::fileRead(const boost::system::error_code& status) {
    boost::shared_ptr<FileOperation> file = file_;
    file_.reset();
    StreamReader& writer = file->filter;
    // Without a Content-Length the body ends with the connection.
    const bool closeDelimited = status && QRN8::http::detail::isEndOfStream(status) && file->response.code() != 0 &&
                                file->response.headers().get(QRN8::http::HTTP_HEADER_CONTENT_LENGTH).empty();
    // The stop comes first, so even a file that has just arrived whole is removed.
    if (stop_) {
        writer.removeFile();
        report(STOPPED);
        return;
    }
    // An end of stream despite a Content-Length means a body cut short, so the partial file is
    // removed.
    if (status && !closeDelimited) {
        writer.removeFile();
        QRN8_LOG_WARNING(moduleLogger()) << "Dynacolor"
                                         << ": Unexpected error: " << status.message();
        // The failure does not stop the queue. If the first of three files fails and the others
        // succeed, the first one's code is reported; a later failure would replace it.
        result_ = QRN8::Utility::translateSystemError(status);
    } else {
        writer.ensureFile();
    }
    nextFile();
}

} // namespace Dynacolor
