/*
 * Holds the data of one number plate reading and turns it into a detector event with a JSON
 * document. Readings can be merged field by field, with zero or empty meaning not given. Images
 * are kept either raw or as Base64, as imagesEncoded says, and the decoded and encoded getters
 * hide the difference: the log text measures raw bytes, the JSON takes Base64. raiseAnprEvent
 * fixes the time first, then creates the event, logs it in collapsed form and fills it.
 */
#include "AnprEvent.h"

#include <iomanip>
#include <sstream>
#include <vector>

#include <json/value.h>
#include <json/writer.h>

#include "Base64.h"
#include "TimeStamp.h"
#include "VideoAnalyticsBase.h"

namespace QRN8 {
namespace Utility {

namespace {

const char* const DEVICE_TIME_FORMAT = "%Y%m%dT%H%M%S.%f";
// Reaches to both sides of the best time, so an event spans two seconds: 5000 gives 4000 to 6000.
const std::uint64_t HALF_WINDOW_MS = 1000;
// Sent when the reading has quality 0, which means not given here.
const unsigned int DEFAULT_OCR_QUALITY = 90;
const unsigned int COLLAPSE_PERIOD = 50;

struct PictureSize {
    unsigned int width = 0;
    unsigned int height = 0;
};

// From the first baseline start-of-frame marker (FF C0 00).
PictureSize jpegSize(const std::string& data) {
    PictureSize size;
    // The last byte is zero, so the search string below is built with its length of 3; without it
    // the marker would end after two bytes.
    static const char marker[] = {'\xFF', '\xC0', '\x00'};
    const std::size_t at = data.find(std::string(marker, 3));
    // The furthest byte read is at offset 8, so a marker too close to the end gives 0x0, as does a
    // picture without one.
    if (at == std::string::npos || data.size() - at < 10)
        return size;
    // Goes through unsigned char because a plain char may be signed, and a byte such as D0 would
    // then turn negative and spoil the sum.
    const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(data[at + offset]); };
    // Height comes before width, high byte first: 02 D0 is 2 * 256 + 208 = 720, and 05 00 is 1280.
    size.height = static_cast<unsigned int>(byte(5) << 8 | byte(6));
    size.width = static_cast<unsigned int>(byte(7) << 8 | byte(8));
    return size;
}

// The number is the size as stored, so for Base64 it is the text length, while the dimensions are
// read from the raw picture. An empty image prints just 0.
void writeImage(std::ostringstream& out, const char* label, const std::string& stored, const std::string& raw) {
    out << label << static_cast<unsigned long long>(stored.size());
    if (!stored.empty()) {
        const PictureSize size = jpegSize(raw);
        out << "(" << size.width << "x" << size.height << ")";
    }
}

} // namespace

void ANPREventData::reset() {
    *this = ANPREventData();
}

// Fields set in other win and the rest stay, so a merge can fill or replace a value but cannot
// clear one.
void ANPREventData::copyNotEmpty(const ANPREventData& other) {
    if (&other == this)
        return;
    if (other.timeBest != 0)
        timeBest = other.timeBest;
    if (!other.auxText.empty())
        auxText = other.auxText;
    if (!other.plateFull.empty())
        plateFull = other.plateFull;
    if (!other.plateCountry.empty())
        plateCountry = other.plateCountry;
    if (other.speed != 0)
        speed = other.speed;
    if (other.ocrQuality != 0)
        ocrQuality = other.ocrQuality;
    if (other.vehicleClass != 0)
        vehicleClass = other.vehicleClass;
    if (!other.vehicleBrand.empty())
        vehicleBrand = other.vehicleBrand;
    if (other.direction != 0)
        direction = other.direction;
    // Position 0,0 is a valid corner, so the size decides whether a rectangle was given; it is
    // then taken whole.
    if (other.plateRectangle.height != 0 || other.plateRectangle.width != 0)
        plateRectangle = other.plateRectangle;
    if (!other.plateImage.empty())
        plateImage = other.plateImage;
    if (!other.fullImage.empty())
        fullImage = other.fullImage;
    if (!other.contextImage.empty())
        contextImage = other.contextImage;
}

std::string ANPREventData::decoded(const std::string& image) const {
    if (!imagesEncoded || image.empty())
        return image;
    // A text that base64Decode refuses gives nothing here either.
    if (image.size() % 4 != 0)
        return std::string();
    // Four characters give at most three bytes: 8 characters reserve 7 bytes, one to spare. The
    // real length, shorter with padding, comes back from Decode.
    std::vector<char> out(3 * (image.size() / 4) + 1);
    unsigned int length = 0;
    if (Base64::Decode(image.data(), static_cast<unsigned int>(image.size()), out.data(), &length) != 0)
        return std::string();
    return std::string(out.data(), length);
}

std::string ANPREventData::encoded(const std::string& image) const {
    return imagesEncoded ? image : Base64::base64Encode(image);
}

std::string ANPREventData::getDecodedPlateImage() const {
    return decoded(plateImage);
}
std::string ANPREventData::getDecodedFullImage() const {
    return decoded(fullImage);
}
std::string ANPREventData::getDecodedContextImage() const {
    return decoded(contextImage);
}
std::string ANPREventData::getEncodedPlateImage() const {
    return encoded(plateImage);
}
std::string ANPREventData::getEncodedFullImage() const {
    return encoded(fullImage);
}
std::string ANPREventData::getEncodedContextImage() const {
    return encoded(contextImage);
}

std::string ANPREventData::toString() const {
    std::ostringstream out;
    out << "ANPR event"
        << " N='" << plateFull << "'";
    out << " T=" << timestampToString(timeBest);
    writeImage(out, " img=", fullImage, isFullImage() ? getDecodedFullImage() : std::string());
    writeImage(out, " plateImg=", plateImage, isPlateImage() ? getDecodedPlateImage() : std::string());
    // The rectangle is logged only in place of a missing plate image.
    if (!isPlateImage())
        out << std::fixed << std::setprecision(6) << " rect='" << plateRectangle.x << "," << plateRectangle.y
            << ", W:" << plateRectangle.width << ", H:" << plateRectangle.height << "'";
    writeImage(out, " contextImg=", contextImage, isContextImage() ? getDecodedContextImage() : std::string());
    return out.str();
}

Detector::EventRaiserPtr VideoAnalyticsBase::raiseAnprEvent(const ANPREventData& data, const std::string& name) {
    const char* const function = "QRN8::Utility::VideoAnalyticsBase::raiseAnprEvent";
    std::uint64_t time = data.timeBest;
    if (time == 0) {
        time = timeStamp();
        QRN8_LOG_AS(logger(), LOG_LEVEL_ERROR, function)
            << " Timestamp undefined, use current time=" << timestampToString(time);
    }
    // May give no event; the null pointer is then returned as it is, before any logging or image
    // encoding is done.
    Detector::EventRaiserPtr raiser = factory().RaiseImmediateEvent(name, time, getDetectorsGroup());
    if (!raiser)
        return raiser;
    // The level is checked first, so with INFO off neither the collapser is called nor the images
    // decoded for the text.
    if (LoggerDetail::admit(logger(), LOG_LEVEL_INFO) &&
        logCollapser(std::string(__FILE__) + ":" + std::to_string(__LINE__) + ":" + function, COLLAPSE_PERIOD) != 0) {
        QRN8_LOG_AS(logger(), LOG_LEVEL_INFO, function) << "[collapsed " << COLLAPSE_PERIOD << "]" << data.toString();
    }

    raiser->set("EventClass", "ANPR");

    Json::Value reading(Json::objectValue);
    reading["OCRQuality"] = Json::UInt(data.ocrQuality == 0 ? DEFAULT_OCR_QUALITY : data.ocrQuality);
    reading["PlateCountry"] = data.plateCountry;
    reading["TimeBest"] = toDeviceTime(time, DEVICE_TIME_FORMAT);
    if (data.isPlateImage())
        reading["PlateImage"] = data.getEncodedPlateImage();
    if (data.isFullImage())
        reading["FullImage"] = data.getEncodedFullImage();
    if (data.isContextImage())
        reading["ContextImage"] = data.getEncodedContextImage();
    if (data.speed != 0)
        reading["Speed"] = data.speed;
    if (data.vehicleClass != 0)
        reading["VehicleClass"] = data.vehicleClass;
    if (!data.vehicleClassName.empty())
        reading["VehicleClassName"] = data.vehicleClassName;
    if (!data.vehicleBrand.empty())
        reading["VehicleBrand"] = data.vehicleBrand;
    reading["PlateFull"] = data.plateFull;
    // A reference into reading, to be filled before reading is appended to the document, which
    // takes a copy. The rectangle goes out as two corners: x 10 with width 30 gives a right edge
    // of 40.
    Json::Value& rectangle = reading["PlateRectangle"];
    rectangle.append(data.plateRectangle.x);
    rectangle.append(data.plateRectangle.y);
    rectangle.append(data.plateRectangle.x + data.plateRectangle.width);
    rectangle.append(data.plateRectangle.y + data.plateRectangle.height);

    Json::Value document(Json::objectValue);
    document["Direction"] = data.direction;
    document["Hypotheses"].append(reading);
    if (data.speed != 0)
        document["Speed"] = data.speed;
    document["TimeBegin"] = toDeviceTime(time - HALF_WINDOW_MS, DEVICE_TIME_FORMAT);
    document["TimeEnd"] = toDeviceTime(time + HALF_WINDOW_MS, DEVICE_TIME_FORMAT);
    raiser->set("Json", Json::writeString(Json::StreamWriterBuilder(), document));
    return raiser;
}

} // namespace Utility
} // namespace QRN8
