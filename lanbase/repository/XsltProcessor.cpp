/*
 * Compiles an XSLT style sheet with Xalan-C and runs documents through it, reporting failures as
 * std::runtime_error. Both factory functions end in createProcessor, which wraps its argument in a
 * Source and returns the processor if compile gave back an empty string. Each Transform overload
 * wraps its document the same way, then shares the private transform, which gathers the output in
 * a string. Processors share a locked count that keeps the Xalan-C platform up while one of them
 * lives.
 */
#include "XsltProcessor.h"

#include <fstream>
#include <mutex>
#include <stdexcept>

#include <boost/iostreams/device/array.hpp>
#include <boost/iostreams/device/back_inserter.hpp>
#include <boost/iostreams/stream.hpp>
#include <xalanc/XSLT/XSLTInputSource.hpp>
#include <xalanc/XSLT/XSLTResultTarget.hpp>
#include <xalanc/XalanTransformer/XalanTransformer.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/TransService.hpp>

#include "RepoLoader.h"

namespace QRN8 {
namespace Utility {

namespace {

int xalanUserCount = 0;
std::mutex xalanUserLock;

// Valid only while a Xerces-C user exists, because the platform's initialisation sets this
// pointer.
xercesc::MemoryManager& xercesMemoryManager() {
    return *xercesc::XMLPlatformUtils::fgMemoryManager;
}

// Takes the path's bytes as UTF-8. The UTF-16 text is copied out because the transcoder's buffer
// goes away with it.
std::u16string systemIdOf(const boost::filesystem::path& path) {
    const std::string& text = path.string();
    if (text.empty())
        return std::u16string();
    xercesc::TranscodeFromStr utf16(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "UTF-8");
    return std::u16string(utf16.str(), utf16.length());
}

// Joins the Xalan-C users after the Xerces-C ones; the first initialises the
// Xalan-C platform, the last terminates it.
class XalanCUser : private GDRV::XercesCUser {
public:
    XalanCUser() {
        // Held across the initialisation, so a second user cannot go on with a half-initialised
        // platform.
        std::lock_guard<std::mutex> guard(xalanUserLock);
        if (xalanUserCount == 0)
            xalanc::XalanTransformer::initialize(xercesMemoryManager());
        // Counted after initialize, so a call that throws leaves the count as it was.
        ++xalanUserCount;
    }
    // An implicit copy would not raise the count, yet its destructor would lower it.
    XalanCUser(const XalanCUser&) = delete;
    XalanCUser& operator=(const XalanCUser&) = delete;
    ~XalanCUser() {
        std::lock_guard<std::mutex> guard(xalanUserLock);
        if (--xalanUserCount == 0)
            xalanc::XalanTransformer::terminate();
    }
};

// A document or style sheet: the bytes of a text, or a file read through a
// stream so that its path opens whatever the process locale is. A file keeps
// its path as the system id for relative references.
class Source {
public:
    // The stream reads the text in place, so the text must outlive this object.
    explicit Source(const std::string& text) : memory_(text.data(), text.size()), isFile_(false) {}
    explicit Source(const boost::filesystem::path& path)
        : file_(path.string(), std::ios::in | std::ios::binary), systemId_(systemIdOf(path)), isFile_(true) {}

    bool opened() const { return !isFile_ || file_.is_open(); }

    // The result refers to this object's stream, so the Source must live until the parse ends and
    // serves one parse.
    xalanc::XSLTInputSource inputSource() {
        if (isFile_) {
            xalanc::XSLTInputSource source(file_, xercesMemoryManager());
            source.setSystemId(systemId_.c_str());
            return source;
        }
        return xalanc::XSLTInputSource(memory_, xercesMemoryManager());
    }

private:
    boost::iostreams::stream<boost::iostreams::array_source> memory_;
    std::ifstream file_;
    std::u16string systemId_;
    bool isFile_;
};

// Parse errors end the parse and come back in the transformer's last error;
// without this handler the parser liaison would print them to stderr.
class SilentErrorHandler : public xercesc::ErrorHandler {
public:
    void warning(const xercesc::SAXParseException&) override {}
    void error(const xercesc::SAXParseException& exception) override { throw exception; }
    void fatalError(const xercesc::SAXParseException& exception) override { throw exception; }
    void resetErrors() override {}
};

std::string failure(const char* what, const xalanc::XalanTransformer& transformer) {
    std::string message = what;
    const char* detail = transformer.getLastError();
    if (detail != nullptr && *detail != '\0')
        message += std::string(": ") + detail;
    return message;
}

// As a base class, XalanCUser is constructed before transformer_ and destroyed after it, so the
// transformer exists only while the platform is up.
class XmlXsltProcessorImpl : public XmlXsltProcessor, private XalanCUser {
public:
    XmlXsltProcessorImpl() : transformer_(xercesMemoryManager()), stylesheet_(nullptr) {
        transformer_.setErrorHandler(&errorHandler_);
    }

    // Empty when the style sheet compiled, else the error text.
    std::string compile(Source& source) {
        if (!source.opened())
            return "Failed to compile XSLT: the style sheet file cannot be opened";
        transformer_.setUseValidation(false);
        int result = transformer_.compileStylesheet(source.inputSource(), stylesheet_);
        if (result != 0 || stylesheet_ == nullptr)
            return failure("Failed to compile XSLT", transformer_);
        return std::string();
    }

    std::string Transform(const std::string& xml) override {
        Source source(xml);
        return transform(source);
    }

    // Checks the file first, so an unreadable document gets its own message instead of a parser
    // error.
    std::string Transform(const boost::filesystem::path& xmlFile) override {
        Source source(xmlFile);
        if (!source.opened())
            throw std::runtime_error("XSLT transformation has failed: the document file cannot be opened");
        return transform(source);
    }

private:
    std::string transform(Source& source) {
        std::string result;
        {
            // The inner block destroys the stream before result is returned, so no buffered output
            // can be missing from it.
            boost::iostreams::stream<boost::iostreams::back_insert_device<std::string>> out(result);
            xalanc::XSLTResultTarget target(out, xercesMemoryManager());
            if (transformer_.transform(source.inputSource(), stylesheet_, target) != 0)
                throw std::runtime_error(failure("XSLT transformation has failed", transformer_));
            out.flush();
        }
        return result;
    }

    // Declared before transformer_, which keeps a pointer to it, and so destroyed after it.
    SilentErrorHandler errorHandler_;
    xalanc::XalanTransformer transformer_;
    // Owned by transformer_, which frees it in its own destructor.
    const xalanc::XalanCompiledStylesheet* stylesheet_;
};

template <class Argument> std::unique_ptr<XmlXsltProcessor> createProcessor(const Argument& argument) {
    // Made before the Source, whose constructor transcodes a file's path and so needs Xerces-C to
    // be initialised.
    auto processor = std::make_unique<XmlXsltProcessorImpl>();
    Source source(argument);
    std::string error = processor->compile(source);
    if (!error.empty()) {
        processor.reset();
        throw std::runtime_error(error);
    }
    return processor;
}

} // namespace

std::unique_ptr<XmlXsltProcessor> CreateXmlXsltProcessor(const std::string& stylesheet) {
    return createProcessor(stylesheet);
}

std::unique_ptr<XmlXsltProcessor> CreateXmlXsltProcessor(const boost::filesystem::path& stylesheetFile) {
    return createProcessor(stylesheetFile);
}

} // namespace Utility
} // namespace QRN8
