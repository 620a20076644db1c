// The receivers of the Grabber's data requests and the records they copy the
// driver's answers into, so that an answer outlives the driver's call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "DeviceContracts.h"
#include "DeviceRecords.h"
#include "HostHandlers.h"
#include "RecordingRecords.h"
#include "SearchResults.h"

namespace QRN8 {
namespace MMD {

struct User : GDRV::IUser {
    User() = default;
    User(std::string first, std::string second, std::int32_t value)
        : first(std::move(first)), second(std::move(second)), value(value) {}
    explicit User(const GDRV::IUser& other);

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    const char* GetName() const override { return first.c_str(); }
    const char* GetPassword() const override { return second.c_str(); }
    int GetAccessLevel() const override { return value; }

    std::string first;
    std::string second;
    std::int32_t value = 0;
};

// Released by its receiver with Destroy.
class UsersEnumerator : public GDRV::IUsersEnumerator {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    bool MoveNext() override;
    void Reset() override;
    GDRV::IUser* GetCurrent() override;
    bool IsEmpty() override;
    void Destroy() override;
    // Appends a copy; enumerate after a Reset.
    virtual void add(const User& user);

private:
    std::vector<User> users_;
    std::size_t position_ = 0; // elements passed
};

class ApplicationsEnumerator : public GDRV::IApplicationsEnumerator {
public:
    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override;
    bool MoveNext() override;
    void Reset() override;
    IContract* GetCurrent() override;
    bool IsEmpty() override;
    void Destroy() override;
    void add(std::unique_ptr<IContract> application);

private:
    std::vector<std::unique_ptr<IContract>> applications_;
    std::size_t position_ = 0;
};

} // namespace MMD

namespace Grabber_3_0 {

class GetNTPServerHandler : public AsyncDataHandler<MMD::NTPServerInfo, GDRV::IGetNTPServerHandler> {
public:
    using AsyncDataHandler::AsyncDataHandler;
    void DataReady(IContract*, const GDRV::INTPServerInfo& info) override { deliver(0, MMD::NTPServerInfo(info)); }
};

class GetNetworkParamsHandler : public AsyncDataHandler<MMD::NetworkParamsInfo, GDRV::IGetNetworkParamsHandler> {
public:
    using AsyncDataHandler::AsyncDataHandler;
    void DataReady(IContract*, const GDRV::INetworkParamsInfo& info) override {
        deliver(0, MMD::NetworkParamsInfo(info));
    }
};

class GetSystemDateTimeHandler : public AsyncDataHandler<MMD::SystemDateAndTimeInfo, GDRV::IGetSystemDateTimeHandler> {
public:
    using AsyncDataHandler::AsyncDataHandler;
    void DataReady(IContract*, const GDRV::ISystemDateAndTimeInfo& info) override {
        deliver(0, MMD::SystemDateAndTimeInfo(info));
    }
};

// The driver's enumerator is passed on unchanged.
class GetUsersHandler : public AsyncDataHandler<GDRV::IUsersEnumerator*, GDRV::IGetUsersHandler,
                                                std::function<void(long, GDRV::IUsersEnumerator*)>> {
public:
    using AsyncDataHandler::AsyncDataHandler;
    void DataReady(IContract*, GDRV::IUsersEnumerator* users) override { deliver(0, users); }
};

class GetApplicationsListHandler
    : public AsyncDataHandler<GDRV::IApplicationsEnumerator*, GDRV::IGetApplicationsListHandler,
                              std::function<void(long, GDRV::IApplicationsEnumerator*)>> {
public:
    using AsyncDataHandler::AsyncDataHandler;
    void DataReady(IContract*, GDRV::IApplicationsEnumerator* applications) override { deliver(0, applications); }
};

class CreateRecordingHandler
    : public AsyncDataHandler<std::int32_t, GDRV::ICreateRecordingHandler, std::function<void(long, std::int32_t)>> {
public:
    using AsyncDataHandler::AsyncDataHandler;
    void DataReady(IContract*, int value) override { deliver(0, value); }
};

typedef std::vector<boost::shared_ptr<Utility::RecordingInfo>> RecordingInfoList;

// One copy per enumerated recording, null elements skipped.
RecordingInfoList copyRecordings(GDRV::Storage::IRecordingInfoEnumerator* recordings);

class RecordingsInfoHandler : public AsyncDataHandler<RecordingInfoList, GDRV::IRecordingsInfoHandler> {
public:
    using AsyncDataHandler::AsyncDataHandler;
    void DataReady(IContract*, GDRV::Storage::IRecordingInfoEnumerator* recordings) override {
        deliver(0, copyRecordings(recordings));
    }
};

class RecordingsInfoHandler2 : public AsyncDataHandler<RecordingInfoList, GDRV::IRecordingsInfoHandler2> {
public:
    RecordingsInfoHandler2(Callback callback, int value) : AsyncDataHandler(std::move(callback)), value_(value) {}

    const void* QueryConstContract(const char* typeName) const override {
        if (const void* contract = answerContracts<GDRV::IRecordingsInfoHandler>(this, typeName))
            return contract;
        return AsyncDataHandler::QueryConstContract(typeName);
    }
    void DataReady(IContract*, GDRV::Storage::IRecordingInfoEnumerator* recordings) override {
        deliver(0, copyRecordings(recordings));
    }
    int GetRequestValue() override { return value_; }

private:
    int value_;
};

class SingleRecordingHandler : public AsyncDataHandler<Utility::RecordingInfo, GDRV::ISingleRecordingInfoHandler> {
public:
    using AsyncDataHandler::AsyncDataHandler;
    void DataReady(IContract* source, GDRV::Storage::IRecordingInfo* recording) override;
};

} // namespace Grabber_3_0
} // namespace QRN8
