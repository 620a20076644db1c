// The reader framework of the repository: SAX2 content handlers that pass the
// parser's content-handler role among themselves, the skipper that swallows
// unread elements, the attribute and text conversions, and the one error kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

namespace QRN8 {
namespace GDRV {

// The reader error texts.
extern const XMLCh* const ERROR_MISSING_ATTRIBUTE;    // "Missing required attribute"
extern const XMLCh* const ERROR_VALUE;                // "The value doesn't confirm schema"
extern const XMLCh* const ERROR_STRUCTURE;            // "XML structure doesn't confirm schema"
extern const XMLCh* const ERROR_INCONSISTENT;         // "The data is inconsistent"
extern const XMLCh* const ERROR_FORMAT_NOT_SUPPORTED; // "The repository format is not supported"

extern const XMLCh* const TYPES_NAMESPACE;           // TYPES_NAMESPACE_URI as UTF-16
extern const XMLCh* const SCHEMA_INSTANCE_NAMESPACE; // where xsi:type stands

// Throws a SAXParseException with the message and the locator's position;
// without a locator: no ids, line 0, column 0.
[[noreturn]] void throwSchemaError(const XMLCh* message, const xercesc::Locator* locator);

// The framework's types namespace; a null or empty URI does not match.
// Inside a LoadScope, only the first match compares the text.
bool isTypesNamespace(const XMLCh* uri);

inline bool nameIs(const XMLCh* name, const XMLCh* expected) {
    return xercesc::XMLString::equals(name, expected);
}

// Parser texts become UTF-8, whatever the process's C locale.
std::string transcodeToString(const XMLCh* text);
// What one load on this thread keeps between texts: a UTF-8 transcoder
// instead of one per text, and the parser's string of the types namespace
// (the parser hands every element of a namespace the same pooled string, so
// after the first match a pointer comparison decides; the string is only
// trusted while the load's parser lives).
class LoadScope {
public:
    LoadScope();
    ~LoadScope();
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;

private:
    xercesc::XMLTranscoder* transcoder_;
    xercesc::XMLTranscoder* previous_;
    const XMLCh* previousNamespace_;
};
// Terminates the buffer and transcodes it.
std::string textBufferToString(std::vector<XMLCh>& buffer);
inline void appendText(std::vector<XMLCh>& buffer, const XMLCh* chars, XMLSize_t length) {
    buffer.insert(buffer.end(), chars, chars + length);
}

std::string getRequiredAttribute(const xercesc::Attributes& attributes, const XMLCh* name,
                                 const xercesc::Locator* locator);
void getOptionalAttribute(const xercesc::Attributes& attributes, const XMLCh* name, const xercesc::Locator* locator,
                          boost::optional<std::string>& value);
std::string getAttributeOrDefault(const xercesc::Attributes& attributes, const XMLCh* name,
                                  const xercesc::Locator* locator, const char* defaultValue);
// The xsi:type value or null. The parser's own look-up by namespace allocates
// a buffer for every call.
const XMLCh* findTypeAttribute(const xercesc::Attributes& attributes);
// The xsi:type attribute, verbatim; absent raises "Missing required attribute".
std::string getRequiredTypeAttribute(const xercesc::Attributes& attributes, const xercesc::Locator* locator);

int getRequiredIntAttribute(const xercesc::Attributes& attributes, const XMLCh* name, const xercesc::Locator* locator);
std::uint32_t getRequiredUnsignedAttribute(const xercesc::Attributes& attributes, const XMLCh* name,
                                           const xercesc::Locator* locator);
std::uint32_t getUnsignedAttribute(const xercesc::Attributes& attributes, const XMLCh* name,
                                   const xercesc::Locator* locator, std::uint32_t defaultValue);
boost::optional<std::uint32_t> getOptionalUnsignedAttribute(const xercesc::Attributes& attributes, const XMLCh* name,
                                                            const xercesc::Locator* locator);

bool parseBoolAttribute(const XMLCh* value, const xercesc::Locator* locator);
bool parseOptionalBoolAttribute(const XMLCh* value, bool defaultValue);

// The `default` flag of the list entry named id: at most one entry of a list
// carries it, a second raises "The data is inconsistent".
void readDefaultFlag(const xercesc::Attributes& attributes, const xercesc::Locator* locator, const std::string& id,
                     std::string& defaultId);
// An `id` reference appended to ids, with its default flag.
void readReference(const xercesc::Attributes& attributes, const xercesc::Locator* locator,
                   std::vector<std::string>& ids, std::string& defaultId);

// A signed 32-bit decimal: trimmed, fully consumed, in range; otherwise the
// library's NumberFormatException.
int parseIntText(const XMLCh* text);
// The same for a reader's buffer, which is terminated first.
int parseIntText(std::vector<XMLCh>& buffer);
// A real number whatever the process locale's decimal point; leading blanks
// pass, anything left after the number raises "The value doesn't confirm schema".
double parseRealText(std::vector<XMLCh>& buffer, const xercesc::Locator* locator);

// Swallows one element with everything inside it, then hands control back.
class Skipper : public xercesc::DefaultHandler {
public:
    Skipper(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent);

    void skip();

    void endElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname) override;
    void setDocumentLocator(const xercesc::Locator* locator) override;
    void startElement(const XMLCh* uri, const XMLCh* localname, const XMLCh* qname,
                      const xercesc::Attributes& attributes) override;
    void warning(const xercesc::SAXParseException& exception) override;
    void error(const xercesc::SAXParseException& exception) override;

private:
    xercesc::SAX2XMLReader* parser_;
    xercesc::ContentHandler* parent_;
    const xercesc::Locator* locator_;
    std::int32_t depth_;
};

// Base of every reader but the root: fills one record of type T while it is
// the parser's content handler, and gives control back to its parent at the
// end of its element.
template <class T> class DataReader : public xercesc::DefaultHandler {
public:
    DataReader(xercesc::SAX2XMLReader* parser, xercesc::ContentHandler* parent)
        : parser(parser), parent(parent), target(nullptr), locator(nullptr), skipper(parser, this) {}

    void startReading(T* record) {
        target = record;
        parser->setContentHandler(this);
    }

    void setDocumentLocator(const xercesc::Locator* documentLocator) override {
        locator = documentLocator;
        skipper.setDocumentLocator(documentLocator);
    }
    void warning(const xercesc::SAXParseException& exception) override { throw exception; }
    void error(const xercesc::SAXParseException& exception) override { throw exception; }

protected:
    void handBack() {
        parser->setContentHandler(parent);
        target = nullptr;
    }
    [[noreturn]] void fail(const XMLCh* message) const { throwSchemaError(message, locator); }
    // What a reader with sub-readers does with the locator: keeps it, then
    // passes it to its skipper and to each sub-reader in member order.
    template <class... Readers> void shareLocator(const xercesc::Locator* documentLocator, Readers&... readers) {
        DataReader::setDocumentLocator(documentLocator);
        (readers.setDocumentLocator(documentLocator), ...);
    }

    xercesc::SAX2XMLReader* parser;
    xercesc::ContentHandler* parent;
    T* target;
    const xercesc::Locator* locator;
    Skipper skipper;
};

} // namespace GDRV
} // namespace QRN8
