#include "MediaReaders.h"

#include "ElementNames.h"

namespace QRN8 {
namespace GDRV {

using namespace xercesc;
using namespace names;

VideoCodecTypeReader::VideoCodecTypeReader(SAX2XMLReader* parser, ContentHandler* parent)
    : DataReader(parser, parent), propertyReader_(parser, this) {}

void VideoCodecTypeReader::endElement(const XMLCh*, const XMLCh*, const XMLCh*) {
    handBack();
}

void VideoCodecTypeReader::setDocumentLocator(const Locator* documentLocator) {
    shareLocator(documentLocator, propertyReader_);
}

void VideoCodecTypeReader::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh*,
                                        const Attributes& attributes) {
    if (!isTypesNamespace(uri) || !nameIs(localname, PROPERTY)) {
        skipper.skip();
        return;
    }
    propertyReader_.readProperty(target->properties, attributes);
}

AudioStreamTypeReader::AudioStreamTypeReader(SAX2XMLReader* parser, ContentHandler* parent)
    : DataReader(parser, parent), propertyReader_(parser, this) {}

void AudioStreamTypeReader::endElement(const XMLCh*, const XMLCh* localname, const XMLCh*) {
    if (nameIs(localname, AUDIO_CODEC_REF))
        return;
    if (target->defaultCodec.empty())
        fail(ERROR_INCONSISTENT);
    handBack();
}

void AudioStreamTypeReader::setDocumentLocator(const Locator* documentLocator) {
    shareLocator(documentLocator, propertyReader_);
}

void AudioStreamTypeReader::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh*,
                                         const Attributes& attributes) {
    if (!isTypesNamespace(uri)) {
        skipper.skip();
    } else if (nameIs(localname, AUDIO_CODEC_REF)) {
        readReference(attributes, locator, target->codecs, target->defaultCodec);
    } else if (nameIs(localname, PROPERTY)) {
        propertyReader_.readProperty(target->properties, attributes);
    } else {
        skipper.skip();
    }
}

PictureInfoTypeReader::PictureInfoTypeReader(SAX2XMLReader* parser, ContentHandler* parent)
    : DataReader(parser, parent), rangeReader_(parser, this), currentIsDefault_(false), defaultFpsSeen_(false),
      defaultResolutionSeen_(false), frameRateMode_(FPS_NONE), tvStandardMode_(TV_NONE) {}

bool PictureInfoTypeReader::readStreamingPicture(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                                                 const Attributes& attributes,
                                                 std::map<std::string, PictureInfo>& pictures,
                                                 std::string& defaultTvStandard) {
    if (nameIs(localname, FPS_RANGE_TAG) || nameIs(localname, FPS) || nameIs(localname, RESOLUTION)) {
        if (tvStandardMode_ == TV_STANDARDS)
            fail(ERROR_INCONSISTENT);
        tvStandardMode_ = TV_DIRECT;
        beginPicture(pictures[defaultTvStandard]);
        startElement(uri, localname, qname, attributes);
        return true;
    }
    if (nameIs(localname, TV_STANDARD)) {
        if (tvStandardMode_ == TV_DIRECT)
            fail(ERROR_INCONSISTENT);
        tvStandardMode_ = TV_STANDARDS;
        std::string name = getRequiredAttribute(attributes, NAME, locator);
        readDefaultFlag(attributes, locator, name, defaultTvStandard);
        beginPicture(pictures[name]);
        return true;
    }
    return false;
}

void PictureInfoTypeReader::beginPicture(PictureInfo& picture) {
    frameRateMode_ = FPS_NONE;
    defaultFpsSeen_ = false;
    defaultResolutionSeen_ = false;
    startReading(&picture);
}

void PictureInfoTypeReader::checkComplete() const {
    bool frameRatesComplete = frameRateMode_ == FPS_RANGE || (frameRateMode_ == FPS_LIST && defaultFpsSeen_);
    if (!defaultResolutionSeen_ || !frameRatesComplete)
        fail(ERROR_INCONSISTENT);
}

void PictureInfoTypeReader::endPicture() {
    checkComplete();
    handBack();
}

void PictureInfoTypeReader::characters(const XMLCh* chars, const XMLSize_t length) {
    appendText(text_, chars, length);
}

void PictureInfoTypeReader::endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) {
    if (nameIs(localname, FPS)) {
        std::int32_t value = parseIntText(text_);
        target->fps.push_back(value);
        if (currentIsDefault_) {
            target->defaultFps = value;
            defaultFpsSeen_ = true;
        }
        return;
    }
    if (nameIs(localname, RESOLUTION)) {
        std::string value = textBufferToString(text_);
        target->resolutions.back().value = value;
        if (currentIsDefault_) {
            target->defaultResolution = value;
            defaultResolutionSeen_ = true;
        }
        return;
    }
    endPicture();
    parent->endElement(uri, localname, qname);
}

void PictureInfoTypeReader::setDocumentLocator(const Locator* documentLocator) {
    shareLocator(documentLocator, rangeReader_);
}

void PictureInfoTypeReader::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                                         const Attributes& attributes) {
    text_.clear();
    currentIsDefault_ = parseOptionalBoolAttribute(attributes.getValue(DEFAULT), false);
    if (nameIs(localname, FPS_RANGE_TAG)) {
        if (frameRateMode_ == FPS_LIST)
            fail(ERROR_INCONSISTENT);
        frameRateMode_ = FPS_RANGE;
        rangeReader_.startReading(&target->fpsRange);
    } else if (nameIs(localname, RESOLUTION)) {
        target->resolutions.emplace_back();
        ResolutionInfo& resolution = target->resolutions.back();
        resolution.name = getRequiredAttribute(attributes, NAME, locator);
        resolution.width = getRequiredIntAttribute(attributes, WIDTH, locator);
        resolution.height = getRequiredIntAttribute(attributes, HEIGHT, locator);
    } else if (nameIs(localname, FPS)) {
        if (frameRateMode_ == FPS_RANGE)
            fail(ERROR_INCONSISTENT);
        frameRateMode_ = FPS_LIST;
    } else {
        endPicture();
        parent->startElement(uri, localname, qname, attributes);
    }
}

VideoStreamingTypeReader::VideoStreamingTypeReader(SAX2XMLReader* parser, ContentHandler* parent)
    : DataReader(parser, parent), pictureReader_(parser, this), propertyReader_(parser, this) {}

void VideoStreamingTypeReader::endElement(const XMLCh*, const XMLCh* localname, const XMLCh*) {
    if (nameIs(localname, VIDEO_CODEC_REF) || nameIs(localname, TV_STANDARD))
        return;
    if (target->defaultCodec.empty())
        fail(ERROR_INCONSISTENT);
    if (pictureReader_.tvStandardMode() == PictureInfoTypeReader::TV_NONE)
        fail(ERROR_STRUCTURE);
    handBack();
}

void VideoStreamingTypeReader::setDocumentLocator(const Locator* documentLocator) {
    shareLocator(documentLocator, pictureReader_, propertyReader_);
}

void VideoStreamingTypeReader::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                                            const Attributes& attributes) {
    if (!isTypesNamespace(uri)) {
        skipper.skip();
    } else if (nameIs(localname, VIDEO_CODEC_REF)) {
        readReference(attributes, locator, target->codecs, target->defaultCodec);
    } else if (nameIs(localname, PROPERTY)) {
        propertyReader_.readProperty(target->properties, attributes);
    } else if (!pictureReader_.readStreamingPicture(uri, localname, qname, attributes, target->pictures,
                                                    target->defaultTvStandard)) {
        skipper.skip();
    }
}

} // namespace GDRV
} // namespace QRN8
