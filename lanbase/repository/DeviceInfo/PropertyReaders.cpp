#include "PropertyReaders.h"

#include "ElementNames.h"
#include "GeometryReaders.h"

namespace QRN8 {
namespace GDRV {

using namespace xercesc;
using namespace names;

namespace {

int convertValue(std::vector<XMLCh>& text, const Locator*, int*) {
    return parseIntText(text);
}
double convertValue(std::vector<XMLCh>& text, const Locator* locator, double*) {
    return parseRealText(text, locator);
}
std::string convertValue(std::vector<XMLCh>& text, const Locator*, std::string*) {
    return textBufferToString(text);
}

} // namespace

PropertyTypeReader::PropertyTypeReader(SAX2XMLReader* parser, ContentHandler* parent) : DataReader(parser, parent) {}

PropertyTypeReader::~PropertyTypeReader() = default;

template <class Record, class Reader>
void PropertyTypeReader::startTyped(boost::any& target, const boost::optional<std::string>& name) {
    auto reader = std::make_unique<Reader>(parser, parent);
    target = Record();
    Record& record = boost::any_cast<Record&>(target);
    record.name = name;
    reader->startReading(&record);
    adoptChild(std::move(reader));
}

// Inline: most properties of a file are simple ones and come through here.
template <class Record>
inline void PropertyTypeReader::startSimple(boost::any& target, const boost::optional<std::string>& name,
                                            decltype(Record::value) value) {
    Record record;
    record.name = name;
    record.value = std::move(value);
    target = std::move(record);
    // The value stands in the start tag; this reader takes the end tag.
    startReading(nullptr);
}

void PropertyTypeReader::adoptChild(std::unique_ptr<DefaultHandler> child) {
    // The previous child is idle: control came back to the owner before it
    // could start this property.
    child_ = std::move(child);
    child_->setDocumentLocator(locator);
}

void PropertyTypeReader::readPropertyType(boost::any& target, const Attributes& attributes) {
    const XMLCh* type = findTypeAttribute(attributes);
    if (type == nullptr)
        fail(ERROR_MISSING_ATTRIBUTE);
    boost::optional<std::string> name;
    getOptionalAttribute(attributes, NAME, locator, name);
    auto optionalValue = [&]() {
        boost::optional<std::string> value;
        getOptionalAttribute(attributes, VALUE, locator, value);
        return value;
    };

    if (nameIs(type, INT_RANGE_TYPE)) {
        startTyped<PropertyIntRange, PropertyIntRangeTypeReader>(target, name);
    } else if (nameIs(type, DOUBLE_RANGE_TYPE)) {
        startTyped<PropertyDoubleRange, PropertyDoubleRangeTypeReader>(target, name);
    } else if (nameIs(type, STRING_ENUM_TYPE)) {
        startTyped<PropertyStringEnum, PropertyStringEnumTypeReader>(target, name);
    } else if (nameIs(type, FILE_PATH_TYPE) || nameIs(type, DIRECTORY_PATH_TYPE)) {
        startSimple<PropertyDirectoryPathType>(target, name, optionalValue());
    } else if (nameIs(type, INT_ENUM_TYPE)) {
        startTyped<PropertyIntEnum, PropertyIntEnumTypeReader>(target, name);
    } else if (nameIs(type, DOUBLE_ENUM_TYPE)) {
        startTyped<PropertyDoubleEnum, PropertyDoubleEnumTypeReader>(target, name);
    } else if (nameIs(type, INT_TYPE)) {
        startSimple<PropertyInt>(target, name, getRequiredIntAttribute(attributes, VALUE, locator));
    } else if (nameIs(type, STRING_TYPE)) {
        startSimple<PropertyString>(target, name, getRequiredAttribute(attributes, VALUE, locator));
    } else if (nameIs(type, STRING_LIST_TYPE)) {
        startSimple<PropertyStringList>(target, name, optionalValue());
    } else if (nameIs(type, EDITABLE_STRING_TYPE)) {
        startSimple<PropertyEditableString>(target, name, optionalValue());
    } else if (nameIs(type, BOOL_TYPE)) {
        startSimple<PropertyBool>(target, name, parseBoolAttribute(attributes.getValue(DEFAULT), locator));
    } else if (nameIs(type, GEOMETRY_TYPE)) {
        // The record is made when the geometry child arrives; no display name.
        auto reader = std::make_unique<PropertyGeometryElementReader>(parser, parent);
        reader->startReading(&target);
        adoptChild(std::move(reader));
    } else {
        // An unknown type: its content goes unread and the entry keeps what it held.
        auto skipper = std::make_unique<Skipper>(parser, parent);
        skipper->skip();
        adoptChild(std::move(skipper));
    }
}

void PropertyTypeReader::readProperty(PropertyMap& properties, const Attributes& attributes) {
    std::string id = getRequiredAttribute(attributes, ID, locator);
    readPropertyType(properties[id], attributes);
}

void PropertyTypeReader::endElement(const XMLCh*, const XMLCh*, const XMLCh*) {
    handBack();
}

void PropertyTypeReader::startElement(const XMLCh*, const XMLCh*, const XMLCh*, const Attributes&) {
    // A simple-typed property has no content of its own.
    skipper.skip();
}

PropertyContainerTypeReader::PropertyContainerTypeReader(SAX2XMLReader* parser, ContentHandler* parent)
    : DataReader(parser, parent), propertyReader_(parser, this) {}

void PropertyContainerTypeReader::endElement(const XMLCh*, const XMLCh*, const XMLCh*) {
    handBack();
}

void PropertyContainerTypeReader::setDocumentLocator(const Locator* documentLocator) {
    shareLocator(documentLocator, propertyReader_);
}

void PropertyContainerTypeReader::startElement(const XMLCh*, const XMLCh* localname, const XMLCh*,
                                               const Attributes& attributes) {
    if (!nameIs(localname, PROPERTY)) {
        skipper.skip();
        return;
    }
    std::string id = getRequiredAttribute(attributes, ID, locator);
    if (target->count(id) != 0)
        fail(ERROR_STRUCTURE);
    propertyReader_.readPropertyType((*target)[id], attributes);
}

template <class Range>
RangeTypeReader<Range>::RangeTypeReader(SAX2XMLReader* parser, ContentHandler* parent)
    : DataReader<Range>(parser, parent), destination_(nullptr), seen_(0) {}

template <class Range> void RangeTypeReader<Range>::characters(const XMLCh* chars, const XMLSize_t length) {
    appendText(text_, chars, length);
}

template <class Range>
void RangeTypeReader<Range>::startElement(const XMLCh*, const XMLCh* localname, const XMLCh*, const Attributes&) {
    text_.clear();
    destination_ = nullptr;
    unsigned int bit = 0;
    if (nameIs(localname, MIN)) {
        bit = 1;
        destination_ = &this->target->minimum;
    } else if (nameIs(localname, MAX)) {
        bit = 2;
        destination_ = &this->target->maximum;
    } else if (nameIs(localname, DEFAULT)) {
        bit = 4;
        destination_ = &this->target->defaultValue;
    } else {
        this->fail(ERROR_STRUCTURE);
    }
    if ((seen_ & bit) != 0)
        this->fail(ERROR_STRUCTURE);
    seen_ |= bit;
}

template <class Range> void RangeTypeReader<Range>::endElement(const XMLCh*, const XMLCh*, const XMLCh*) {
    if (destination_ != nullptr) {
        *destination_ = convertValue(text_, this->locator, static_cast<Value*>(nullptr));
        destination_ = nullptr;
        return;
    }
    if (seen_ != 7)
        this->fail(ERROR_STRUCTURE);
    const Range& range = *this->target;
    if (range.defaultValue < range.minimum || range.defaultValue > range.maximum)
        this->fail(ERROR_INCONSISTENT);
    seen_ = 0;
    this->handBack();
}

template class RangeTypeReader<IntRange>;
template class RangeTypeReader<DoubleRange>;

template <class Record, class Range>
PropertyRangeTypeReader<Record, Range>::PropertyRangeTypeReader(SAX2XMLReader* parser, ContentHandler* parent)
    : DataReader<Record>(parser, parent), rangeReader_(parser, this) {}

template <class Record, class Range>
void PropertyRangeTypeReader<Record, Range>::endElement(const XMLCh*, const XMLCh*, const XMLCh*) {
    // Only the property's own end tag gets here; a missing value leaves 0, 0, 0.
    this->handBack();
}

template <class Record, class Range>
void PropertyRangeTypeReader<Record, Range>::setDocumentLocator(const Locator* documentLocator) {
    this->shareLocator(documentLocator, rangeReader_);
}

template <class Record, class Range>
void PropertyRangeTypeReader<Record, Range>::startElement(const XMLCh*, const XMLCh* localname, const XMLCh*,
                                                          const Attributes&) {
    if (!nameIs(localname, VALUE))
        this->fail(ERROR_STRUCTURE);
    if (this->target == nullptr)
        this->fail(ERROR_STRUCTURE); // a second value
    rangeReader_.startReading(&this->target->range);
    this->target = nullptr;
}

template <class Record>
PropertyEnumTypeReader<Record>::PropertyEnumTypeReader(SAX2XMLReader* parser, ContentHandler* parent)
    : DataReader<Record>(parser, parent), currentIsDefault_(false), defaultSeen_(false) {}

template <class Record> void PropertyEnumTypeReader<Record>::characters(const XMLCh* chars, const XMLSize_t length) {
    appendText(text_, chars, length);
}

template <class Record>
void PropertyEnumTypeReader<Record>::startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh*,
                                                  const Attributes& attributes) {
    if (!isTypesNamespace(uri)) {
        this->skipper.skip();
        return;
    }
    if (!nameIs(localname, VALUE))
        this->fail(ERROR_STRUCTURE);
    boost::optional<std::string> name;
    getOptionalAttribute(attributes, NAME, this->locator, name);
    this->target->names.push_back(name);
    currentIsDefault_ = parseOptionalBoolAttribute(attributes.getValue(DEFAULT), false);
    if (currentIsDefault_ && defaultSeen_)
        this->fail(ERROR_INCONSISTENT);
    text_.clear();
}

template <class Record>
void PropertyEnumTypeReader<Record>::endElement(const XMLCh*, const XMLCh* localname, const XMLCh*) {
    if (nameIs(localname, VALUE)) {
        using Value = typename decltype(Record::values)::value_type;
        Value value = convertValue(text_, this->locator, static_cast<Value*>(nullptr));
        this->target->values.push_back(value);
        if (currentIsDefault_) {
            this->target->defaultValue = value;
            defaultSeen_ = true;
        }
        return;
    }
    if (!defaultSeen_)
        this->fail(ERROR_INCONSISTENT);
    this->handBack();
}

} // namespace GDRV
} // namespace QRN8
