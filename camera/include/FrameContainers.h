// The frame and converter carriers compiled into the host and every module from
// this one definition: modules read their members directly, so member order is
// part of the contract.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "TargetContracts.h"
#include "VideoFrameContracts.h"

namespace QrnCv {
class IVideoConverter;
}

namespace QRN8 {
namespace Framework {

// Lives on the caller's stack for one call; Destroy does nothing.
class MultimediaContainer : public MFF::IMultimediaBuffer {
public:
    MultimediaContainer(std::shared_ptr<QrnCv::IVideoFrame> frame, std::string formatName, std::int32_t bufferType)
        : frame(std::move(frame)), formatName(std::move(formatName)), bufferType(bufferType) {}

    const void* QueryConstContract(const char* typeName) const override {
        if (isContractKey<IContract>(typeName) || isContractKey<MFF::IMultimediaBuffer>(typeName) ||
            isContractKey<MultimediaContainer>(typeName))
            return this;
        return nullptr;
    }
    QRN8_QUERY_CONTRACT_FORWARD
    std::uint64_t GetTimestamp() override { return static_cast<std::uint64_t>(frame->GetTimeStamp()); }
    const char* GetFormatName() override { return formatName.c_str(); }
    std::int32_t GetBufferType() override { return bufferType; }
    void Destroy() override {}

    std::shared_ptr<QrnCv::IVideoFrame> frame;
    std::string formatName;
    std::int32_t bufferType;
};

// Does not own the converter.
class VideoConverterContainer : public IContract {
public:
    explicit VideoConverterContainer(QrnCv::IVideoConverter* converter) : converter(converter) {}

    const void* QueryConstContract(const char* typeName) const override {
        if (isContractKey<IContract>(typeName) || isContractKey<VideoConverterContainer>(typeName))
            return this;
        return nullptr;
    }
    QRN8_QUERY_CONTRACT_FORWARD

    QrnCv::IVideoConverter* converter;
};

} // namespace Framework
} // namespace QRN8
