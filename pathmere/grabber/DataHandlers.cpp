#include "DataHandlers.h"

namespace QRN8 {
namespace MMD {

User::User(const GDRV::IUser& other)
    : first(RecordDetail::text(other.GetName())), second(RecordDetail::text(other.GetPassword())),
      value(other.GetAccessLevel()) {}

const void* User::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<GDRV::IUser, IContract, GDRV::IUser, User>>(this, typeName);
}

const void* UsersEnumerator::QueryConstContract(const char* typeName) const {
    return answerContracts<ContractsAs<GDRV::IUsersEnumerator, IContract, GDRV::IUsersEnumerator, UsersEnumerator>>(
        this, typeName);
}

bool UsersEnumerator::MoveNext() {
    if (position_ >= users_.size())
        return false;
    ++position_;
    return true;
}

void UsersEnumerator::Reset() {
    position_ = 0;
}

GDRV::IUser* UsersEnumerator::GetCurrent() {
    if (position_ == 0 || position_ > users_.size())
        return nullptr;
    return &users_[position_ - 1];
}

bool UsersEnumerator::IsEmpty() {
    return users_.empty();
}

void UsersEnumerator::Destroy() {
    delete this;
}

void UsersEnumerator::add(const User& user) {
    users_.emplace_back(user.first, user.second, user.value);
}

const void* ApplicationsEnumerator::QueryConstContract(const char* typeName) const {
    return answerContracts<
        ContractsAs<GDRV::IApplicationsEnumerator, IContract, GDRV::IApplicationsEnumerator, ApplicationsEnumerator>>(
        this, typeName);
}

bool ApplicationsEnumerator::MoveNext() {
    if (position_ >= applications_.size())
        return false;
    ++position_;
    return true;
}

void ApplicationsEnumerator::Reset() {
    position_ = 0;
}

IContract* ApplicationsEnumerator::GetCurrent() {
    if (position_ == 0 || position_ > applications_.size())
        return nullptr;
    return applications_[position_ - 1].get();
}

bool ApplicationsEnumerator::IsEmpty() {
    return applications_.empty();
}

void ApplicationsEnumerator::Destroy() {
    delete this;
}

void ApplicationsEnumerator::add(std::unique_ptr<IContract> application) {
    applications_.push_back(std::move(application));
}

} // namespace MMD

namespace Grabber_3_0 {

RecordingInfoList copyRecordings(GDRV::Storage::IRecordingInfoEnumerator* recordings) {
    RecordingInfoList copies;
    if (recordings == nullptr)
        return copies;
    recordings->Reset();
    while (recordings->MoveNext())
        if (const GDRV::Storage::IRecordingInfo* recording = recordings->GetCurrent())
            copies.push_back(boost::make_shared<Utility::RecordingInfo>(*recording));
    return copies;
}

void SingleRecordingHandler::DataReady(IContract*, GDRV::Storage::IRecordingInfo* recording) {
    if (recording == nullptr) {
        deliver(0, Utility::RecordingInfo());
        return;
    }
    const Utility::RecordingInfo copy(*recording);
    deliver(0, copy);
}

} // namespace Grabber_3_0
} // namespace QRN8
