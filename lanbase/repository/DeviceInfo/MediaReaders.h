// Readers of the media definitions: `videoCodec`, `videoStreaming` with its
// pictures, `audioSource` and `audioDestination`.
#pragma once

#include <map>

#include "DataReader.h"
#include "DriverInfo.h"
#include "PropertyReaders.h"

namespace QRN8 {
namespace GDRV {

class VideoCodecTypeReader : public DataReader<VideoCodecInfo> {
public:
    VideoCodecTypeReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);

    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void setDocumentLocator(const xercesc::Locator* locator) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;

private:
    PropertyTypeReader propertyReader_;
};

class AudioStreamTypeReader : public DataReader<AudioStreamInfo> {
public:
    AudioStreamTypeReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);

    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void setDocumentLocator(const xercesc::Locator* locator) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;

private:
    PropertyTypeReader propertyReader_;
};

// Reads a run of picture elements (`fpsRange`, `fps`, `resolution`), either
// inside a `tvStandard` or directly in the streaming definition. At the first
// event that is not its own it checks the picture and passes that event back.
class PictureInfoTypeReader : public DataReader<PictureInfo> {
public:
    PictureInfoTypeReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);

    // True when the element belongs to the picture description and was taken over.
    bool readStreamingPicture(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                              const xercesc::Attributes& attributes, std::map<std::string, PictureInfo>& pictures,
                              std::string& defaultTvStandard);

    enum TvStandardMode { TV_NONE = 0, TV_DIRECT = 1, TV_STANDARDS = 2 };
    void setTvStandardMode(int mode) { tvStandardMode_ = mode; }
    int tvStandardMode() const { return tvStandardMode_; }

    void characters(const XMLCh* chars, const XMLSize_t length) override;
    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void setDocumentLocator(const xercesc::Locator* locator) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;

private:
    enum FrameRateMode { FPS_NONE = 0, FPS_RANGE = 1, FPS_LIST = 2 };

    void beginPicture(PictureInfo& picture);
    void checkComplete() const;
    void endPicture();

    IntRangeTypeReader rangeReader_;
    std::vector<XMLCh> text_;
    bool currentIsDefault_;
    bool defaultFpsSeen_;
    bool defaultResolutionSeen_;
    int frameRateMode_;
    int tvStandardMode_;
};

class VideoStreamingTypeReader : public DataReader<VideoStreamingInfo> {
public:
    VideoStreamingTypeReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);

    // Each streaming definition starts without picture content.
    void resetTvStandardMode() { pictureReader_.setTvStandardMode(PictureInfoTypeReader::TV_NONE); }

    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void setDocumentLocator(const xercesc::Locator* locator) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;

private:
    PictureInfoTypeReader pictureReader_;
    PropertyTypeReader propertyReader_;
};

} // namespace GDRV
} // namespace QRN8
