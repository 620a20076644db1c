// The TV-system and exposure configuration a video channel owns: the numeric
// code of a TV standard, whether an exposure mode suits a standard, and the
// exposure fields of an update request. The full variant is read from the
// video source's TV-system description; a source without one gets the legacy
// mapping. Used on the owning channel's settings context only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ParametersContainer.h"
#include "dynacolor/DescriptionTexts.h"

namespace Dynacolor {

class UpdateRequest;

// Exposure mode -> its dependent (parameter name, device item) pairs; built once, read-only.
const std::map<std::string, std::vector<std::pair<std::string, std::string>>>& exposureModeTable();

class TVSystemConfigImplBase {
public:
    virtual ~TVSystemConfigImplBase() = default;
    // changed: the parameters of this application; allStreams after a change of standard.
    virtual void applyExposureParams(const QRN8::Utility::ParameterMap& changed, UpdateRequest& request,
                                     bool allStreams) = 0;
    virtual int getTvSystemValue(const std::string& standard) const = 0;
};

class TVSystemConfigImpl : public TVSystemConfigImplBase {
public:
    TVSystemConfigImpl(const std::string& description, QRN8::Utility::ParametersContainer& parameters,
                       unsigned videoSource, QRN8::ILogger* logger);

    // Reads the description, logging an empty or unreadable one.
    static std::vector<TVSystemEntry> parseTVSystemConfig(const std::string& description, QRN8::ILogger* logger);

    void applyExposureParams(const QRN8::Utility::ParameterMap& changed, UpdateRequest& request,
                             bool allStreams) override;
    int getTvSystemValue(const std::string& standard) const override;
    bool validateConfiguration(const std::string& standard, const std::string& exposure) const;
    bool valid() const { return !entries_.empty(); }

private:
    QRN8::Utility::ParametersContainer& parameters_;
    unsigned videoSource_;
    QRN8::ILogger* logger_;
    std::vector<TVSystemEntry> entries_;
};

class TVSystemConfigIncompleteImpl : public TVSystemConfigImplBase {
public:
    TVSystemConfigIncompleteImpl(QRN8::Utility::ParametersContainer& parameters, unsigned videoSource,
                                 QRN8::ILogger* logger);

    void applyExposureParams(const QRN8::Utility::ParameterMap& changed, UpdateRequest& request,
                             bool allStreams) override;
    // 1 for "pal", 0 for anything else.
    int getTvSystemValue(const std::string& standard) const override;

private:
    QRN8::Utility::ParametersContainer& parameters_;
    unsigned videoSource_;
    QRN8::ILogger* logger_;
};

std::unique_ptr<TVSystemConfigImplBase> makeTVSystemConfig(const std::string& description,
                                                           QRN8::Utility::ParametersContainer& parameters,
                                                           unsigned videoSource, QRN8::ILogger* logger);

} // namespace Dynacolor
