// Readers of typed `property` elements: the dispatcher by xsi:type, the
// container of property-only definitions, and the range and enumeration
// readers.
#pragma once

#include <memory>

#include <boost/any.hpp>

#include "DataReader.h"
#include "DriverInfo.h"

namespace QRN8 {
namespace GDRV {

// Reads one `property` element into a map entry. Range, enumeration and
// geometry types get a child reader of their own, owned here until the next
// typed property replaces it; that child hands back straight to this reader's
// parent, the owner of the `property` element.
class PropertyTypeReader : public DataReader<void> {
public:
    PropertyTypeReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);
    ~PropertyTypeReader() override;

    void readPropertyType(boost::any& target, const xercesc::Attributes& attributes);
    // A `property` element of a definition: its entry is the one its `id` names.
    void readProperty(PropertyMap& properties, const xercesc::Attributes& attributes);

    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;

private:
    template <class Record, class Reader> void startTyped(boost::any& target, const boost::optional<std::string>& name);
    template <class Record>
    void startSimple(boost::any& target, const boost::optional<std::string>& name, decltype(Record::value) value);
    void adoptChild(std::unique_ptr<xercesc::DefaultHandler> child);

    std::unique_ptr<xercesc::DefaultHandler> child_;
};

// The body of a definition that holds nothing but properties.
class PropertyContainerTypeReader : public DataReader<PropertyMap> {
public:
    PropertyContainerTypeReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);

    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void setDocumentLocator(const xercesc::Locator* locator) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;

private:
    PropertyTypeReader propertyReader_;
};

// `min`, `max` and `default`, each exactly once, in any order.
template <class Range> class RangeTypeReader : public DataReader<Range> {
public:
    using Value = decltype(Range::minimum);

    RangeTypeReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);

    void characters(const XMLCh* chars, const XMLSize_t length) override;
    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;

private:
    std::vector<XMLCh> text_;
    Value* destination_;
    unsigned int seen_;
};

using IntRangeTypeReader = RangeTypeReader<IntRange>;
using DoubleRangeTypeReader = RangeTypeReader<DoubleRange>;

// A range property: one `value` child holding the range.
template <class Record, class Range> class PropertyRangeTypeReader : public DataReader<Record> {
public:
    PropertyRangeTypeReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);

    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void setDocumentLocator(const xercesc::Locator* locator) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;

private:
    RangeTypeReader<Range> rangeReader_;
};

using PropertyIntRangeTypeReader = PropertyRangeTypeReader<PropertyIntRange, IntRange>;
using PropertyDoubleRangeTypeReader = PropertyRangeTypeReader<PropertyDoubleRange, DoubleRange>;

// An enumeration property: `value` children, exactly one marked default.
template <class Record> class PropertyEnumTypeReader : public DataReader<Record> {
public:
    PropertyEnumTypeReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);

    void characters(const XMLCh* chars, const XMLSize_t length) override;
    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;

private:
    std::vector<XMLCh> text_;
    bool currentIsDefault_;
    bool defaultSeen_;
};

using PropertyIntEnumTypeReader = PropertyEnumTypeReader<PropertyIntEnum>;
using PropertyDoubleEnumTypeReader = PropertyEnumTypeReader<PropertyDoubleEnum>;
using PropertyStringEnumTypeReader = PropertyEnumTypeReader<PropertyStringEnum>;

extern template class RangeTypeReader<IntRange>;
extern template class RangeTypeReader<DoubleRange>;

} // namespace GDRV
} // namespace QRN8
