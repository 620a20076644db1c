// A driver plug-in's own description: the repository file it was made from,
// read on request, and the model look-ups drivers make against it.
#pragma once

#include <string>
#include <vector>

#include "DriverInfo.h"
#include "ILogger.h"

namespace QRN8 {
namespace Utility {

class LANBASE_API RepositoryHolder {
public:
    RepositoryHolder(const char* repositoryFile, const char* driverName);
    RepositoryHolder(const RepositoryHolder&) = default;
    RepositoryHolder(RepositoryHolder&&) = default;
    RepositoryHolder& operator=(const RepositoryHolder&) = default;
    RepositoryHolder& operator=(RepositoryHolder&&) = default;
    ~RepositoryHolder() = default;

    // Reads the repository file below the folder anew; false after a warning
    // when it cannot be read. The description is not rolled back on failure.
    bool init(const char* folder, ILogger* logger);
    bool isEmpty() const;
    // A model entry of some device type with exactly that name and, when
    // firmware is not null, listing exactly that firmware. Brands are ignored.
    bool isKnownModel(bool skipObsolete, const char* model, const char* firmware) const;

    const char* repoName() const { return repositoryFile_.c_str(); }
    const char* driverName() const { return driverName_.c_str(); }
    const GDRV::DriverInfo& driverInfo() const { return info_; }

private:
    std::string repositoryFile_;
    std::string driverName_;
    GDRV::DriverInfo info_;
};

typedef std::vector<GDRV::ModelInfo>::const_iterator ModelIterator;

// The first matching model entry in [first, last), or last.
LANBASE_API ModelIterator findDeviceInfo(ModelIterator first, ModelIterator last, const char* model,
                                         const char* firmware, bool skipObsolete);
// The first device type, in repository order, with a model entry that
// findDeviceInfo accepts; null when none.
LANBASE_API const GDRV::DeviceInfo* findDeviceType(const GDRV::DriverInfo& driver, const char* model,
                                                   const char* firmware, bool skipObsolete);

} // namespace Utility
} // namespace QRN8
