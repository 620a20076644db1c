// Value records of the device-control requests, compiled into every module
// that builds or copies one.
#pragma once

#include <string>
#include <utility>

#include "Contract.h"
#include "DeviceContracts.h"

namespace QRN8 {
namespace MMD {

class NTPServerInfo : public GDRV::INTPServerInfo {
public:
    NTPServerInfo() = default;
    NTPServerInfo(std::string address, int port) : address_(std::move(address)), port_(port) {}
    explicit NTPServerInfo(const GDRV::INTPServerInfo& other)
        : address_(other.GetAddress() ? other.GetAddress() : ""), port_(other.GetPort()) {}

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<ContractsAs<GDRV::INTPServerInfo, IContract, GDRV::INTPServerInfo, NTPServerInfo>>(
            this, typeName);
    }

    const char* GetAddress() const override { return address_.c_str(); }
    int GetPort() const override { return port_; }

    void setAddress(const std::string& address) { address_ = address; }
    void setPort(int port) { port_ = port; }

private:
    std::string address_;
    int port_ = 0;
};

class SystemDateAndTimeInfo : public GDRV::ISystemDateAndTimeInfo {
public:
    SystemDateAndTimeInfo() = default;
    SystemDateAndTimeInfo(std::string dateTime, std::string timeZone, bool daylightSaving, int dateTimeType)
        : dateTime_(std::move(dateTime)), timeZone_(std::move(timeZone)), daylightSaving_(daylightSaving),
          dateTimeType_(dateTimeType) {}
    explicit SystemDateAndTimeInfo(const GDRV::ISystemDateAndTimeInfo& other)
        : dateTime_(other.GetDateTime() ? other.GetDateTime() : ""),
          timeZone_(other.GetTimeZone() ? other.GetTimeZone() : ""), daylightSaving_(other.IsDaylightSaving()),
          dateTimeType_(other.GetDateTimeType()) {}

    QRN8_QUERY_CONTRACT_FORWARD
    const void* QueryConstContract(const char* typeName) const override {
        return answerContracts<
            ContractsAs<GDRV::ISystemDateAndTimeInfo, IContract, GDRV::ISystemDateAndTimeInfo, SystemDateAndTimeInfo>>(
            this, typeName);
    }

    const char* GetDateTime() const override { return dateTime_.c_str(); }
    const char* GetTimeZone() const override { return timeZone_.c_str(); }
    bool IsDaylightSaving() const override { return daylightSaving_; }
    int GetDateTimeType() const override { return dateTimeType_; }

private:
    std::string dateTime_;
    std::string timeZone_;
    bool daylightSaving_ = false;
    int dateTimeType_ = 0;
};

} // namespace MMD
} // namespace QRN8
