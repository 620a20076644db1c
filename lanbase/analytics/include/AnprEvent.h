// One licence-plate reading: plate, country, quality, vehicle data, the plate's
// place and up to three pictures (raw bytes or Base64 text). The detector base
// raises it as one momentary "ANPR" event with a JSON description.
#pragma once

#include <cstdint>
#include <string>

#include "AnalyticsContracts.h"

namespace QRN8 {
namespace Utility {

struct LANBASE_API ANPREventData {
    std::uint64_t timeBest = 0; // 0: none given
    std::string auxText;
    std::string plateFull;
    std::string plateCountry;
    std::int32_t speed = 0;
    std::uint32_t ocrQuality = 0;
    std::int32_t vehicleClass = 0;
    std::string vehicleClassName;
    std::string vehicleBrand;
    std::int32_t direction = 0;
    RectangleF plateRectangle;
    std::string plateImage;
    std::string fullImage;
    std::string contextImage;
    bool imagesEncoded = false; // the images hold Base64 text

    void reset();
    // Takes over the fields of other that are given (not empty, not 0).
    void copyNotEmpty(const ANPREventData& other);

    bool isPlateImage() const { return !plateImage.empty(); }
    bool isFullImage() const { return !fullImage.empty(); }
    bool isContextImage() const { return !contextImage.empty(); }

    // Every decoded byte, trailing zeros included.
    std::string getDecodedPlateImage() const;
    std::string getDecodedFullImage() const;
    std::string getDecodedContextImage() const;
    std::string getEncodedPlateImage() const;
    std::string getEncodedFullImage() const;
    std::string getEncodedContextImage() const;

    // One line for log files.
    std::string toString() const;

private:
    std::string decoded(const std::string& image) const;
    std::string encoded(const std::string& image) const;
};

} // namespace Utility
} // namespace QRN8
